/*
 * Tests Text Open and Text Save for the lyric formats through the view's queued dialogs and
 * answers. Open queues any answers and a chosen file, then runs OnTextOpen; SaveAs does the same
 * for OnTextSave and sets the filter index that picks the output type. The reads check that LRC,
 * SRT, TTML, ASS and SyncText files reach the editor's tag form, with offsets applied and lines
 * ordered by time, and that odd lines, encoding faults and oversized files are reported. The
 * writes check each type byte for byte, along with the CP949 refusal, the overwrite question and
 * the type the save dialog proposes.
 */
#include "commands/lyrics_file_commands.h"

#include <array>

#include "command_test_env.h"
#include "common/encoding_samples.h"
#include "commands/editor_commands.h"
#include "commands/text_commands.h"
#include "common/control_ids.h"
#include "common/text_codec.h"
#include "lyrics/lyrics_editor.h"
#include "sync/ass_format.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "sync/ttml_format.h"

namespace vexalo::test {
namespace {

// Editor line tag: four minute digits, two second digits and two hundredth digits, so
// L("00000400") is 00:04.00.
std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB\r\n"; }
// Word time mark inside a line: two minute digits, two second digits and two hundredth digits, so
// W("000150") is 00:01.50.
std::string W(const char* digits) { return "\u00AB" + std::string(digits) + "\u00BB"; }
// The CP949 bytes of UTF-8 text, used both for files to read and for expected CP949 output.
std::string K(const std::string& utf8) { return EncodeCp949(utf8).bytes; }

// Each value is passed as the save dialog's filterIndex, counting from 0 in this order.
enum SaveFilter {
  kSyncTextFilter, kLrcFilter, kEnhancedFilter, kLrcCp949Filter, kEnhancedCp949Filter, kSrtFilter, kTtmlFilter, kAssFilter,
  kAnyFilter
};

class LyricsFileTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ResetSyncTable(1);
    LastLrcTags = LrcTags{};
  }
  void TearDown() override {
    SongInfo.Reset();
    CommandTest::TearDown();
  }
  // Answers are queued before the file so that they meet the questions OnTextOpen asks, such as
  // whether to save changed lyrics.
  void Open(const std::string& path, std::initializer_list<Answer> answers = {}) {
    for (Answer a : answers) view.QueueAnswer(a);
    view.QueueFile(Choose(path));
    OnTextOpen();
  }
  void SaveAs(const std::string& path, int filter, std::initializer_list<Answer> answers = {}) {
    for (Answer a : answers) view.QueueAnswer(a);
    FileChoice choice = Choose(path);
    choice.filterIndex = filter;
    view.QueueFile(choice);
    OnTextSave();
  }
};

// A UTF-8 LRC file with a byte-order mark, ID tags, an offset of +100 ms, word times and one line
// stamped twice.
const std::string kSong =
    "\xEF\xBB\xBF[ar:\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0]\r\n[ti:Day]\r\n[offset:+100]\r\n"
    "[00:01.10]<00:01.10>\xEC\x82\xAC\xEB\x9E\x91 <00:01.60>you\r\n[00:03.10][00:05.10]chorus\r\n";
// The editor form of kSong: every time is 100 ms earlier (01.10 → 01.00, word 01.60 → 01.50), and
// the line stamped twice becomes two lines at 3.00 and 5.00.
const std::string kSongEditor = L("00000100") + W("000100") + "사랑 " + W("000150") + "you\r\n" +
                                L("00000300") + "chorus\r\n" + L("00000500") + "chorus\r\n";

