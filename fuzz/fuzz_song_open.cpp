// Any bytes as a song file, through the open path every command takes: the family chosen by
// content, the song checked, then decoded to its end. The bytes are refused with a reason or
// decoded, never a crash or a hang; the file and memory readers agree on every step; the facts of
// an opened song are sane and decoding ends within a bound.
#include <string>
#include <vector>

#include "decode/av_decode_job.h"
#include "fuzz/fuzz_support.h"
#include "songfile/song_file.h"

using namespace vexalo;
using namespace vexalo::fuzz;

namespace {

// Enough to reach every corner of a small input; a song that decodes on past it (a FLAC frame may
// stand for 65,535 samples in a few bytes) has shown what it does.
constexpr std::size_t kMostSamples = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = ScratchPath("song");
  WriteFile(path, bytes);

  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  FUZZ_CHECK(song != nullptr, why);
  if (song->FamilyName() == std::string("MP3")) return 0;  // libmad's path has a harness of its own

  std::string checkWhy;
  const bool opens = song->Check(checkWhy);
  FUZZ_CHECK(opens == checkWhy.empty(), checkWhy);

  AvSongDecoder fromFile, fromMemory;
  std::string fileWhy, memoryWhy;
  const bool fileOpens = fromFile.OpenFile(path, fileWhy);
  const bool memoryOpens = fromMemory.OpenMemory(bytes, memoryWhy);
  FUZZ_CHECK(fileOpens == opens && memoryOpens == opens, fileWhy + " / " + memoryWhy);
  FUZZ_CHECK(fileWhy == checkWhy && memoryWhy == checkWhy, fileWhy + " / " + memoryWhy + " / " + checkWhy);
  if (!opens) return 0;

  const AvSongFacts& f = fromFile.Facts();
  FUZZ_CHECK(AvFactsText(f) == AvFactsText(fromMemory.Facts()));
  FUZZ_CHECK(f.songRate >= 8000 && f.songRate <= 48000, std::to_string(f.songRate));
  FUZZ_CHECK(f.songRate == SongRateFor(f.fileRate), std::to_string(f.fileRate));
  FUZZ_CHECK(f.channels >= 1, std::to_string(f.channels));

  std::vector<std::int16_t> a, b;
  std::size_t samples = 0;
  // Every step reads a packet or ends; packets are at least a byte, plus the decoder's flush.
  const std::size_t bound = 64 + 4 * size;
  for (std::size_t steps = 0;; ++steps) {
    FUZZ_CHECK(steps <= bound, std::to_string(steps) + " steps over " + std::to_string(size) + " bytes");
    a.clear();
    b.clear();
    const int ra = fromFile.Step(a);
    const int rb = fromMemory.Step(b);
    FUZZ_CHECK(ra == rb, std::to_string(ra) + " vs " + std::to_string(rb));
    FUZZ_CHECK(ra == -2 || ra == -1 || ra >= 0, std::to_string(ra));
    FUZZ_CHECK(ra <= 0 || static_cast<std::size_t>(ra) == a.size());
    FUZZ_CHECK(a == b, "the file and memory readers gave different samples");
    if (ra == -1) FUZZ_CHECK(!fromFile.Error().empty());
    samples += a.size();
    if (ra == 0 || ra == -1 || samples > kMostSamples) break;
  }
  return 0;
}
