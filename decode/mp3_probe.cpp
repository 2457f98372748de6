#include "decode/mp3_probe.h"

#include <mad.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/input_file.h"

namespace vexalo {

namespace {

constexpr std::size_t kProbeAudioBytes = 1u << 20;
constexpr int kProbeFrames = 64;  // frames looked at for the first good one

// Where the ID3v2 tag at the file's start ends (0 without one).
std::uint64_t TagEnd(const unsigned char* h, std::size_t n) {
  if (n < 10 || std::memcmp(h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0) return 0;
  const std::uint64_t size = (std::uint64_t{h[6]} << 21) | (std::uint64_t{h[7]} << 14) | (h[8] << 7) | h[9];
  const std::uint64_t footer = (h[3] == 4 && (h[5] & 0x10)) ? 10 : 0;
  return 10 + size + footer;
}

// What another kind of file is called, from its first bytes.
const char* OtherKind(std::string_view a) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) { return a.size() >= at + magic.size() && a.substr(at, magic.size()) == magic; };
  if (starts("OggS")) return "it is an Ogg file, not MP3";
  if (starts("fLaC")) return "it is a FLAC file, not MP3";
  if (starts("RIFF") && starts("WAVE", 8)) return "it is a WAV file, not MP3";
  if (starts("FORM") && (starts("AIFF", 8) || starts("AIFC", 8))) return "it is an AIFF file, not MP3";
  if (starts("ftyp", 4)) return "it is an MP4 file, not MP3";
  if (starts("\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "it is a WMA file, not MP3";
  return nullptr;
}

}  // namespace

Mp3Probe ProbeMp3Audio(std::string_view audio) {
  Mp3Probe probe;
  if (audio.empty()) {
    probe.why = "it holds no MPEG audio";
    return probe;
  }
  if (const char* kind = OtherKind(audio)) {
    probe.why = kind;
    return probe;
  }
  // libmad needs guard bytes after the last frame.
  std::vector<unsigned char> bytes(audio.size() + MAD_BUFFER_GUARD, 0);
  std::memcpy(bytes.data(), audio.data(), audio.size());
  mad_stream stream;
  mad_frame frame;
  mad_stream_init(&stream);
  mad_frame_init(&frame);
  mad_stream_buffer(&stream, bytes.data(), bytes.size());
  int layer = 0;
  for (int tries = 0; tries < kProbeFrames * 64 && layer == 0;) {
    if (mad_frame_decode(&frame, &stream) == 0) {
      layer = frame.header.layer;
      break;
    }
    if (MAD_RECOVERABLE(stream.error)) {
      ++tries;
      continue;
    }
    break;  // the bytes ran out
  }
  mad_frame_finish(&frame);
  mad_stream_finish(&stream);
  if (layer == MAD_LAYER_III) {
    probe.opens = true;
  } else if (layer != 0) {
    probe.why = "its audio is MPEG layer " + std::to_string(layer) + ", not layer III";
  } else {
    probe.why = "it holds no MPEG audio";
  }
  return probe;
}

Mp3Probe ProbeMp3File(const std::string& path) {
  Mp3Probe probe;
  InputFile in;
  if (!in.Open(path)) {
    probe.why = "it cannot be read: " + in.Why();
    return probe;
  }
  if (in.Size() == 0) {
    probe.why = "it is empty";
    return probe;
  }
  unsigned char header[10] = {};
  const ssize_t got = in.ReadAt(header, sizeof header, 0);
  if (got < 0) {
    probe.why = "it cannot be read: " + in.Why();
    return probe;
  }
  const std::uint64_t start = TagEnd(header, static_cast<std::size_t>(got));
  if (start >= in.Size()) {
    probe.why = "it holds an ID3 tag but no MPEG audio";
    return probe;
  }
  std::string audio(static_cast<std::size_t>(std::min<std::uint64_t>(kProbeAudioBytes, in.Size() - start)), '\0');
  const ssize_t read = in.ReadAt(audio.data(), audio.size(), start);
  if (read < 0) {
    probe.why = "it cannot be read: " + in.Why();
    return probe;
  }
  audio.resize(static_cast<std::size_t>(read));
  return ProbeMp3Audio(audio);
}

}  // namespace vexalo
