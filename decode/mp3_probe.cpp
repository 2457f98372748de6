/*
 * Decides whether a file or a run of bytes opens as an MP3 song, and gives the reason in words
 * when it does not. ProbeMp3File opens the file, finds the MPEG audio between its tags with
 * LocateMpegAudio, reads at most the first 1 MiB of that span and passes it to ProbeMp3Audio.
 * ProbeMp3Audio first turns away known signatures of other formats, then lets libmad decode until
 * one frame succeeds, and accepts only when that frame is Layer III. Each refusal leaves `opens`
 * false and sets `why`.
 */
#include "decode/mp3_probe.h"

#include <mad.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/input_file.h"
#include "tags/mpeg_audio_probe.h"

namespace vexalo {

namespace {

constexpr std::size_t kProbeAudioBytes = 1u << 20;
constexpr int kProbeFrames = 64;  // frames looked at for the first good one

// What another kind of file is called, from its first bytes.
const char* OtherKind(std::string_view a) {
  // The length is checked before substr, so input shorter than the signature at that offset never
  // matches.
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
  // Only recoverable errors count as tries, so at most kProbeFrames * 64 = 4,096 bad sync points
  // are skipped before giving up.
  for (int tries = 0; tries < kProbeFrames * 64 && layer == 0;) {
    if (mad_frame_decode(&frame, &stream) == 0) {
      layer = frame.header.layer;
      break;
    }
    if (MAD_RECOVERABLE(stream.error)) {
      ++tries;
      continue;
    }
    // A non-recoverable error ends the search with no layer seen.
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
  const MpegAudioSpan span = LocateMpegAudio(DescriptorReader(in.Fd()), in.Size());
  // An empty span with a start past 0 means tags are there but no audio follows them.
  if (span.start >= span.end) {
    char magic[3] = {};
    // Only offset 0 is checked for an ID3 tag; any other leading tag is reported as APE.
    const bool id3 = span.start > 0 && in.ReadAt(magic, 3, 0) == 3 && std::memcmp(magic, "ID3", 3) == 0;
    probe.why = id3 ? "it holds an ID3 tag but no MPEG audio" : span.start > 0 ? "it holds an APE tag but no MPEG audio" : "it holds no MPEG audio";
    return probe;
  }
  // The read is capped at the span's length; for example, 3 MiB of audio reads 1,048,576 bytes.
  std::string audio(static_cast<std::size_t>(std::min<std::uint64_t>(kProbeAudioBytes, span.end - span.start)), '\0');
  const ssize_t read = in.ReadAt(audio.data(), audio.size(), span.start);
  if (read < 0) {
    probe.why = "it cannot be read: " + in.Why();
    return probe;
  }
  // A short read shrinks the buffer; a read of 0 bytes ends in "it holds no MPEG audio".
  audio.resize(static_cast<std::size_t>(read));
  return ProbeMp3Audio(audio);
}

}  // namespace vexalo