TEST_F(LyricsFileTest, TextOpenOffersLrcFilesAndReadsThemIntoEditorForm) {
  const std::string path = PathIn("song.lrc");
  Put(path, kSong);
  Open(path);
  ASSERT_EQ(view.dialogs.size(), 1u);
  EXPECT_EQ(view.dialogs[0].filter,
            "Lyrics files (*.snc;*.lrc;*.srt;*.ttml;*.ass;*.txt)|*.snc;*.lrc;*.srt;*.ttml;*.ass;*.txt|"
            "SyncText Files (*.snc)|*.snc|LRC Files (*.lrc)|*.lrc|SRT Subtitles (*.srt)|*.srt|TTML Lyrics (*.ttml)|*.ttml|"
            "ASS Subtitles (*.ass)|*.ass|Text Files (*.txt)|*.txt|All files (*.*)|*.*|");
  EXPECT_EQ(view.editorText, kSongEditor);
  EXPECT_EQ(LyricsTextBuffer, kSongEditor);
  EXPECT_EQ(TextFilePath, path);
  EXPECT_EQ(view.controlTexts[kIdcGroupFrame], "< song.lrc >");
  EXPECT_EQ(view.statusTexts[kPanePrompt], " LRC file read as UTF-8 ");
  EXPECT_TRUE(view.messages.empty());
  ASSERT_NE(LastLrcTags.Find("ti"), nullptr);

  // Unchanged lyrics need no save question; changed ones do.
  PromptSaveText();
  EXPECT_TRUE(view.messages.empty());
  view.editorText += "more";
  view.QueueAnswer(Answer::No);
  PromptSaveText();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" Text File Save ? "});
}

TEST_F(LyricsFileTest, TheEncodingChosenInTheDialogReadsTheLrcFile) {
  const std::string path = PathIn("cp949.lrc");
  Put(path, K("[00:01.00]사랑\n"));
  FileChoice choice = Choose(path);
  // UTF-8 is forced on CP949 bytes: the 4 bytes of the two Hangul syllables do not decode, and
  // they are kept as they are rather than replaced.
  choice.choice = static_cast<int>(EncodingChoice::Utf8);
  view.QueueFile(choice);
  OnTextOpen();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                " LRC File Code Error: 4 bytes are not in the encoding chosen; they are kept as they are !!! "});
  // The bytes are kept as they are: the SyncText form gives them back.
  EXPECT_EQ(EncodeSyncText(view.editorText).bytes, "\xA2\xE2" "00000100\xA2\xD0\r\n" + K("사랑") + "\r\n");
  // The next open keeps that choice; Automatic reads the file as CP949 again.
  choice.choice = static_cast<int>(EncodingChoice::Automatic);
  view.QueueFile(choice);
  view.messages.clear();
  OnTextOpen();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.statusTexts[kPanePrompt], " LRC file read as CP949 ");
}

TEST_F(LyricsFileTest, ATextFileHoldingLrcStampsIsReadAsLrcAndSyncTextStaysSyncText) {
  const std::string lrc = PathIn("song.txt");
  // The stamps are out of order on purpose: the editor form lists the lines by time.
  Put(lrc, "[00:02.00]two\n[00:01.00]one\n");
  Open(lrc);
  EXPECT_EQ(view.editorText, L("00000100") + "one\r\n" + L("00000200") + "two\r\n");

  const std::string snc = PathIn("stored.txt");
  // The file begins in the SyncText form, so it stays SyncText: the LRC-looking second line is
  // kept as words and no LRC tags are taken.
  Put(snc, "\xA2\xE2" "00000100\xA2\xD0\r\n[00:09.00] typed by hand\r\n");
  Open(snc);
  EXPECT_EQ(view.editorText, L("00000100") + "[00:09.00] typed by hand\r\n");
  EXPECT_EQ(LastLrcTags, LrcTags{});
}

TEST_F(LyricsFileTest, OddLinesAreToldByNumberInTheStatusBarAndTheFileIsRead) {
  const std::string path = PathIn("odd.lrc");
  Put(path, "[00:01.00]one\n[1:2:3]two\n[99:99.99]three\n[00:04.00]four\n");
  Open(path);
  EXPECT_EQ(view.editorText,
            L("00000100") + "one\r\n[1:2:3]two\r\n" + L("00000400") + "four\r\n" + L("01403999") + "three\r\n");
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.statusTexts[kPanePrompt],
            " LRC file read, with a warning: line 2: \"[1:2:3]\" is not a time (mm:ss.xx); the line is kept as lyrics "
            "(1 more line has a problem) ");
}

