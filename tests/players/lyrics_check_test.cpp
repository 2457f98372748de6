/*
 * Tests the lyrics check: how ScanLrc reads an LRC's stamps, offset, order and word marks, how
 * long an MP3 is measured to be, and how FindSongs and CheckSong report, player by player, what
 * each lyrics copy beside or inside a song shows and what troubles it. Each TEST_F writes songs
 * and sidecars into a fresh temporary folder with Put, then checks the SongCheck that CheckSong
 * returns. Codes reduces that SongCheck to its set of problem codes, and SongReportText renders it
 * as the report. The last tests run the command-line tool, which exits 0 when clean, 1 when a song
 * has a problem or cannot be read, and 2 on a bad command line.
 */
#include "players/lyrics_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/text_codec.h"
#include "player_fixtures.h"
#include "players/check_report.h"
#include "players/song_walk.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "sync/lrc_format.h"
#include "songfile/song_file.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"
#include "syncmp3/lyrics_frames.h"

namespace vexalo {
namespace {

using test::Id3Tag23;
using test::Mp3WithTag;
using test::SyltFrameOf;
using test::UsltFrameOf;
using test::Codes;
using test::LongLrc;

TEST(ScanLrc, StampsOffsetOrderAndWordMarks) {
  // Stamps keep file order and are not moved by the offset. The fourth line's 1000 follows 2500,
  // so orderLine is 4. The tag lines and the blank line are not text, leaving b, a and plain as
  // the 3 text lines.
  const LrcScan scan = ScanLrc("[ar:Someone]\r\n[offset:-250]\r\n[00:02.50]b\r\n[00:01.00][00:03.00]a\r\n\r\nplain\r\n");
  EXPECT_EQ(scan.stamps, (std::vector<std::uint32_t>{2500, 1000, 3000}));
  EXPECT_EQ(scan.offsetMillis, -250);
  EXPECT_EQ(scan.orderLine, 4u);
  EXPECT_EQ(scan.textLines, 3u);
  EXPECT_FALSE(scan.wordMarks);
  EXPECT_TRUE(ScanLrc("[00:01.00]<00:01.00>a <00:01.50>b").wordMarks);
  // [1:02.3] is 62.3 s, giving 62300, and [100:00] is 100 minutes, giving 6000000. [00:61.00]
  // yields no stamp because its seconds exceed 59.
  EXPECT_EQ(ScanLrc("[1:02.3]x\n[100:00]y\n[00:61.00]z").stamps, (std::vector<std::uint32_t>{62300, 6000000}));
  // Three fraction digits are taken as milliseconds rather than hundredths.
  EXPECT_EQ(ScanLrc("[00:01.234]x").stamps, (std::vector<std::uint32_t>{1234}));
  EXPECT_EQ(ScanLrc("").stamps.size(), 0u);
}

// A blank after a word mark doubles the blank between the words once the marks are taken out;
// one before the next mark, or after the line's end mark, does not.
TEST(ScanLrc, WordMarksWithABlankAfterThem) {
  // line is the 1-based line of the first such blank, and 0 means none. A tab counts as a blank,
  // and "< b >" is no word mark.
  const struct {
    const char* lrc;
    std::size_t line;
  } cases[] = {
      {"[00:01.00]<00:01.00>a <00:01.50>b <00:02.00>", 0},
      {"[00:01.00]<00:01.00>a <00:01.50>b <00:02.00>  ", 0},
      {"[00:01.00]a <00:01.50> b", 1},
      {"[00:01.00]<00:01.00> a", 1},
      {"[00:01.00]ok\n[00:02.00]<00:02.00>a\t<00:02.50>\tb\r\n[00:03.00]<00:03.00> c", 2},
      {"[00:01.00]a < b > c", 0},
      {"[00:01.00]a <00:01.50> b", 1},
  };
  // The case text is streamed on failure so the failing input is named.
  for (const auto& c : cases) EXPECT_EQ(ScanLrc(c.lrc).wordSpaceLine, c.line) << c.lrc;
}

TEST(Mp3Length, FromTheFirstFrameOrAXingHeader) {
  std::string mp3 = Mp3WithTag("");
  // The fixture is about two seconds of audio; 60 ms of slack absorbs frame rounding.
  const auto length = Mp3LengthMillis(mp3, mp3.size());
  ASSERT_TRUE(length);
  EXPECT_NEAR(static_cast<double>(*length), 2040.0, 60.0);
  // Bytes with no MPEG frame give no length rather than zero.
  EXPECT_FALSE(Mp3LengthMillis(std::string(4000, 'x'), 4000));
}

// The fixture gives each test an empty folder dir, with Put to write a file, P to name one and Get
// to read it back.
class LyricsCheckTest : public test::TempFolderTest {};

// One song per trap, each reporting exactly its trap.
TEST_F(LyricsCheckTest, FixtureFolderReportsExactlyTheTraps) {
  // The trap songs get two more beside them here. The "disagree" song's USLT puts its second line
  // at 1.80 s, 300 ms from the .lrc's 1.50 s.
  test::WriteTrapSongs(dir.string());
  const std::string lrc = "[00:00.50]one\n[00:01.50]two\n";
  Put("clean.mp3", Mp3WithTag(""));
  Put("clean.lrc", lrc);
  Put("disagree.mp3", Mp3WithTag(Id3Tag23(UsltFrameOf("[00:00.50]one\n[00:01.80]two\n"))));
  Put("disagree.lrc", lrc);

  // Keyed by file stem; each value is the exact code set, so an extra code fails as surely as a
  // missing one.
  const std::map<std::string, std::set<std::string>> expected{
      {"clean", {}},         {"bom", {"bom"}},           {"utf16", {"utf16"}},
      {"cp949", {"not-utf8"}}, {"longsylt", {"sylt-too-long"}}, {"syltonly", {"sylt-only"}},
      {"disagree", {"disagree"}}, {"offset", {"offset"}}, {"order", {"order"}},
      {"pastend", {"past-end"}},
  };
  const SongList list = FindSongs(dir.string());
  EXPECT_TRUE(list.problems.empty());
  // With equal sizes, expected.at below throws on any song the walk finds that is not listed.
  ASSERT_EQ(list.songs.size(), expected.size());
  for (const std::string& path : list.songs) {
    const SongCheck song = CheckSong(path, kEveryPlayer);
    const std::string name = std::filesystem::path(path).stem().string();
    ASSERT_TRUE(song.error.empty()) << name << ": " << song.error;
    EXPECT_EQ(Codes(song), expected.at(name)) << SongReportText(song);
  }
}

TEST_F(LyricsCheckTest, WhoIsTroubledAndWhatTheyShow) {
  const std::string lrc = "[00:00.50]one\n[00:01.50]two\n";
  // A song whose lyrics live only in SYLT.
  Put("s.mp3", Mp3WithTag(Id3Tag23(SyltFrameOf(lrc))));
  SongCheck song = CheckSong(P("s.mp3"), kEveryPlayer);
  ASSERT_EQ(song.problems.size(), 2u) << SongReportText(song);
  // Problems come in a fixed order: foobar2000's first, then Jellyfin's.
  EXPECT_EQ(song.problems[0].players, PlayerBit(Player::kFoobar2000));
  EXPECT_EQ(song.problems[1].players, PlayerBit(Player::kJellyfin));
  // shows is indexed by the Player value; the test only compares with zero, non-negative for
  // Rockbox and negative for Plex.
  EXPECT_GE(song.shows[static_cast<int>(Player::kRockbox)], 0);
  EXPECT_LT(song.shows[static_cast<int>(Player::kPlex)], 0);
  // A player not asked about is not troubled.
  song = CheckSong(P("s.mp3"), PlayerBit(Player::kNavidrome));
  EXPECT_TRUE(song.problems.empty()) << SongReportText(song);
  // The report line gives the player, line count, first and last stamp, and the copy shown.
  EXPECT_NE(SongReportText(song).find("Navidrome    2 lines 0:00.50 to 0:01.50 from SYLT"), std::string::npos)
      << SongReportText(song);

  // A BOM on an .lrc8 that Rockbox does not reach (it reads the .lrc first) troubles nobody.
  Put("t.mp3", Mp3WithTag(""));
  Put("t.lrc", lrc);
  // The BOM goes on the .lrc8 only; the .lrc is plain.
  Put("t.lrc8", "\xEF\xBB\xBF" + lrc);
  song = CheckSong(P("t.mp3"), kEveryPlayer);
  EXPECT_TRUE(song.problems.empty()) << SongReportText(song);
}

// Enhanced LRC as the editor writes it is clean; a blank after a word mark troubles Jellyfin,
// which shows the words two blanks apart, and no player that shows the line alone.
TEST_F(LyricsCheckTest, WordMarksWithExtraSpacesTroubleJellyfin) {
  // Round-tripping through the editor form gives enhanced LRC exactly as the editor writes it.
  const LrcImport words = LrcToEditorForm("[00:00.50]<00:00.50>one <00:01.00>two <00:01.40>\n");
  const std::string written = EditorFormToLrc(words.editorText, words.tags, LrcStyle::kEnhanced, "\n");
  // Guards against a clean result that comes only from the word marks being dropped.
  ASSERT_NE(written.find("<00:01.00>"), std::string::npos) << written;
  Put("w.mp3", Mp3WithTag(""));
  Put("w.lrc", written);
  SongCheck song = CheckSong(P("w.mp3"), kEveryPlayer);
  EXPECT_TRUE(song.problems.empty()) << SongReportText(song);

  Put("x.mp3", Mp3WithTag(""));
  Put("x.lrc", "[00:00.50]first\n[00:01.50]<00:01.50> one <00:02.00> two\n");
  song = CheckSong(P("x.mp3"), kEveryPlayer);
  EXPECT_EQ(Codes(song), (std::set<std::string>{"word-spaces"})) << SongReportText(song);
  ASSERT_EQ(song.problems.size(), 1u);
  EXPECT_EQ(song.problems[0].players, PlayerBit(Player::kJellyfin));
  // A blank after a word mark needs the user, so --fix does not mend it.
  EXPECT_FALSE(song.problems[0].fixable);
  EXPECT_NE(song.problems[0].what.find("x.lrc: line 2 has a blank after a word mark"), std::string::npos)
      << song.problems[0].what;
  // mpv alone is asked about here, and it shows the line without its word marks.
  EXPECT_TRUE(CheckSong(P("x.mp3"), PlayerBit(Player::kMpv)).problems.empty());
}

TEST_F(LyricsCheckTest, BadInputIsNamedAndTheWalkGoesOn) {
  Put("good.mp3", Mp3WithTag(""));
  Put("text.mp3", "just some words\n");
  Put("picture.jpg", "not looked at");
  // A FIFO is listed by its name alone; opening it is left to CheckSong.
  ASSERT_EQ(::mkfifo(P("fifo.mp3").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "sub");
  // sub/up points back at dir, which the walk has already entered.
  std::filesystem::create_directory_symlink("..", dir / "sub" / "up");
  std::filesystem::create_symlink("nowhere.mp3", dir / "dangling.mp3");
  std::filesystem::create_symlink("self.mp3", dir / "self.mp3");

  const SongList list = FindSongs(dir.string());
  std::set<std::string> named;
  // Keys join file name and reason so the set compares both at once.
  for (const WalkProblem& p : list.problems) named.insert(std::filesystem::path(p.path).filename().string() + ": " + p.why);
  EXPECT_EQ(named, (std::set<std::string>{"dangling.mp3: a symbolic link to nothing: No such file or directory",
                                          "self.mp3: a symbolic link loop",
                                          "up: a symbolic link loop: this folder was walked already"}));
  ASSERT_EQ(list.songs.size(), 3u);  // fifo.mp3, good.mp3, text.mp3
  EXPECT_NE(CheckSong(P("fifo.mp3"), kEveryPlayer).error.find("FIFO"), std::string::npos);
  EXPECT_TRUE(CheckSong(P("good.mp3"), kEveryPlayer).error.empty());
  EXPECT_NE(CheckSong(P("text.mp3"), kEveryPlayer).error.find("not a song"), std::string::npos);
  // A song that vanished between the walk and its check.
  std::filesystem::remove(P("good.mp3"));
  // good.mp3 was removed after the walk, so the check now finds no such file.
  EXPECT_NE(CheckSong(P("good.mp3"), kEveryPlayer).error.find("No such file"), std::string::npos);

  // The command line names each, goes on and ends with 1.
  Put("ok.mp3", Mp3WithTag(""));
  // With good.mp3 gone and ok.mp3 added, one song is read and fifo.mp3 and text.mp3 are not, hence
  // "not read 2" and exit 1.
  const test::ToolResult r = test::RunSyncTool({"check", dir.string(), "--jobs", "2"});
  EXPECT_EQ(r.status, 1);
  for (const char* name : {"dangling.mp3", "self.mp3", "up:", "fifo.mp3", "text.mp3"})
    EXPECT_NE(r.err.find(name), std::string::npos) << name << "\n" << r.err;
  // Prints the format and the roughly two-second length measured by Mp3LengthMillis.
  EXPECT_NE(r.out.find("ok.mp3 (MP3, 0:02.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("songs 1, with lyrics 0, line-synced 0, word-synced 0, with problems 0, not read 2"),
            std::string::npos)
      << r.out;
}

TEST_F(LyricsCheckTest, CommandLineExitsZeroOnlyWhenClean) {
  Put("a.mp3", Mp3WithTag(""));
  Put("a.lrc", "[00:00.50]one\n");
  test::ToolResult r = test::RunSyncTool({"check", P("a.mp3")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The summary line is printed only when a folder is checked, not for a single song.
  EXPECT_EQ(r.out.find("songs "), std::string::npos) << "one song, no summary\n" << r.out;
  Put("a.lrc", "[offset:100]\n[00:00.50]one\n");
  r = test::RunSyncTool({"check", P("a.mp3"), "--player", "mpv"});
  EXPECT_EQ(r.status, 1);
  // Only the players asked for are listed, so Rockbox must not appear.
  EXPECT_NE(r.out.find("  mpv          1 line 0:00.50 to 0:00.50 from a.lrc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("problem offset: a.lrc has [offset:100]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Rockbox"), std::string::npos) << r.out;
  // Apple Music reads no sidecar: nothing shown, nothing wrong.
  EXPECT_EQ(test::RunSyncTool({"check", P("a.mp3"), "--player", "apple"}).status, 0);
  // An unknown player name, zero jobs and a missing path are each usage errors, giving 2.
  EXPECT_EQ(test::RunSyncTool({"check", P("a.mp3"), "--player", "winamp"}).status, 2);
  EXPECT_EQ(test::RunSyncTool({"check", P("a.mp3"), "--jobs", "0"}).status, 2);
  EXPECT_EQ(test::RunSyncTool({"check"}).status, 2);
}

// TTML and SRT sidecars and documents in a song's fields are read as the players read them: lines,
// word times and stamps, and what a player cannot read of them.
TEST_F(LyricsCheckTest, TtmlAndSrtCopiesAreReadAndTheirTrapsNamed) {
  // Four word times over two lines: "two" ends at 1.10, which is an end mark, not a word.
  const std::string editor = LrcToEditorForm("[00:00.50]<00:00.50>one <00:00.90>two<00:01.10>\n"
                                             "[00:01.25]<00:01.25>three <00:01.60>four\n").editorText;
  const std::string ttml = EditorFormToTtml(editor);
  // Gramophone reads TTML; the other three are the players the markup case expects to trouble.
  const PlayerSet players = PlayerBit(Player::kJellyfin) | PlayerBit(Player::kGramophone) |
                            PlayerBit(Player::kAppleMusic) | PlayerBit(Player::kFoobar2000);
  const std::string gramophone = "  Gramophone   ";
  std::string late = ttml;
  // Moves every 1.250 stamp to 1.450, 200 ms later. Twelve is the stamp's length, and the
  // equal-length swap keeps the search from finding its own replacement.
  for (std::size_t at = late.find("00:00:01.250"); at != std::string::npos; at = late.find("00:00:01.250", at))
    late.replace(at, 12, "00:00:01.450");
  struct Case {
    const char* song;
    // Keyed by extension, appended to the song's stem.
    std::map<std::string, std::string> files;  // beside the song
    std::string id3;                           // the song's frames
    std::set<std::string> codes;
    std::string shown;  // what Gramophone shows
  } cases[] = {
      {"good", {{".ttml", ttml}}, "", {}, "2 lines, 4 word times 0:00.50 to 0:01.25 from good.ttml"},
      {"notttml", {{".ttml", "this is no ttml\n"}}, "", {"bad-cues"}, "0 lines untimed from notttml.ttml"},
      {"badsrt",
       {{".srt", "1\n00:00:00,500 --> 00:00:01,000\none\n\n2\n00:00:0x,000 --> zz\ntwo\n\n3\n"
                 "00:00:01,250 --> 00:00:02,000\nthree\n"}},
       "",
       {"bad-cues"},
       "2 lines 0:00.50 to 0:01.25 from badsrt.srt"},
      {"goodsrt", {{".srt", "1\n00:00:00,500 --> 00:00:01,000\none\n\n2\n00:00:01,250 --> 00:00:02,000\nthree\n"}}, "",
       {}, "2 lines 0:00.50 to 0:01.25 from goodsrt.srt"},
      {"bom", {{".ttml", "\xEF\xBB\xBF" + ttml}}, "", {"bom"}, "2 lines, 4 word times 0:00.50 to 0:01.25 from bom.ttml"},
      {"late", {{".ttml", late}, {".lrc", "[00:00.50]one two\n[00:01.25]three four\n"}}, "", {"disagree"},
       "2 lines, 4 word times 0:00.50 to 0:01.45 from late.ttml"},
      {"same", {{".ttml", ttml}, {".lrc", "[00:00.50]one two\n[00:01.10]\n[00:01.25]three four\n"}}, "", {},
       "2 lines, 4 word times 0:00.50 to 0:01.25 from same.ttml"},
      {"inuslt", {}, BuildId3Frame("USLT", BuildUsltTextBody(ttml)), {"markup"},
       "2 lines, 4 word times 0:00.50 to 0:01.25 from USLT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    // Put returns the written file's path, which is checked below.
    const std::string song = Put(std::string(c.song) + ".mp3", Mp3WithTag(c.id3.empty() ? "" : Id3Tag23(c.id3)));
    for (const auto& [ext, bytes] : c.files) Put(c.song + ext, bytes);
    const SongCheck check = CheckSong(song, players);
    const std::string report = SongReportText(check);
    EXPECT_EQ(Codes(check), c.codes) << report;
    // The trailing newline stops a longer report line from matching the expected text.
    EXPECT_NE(report.find(gramophone + c.shown + "\n"), std::string::npos) << report;
    for (const CheckProblem& problem : check.problems) {
      // A TTML in a field is read by Gramophone and shown as markup by the players that take it as text.
      if (problem.kind == ProblemKind::kMarkup) {
        // Gramophone is left out because it parses the TTML instead of showing it.
        EXPECT_EQ(problem.players, PlayerBit(Player::kJellyfin) | PlayerBit(Player::kAppleMusic) |
                                       PlayerBit(Player::kFoobar2000));
      }
      if (problem.kind == ProblemKind::kBadCues) {
        EXPECT_NE(problem.players & PlayerBit(Player::kGramophone), 0u);
      }
    }
  }
  EXPECT_NE(SongReportText(CheckSong(P("badsrt.mp3"), players)).find("badsrt.srt: line 6: "), std::string::npos);
  // Opening an MP3 whose only lyrics are a TTML document in its USLT frame takes its word times.
  std::string why;
  // The song's only lyrics are the TTML inside its USLT frame.
  const SongLyrics opened = OpenSongFile(P("inuslt.mp3"), why)->ReadLyrics(false);
  ASSERT_EQ(opened.state, SongLyrics::State::kFound) << opened.why;
  EXPECT_EQ(opened.from, "USLT frame (TTML)");
  // Normalizing both sides lets word timing be compared without formatting differences.
  EXPECT_EQ(NormalizedWordLyrics(ReadWordLyrics(opened.editorText)), NormalizedWordLyrics(ReadWordLyrics(editor)));
  // check --fix takes the mark off the TTML, its text untouched.
  EXPECT_EQ(test::RunSyncTool({"check", P("bom.mp3"), "--fix", "--player", "gramophone"}).status, 0);
  // Only the three BOM bytes are removed; the rest of the file is byte-identical.
  EXPECT_EQ(Get(P("bom.ttml")), ttml);
}

// The same lyrics count the same wherever they are: a blank line-end group is no line, and a
// word time is a word with a time of its own (a line's end mark is none), in SYLT, LRC and TTML.
TEST_F(LyricsCheckTest, EveryPlaceCountsLinesAndWordTimesAlike) {
  // Lines end with empty stamped lines at 1.10 and 2.40, which end lines without being lines.
  // Words: one and two, then three, four and five, 5 in all.
  const std::string lrc = "[00:00.50]<00:00.50>one <00:00.90>two<00:01.10>\n[00:01.10]\n"
                          "[00:01.25]<00:01.25>three <00:01.60>four <00:01.80>five\n[00:02.40]\n";
  const std::string editor = LrcToEditorForm(lrc).editorText;
  Put("same.mp3", Mp3WithTag(Id3Tag23(SyltFrameOf(lrc))));
  Put("same.lrc", lrc);
  Put("same.ttml", EditorFormToTtml(editor));
  const SongCheck check = CheckSong(P("same.mp3"), kEveryPlayer);
  // The three copies are the SYLT frame, the .lrc and the .ttml.
  ASSERT_EQ(check.copies.size(), 3u) << SongReportText(check);
  for (const LyricsCopy& copy : check.copies) {
    SCOPED_TRACE(copy.label);
    EXPECT_EQ(copy.lines, 2u);
    EXPECT_EQ(copy.words, 5u);
  }
}

// Without --player the command line checks for the players chosen in the window, else for every
// player.
TEST_F(LyricsCheckTest, PlayersDefaultToTheWindowsChoice) {
  Put("a.mp3", Mp3WithTag(""));
  Put("a.lrc", "[00:00.50]one\n");
  // The variable is saved here and restored at the end so later tests see the environment as
  // before.
  const char* const old = std::getenv("VEXALO_CONFIG_DIR");
  const std::string saved = old ? old : "";
  ::setenv("VEXALO_CONFIG_DIR", P("config").c_str(), 1);
  // A player counts as shown when its title appears after two spaces and is followed by a space,
  // as in a report line.
  auto shown = [this]() {
    const test::ToolResult r = test::RunSyncTool({"check", P("a.mp3")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> titles;
    for (const PlayerProfile& profile : PlayerProfiles())
      if (r.out.find("  " + std::string(profile.title) + " ") != std::string::npos) titles.insert(profile.title);
    return titles;
  };
  std::set<std::string> every;
  for (const PlayerProfile& profile : PlayerProfiles()) every.insert(profile.title);
  // The config folder does not exist yet, so every player is checked.
  EXPECT_EQ(shown(), every) << "no settings file";
  std::filesystem::create_directory(P("config"));
  Put("config/settings.ini", "players.chosen = mpv, Gramophone\n");
  EXPECT_EQ(shown(), (std::set<std::string>{"mpv", "Gramophone"}));
  // --player overrides the chosen players.
  EXPECT_NE(test::RunSyncTool({"check", P("a.mp3"), "--player", "plex"}).out.find("  Plex "), std::string::npos);
  Put("config/settings.ini", "players.chosen = mpv, winamp\n");
  // One unknown name voids the whole choice instead of leaving mpv alone.
  EXPECT_EQ(shown(), every) << "a choice that does not read";
  Put("config/settings.ini", "players.chosen = every\n");
  EXPECT_EQ(shown(), every);
  // Restores or removes the variable to match what was found before.
  if (old) {
    ::setenv("VEXALO_CONFIG_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("VEXALO_CONFIG_DIR");
  }
}

}  // namespace
}  // namespace vexalo
