/*
 * Builds the songs that the player tests read, inside a test's own folder. Id3Tag23 wraps ID3v2.3
 * frames in a tag header, and Mp3WithTag puts that tag in front of the bytes of the stereo MP3
 * fixture. SyltFrameOf and UsltFrameOf turn LRC text into frames through the same LRC import that
 * the program uses. WriteTrapSongs then pairs plain or tagged MP3s with sidecars of chosen bytes,
 * and Codes reduces a check's problems to their code strings for comparison.
 */
#include "player_fixtures.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "common/text_codec.h"
#include "support/run_tool.h"
#include "sync/lrc_format.h"
#include "syncmp3/lyrics_frames.h"

namespace vexalo::test {

namespace {
// The command line takes its default players from the user's settings file: the runs of these
// tests read none (a test that wants one points VEXALO_CONFIG_DIR at its own folder).
const bool kNoUserSettings = [] { return ::setenv("VEXALO_CONFIG_DIR", "/nonexistent/vexalo-players-test", 1) == 0; }();
}  // namespace

// The header is "ID3", then version 3.0, a zero flags byte and the size as four 7-bit synchsafe
// bytes, so sizes up to 2^28-1 fit. For example, 300 bytes of frames give the size bytes 0, 0, 2,
// 44.
std::string Id3Tag23(const std::string& frames) {
  const auto n = static_cast<std::uint32_t>(frames.size());
  std::string tag = "ID3";
  tag += {3, 0, 0, static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F), static_cast<char>(n >> 7 & 0x7F),
          static_cast<char>(n & 0x7F)};
  return tag + frames;
}

std::string Mp3WithTag(const std::string& tag) {
  // The whole fixture is read in binary mode, so its bytes follow the tag unchanged.
  std::ifstream in(FixturePath("stereo_44k.mp3"), std::ios::binary);
  return tag + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SyltFrameOf(const std::string& lrc) {
  return BuildId3Frame("SYLT", BuildSyltBody(LrcToEditorForm(lrc).editorText));
}

std::string UsltFrameOf(const std::string& lrc) {
  // Unlike the SYLT frame, the USLT body also gets the tags that the import found in the LRC text.
  const LrcImport imported = LrcToEditorForm(lrc);
  return BuildId3Frame("USLT", BuildUsltBody(imported.editorText, imported.tags));
}

std::string LongLrc() {
  std::string lrc;
  // The lines read "[00:01.05]" at i = 5 and "[00:01.42]" at i = 42, each followed by 30 'x'. The
  // text alone is 4500 characters, over 4096.
  for (int i = 0; i < 150; ++i)
    lrc += "[00:01." + std::string(i < 10 ? "0" : "") + std::to_string(i % 100) + "]" + std::string(30, 'x') + "\n";
  return lrc;
}

void WriteTrapSongs(const std::string& folder) {
  const std::string plainMp3 = Mp3WithTag("");
  const std::string lrc = "[00:00.50]one\n[00:01.50]two\n";
  std::string utf16 = "\xFF\xFE";
  // Each ASCII byte followed by a zero byte, behind the FF FE mark, makes little-endian UTF-16
  // text.
  for (char c : lrc) utf16 += std::string{c, '\0'};
  const std::pair<const char*, std::string> files[] = {
      {"bom.mp3", plainMp3},
      {"bom.lrc", "\xEF\xBB\xBF" + lrc},
      {"utf16.mp3", plainMp3},
      {"utf16.lrc", utf16},
      {"cp949.mp3", plainMp3},
      {"cp949.lrc8", EncodeCp949("[00:00.50]\xEC\x82\xAC\xEB\x9E\x91\xED\x95\xB4\n[00:01.50]two\n").bytes},
      {"longsylt.mp3", Mp3WithTag(Id3Tag23(SyltFrameOf(LongLrc()) + UsltFrameOf(LongLrc())))},
      {"syltonly.mp3", Mp3WithTag(Id3Tag23(SyltFrameOf(lrc)))},
      {"offset.mp3", plainMp3},
      {"offset.lrc", "[offset:+500]\n[00:01.00]one\n[00:01.50]two\n"},
      {"order.mp3", plainMp3},
      {"order.lrc", "[00:01.50]two\n[00:00.50]one\n"},
      {"pastend.mp3", plainMp3},
      {"pastend.lrc", "[00:00.50]one\n[00:05.00]two\n"},
  };
  // Each stream is a temporary, so it is flushed and closed before the next file is written.
  for (const auto& [name, bytes] : files) std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

std::set<std::string> Codes(const SongCheck& song) {
  std::set<std::string> codes;
  // The set drops repeated codes and sorts them, so a test compares only which codes appear.
  for (const CheckProblem& p : song.problems) codes.insert(ProblemCode(p.kind));
  return codes;
}

}  // namespace vexalo::test