TEST_F(LyricsFileTest, SrtFilesOpenAsGroupsWithTheirOddBlocksTold) {
  const std::string path = PathIn("clip.srt");
  // Three UTF-16 blocks: one with no milliseconds, one with 60 seconds, which is refused, and one
  // with no index and a one-digit fraction, read as 5.50.
  Put(path, samples::Utf16("1\n00:00:01 --> 00:00:02\ncafé\n\n2\n00:00:60,000 --> 00:01:01,000\nodd\n\n"
                           "00:00:05.5 --> 00:00:07\n🎵\n", true, true));
  Open(path);
  // Each cue becomes a start tag line, its text, and then an end tag line on its own; the refused
  // block's lines stay as text inside the first cue, before its end tag.
  EXPECT_EQ(view.editorText, L("00000100") + "café\r\n\r\n2\r\n00:00:60,000 --> 00:01:01,000\r\nodd\r\n" + L("00000200") +
                                 L("00000550") + "🎵\r\n" + L("00000700"));
  EXPECT_EQ(view.statusTexts[kPanePrompt],
            " SRT file read as UTF-16, with a warning: line 6: \"00:00:60,000 --> 00:01:01,000\" is no cue time "
            "(hh:mm:ss,mmm --> hh:mm:ss,mmm); the block is kept as lyrics ");
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(LyricsFileTest, LyricsCp949CannotHoldAreRefusedForACp949LrcAndNothingIsWritten) {
  view.editorText = L("00000100") + "one\r\n" + L("00000200") + "the big café is open" + "\u00E9\u00E8\r\n";
  SaveAs(PathIn("cp.lrc"), kLrcCp949Filter);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"3 characters have no CP949 form, the first 'é' on line 4, "
                                                     "column 12: save as LRC, or change them"});
  EXPECT_FALSE(FileExists(PathIn("cp.lrc")));
  // As UTF-8 every character is written.
  view.messages.clear();
  SaveAs(PathIn("utf8.lrc"), kLrcFilter);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(Get(PathIn("utf8.lrc")), "[00:01.00]one\r\n[00:02.00]the big café is openéè\r\n");
}

TEST_F(LyricsFileTest, LyricsTooLongForTheEditorAreRefusedAndTheEditorKept) {
  std::string big;
  // 5u << 20 is 5 MiB of LRC, far more than the 2097151 bytes that the message gives as the
  // editor's limit.
  for (int n = 0; big.size() < 5u << 20; ++n) big += "[00:01.00]line " + std::to_string(n) + "\n";
  const std::string path = PathIn("huge.lrc");
  Put(path, big);
  view.editorText = "";
  Open(path);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text.rfind(" LRC Size Over: the lyrics need ", 0), 0u) << view.messages[0].text;
  EXPECT_NE(view.messages[0].text.find("the editor holds 2097151 !!! "), std::string::npos);
  EXPECT_EQ(view.editorText, "");
  EXPECT_EQ(LyricsTextBuffer, "");
}

// One save: the dialog filter, the name typed, the name expected on disk and the bytes expected in
// the file.
struct SaveCase {
  const char* name;
  int filter;
  const char* typed;
  const char* written;
  std::string bytes;
};

