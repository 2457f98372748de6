// Whether a file will open as a song, found before anything of the song open now is let go:
// the file is read as the decoder would read it and its first decodable frame must be MPEG
// audio Layer III. A refusal says why in words a message box can show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexalo {

struct Mp3Probe {
  bool opens = false;
  std::string why;  // when it does not open: "it is empty", "it is an Ogg file", ...
};

// Looks at the start of the file's audio (past the ID3v2 and APEv2 tags in front, before the
// tags at its end; at most 1 MiB).
Mp3Probe ProbeMp3File(const std::string& path);
// The same over bytes already read: `audio` is the file's audio, without its tags.
Mp3Probe ProbeMp3Audio(std::string_view audio);

}  // namespace vexalo
