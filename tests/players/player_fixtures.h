// Songs with lyrics in every place players read them, made in a test's folder: the MP3 fixture
// with an ID3v2.3 tag of chosen frames, and sidecar files of chosen bytes.
#pragma once

#include <string>

namespace vexalo::test {

// An ID3v2.3 tag holding `frames`.
std::string Id3Tag23(const std::string& frames);
// The stereo 44.1 kHz MP3 fixture (2.04 s), behind `tag`.
std::string Mp3WithTag(const std::string& tag);
// A SYLT / USLT frame of the lyrics in the LRC text `lrc` (UTF-8).
std::string SyltFrameOf(const std::string& lrc);
std::string UsltFrameOf(const std::string& lrc);

}  // namespace vexalo::test