TEST_F(LyricsFileTest, TextSaveWritesTheChosenType) {
  const std::string path = PathIn("song.lrc");
  Put(path, kSong);
  Open(path);
  const std::string korean = "\xEC\x82\xAC\xEB\x9E\x91 ";  // UTF-8
  // Written with [offset:0] because the +100 ms of kSong was applied on open, so the times below
  // are already the shifted ones.
  const std::string head = "[ar:\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0]\r\n[ti:Day]\r\n[offset:0]\r\n";
  // A typed name with no extension gets the chosen type's extension ("plain" → plain.lrc, "cpw" →
  // cpw.lrc), while a typed extension is kept, uppercase included. With no song length set, the
  // last SRT cue ends at 10 s here.
  const std::vector<SaveCase> cases = {
      {"plain LRC in UTF-8", kLrcFilter, "plain", "plain.lrc",
       head + "[00:01.00]" + korean + "you\r\n[00:03.00]chorus\r\n[00:05.00]chorus\r\n"},
      {"enhanced LRC in UTF-8", kEnhancedFilter, "words.lrc", "words.lrc",
       head + "[00:01.00]<00:01.00>" + korean + "<00:01.50>you\r\n[00:03.00]chorus\r\n[00:05.00]chorus\r\n"},
      {"plain LRC in CP949", kLrcCp949Filter, "cp.LRC", "cp.LRC",
       K(head + "[00:01.00]" + korean + "you\r\n[00:03.00]chorus\r\n[00:05.00]chorus\r\n")},
      {"enhanced LRC in CP949", kEnhancedCp949Filter, "cpw", "cpw.lrc",
       K(head + "[00:01.00]<00:01.00>" + korean + "<00:01.50>you\r\n[00:03.00]chorus\r\n[00:05.00]chorus\r\n")},
      {"SRT", kSrtFilter, "video", "video.srt",
       "1\r\n00:00:01,000 --> 00:00:03,000\r\n" + korean + "you\r\n\r\n2\r\n00:00:03,000 --> 00:00:05,000\r\n"
       "chorus\r\n\r\n3\r\n00:00:05,000 --> 00:00:10,000\r\nchorus\r\n"},
      {"TTML", kTtmlFilter, "words", "words.ttml", EditorFormToTtml(kSongEditor)},
      {"ASS", kAssFilter, "karaoke", "karaoke.ass", EditorFormToAss(kSongEditor)},
      {"any type, by the name's extension", kAnyFilter, "named.srt", "named.srt",
       "1\r\n00:00:01,000 --> 00:00:03,000\r\n" + korean + "you\r\n\r\n2\r\n00:00:03,000 --> 00:00:05,000\r\n"
       "chorus\r\n\r\n3\r\n00:00:05,000 --> 00:00:10,000\r\nchorus\r\n"},
  };
  for (const SaveCase& c : cases) {
    // The table is reset before each save, so a count of 3 shows that the save itself rebuilt it
    // from the three timed lines.
    ResetSyncTable(1);
    view.messages.clear();
    SaveAs(PathIn(c.typed), c.filter);
    EXPECT_EQ(TextFilePath, PathIn(c.written)) << c.name;
    EXPECT_EQ(Get(PathIn(c.written)), c.bytes) << c.name;
    EXPECT_TRUE(view.messages.empty()) << c.name;
    EXPECT_EQ(SharedSyncTable.Count(), 3) << c.name << ": the lyric panel follows the saved lyrics";
    // Saved and unchanged: no question before the next open.
    PromptSaveText();
    EXPECT_TRUE(view.messages.empty()) << c.name;
  }
  // The last case saved the .srt named by its extension, so its status is the one left.
  EXPECT_EQ(view.statusTexts[kPanePrompt], " SRT file saved ");
  EXPECT_EQ(view.editorText, kSongEditor);
  // The word formats open again with their word times.
  for (const char* name : {"words.ttml", "karaoke.ass"}) {
    view.editorText.clear();
    Open(PathIn(name));
    EXPECT_EQ(view.editorText, kSongEditor) << name;
    EXPECT_TRUE(view.messages.empty()) << name;
  }
  EXPECT_EQ(view.statusTexts[kPanePrompt], " ASS file read as UTF-8 ");
}

