#include "tags/mpeg_audio_probe.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/input_file.h"

namespace vexalo {

namespace {

constexpr std::size_t kSearchBytes = 64 * 1024;
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Where the tags in front of the audio end: ID3v2 tags (whole, of any version) and APEv2 tags
// that begin with their header, one after another. `fileSize` when one claims more than is left.
std::uint64_t LeadingTagsEnd(const SourceReader& read, std::uint64_t fileSize) {
  std::uint64_t pos = 0;
  // A few stacked tags at most; a file of nothing but tag headers ends the loop anyway.
  for (int tags = 0; tags < 16; ++tags) {
    const std::uint64_t left = fileSize - pos;
    unsigned char b[32] = {};
    if (left >= 10 && read(pos, b, 10) && std::memcmp(b, "ID3", 3) == 0 && b[3] != 0xFF && b[4] != 0xFF &&
        ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0) {
      const std::uint64_t bytes = 10 + (std::uint64_t{b[6]} << 21 | std::uint64_t{b[7]} << 14 | b[8] << 7 | b[9]) +
                                  ((b[3] >= 4 && (b[5] & 0x10)) ? 10 : 0);
      if (bytes > left) return fileSize;
      pos += bytes;
      continue;
    }
    // An APEv2 header: its size counts the items and the footer, not the header itself.
    if (left >= 32 && read(pos, b, 32) && std::memcmp(b, "APETAGEX", 8) == 0 && (Le32(b + 20) & 0x20000000u)) {
      const std::uint64_t bytes = 32 + std::uint64_t{Le32(b + 12)};
      if (bytes > left) return fileSize;
      pos += bytes;
      continue;
    }
    break;
  }
  return pos;
}

// Whether a tag that may follow the audio begins at `at`.
bool TagBeginsAt(std::string_view s, std::size_t at) {
  const std::string_view rest = s.substr(std::min(at, s.size()));
  for (std::string_view magic : {"TAG", "APETAGEX", "LYRICSBEGIN", "ID3"})
    if (rest.substr(0, magic.size()) == magic) return true;
  return false;
}

}  // namespace

std::uint32_t Layer3FrameBytes(const unsigned char* h) {
  static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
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

std::uint32_t FreeFormatFrameBytes(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return 0;
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;
  if (version == 1 || ((h[1] >> 1) & 3) != 1 || (h[2] >> 4) != 0 || ((h[2] >> 2) & 3) == 3) return 0;
  const int rate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][(h[2] >> 2) & 3];
  const std::uint32_t slots = version == 3 ? 144 : 72;  // bytes per bit/s and Hz of one frame
  const std::size_t shortest = slots * 8000 / rate;
  const std::size_t longest = slots * 640000 / rate + 1;
  const std::size_t last = std::min(bytes.size() - 4 - at, longest);
  for (std::size_t n = shortest; n <= last; ++n) {
    const auto* g = h + n;
    if (g[0] == 0xFF && (g[1] & 0xFE) == (h[1] & 0xFE) && (g[2] & 0xFC) == (h[2] & 0xFC)) return static_cast<std::uint32_t>(n);
  }
  return 0;
}

MpegAudioSpan LocateMpegAudio(const SourceReader& read, std::uint64_t fileSize) {
  MpegAudioSpan span;
  span.start = LeadingTagsEnd(read, fileSize);
  span.end = std::max(span.start, LocateTags(read, fileSize).audioEnd);
  return span;
}

namespace {

// The search over `window`, the file's bytes from offset `base` on (base is where its tags in
// front end; `audioEnd` where its audio ends); `found`, when given, receives where the first
// frame of the pair begins in the window.
bool SearchFrames(std::string_view window, std::uint64_t base, std::uint64_t audioEnd, std::size_t* found = nullptr) {
  auto at = [&](std::size_t i) { return reinterpret_cast<const unsigned char*>(window.data()) + i; };
  for (std::size_t pos = 0; pos + 4 <= window.size() && pos < kSearchBytes; ++pos) {
    const std::uint32_t bytes = Layer3FrameBytes(at(pos));
    bool pair = false;
    if (bytes < 4) {
      pair = FreeFormatFrameBytes(window, pos) != 0;
    } else {
      const std::size_t next = pos + bytes;
      pair = base + next == audioEnd ||
             (next + 4 <= window.size() && Layer3FrameBytes(at(next)) >= 4 && ((at(next)[1] ^ at(pos)[1]) & 0x18) == 0) ||
             (next < window.size() && TagBeginsAt(window, next));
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
  // With the whole file in hand its tags at the end are known too.
  const MpegAudioSpan span = s.size() >= fileSize ? LocateMpegAudio(MemoryReader(s), s.size())
                                                  : MpegAudioSpan{LeadingTagsEnd(MemoryReader(s), s.size()), fileSize};
  if (span.start >= std::min<std::uint64_t>(span.end, s.size())) return false;
  return SearchFrames(s.substr(static_cast<std::size_t>(span.start)), span.start, span.end);
}

namespace {

// The search window at the start of the file's audio; false when the file cannot be read or
// its tags leave no audio.
bool AudioWindow(const std::string& path, std::string& window, std::uint64_t& start, std::uint64_t& end) {
  InputFile in;
  if (!in.Open(path)) return false;
  const MpegAudioSpan span = LocateMpegAudio(DescriptorReader(in.Fd()), in.Size());
  if (span.start >= span.end) return false;
  start = span.start;
  end = span.end;
  window.assign(static_cast<std::size_t>(std::min<std::uint64_t>(kSearchBytes + 8192, in.Size() - start)), '\0');
  const ssize_t got = in.ReadAt(window.data(), window.size(), start);
  if (got < 0) return false;
  window.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace

bool FileHasLayer3Audio(const std::string& path) {
  std::string window;
  std::uint64_t start = 0, end = 0;
  return AudioWindow(path, window, start, end) && SearchFrames(window, start, end);
}

double MillisPerMpegFrame(const std::string& path) {
  std::string window;
  std::uint64_t start = 0, end = 0;
  std::size_t at = 0;
  if (!AudioWindow(path, window, start, end) || !SearchFrames(window, start, end, &at)) return 0;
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
