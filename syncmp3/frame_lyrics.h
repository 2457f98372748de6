// The timed lyrics other programs embed in an MP3 file: a SYLT frame, else a USLT frame holding
// LRC text. Read from the file's ID3v2 tag (in front, or after the audio) whatever its version,
// unsynchronisation or compression, frame by frame (tags/id3v2_source.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "syncmp3/lyrics_frames.h"
#include "tags/id3v2_source.h"

namespace vexalo {

enum class FrameLyricsSource { kNone, kSylt, kUslt };

struct FrameLyrics {
  FrameLyricsSource source = FrameLyricsSource::kNone;
  ParsedLyricsFrame frame;  // the frame read, lyrics in editor form
  std::string why;          // frames were there but none could be read: the first reason
  std::vector<std::string> notes;  // what the user should know of the frame taken
};

// Among several frames, a SYLT of lyrics (type 1) is taken before others, and one of `preferred`
// before other languages and descriptions. A USLT counts when it holds LRC stamps, or any text
// at all when `plainUslt` is set. kNone when the file cannot be read or has none. A SYLT whose
// times count MPEG frames is read with the length of the file's first audio frame.
FrameLyrics ReadFrameLyrics(const std::string& path, const LyricsFrameKey& preferred = {},
                            bool plainUslt = false);

// The same from one tag's frames; `millisPerMpegFrame` gives the length of the audio's MPEG frames
// when a SYLT counts its times in them (nothing, or 0: such a SYLT cannot be read).
FrameLyrics FrameLyricsOfTag(const Id3Tag& tag, const LyricsFrameKey& preferred, bool plainUslt,
                             const std::function<double()>& millisPerMpegFrame = {});

}  // namespace vexalo