TEST_F(LyricsFileTest, AFileThatIsNoTtmlIsRefusedAndTheEditorKeepsItsText) {
  view.editorText = L("00000100") + "kept\r\n";
  Put(PathIn("page.ttml"), "<html><body>no lyrics</body></html>");
  // No answers the save question for the editor's text; the file is then refused, and the editor
  // keeps that text.
  Open(PathIn("page.ttml"), {Answer::No});
  EXPECT_EQ(view.editorText, L("00000100") + "kept\r\n");
  ASSERT_FALSE(view.messages.empty());  // the save question, then why the file is refused
  EXPECT_NE(view.messages.back().reason.find("the document's root is not <tt>"), std::string::npos)
      << view.messages.back().reason;
}

TEST_F(LyricsFileTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  view.editorText = L("00000100") + "one\r\n";
  const std::string path = PathIn("old.lrc");
  Put(path, "old");
  // No to the overwrite question leaves the old bytes in place; the Yes below writes the LRC.
  SaveAs(path, kLrcFilter, {Answer::No});
  EXPECT_EQ(Get(path), "old");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" Text File OverWrite ? "});
  SaveAs(path, kLrcFilter, {Answer::Yes});
  EXPECT_EQ(Get(path), "[00:01.00]one\r\n");
}

TEST_F(LyricsFileTest, TheSaveDialogProposesTheTypeOfTheLastTextFile) {
  view.editorText = L("00000100") + "one\r\n";
  TextFileName = "last.lrc";
  // A null choice cancels the dialog, so only the filterIndex it was opened with is checked; it
  // follows the extension of TextFileName.
  view.QueueFile(std::nullopt);
  OnTextSave();
  TextFileName = "clip.srt";
  view.QueueFile(std::nullopt);
  OnTextSave();
  TextFileName = "plain.snc";
  view.QueueFile(std::nullopt);
  OnTextSave();
  ASSERT_EQ(view.dialogs.size(), 3u);
  EXPECT_EQ(view.dialogs[0].filterIndex, kLrcFilter);
  EXPECT_EQ(view.dialogs[1].filterIndex, kSrtFilter);
  EXPECT_EQ(view.dialogs[2].filterIndex, kSyncTextFilter);
}

TEST_F(LyricsFileTest, SrtEndsTheLastCueAtTheSongsEnd) {
  view.editorText = L("00000100") + "one\r\n" + L("00000300") + "two\r\n";
  // With a song in view, the last cue ends at the song's length, 0:04.250.
  PlayerState = kStateWholeView;
  SongInfo.totalMinutes = 0;
  SongInfo.totalSeconds = 4;
  SongInfo.totalMillis = 250;
  SaveAs(PathIn("clip.srt"), kSrtFilter);
  EXPECT_EQ(Get(PathIn("clip.srt")),
            "1\r\n00:00:01,000 --> 00:00:03,000\r\none\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,250\r\ntwo\r\n");
}

TEST_F(LyricsFileTest, NothingToSaveIsAnError) {
  view.editorText = "";
  // An empty editor is refused before any file is made.
  SaveAs(PathIn("empty.lrc"), kLrcFilter);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" Text Error !!! "});
  EXPECT_FALSE(FileExists(PathIn("empty.lrc")));
}

TEST_F(LyricsFileTest, TheIdTagsOfAnEarlierSongAreNotWrittenForTheNextLyrics) {
  const std::string path = PathIn("song.lrc");
  Put(path, kSong);
  Open(path);
  ASSERT_NE(LastLrcTags.Find("ti"), nullptr);
  view.QueueAnswer(Answer::Yes);
  // Yes answers the clear question; the clear also forgets the ID tags, so the next LRC is written
  // with no tag head.
  OnEditorClear();
  EXPECT_EQ(LastLrcTags, LrcTags{});
  view.editorText = L("00000100") + "new\r\n";
  SaveAs(PathIn("new.lrc"), kLrcFilter);
  EXPECT_EQ(Get(PathIn("new.lrc")), "[00:01.00]new\r\n");
}

}  // namespace
}  // namespace vexalo::test
