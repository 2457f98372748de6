// Songs with lyrics in every place players read them, made in a test's folder: the MP3 fixture
// with an ID3v2.3 tag of chosen frames, and sidecar files of chosen bytes.
#pragma once

#include <set>
#include <string>

#include "players/lyrics_check.h"

namespace vexalo::test {

// An ID3v2.3 tag holding `frames`.
std::string Id3Tag23(const std::string& frames);
// The stereo 44.1 kHz MP3 fixture (2.04 s), behind `tag`.
std::string Mp3WithTag(const std::string& tag);
// A SYLT / USLT frame of the lyrics in the LRC text `lrc` (UTF-8).
std::string SyltFrameOf(const std::string& lrc);
std::string UsltFrameOf(const std::string& lrc);
// An LRC text long enough that its SYLT passes 4 KiB.
std::string LongLrc();
// One MP3 per trap in `folder`, each with the file that holds its trap: bom (bom.lrc), utf16
// (utf16.lrc), not-utf8 (cp949.lrc8), sylt-too-long (longsylt.mp3), sylt-only (syltonly.mp3),
// offset (offset.lrc, [offset:+500] on 0:01.00 and 0:01.50), order (order.lrc), past-end
// (pastend.lrc).
void WriteTrapSongs(const std::string& folder);
// The codes of a check's problems ("bom", "order", ...).
std::set<std::string> Codes(const SongCheck& song);

}  // namespace vexalo::test
