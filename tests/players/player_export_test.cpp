#include "players/player_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/shared_state.h"
#include "common/text_codec.h"
#include "player_fixtures.h"
#include "players/check_report.h"
#include "songfile/song_file.h"
#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"
#include "sync/lrc_file.h"
#include "sync/sync_text.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"

namespace vexalo {
namespace {

namespace fs = std::filesystem;
using test::Id3Tag23;
using test::Mp3WithTag;
using test::SyltFrameOf;
using test::UsltFrameOf;
using test::Codes;
using test::LongLrc;

// Every file of a folder with its inode and modification time: a rewrite changes both.
std::map<std::string, std::pair<ino_t, long long>> Stamps(const fs::path& dir) {
  std::map<std::string, std::pair<ino_t, long long>> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st;
    if (::lstat(e.path().c_str(), &st) == 0)
      out[e.path().filename().string()] = {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
  }
  return out;
}

// SUB/song.KIND in a new folder of its own: the MP3 fixture, or a copy of `source`.
std::string SongInOwnFolder(const fs::path& sub, const std::string& kind, const std::string& source) {
  fs::create_directory(sub);
  const std::string song = (sub / ("song." + kind)).string();
  if (kind == "mp3") {
    std::ofstream(song, std::ios::binary) << Mp3WithTag("");
  } else {
    fs::copy_file(source, song);
  }
  return song;
}

TEST(BakeLrc, OffsetIntoStampsLinesInTimeOrder) {
  EXPECT_EQ(BakeLrc("[ar:Someone]\r\n[offset:+500]\r\n[00:03.00]c\r\n[00:01.00][00:02.00]ab\r\n  more\r\n"),
            "[ar:Someone]\n[00:00.50]ab\n  more\n[00:01.50]ab\n  more\n[00:02.50]c\n");
  EXPECT_EQ(BakeLrc("intro\n[offset:-1000]\n[00:00.20]x\n\n[00:00.10]y"), "intro\n[00:01.10]y\n[00:01.20]x\n\n");
  EXPECT_EQ(BakeLrc("[offset:2000]\n[00:01.00]early\n"), "[00:00.00]early\n");
  EXPECT_EQ(BakeLrc("[00:01.00]사랑해 💖\n"), "[00:01.00]사랑해 💖\n");
  const std::string clean = "[00:01.00]a\n[00:02.00]b\n";
  EXPECT_EQ(BakeLrc(clean), clean);
}

class PlayerExportTest : public test::TempFolderTest {};

// check --fix mends every fixable trap, a second --fix writes nothing, and what is left is what
// needs the user.
TEST_F(PlayerExportTest, FixLeavesACleanFolderAndFixingAgainChangesNothing) {
  test::WriteTrapSongs(dir.string());
  Put("usltorder.mp3", Mp3WithTag(Id3Tag23(BuildId3Frame("USLT", std::string("\0eng\0", 5) + "[00:01.50]two\n[00:00.50]one\n"))));
  const std::string lrc = "[00:00.50]one\n[00:01.50]two\n";

  test::ToolResult r = test::RunSyncTool({"check", dir.string(), "--fix", "--jobs", "2"});
  EXPECT_EQ(r.status, 1) << "the stamp past the end stays";
  EXPECT_NE(r.out.find("songs 9, with lyrics 9"), std::string::npos) << r.out;
  for (const auto& [name, stamps] : Stamps(dir)) {
    if (name.find(".mp3") == std::string::npos) continue;
    const SongCheck song = CheckSong(P(name), kEveryPlayer);
    EXPECT_EQ(Codes(song), name == "pastend.mp3" ? std::set<std::string>{"past-end"} : std::set<std::string>{})
        << SongReportText(song);
  }
  EXPECT_EQ(Get(P("bom.lrc")), lrc);
  EXPECT_EQ(Get(P("utf16.lrc")), lrc);
  EXPECT_EQ(Get(P("cp949.lrc8")), "[00:00.50]사랑해\n[00:01.50]two\n");
  EXPECT_EQ(Get(P("offset.lrc")), "[00:00.50]one\n[00:01.00]two\n");
  EXPECT_TRUE(FileExists(P("longsylt.lrc8")));  // for Rockbox
  EXPECT_TRUE(FileExists(P("syltonly.lrc")));   // for Jellyfin
  EXPECT_EQ(Get(P("pastend.lrc")), "[00:00.50]one\n[00:05.00]two\n");

  const auto before = Stamps(dir);
  r = test::RunSyncTool({"check", dir.string(), "--fix"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
  EXPECT_EQ(Stamps(dir), before);
}

// What each profile writes for an MP3, a FLAC and an M4A, read back by mutagen and by the
// sidecar's own rules, and opened again by this program with the editor's timing.
TEST_F(PlayerExportTest, EachProfileWritesItsPlacesForEachFormat) {
  const bool mutagen = test::RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0;
  const std::string flac = test::SongPath("flac16"), m4a = test::SongPath("aac");
  ASSERT_FALSE(flac.empty());
  ASSERT_FALSE(m4a.empty());
  const std::string lrcText = "[ar:Someone]\n[00:00.50]사랑해\n[00:01.25]two\n";
  Put("lyrics.lrc", lrcText);
  ExportLyrics lyrics;
  std::string why;
  ASSERT_TRUE(LyricsFromFile(P("lyrics.lrc"), lyrics, why)) << why;
  const std::string sidecar = SidecarBytes(lyrics);
  EXPECT_EQ(sidecar.find('\r'), std::string::npos);
  EXPECT_NE(sidecar.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(sidecar.find("[00:00.50]사랑해\n[00:01.25]two\n"), std::string::npos) << sidecar;

  struct Case {
    const char* player;
    std::set<std::string> mp3, flac, m4a;  // sidecars and fields
  } cases[] = {
      {"rockbox", {".lrc8"}, {".lrc8"}, {".lrc8"}},
      {"foobar2000", {"USLT"}, {"LYRICS"}, {"\xC2\xA9lyr"}},
      {"navidrome", {".lrc"}, {".lrc"}, {".lrc"}},
      {"jellyfin", {".lrc"}, {".lrc"}, {".lrc"}},
      {"plex", {".lrc"}, {".lrc"}, {".lrc"}},
      {"gramophone", {".lrc"}, {".lrc"}, {".lrc"}},
      {"apple", {"USLT"}, {}, {"\xC2\xA9lyr"}},
      {"mpv", {".lrc"}, {".lrc"}, {".lrc"}},
      {"every", {".lrc", ".lrc8", "USLT"}, {".lrc", ".lrc8", "LYRICS"}, {".lrc", ".lrc8", "\xC2\xA9lyr"}},
  };
  // mutagen's reading of a song's lyrics fields: one name per line.
  const std::string fieldsScript =
      "import sys, mutagen\n"
      "f = mutagen.File(sys.argv[1])\n"
      "t = f.tags or {}\n"
      "for k in t.keys():\n"
      "  n = k.split(':')[0].upper()\n"
      "  if n in ('USLT', 'SYLT', 'LYRICS', '\\xa9LYR'):\n"
      "    v = t[k]\n"
      "    text = v.text if hasattr(v, 'text') else v\n"
      "    text = text[0] if isinstance(text, list) else text\n"
      "    print(n.replace('\\xa9LYR', '\\xa9lyr') + '=' + str(text).replace('\\n', '|'))\n";
  for (const Case& c : cases) {
    for (const auto& [kind, source] : {std::pair<std::string, std::string>{"mp3", ""}, {"flac", flac}, {"m4a", m4a}}) {
      SCOPED_TRACE(std::string(c.player) + " " + kind);
      const fs::path sub = dir / (std::string(c.player) + "_" + kind);
      const std::string song = SongInOwnFolder(sub, kind, source);
      const test::ToolResult r = test::RunSyncTool({"export", song, "--player", c.player, "--lyrics", P("lyrics.lrc")});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::set<std::string>& want = kind == "mp3" ? c.mp3 : kind == "flac" ? c.flac : c.m4a;
      std::set<std::string> got;
      for (const char* ext : {".lrc", ".lrc8"}) {
        const std::string path = (sub / (std::string("song") + ext)).string();
        if (!FileExists(path)) continue;
        got.insert(ext);
        EXPECT_EQ(Get(path), sidecar) << ext;
        // The program's own reading of the sidecar has the editor's timing.
        EXPECT_EQ(ImportLrcFile(Get(path), kMaxLyricsTextBytes).lrc.editorText, lyrics.editorText);
      }
      std::string why2;
      const SongLyrics read = OpenSongFile(song, why2)->ReadLyrics();
      if (read.state == SongLyrics::State::kFound) {
        EXPECT_EQ(read.editorText, lyrics.editorText);
      }
      if (mutagen) {
        const test::ToolResult m = test::RunProgram("/usr/bin/python3", {"-c", fieldsScript, song});
        ASSERT_EQ(m.status, 0) << m.err;
        std::size_t at = 0;
        while (at < m.out.size()) {
          const std::size_t end = m.out.find('\n', at);
          const std::string line = m.out.substr(at, end - at);
          at = end + 1;
          const std::string name = line.substr(0, line.find('='));
          got.insert(name);
          EXPECT_NE(line.find("[00:00.50]사랑해|[00:01.25]two"), std::string::npos) << line;
        }
      }
      if (mutagen) {
        EXPECT_EQ(got, want);
      }
      // A second export changes nothing.
      const auto before = Stamps(sub);
      const test::ToolResult again = test::RunSyncTool({"export", song, "--player", c.player, "--lyrics", P("lyrics.lrc")});
      EXPECT_EQ(again.status, 0);
      EXPECT_EQ(again.out.find("wrote"), std::string::npos) << again.out;
      EXPECT_EQ(Stamps(sub), before);
      // And a check of what was written is clean for that player.
      const test::ToolResult check = test::RunSyncTool({"check", song, "--player", c.player});
      EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
  }
}

// Lyrics that time their words: each profile's word-level sidecars, their exact bytes, this
// program's reading of each (the editor's word timing), the embedded fields left line-level, and
// a check afterwards that counts the word times and is clean.
TEST_F(PlayerExportTest, WordTimedLyricsReachTheWordLevelPlaces) {
  const bool mutagen = test::RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0;
  const bool xmllint = test::RunProgram("/usr/bin/xmllint", {"--version"}).status == 0;
  const std::string flac = test::SongPath("flac16");
  ASSERT_FALSE(flac.empty());
  const std::string enhanced = "[00:00.50]<00:00.50>one <00:00.90>two<00:01.10>\n[00:01.25]<00:01.25>three <00:01.60>four\n";
  const std::string plain = "[00:00.50]one two\n[00:01.10]\n[00:01.25]three four\n";
  Put("lyrics.elrc", enhanced);
  ExportLyrics lyrics;
  std::string why;
  ASSERT_TRUE(LyricsFromFile(P("lyrics.elrc"), lyrics, why)) << why;
  const WordLyrics timing = NormalizedWordLyrics(ReadWordLyrics(lyrics.editorText));
  ASSERT_TRUE(timing.HasWordTimes());

  struct Case {
    const char* player;
    std::map<std::string, std::string> sidecars;  // extension: its bytes ("ttml": checked by reading)
    bool wordsShown;  // the check reports word times for the copy the player shows
  } cases[] = {
      {"rockbox", {{".lrc8", enhanced}}, true},
      {"navidrome", {{".lrc", enhanced}, {".elrc", enhanced}}, true},
      {"jellyfin", {{".lrc", enhanced}, {".elrc", enhanced}}, true},
      {"gramophone", {{".lrc", enhanced}, {".ttml", "ttml"}}, true},
      {"plex", {{".lrc", plain}}, false},
      {"mpv", {{".lrc", plain}}, false},
      {"foobar2000", {}, false},
      {"every", {{".lrc", plain}, {".lrc8", enhanced}, {".elrc", enhanced}, {".ttml", "ttml"}}, true},
  };
  for (const Case& c : cases) {
    for (const std::string kind : {"mp3", "flac"}) {
      SCOPED_TRACE(std::string(c.player) + " " + kind);
      const fs::path sub = dir / (std::string(c.player) + "_" + kind);
      const std::string song = SongInOwnFolder(sub, kind, flac);
      const test::ToolResult r = test::RunSyncTool({"export", song, "--player", c.player, "--lyrics", P("lyrics.elrc")});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      std::map<std::string, std::string> got;
      for (const char* ext : {".lrc", ".lrc8", ".elrc", ".ttml", ".srt", ".txt"}) {
        const std::string path = (sub / (std::string("song") + ext)).string();
        if (FileExists(path)) got[ext] = Get(path);
      }
      std::map<std::string, std::string> want = c.sidecars;
      if (want.count(".ttml") && got.count(".ttml")) want[".ttml"] = got[".ttml"];
      EXPECT_EQ(got, want);
      for (const auto& [ext, bytes] : got) {
        SCOPED_TRACE(ext);
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(bytes.find('\r'), std::string::npos);
        if (ext == ".ttml") {
          // The TTML: a span per word, read back by this program with the editor's word timing.
          EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << bytes;
          EXPECT_NE(bytes.find(R"(<span begin="00:00:00.500" end="00:00:00.900">one</span>)"), std::string::npos) << bytes;
          const TtmlImport read = TtmlToEditorForm(bytes);
          ASSERT_TRUE(read.ok);
          WordLyrics back = NormalizedWordLyrics(ReadWordLyrics(read.editorText));
          ASSERT_EQ(back.lines.size(), timing.lines.size());
          for (std::size_t i = 0; i < back.lines.size(); ++i) {
            EXPECT_EQ(back.lines[i].start, timing.lines[i].start);
            EXPECT_EQ(back.lines[i].spans, timing.lines[i].spans);
          }
          if (xmllint) {
            EXPECT_EQ(test::RunProgram("/usr/bin/xmllint", {"--noout", (sub / "song.ttml").string()}).status, 0);
          }
        } else {
          const WordLyrics back = NormalizedWordLyrics(ReadWordLyrics(ImportLrcFile(bytes, kMaxLyricsTextBytes).lrc.editorText));
          if (bytes == enhanced) {
            EXPECT_EQ(back, timing);
          } else {
            ASSERT_EQ(back.lines.size(), timing.lines.size());
            for (std::size_t i = 0; i < back.lines.size(); ++i) {
              EXPECT_EQ(back.lines[i].start, timing.lines[i].start);
              EXPECT_EQ(back.lines[i].Text(), timing.lines[i].Text());
              EXPECT_FALSE(back.lines[i].HasWordTimes());
            }
          }
        }
      }
      // The embedded fields stay line-level LRC, which every player that reads them shows.
      if (mutagen && kind == "flac" && std::string(c.player) == "foobar2000") {
        const test::ToolResult m = test::RunProgram(
            "/usr/bin/python3", {"-c", "import sys, mutagen\nprint(mutagen.File(sys.argv[1])['LYRICS'][0])", song});
        EXPECT_EQ(m.out, plain + "\n") << m.err;
      }
      const test::ToolResult check = test::RunSyncTool({"check", song, "--player", c.player});
      EXPECT_EQ(check.status, 0) << check.out << check.err;
      EXPECT_EQ(check.out.find("word times") != std::string::npos, c.wordsShown) << check.out;
      const test::ToolResult again = test::RunSyncTool({"export", song, "--player", c.player, "--lyrics", P("lyrics.elrc")});
      EXPECT_EQ(again.out.find("wrote"), std::string::npos) << again.out;
    }
  }
}

// Lyrics with characters CP949 has no form for reach the UTF-8 sidecars and a FLAC's field
// whole; an MP3's lyrics table cannot hold them, so that export is refused and the song untouched.
TEST_F(PlayerExportTest, TextWithoutCp949FormReachesUtf8PlacesUnchanged) {
  const std::string flac = test::SongPath("flac16");
  ASSERT_FALSE(flac.empty());
  const std::string lrcText = "[00:00.50]caf\u00E9 \u4F60\u597D\n[00:01.25]\u00FC\u00DFer \U0001F3B5\n";
  Put("lyrics.lrc", lrcText);
  ExportLyrics lyrics;
  std::string why;
  ASSERT_TRUE(LyricsFromFile(P("lyrics.lrc"), lyrics, why)) << why;
  ASSERT_NE(EncodeSyncText(lyrics.editorText).unencodable, 0u) << "the case needs text CP949 cannot hold";
  Put("song.mp3", Mp3WithTag(""));
  for (const char* player : {"mpv", "gramophone", "rockbox"}) {
    SCOPED_TRACE(player);
    const test::ToolResult r = test::RunSyncTool({"export", P("song.mp3"), "--player", player, "--lyrics", P("lyrics.lrc")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string sidecar = P(std::string("song") + (std::string(player) == "rockbox" ? ".lrc8" : ".lrc"));
    EXPECT_EQ(Get(sidecar), lrcText);
    EXPECT_EQ(ImportLrcFile(Get(sidecar), kMaxLyricsTextBytes).lrc.editorText, lyrics.editorText);
    const test::ToolResult check = test::RunSyncTool({"check", P("song.mp3"), "--player", player});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("2 lines"), std::string::npos) << check.out;
  }

  fs::copy_file(flac, P("song.flac"));
  const test::ToolResult f = test::RunSyncTool({"export", P("song.flac"), "--player", "foobar2000", "--lyrics", P("lyrics.lrc")});
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  std::string why2;
  const SongLyrics read = OpenSongFile(P("song.flac"), why2)->ReadLyrics();
  ASSERT_EQ(read.state, SongLyrics::State::kFound) << why2 << read.why;
  EXPECT_EQ(read.editorText, lyrics.editorText);

  const std::string mp3Before = Get(P("song.mp3"));
  const test::ToolResult m = test::RunSyncTool({"export", P("song.mp3"), "--player", "foobar2000", "--lyrics", P("lyrics.lrc")});
  EXPECT_EQ(m.status, 1) << m.out << m.err;
  EXPECT_NE((m.out + m.err).find("have no CP949 form, the first '\u00E9'"), std::string::npos) << m.out << m.err;
  EXPECT_EQ(Get(P("song.mp3")), mp3Before);
}

TEST_F(PlayerExportTest, ExportTakesTheSongsOwnLyricsAndNamesWhatIsMissing) {
  Put("a.mp3", Mp3WithTag(Id3Tag23(SyltFrameOf("[00:00.50]one\n"))));
  Put("b.mp3", Mp3WithTag(""));
  Put("c.mp3", "not a song");
  test::ToolResult r = test::RunSyncTool({"export", dir.string(), "--player", "mpv", "--jobs", "2"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + P("a.lrc") + " (.lrc)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no lyrics " + P("b.mp3")), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("c.mp3"), std::string::npos) << r.err;
  EXPECT_EQ(Get(P("a.lrc")), "[00:00.50]one\n");
  EXPECT_FALSE(FileExists(P("b.lrc")));
  EXPECT_EQ(test::RunSyncTool({"export", P("b.mp3")}).status, 1);
  EXPECT_EQ(test::RunSyncTool({"export", dir.string(), "--lyrics", P("a.lrc")}).status, 2);
  EXPECT_EQ(test::RunSyncTool({"export", P("a.mp3"), "--lyrics", P("nothing.lrc")}).status, 1);
}

// Copies are compared by what they say: their lines with text, at the same times to 10 ms, and
// their word times when both have them; tags, blank lines and line breaks do not count.
TEST(SameLyrics, LinesAndTimesToTenMillisecondsDecide) {
  auto editor = [](const std::string& lrc) { return ImportLrcFile(lrc, kMaxEditorTextBytes).lrc.editorText; };
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"[00:01.00]one\n[00:02.00]two\n", "[00:01.00]one\r\n[00:02.00]two\r\n\r\n", true},
      {"[00:01.00]one\n", "[ar:Someone]\n[00:01.004]one\n", true},
      {"[00:01.00]one\n", "[00:01.02]one\n", false},
      {"[00:01.00]one\n", "[00:01.00]one!\n", false},
      {"[00:01.00]one\n[00:02.00]two\n", "[00:01.00]one\n", false},
      {"[00:01.00]one\n", "one\n", true},
      {"[00:01.00]<00:01.00>a <00:01.50>b\n", "[00:01.00]a b\n", true},
      {"[00:01.00]<00:01.00>a <00:01.50>b\n", "[00:01.00]<00:01.00>a <00:01.70>b\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(SameLyrics(editor(c.a), editor(c.b)), c.same);
    EXPECT_EQ(SameLyrics(editor(c.b), editor(c.a)), c.same);
  }
}

// A song whose own lyrics are a 1,000-line .lrc (far over 27 KB) beside a .ttml of one other
// line: export reads the .lrc whole and never replaces a place that says other lyrics: it leaves
// it, says "(by hand)" and exits 1. Given --lyrics, it replaces such places after keeping their
// old content beside the song, numbered once a kept copy exists.
TEST_F(PlayerExportTest, ExportLeavesOrKeepsAPlaceOfOtherLyrics) {
  const std::string flac = test::SongPath("flac16");
  ASSERT_FALSE(flac.empty());
  fs::copy_file(flac, P("song.flac"));
  std::string longLrc;
  for (int i = 0; i < 1000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line number %d of the song\n", i / 600, i / 10 % 60, i % 10 * 10, i);
    longLrc += line;
  }
  ASSERT_GT(longLrc.size(), 36'000u);
  const std::string ttml = EditorFormToTtml(ImportLrcFile("[00:03.00]one other line\n", kMaxEditorTextBytes).lrc.editorText);
  Put("song.lrc", longLrc);
  Put("song.ttml", ttml);
  Put("song.lrc8", "[00:00.00]not these lyrics\n");

  test::ToolResult r = test::RunSyncTool({"export", P("song.flac"), "--player", "navidrome"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("unchanged " + P("song.lrc") + " (.lrc)"), std::string::npos) << r.out;
  EXPECT_EQ(Get(P("song.lrc")), longLrc);
  EXPECT_EQ(Get(P("song.ttml")), ttml);

  // Rockbox reads the .lrc8, which says otherwise: left, and the export fails; foobar2000's empty
  // LYRICS field is written.
  r = test::RunSyncTool({"export", P("song.flac"), "--player", "rockbox", "--player", "foobar2000"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("left " + P("song.lrc8") + " (.lrc8): it holds other lyrics than " + P("song.lrc")),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(by hand)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wrote " + P("song.flac") + " (LYRICS)"), std::string::npos) << r.out;
  EXPECT_EQ(Get(P("song.lrc8")), "[00:00.00]not these lyrics\n");
  std::string why;
  const SongLyrics embedded = OpenSongFile(P("song.flac"), why)->ReadLyrics();
  ASSERT_EQ(embedded.state, SongLyrics::State::kFound) << embedded.why;
  EXPECT_TRUE(SameLyrics(embedded.editorText, ImportLrcFile(longLrc, kMaxEditorTextBytes).lrc.editorText));
  EXPECT_FALSE(FileExists(P("song.lrc8.bak")));

  // The user's choice: every place that says otherwise is kept first, then written.
  Put("chosen.lrc", "[00:01.00]the chosen line\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) Put("song.lrc", longLrc);
    r = test::RunSyncTool({"export", P("song.flac"), "--player", "rockbox", "--player", "foobar2000", "--player",
                           "navidrome", "--lyrics", P("chosen.lrc")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string lrcKept = round == 0 ? P("song.lrc.bak") : P("song.lrc.bak.1");
    EXPECT_NE(r.out.find("kept the old lyrics of " + P("song.lrc") + " (.lrc) in " + lrcKept), std::string::npos) << r.out;
    EXPECT_EQ(Get(lrcKept), longLrc);
    EXPECT_EQ(Get(P("song.lrc")), "[00:01.00]the chosen line\n");
  }
  EXPECT_EQ(Get(P("song.lrc8.bak")), "[00:00.00]not these lyrics\n");
  EXPECT_FALSE(FileExists(P("song.lrc8.bak.1")));  // the second round found the chosen lyrics there
  ASSERT_TRUE(FileExists(P("song.flac.LYRICS.bak.lrc")));
  EXPECT_TRUE(SameLyrics(ImportLrcFile(Get(P("song.flac.LYRICS.bak.lrc")), kMaxEditorTextBytes).lrc.editorText,
                         ImportLrcFile(longLrc, kMaxEditorTextBytes).lrc.editorText));
  EXPECT_EQ(Get(P("song.ttml")), ttml);
}

// check --fix puts an offset into the stamps, which moves the lines: the old file is kept first.
TEST_F(PlayerExportTest, CheckFixKeepsTheOldContentOfALyricsFileItChanges) {
  Put("song.mp3", Mp3WithTag(""));
  const std::string offset = "[offset:+500]\n[00:01.00]one\n[00:01.50]two\n";
  Put("song.lrc", offset);
  const test::ToolResult r = test::RunSyncTool({"check", P("song.mp3"), "--player", "mpv", "--fix"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Get(P("song.lrc")), "[00:00.50]one\n[00:01.00]two\n");
  EXPECT_EQ(Get(P("song.lrc.bak")), offset);
  EXPECT_NE(r.out.find("kept the old lyrics of " + P("song.lrc") + " (.lrc) in " + P("song.lrc.bak")), std::string::npos)
      << r.out;
}

// A sidecar that is a symbolic link stays one: check --fix and export write the file it names.
TEST_F(PlayerExportTest, ASymlinkedSidecarHasItsTargetWritten) {
  Put("song.mp3", Mp3WithTag(""));
  fs::create_directory(dir / "kept");
  const std::string target = (dir / "kept" / "words.lrc").string();
  std::ofstream(target, std::ios::binary) << "\xEF\xBB\xBF[00:01.00]one\n[00:02.00]two\n";
  fs::create_symlink("kept/words.lrc", dir / "song.lrc");

  test::ToolResult r = test::RunSyncTool({"check", P("song.mp3"), "--player", "mpv", "--fix"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "song.lrc"));
  EXPECT_EQ(Get(target), "[00:01.00]one\n[00:02.00]two\n");

  Put("chosen.lrc", "[00:03.00]chosen\n");
  r = test::RunSyncTool({"export", P("song.mp3"), "--player", "mpv", "--lyrics", P("chosen.lrc")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "song.lrc"));
  EXPECT_EQ(Get(target), "[00:03.00]chosen\n");
  EXPECT_EQ(Get(P("song.lrc.bak")), "[00:01.00]one\n[00:02.00]two\n");
}

// An MP3's lyrics table and its frames are places too: lyrics given with --lyrics replace them
// only after their old lyrics are kept as SONG.TXXX.bak.lrc and SONG.USLT.bak.lrc.
TEST_F(PlayerExportTest, AnMp3sOwnLyricsAreKeptBeforeOthersReplaceThem) {
  Put("song.mp3", Mp3WithTag(""));
  Put("first.lrc", "[00:01.00]first words\n");
  Put("chosen.lrc", "[00:02.00]chosen words\n");
  ASSERT_EQ(test::RunSyncTool({"embed", P("song.mp3"), P("first.lrc"), "-o", P("song.mp3"), "--force"}).status, 0);
  test::ToolResult r = test::RunSyncTool({"export", P("song.mp3"), "--player", "foobar2000"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
  r = test::RunSyncTool({"export", P("song.mp3"), "--player", "foobar2000", "--lyrics", P("chosen.lrc")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("kept the old lyrics of " + P("song.mp3") + " (USLT) in " + P("song.mp3.TXXX.bak.lrc") + ", " +
                       P("song.mp3.USLT.bak.lrc")),
            std::string::npos) << r.out;
  EXPECT_NE(Get(P("song.mp3.TXXX.bak.lrc")).find("first words"), std::string::npos);
  EXPECT_NE(Get(P("song.mp3.USLT.bak.lrc")).find("first words"), std::string::npos);
  const test::ToolResult back = test::RunSyncTool({"extract", P("song.mp3"), "--format", "lrc"});
  EXPECT_NE(back.out.find("chosen words"), std::string::npos) << back.out;
}

}  // namespace
}  // namespace vexalo

