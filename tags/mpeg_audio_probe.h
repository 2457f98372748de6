// A quick check that a file holds MPEG audio Layer III frames after its ID3v2 tag, so the tag
// writer is not turned loose on a file that only carries an .mp3 name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tags/id3v2_source.h"

namespace vexalo {

// The length in bytes of the Layer III frame whose header starts at `h`, or 0 when the four
// bytes are not such a header.
std::uint32_t Layer3FrameBytes(const unsigned char* h);

// The length of the free-format Layer III frame (bit-rate index 0) whose header starts at `at` in
// `bytes`: how far on the next header of the same stream (version, layer and rate alike, bit-rate
// index 0) begins, within what 8 to 640 kbit/s allow. 0 when `at` holds no such header or no
// such successor lies in `bytes`.
std::uint32_t FreeFormatFrameBytes(std::string_view bytes, std::size_t at);

// Where a file's MPEG audio lies: after the ID3v2 and APEv2 tags in front of it (in any order;
// a tag that claims more than the file holds leaves no audio), before the tags LocateTags finds
// at its end. `start` == `end` when nothing is left between them.
struct MpegAudioSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
MpegAudioSpan LocateMpegAudio(const SourceReader& read, std::uint64_t fileSize);

// True when, within the first 64 KB of audio (after the ID3v2 and APEv2 tags in front), a Layer
// III frame header is followed by a second one where its length says (a free-format frame's
// length is where the second one is), or by the audio's end or the start of a tag (ID3v1,
// APEv2, Lyrics3, ID3v2). `fileStart` may be the whole file (its tags at the end are then
// found as LocateMpegAudio finds them) or its first bytes.
bool HasLayer3Audio(std::string_view fileStart, std::uint64_t fileSize);
bool FileHasLayer3Audio(const std::string& path);
// How long each MPEG audio frame of the file lasts, in milliseconds, from the first Layer III
// frame the search above finds (1152 samples in MPEG-1, 576 in MPEG-2 and 2.5); 0 when there is
// none. SYLT frames may count their times in such frames.
double MillisPerMpegFrame(const std::string& path);
// What the command line takes for an MP3 file before it adds a tag in front: a file that begins
// with an ID3v2 header (its tag is rewritten in place, the rest kept), or one with Layer III
// frames near its start.
bool LooksLikeMp3File(const std::string& path);

}  // namespace vexalo
