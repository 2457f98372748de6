#include "tags/mpeg_audio_probe.h"

#include <algorithm>
#include <string>

#include "common/input_file.h"

namespace vexalo {

namespace {

constexpr std::size_t kSearchBytes = 64 * 1024;

std::uint64_t TagEnd(std::string_view s) {
  if (s.size() < 10 || s.substr(0, 3) != "ID3") return 0;
  auto b = [&](int i) { return static_cast<unsigned char>(s[i]); };
  if ((b(6) | b(7) | b(8) | b(9)) & 0x80) return 0;
  std::uint64_t size = (std::uint64_t{b(6)} << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
  std::uint64_t footer = (b(3) == 4 && (b(5) & 0x10)) ? 10 : 0;
  return 10 + size + footer;
}

}  // namespace

std::uint32_t Layer3FrameBytes(const unsigned char* h) {
  static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  if (version == 1 || ((h[1] >> 1) & 3) != 1) return 0;
  int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  int row = version == 3 ? 0 : version == 2 ? 1 : 2;
  int rate = kRates[row][rateIndex];
  int padding = (h[2] >> 1) & 1;
  if (version == 3) return static_cast<std::uint32_t>(144000 * kMpeg1[bitrateIndex] / rate + padding);
  return static_cast<std::uint32_t>(72000 * kMpeg2[bitrateIndex] / rate + padding);
}

namespace {

// The search over `window`, the file's bytes from offset `base` on (base is where its ID3v2 tag
// ends); `found`, when given, receives where the first frame of the pair begins in the window.
bool SearchFrames(std::string_view window, std::uint64_t base, std::uint64_t fileSize, std::size_t* found = nullptr) {
  auto at = [&](std::size_t i) { return reinterpret_cast<const unsigned char*>(window.data()) + i; };
  for (std::size_t pos = 0; pos + 4 <= window.size() && pos < kSearchBytes; ++pos) {
    const std::uint32_t bytes = Layer3FrameBytes(at(pos));
    if (bytes < 4) continue;
    const std::size_t next = pos + bytes;
    bool pair = base + next == fileSize;
    if (!pair && next + 4 <= window.size()) {
      pair = (Layer3FrameBytes(at(next)) >= 4 && ((at(next)[1] ^ at(pos)[1]) & 0x18) == 0) ||
             (base + next + 128 == fileSize && window.substr(next, 3) == "TAG");
    }
    if (pair) {
      if (found) *found = pos;
      return true;
    }
  }
  return false;
}

}  // namespace

bool HasLayer3Audio(std::string_view s, std::uint64_t fileSize) {
  const std::uint64_t start = TagEnd(s);
  if (start >= s.size()) return false;
  return SearchFrames(s.substr(static_cast<std::size_t>(start)), start, fileSize);
}

namespace {

// The search window after the file's ID3v2 tag; false when the file cannot be read or the tag
// leaves nothing after it.
bool AudioWindow(const std::string& path, std::string& window, std::uint64_t& start, std::uint64_t& size) {
  InputFile in;
  if (!in.Open(path)) return false;
  // The tag's header says where the audio begins; only the search window after it is read.
  char header[10] = {};
  const ssize_t got = in.ReadAt(header, sizeof header, 0);
  if (got < 0) return false;
  start = TagEnd(std::string_view(header, static_cast<std::size_t>(got)));
  if (start >= in.Size()) return false;
  window.assign(static_cast<std::size_t>(std::min<std::uint64_t>(kSearchBytes + 8192, in.Size() - start)), '\0');
  const ssize_t read = in.ReadAt(window.data(), window.size(), start);
  if (read < 0) return false;
  window.resize(static_cast<std::size_t>(read));
  size = in.Size();
  return true;
}

}  // namespace

bool FileHasLayer3Audio(const std::string& path) {
  std::string window;
  std::uint64_t start = 0, size = 0;
  return AudioWindow(path, window, start, size) && SearchFrames(window, start, size);
}

double MillisPerMpegFrame(const std::string& path) {
  std::string window;
  std::uint64_t start = 0, size = 0;
  std::size_t at = 0;
  if (!AudioWindow(path, window, start, size) || !SearchFrames(window, start, size, &at)) return 0;
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  const auto* h = reinterpret_cast<const unsigned char*>(window.data()) + at;
  const int version = (h[1] >> 3) & 3;
  const int row = version == 3 ? 0 : version == 2 ? 1 : 2;
  const int rate = kRates[row][(h[2] >> 2) & 3];
  return (version == 3 ? 1152.0 : 576.0) * 1000.0 / rate;
}

bool LooksLikeMp3File(const std::string& path) {
  InputFile in;
  if (!in.Open(path)) return false;
  char magic[3] = {};
  const bool tagged = in.ReadAt(magic, 3, 0) == 3 && magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3';
  return tagged || FileHasLayer3Audio(path);
}

}  // namespace vexalo
