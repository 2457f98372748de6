/*
 * Reserves one large inaccessible address range when the program starts and opens it for reading
 * and writing in page-rounded steps as the song grows, so SongBuffer never moves. Growth runs
 * under one mutex and publishes the new usable size with release order, so readers check it
 * without locking. A generation counter tells results worked out from old samples apart from
 * current ones.
 */
#include "common/song_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace vexalo {

namespace {

constexpr std::uint64_t kLeastReserve = std::uint64_t{1} << 20;
// Growth step: few system calls per song, little memory promised ahead of the samples.
constexpr std::uint64_t kGrowStep = std::uint64_t{8} << 20;

std::uint64_t PageSize() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

std::uint64_t RoundUp(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

struct Area {
  unsigned char* base = nullptr;
  std::uint64_t reserved = 0;
  std::atomic<std::uint64_t> usable{0};
  std::atomic<std::uint64_t> ceiling{0};
  std::mutex growLock;
};

// A function-local static, so the area exists before Reserve runs during the static initialisation
// of SongBuffer.
Area& TheArea() {
  static Area area;
  return area;
}

// Stands in when no address range at all could be reserved: the song then holds nothing.
alignas(64) unsigned char g_noSong[64];

unsigned char* Reserve() {
  Area& area = TheArea();
  // Tries 4 GiB, 2 GiB, 1 GiB and so on down to 1 MiB. Only the base is opened: 62,210,048 bytes
  // with 4096-byte pages, or the whole reservation if that is smaller. When every try fails,
  // reserved and usable stay 0, so EnsureSongBytes refuses any positive size.
  for (std::uint64_t size = kSongReserveBytes; size >= kLeastReserve; size /= 2) {
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) continue;
    area.base = static_cast<unsigned char*>(p);
    area.reserved = size;
    const std::uint64_t base = std::min(RoundUp(kSongBaseBytes, PageSize()), size);
    if (::mprotect(p, base, PROT_READ | PROT_WRITE) == 0) area.usable.store(base);
    return area.base;
  }
  return g_noSong;
}

}  // namespace

unsigned char* const SongBuffer = Reserve();

std::uint64_t SongReservedBytes() { return TheArea().reserved; }

std::uint64_t SongUsableBytes() { return TheArea().usable.load(std::memory_order_acquire); }

bool EnsureSongBytes(std::uint64_t bytes) {
  Area& area = TheArea();
  // Checked once without the lock and again under it, since another thread may have grown the area
  // in between.
  if (bytes <= area.usable.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> hold(area.growLock);
  const std::uint64_t usable = area.usable.load(std::memory_order_relaxed);
  if (bytes <= usable) return true;
  const std::uint64_t page = PageSize();
  std::uint64_t limit = area.reserved;
  if (const std::uint64_t ceiling = area.ceiling.load(); ceiling != 0)
    limit = std::min(limit, std::max(ceiling / page * page, usable));
  if (bytes > limit) return false;
  // A full step when the system grants it, else just what was asked for.
  for (std::uint64_t target : {std::min(RoundUp(std::max(bytes, usable + kGrowStep), page), limit),
                               std::min(RoundUp(bytes, page), limit)}) {
    if (target < bytes) continue;
    // With usable at 62,210,048 and 62,300,000 bytes asked for, the first try opens up to
    // 70,598,656; if that fails, the second opens only up to 62,300,160.
    if (::mprotect(area.base + usable, target - usable, PROT_READ | PROT_WRITE) == 0) {
      // Release order pairs with the acquire loads in SongUsableBytes and in the fast path above.
      area.usable.store(target, std::memory_order_release);
      return true;
    }
  }
  return false;
}

namespace {
std::atomic<unsigned> g_songGeneration{0};
}

unsigned SongGeneration() { return g_songGeneration.load(std::memory_order_acquire); }

void MarkSongReplaced() { g_songGeneration.fetch_add(1, std::memory_order_acq_rel); }

void ZeroSongBytes(std::uint64_t bytes) {
  MarkSongReplaced();
  Area& area = TheArea();
  // Clamped to the usable size, so no inaccessible page is touched; the generation was bumped even
  // when nothing is zeroed.
  bytes = std::min(bytes, area.usable.load(std::memory_order_acquire));
  if (bytes == 0) return;
  // Dropped pages read back as zeros and cost no memory until written again.
  if (::madvise(area.base, RoundUp(bytes, PageSize()), MADV_DONTNEED) != 0) std::memset(area.base, 0, bytes);
}

void SetSongByteCeiling(std::uint64_t bytes) { TheArea().ceiling.store(bytes); }

}  // namespace vexalo
