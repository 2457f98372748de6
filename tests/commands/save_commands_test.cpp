/*
 * Tests the save commands OnSyncMp3FileSave and OnMp3PlusTextFile against the scripted view. Each
 * test marks a scratch copy as the open song with OpenedFile, fills the editor, queues answers and
 * dialog choices, runs the command, and checks the dialogs, the messages and what is on disk.
 * Written files are verified by reading their sync block back with ReadSyncMp3Block, rebuilding
 * the stored lyrics from it and comparing them with kStoredLyrics. Failing cases check both the
 * message shown and that no file was created or changed. Mp3PlusTextTest reuses the fixture to
 * check that borrowing another file's audio puts the open song's names back afterwards.
 */
#include "commands/save_commands.h"

#include <sys/stat.h>

#include "command_test_env.h"
#include "common/control_ids.h"
#include "songfile/song_file.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/syncmp3_file.h"

namespace vexalo::test {
namespace {

// The same two timed lines in the editor's form and in stored form; each stored tag is 12 bytes,
// two marker bytes, eight digits and two more marker bytes.
const std::string kEditorLyrics = "\u00A7" "00010500" "\u00BB\r\nfirst line\r\n\u00A7" "00020040" "\u00BB\r\nsecond";
const std::string kStoredLyrics = "\xA2\xE2" "00010500" "\xA2\xD0\r\nfirst line\r\n\xA2\xE2" "00020040" "\xA2\xD0\r\nsecond";

// Reads four bytes from at as a big-endian number, e.g. bytes 00 00 00 01 give 1; used for the ID3
// frame size.
std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Editor lyrics whose stored form is `storedBytes` long (at least 30,340): 59 groups of a tag
// and 498 letters, then one shorter group.
std::string LongTimedLyrics(std::size_t storedBytes) {
  std::string text;
  // Each group stores as 12 tag bytes, CR LF, 498 letters and CR LF, which is 514 bytes, so 59
  // groups take 30,326 bytes.
  for (int g = 0; g < 59; ++g) text += "\u00A7" "00010500" "\u00BB\r\n" + std::string(498, 'a') + "\r\n";
  // The last group adds a 12-byte tag and CR LF (14 bytes) and fills the rest with letters; for
  // 30,700 that leaves 30,700 − 30,326 − 14 = 360 'z's, and below 30,340 the count would be
  // negative.
  return text + "\u00A7" "00020000" "\u00BB\r\n" + std::string(storedBytes - 59 * 514 - 14, 'z');
}

class SyncMp3SaveTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The table starts empty, so Present() afterwards shows a load done by the save itself.
    ResetSyncTable(1);
  }
  // As MP3 File Open leaves the names for a file in the scratch folder.
  void OpenedFile(const std::string& path) {
    CurrentMp3Path = path;
    SyncSourcePath = path;
    CurrentMp3Name = fs::path(path).filename().string();
    CurrentMp3Folder = fs::path(path).parent_path().string() + "/";
  }
  void SaveAs(const std::string& chosen, std::initializer_list<Answer> answers = {}) {
    // Answers are queued before the file and are used in the order the command asks its questions.
    for (Answer a : answers) view.QueueAnswer(a);
    view.QueueFile(Choose(chosen));
    OnSyncMp3FileSave();
  }
  // The stored lyrics embedded in a SyncMP3 file, rebuilt through the sync table.
  std::string EmbeddedLyrics(const std::string& path) {
    std::array<unsigned char, kSyncBlockBytes> block{};
    bool found = false;
    EXPECT_EQ(ReadSyncMp3Block(path, block, &found), 1);
    EXPECT_TRUE(found);
    SyncTable table;
    // A private table first tells whether the block parses at all, so a file without one yields
    // "<no block>" rather than an empty rebuild.
    if (table.Parse(kSyncMagic, block) != 1) return "<no block>";
    // RebuildSyncText takes no arguments, so it works from what ParseSyncBlock has just loaded.
    EXPECT_EQ(ParseSyncBlock(kSyncMagic, block), 1);
    return RebuildSyncText();
  }
};

TEST_F(SyncMp3SaveTest, WithoutAnOpenFileSaysSoAndOpensNoDialog) {
  view.editorText = kEditorLyrics;
  // Nothing is queued: with no open file the command must stop at its message before any dialog.
  OnSyncMp3FileSave();
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{" MP3 File Open Error !!! "});
  EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
  EXPECT_EQ(view.messages[0].style, MessageStyle::Ok);
  EXPECT_TRUE(view.dialogs.empty());
}

TEST_F(SyncMp3SaveTest, SavesTheLyricsIntoANewCopyOfTheOpenFile) {
  std::string source = CopyFixture("tagged_v23.mp3", "song.mp3");
  std::string before = Get(source);
  OpenedFile(source);
  view.editorText = kEditorLyrics;
  SaveAs(PathIn("with lyrics"));

  ASSERT_EQ(view.dialogs.size(), 1u);
  EXPECT_TRUE(view.dialogs[0].save);
  EXPECT_EQ(view.dialogs[0].title, "SyncMP3 File Save");
  EXPECT_EQ(view.dialogs[0].filter, "SyncMP3 Files (*.mp3)|*.mp3|");
  EXPECT_EQ(view.dialogs[0].folder, dir.string() + "/");
  EXPECT_EQ(view.dialogs[0].proposedName, "song.mp3");
  // Transport is at play when the save dialog appears, unlike the open command, which stops it.
  EXPECT_EQ(view.commandAtDialog, kCmdPlay);
  EXPECT_TRUE(view.messages.empty());

  std::string out = PathIn("with lyrics.mp3");
  EXPECT_EQ(EmbeddedLyrics(out), kStoredLyrics);
  // Saving into a new name only reads the source, so its bytes are unchanged.
  EXPECT_EQ(Get(source), before);
  EXPECT_EQ(CurrentMp3Name, "with lyrics");  // the dialog's name, for the next save's proposal
  EXPECT_EQ(CurrentMp3Path, source);
  EXPECT_EQ(view.editorText, kEditorLyrics);
  // The save is confirmed in the status bar, with the file's name.
  EXPECT_EQ(view.statusTexts[kPanePrompt],
            " Lyrics saved into with lyrics.mp3 (the lyrics table (TXXX), SYLT and USLT frames of its ID3v2 tag) ");
}

TEST_F(SyncMp3SaveTest, Mp3ExtensionRule) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "src.mp3"));
  view.editorText = kEditorLyrics;
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {{"a", "a.mp3"}, {"b.Mp3", "b.Mp3"}, {"c.MP3", "c.MP3"}, {"d.wav", "d.wav.mp3"}};
  for (const Case& c : cases) {
    SaveAs(PathIn(c.chosen));
    EXPECT_TRUE(fs::exists(PathIn(c.written))) << c.chosen;
  }
  EXPECT_FALSE(fs::exists(PathIn("b.Mp3.mp3")));
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(SyncMp3SaveTest, SavingInPlaceAsksBothQuestionsAndRewritesTheOpenFile) {
  std::string source = CopyFixture("stereo_44k.mp3", "song.mp3");
  std::string audio = Get(source);
  OpenedFile(source);
  view.editorText = kEditorLyrics;
  SaveAs(source, {Answer::Yes, Answer::Yes});

  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" Same MP3 File Save ? ", " MP3 File OverWrite ? "}));
  EXPECT_EQ(view.messages[0].style, MessageStyle::YesNo);
  EXPECT_EQ(view.messages[1].style, MessageStyle::YesNo);
  std::string now = Get(source);
  ASSERT_GT(now.size(), audio.size());
  EXPECT_EQ(now.substr(now.size() - audio.size()), audio);  // the audio follows the new tag whole
  // The shared table is emptied before reading back, so the lyrics checked come from the rewritten
  // file.
  ResetSyncTable(1);
  EXPECT_EQ(EmbeddedLyrics(source), kStoredLyrics);
}

TEST_F(SyncMp3SaveTest, InPlaceSaveReparsesTheTable) {
  std::string source = CopyFixture("stereo_44k.mp3", "song.mp3");
  OpenedFile(source);
  view.editorText = kEditorLyrics;
  SaveAs(source, {Answer::Yes, Answer::Yes});
  // An in-place save loads the new table, here its two entries, into the shared table.
  EXPECT_TRUE(SharedSyncTable.Present());
  EXPECT_EQ(SharedSyncTable.Count(), 2);
}

TEST_F(SyncMp3SaveTest, NoToEitherQuestionLeavesTheFileAlone) {
  std::string source = CopyFixture("stereo_44k.mp3", "song.mp3");
  std::string before = Get(source);
  OpenedFile(source);
  view.editorText = kEditorLyrics;

  // No to the first question ends the save before the overwrite question is asked.
  SaveAs(source, {Answer::No});
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" Same MP3 File Save ? "});
  EXPECT_EQ(Get(source), before);

  view.messages.clear();
  SaveAs(source, {Answer::Yes, Answer::No});
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" Same MP3 File Save ? ", " MP3 File OverWrite ? "}));
  EXPECT_EQ(Get(source), before);
  // No in-place save took place, so nothing loaded the shared table.
  EXPECT_FALSE(SharedSyncTable.Present());
}

TEST_F(SyncMp3SaveTest, TheSameFileUnderAnotherSpellingIsRecognised) {
  std::string source = CopyFixture("stereo_44k.mp3", "song.mp3");
  OpenedFile(source);
  fs::create_hard_link(source, PathIn("link.mp3"));
  view.editorText = kEditorLyrics;

  // A "/./" spelling and a hard link both draw the same-file question, so the match is not a plain
  // string comparison.
  SaveAs(dir.string() + "/./song.mp3", {Answer::No});
  SaveAs(PathIn("link.mp3"), {Answer::No});
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" Same MP3 File Save ? ", " Same MP3 File Save ? "}));
}

TEST_F(SyncMp3SaveTest, ExistingOtherFileIsOverwrittenOnlyOnYes) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  std::string other = PathIn("other.mp3");
  Put(other, "someone else's file");
  view.editorText = kEditorLyrics;

  SaveAs(other, {Answer::No});
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" MP3 File OverWrite ? "});
  EXPECT_EQ(Get(other), "someone else's file");

  SaveAs(other, {Answer::Yes});
  EXPECT_EQ(EmbeddedLyrics(other), kStoredLyrics);
}

TEST_F(SyncMp3SaveTest, ReadOnlySourceSavedInPlaceIsRefusedAfterBothQuestions) {
  std::string source = CopyFixture("stereo_44k.mp3", "locked.mp3");
  std::string before = Get(source);
  ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
  OpenedFile(source);
  view.editorText = kEditorLyrics;
  SaveAs(source, {Answer::Yes, Answer::Yes});

  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" Same MP3 File Save ? ", " MP3 File OverWrite ? ",
                                                      "MP3 file Read-Only Error !!!"}));
  // Both questions come first; the read-only refusal follows them with an OK-style message.
  EXPECT_EQ(view.messages[2].style, MessageStyle::Ok);
  EXPECT_EQ(Get(source), before);

  // The same read-only source saved elsewhere is only read, so that works.
  view.messages.clear();
  SaveAs(PathIn("copy.mp3"));
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(EmbeddedLyrics(PathIn("copy.mp3")), kStoredLyrics);
}

TEST_F(SyncMp3SaveTest, DestinationThatCannotBeWrittenIsReported) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  view.editorText = kEditorLyrics;
  SaveAs(PathIn("missing-folder/out.mp3"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" MP3 File Write Error !!! "});
  EXPECT_NE(view.statusTexts[kPanePrompt].find("No such file or directory"), std::string::npos)
      << view.statusTexts[kPanePrompt];
  // The save does not create the absent folder.
  EXPECT_FALSE(fs::exists(PathIn("missing-folder")));

  std::string locked = PathIn("locked.mp3");
  Put(locked, "keep");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  view.messages.clear();
  // The overwrite is agreed to, but the read-only file cannot be written, and its contents stay as
  // they were.
  SaveAs(locked, {Answer::Yes});
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" MP3 File OverWrite ? ", " MP3 File Write Error !!! "}));
  EXPECT_EQ(Get(locked), "keep");
}

TEST_F(SyncMp3SaveTest, SourceThatVanishedIsReported) {
  std::string source = CopyFixture("stereo_44k.mp3", "song.mp3");
  OpenedFile(source);
  fs::remove(source);
  view.editorText = kEditorLyrics;
  SaveAs(PathIn("out.mp3"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"MP3 file open Error !!!"});
  // Pane 0 names the vanished source by its full path.
  EXPECT_EQ(view.statusTexts[kPanePrompt], " " + source + ": no such file ");
  EXPECT_FALSE(fs::exists(PathIn("out.mp3")));
}

TEST_F(SyncMp3SaveTest, EmptyEditorGivesAnEmptyTxxxFrame) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  view.editorText = "";
  SaveAs(PathIn("bare.mp3"));
  EXPECT_TRUE(view.messages.empty());
  std::string out = Get(PathIn("bare.mp3"));
  // 10 bytes of ID3 header, 10 of frame header and at least one byte of frame make at least 21;
  // the frame at offset 10 is TXXX, and its size at offset 14 is 1.
  ASSERT_GT(out.size(), 21u);
  EXPECT_EQ(out.substr(0, 3), "ID3");
  EXPECT_EQ(out.substr(10, 4), "TXXX");
  EXPECT_EQ(BigEndian32(out, 14), 1u);
}

TEST_F(SyncMp3SaveTest, LyricsThatCannotBecomeABlockAreShownAndNothingIsWritten) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  // Text before the first time tag cannot start a table entry, so the block build fails with code
  // 000.
  view.editorText = "words before any time tag\r\n\u00A7" "00010500" "\u00BB\r\nlyric";
  SaveAs(PathIn("out.mp3"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Text Data Error 000 !!!"});
  EXPECT_FALSE(fs::exists(PathIn("out.mp3")));
}

TEST_F(SyncMp3SaveTest, LyricsTooLongForTheBufferAreNotSavedCut) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  // Longer than the editor's capacity: refused before any table is built.
  view.editorText = "\u00A7" "00010500" "\u00BB\r\n" + std::string(kEditorCapacity, 'a');
  SaveAs(PathIn("out.mp3"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" Song Text Size Over !!! "});
  EXPECT_FALSE(fs::exists(PathIn("out.mp3")));
  // The editor holds it, but the SyncText form of the table does not.
  view.messages.clear();
  // 30,720 letters fit the editor but not the 30,719-byte SyncText limit, which the message names.
  view.editorText = "\u00A7" "00010500" "\u00BB\r\n" + std::string(30720, 'a');
  SaveAs(PathIn("out.mp3"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" Text Size Over 30719 bytes !!! "});
  EXPECT_FALSE(fs::exists(PathIn("out.mp3")));
}

TEST_F(SyncMp3SaveTest, CharactersCp949CannotHoldAreRefusedNamedAndNothingIsWritten) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  view.editorText = "\u00A7" "00010500" "\u00BB\r\nПривет 你好吗 \U0001F3B5\r\n";
  // Asked before any dialog whether to save without the table: No.
  view.QueueAnswer(Answer::No);
  OnSyncMp3FileSave();
  // Cyrillic and 好 have CP949 forms; 你, 吗 and the note have not.
  ASSERT_EQ(MessageTexts().size(), 1u);
  // rfind at position 0 returning 0 checks that the message begins with this text.
  EXPECT_EQ(MessageTexts()[0].rfind(" 3 characters have no CP949 form, the first '你' on line 2, column 8:\nthe lyrics "
                                    "table cannot hold them.", 0), 0u) << MessageTexts()[0];
  EXPECT_FALSE(fs::exists(PathIn("out.mp3")));
}

TEST_F(SyncMp3SaveTest, LyricsTooLongForTheFrameOrTheBlockAreRefused) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  // A block of 30,714 bytes fits the block buffer but not the TXXX frame buffer.
  view.editorText = LongTimedLyrics(30700);
  SaveAs(PathIn("frame.mp3"));
  // One of 30,730 bytes does not even fit the block buffer.
  view.editorText = LongTimedLyrics(30716);
  SaveAs(PathIn("block.mp3"));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" SyncMP3 Lyrics Size Over !!! ", "Text Data Error 999 !!!"}));
  EXPECT_FALSE(fs::exists(PathIn("frame.mp3")));
  EXPECT_FALSE(fs::exists(PathIn("block.mp3")));
}

TEST_F(SyncMp3SaveTest, CancelWritesNothing) {
  OpenedFile(CopyFixture("stereo_44k.mp3", "song.mp3"));
  view.editorText = kEditorLyrics;
  view.QueueFile(std::nullopt);
  OnSyncMp3FileSave();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(CurrentMp3Name, "song.mp3");
  // Only the source remains in the scratch folder: nothing was written, and the name proposed next
  // time is unchanged.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SyncMp3SaveTest, LongPathsAreHeldWhole) {
  fs::path deep = dir;
  while (deep.string().size() < 290) deep /= "folder_of_songs";
  fs::create_directories(deep);
  std::string source = (deep / "song.mp3").string();
  fs::copy_file(FixturePath("stereo_44k.mp3"), source);
  OpenedFile(source);
  view.editorText = kEditorLyrics;
  std::string out = (deep / "lyrics.mp3").string();
  ASSERT_GT(out.size(), 300u);
  SaveAs(out);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(EmbeddedLyrics(out), kStoredLyrics);

  // The same-file test still matches under a path over 300 characters, so both questions are
  // asked.
  SaveAs(source, {Answer::Yes, Answer::Yes});
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" Same MP3 File Save ? ", " MP3 File OverWrite ? "}));
}

class Mp3PlusTextTest : public SyncMp3SaveTest {};

TEST_F(Mp3PlusTextTest, SavesIntoACopyOfAnotherFileAndPutsTheNamesBack) {
  std::string open = CopyFixture("stereo_44k.mp3", "open.mp3");
  fs::create_directory(dir / "other");
  std::string chosen = (dir / "other" / "chosen.mp3").string();
  fs::copy_file(FixturePath("mono_22k.mp3"), chosen);
  std::string chosenAudio = Get(chosen);
  OpenedFile(open);
  SyncSourcePath = open;
  view.editorText = kEditorLyrics;

  view.QueueFile(Choose(chosen));
  view.QueueFile(Choose((dir / "other" / "result").string()));
  OnMp3PlusTextFile();

  // The first dialog picks the file whose audio is borrowed and the second picks where to save;
  // play is the transport command at both.
  ASSERT_EQ(view.dialogs.size(), 2u);
  EXPECT_EQ(view.commandsAtDialogs, (std::vector<int>{kCmdPlay, kCmdPlay}));
  EXPECT_FALSE(view.dialogs[0].save);
  EXPECT_EQ(view.dialogs[0].title, "MP3 File Open");
  EXPECT_EQ(view.dialogs[0].filter, SongOpenFilter());
  EXPECT_EQ(view.dialogs[0].folder, "");
  EXPECT_EQ(view.dialogs[1].title, "SyncMP3 File Save");
  EXPECT_EQ(view.dialogs[1].folder, (dir / "other").string() + "/");
  EXPECT_EQ(view.dialogs[1].proposedName, "chosen.mp3");
  EXPECT_TRUE(view.messages.empty());

  std::string result = Get((dir / "other" / "result.mp3").string());
  ASSERT_GT(result.size(), chosenAudio.size());
  // The result ends with the chosen file's audio, not with the open song's.
  EXPECT_EQ(result.substr(result.size() - chosenAudio.size()), chosenAudio);
  EXPECT_EQ(EmbeddedLyrics((dir / "other" / "result.mp3").string()), kStoredLyrics);

  // After the command the four names point at the open song again, even though the chosen file was
  // used for the copy.
  EXPECT_EQ(CurrentMp3Path, open);
  EXPECT_EQ(SyncSourcePath, open);
  EXPECT_EQ(CurrentMp3Name, "open.mp3");
  EXPECT_EQ(CurrentMp3Folder, dir.string() + "/");

  // The next SyncMP3 save takes the open file again and proposes what it did before.
  SaveAs(PathIn("after"));
  ASSERT_EQ(view.dialogs.size(), 3u);
  EXPECT_EQ(view.dialogs[2].folder, dir.string() + "/");
  EXPECT_EQ(view.dialogs[2].proposedName, "open.mp3");
  std::string after = Get(PathIn("after.mp3"));
  std::string openAudio = Get(open);
  EXPECT_EQ(after.substr(after.size() - openAudio.size()), openAudio);
}

TEST_F(Mp3PlusTextTest, NamesComeBackAfterAFailedOrCancelledSave) {
  std::string open = CopyFixture("stereo_44k.mp3", "open.mp3");
  std::string chosen = CopyFixture("mono_22k.mp3", "chosen.mp3");
  OpenedFile(open);
  view.editorText = kEditorLyrics;

  // Three early ends in turn: the MP3 dialog cancelled, the save dialog cancelled, and a write
  // into an absent folder; only the last one shows a message.
  view.QueueFile(std::nullopt);  // the MP3 dialog cancelled
  OnMp3PlusTextFile();
  view.QueueFile(Choose(chosen));
  view.QueueFile(std::nullopt);  // the save dialog cancelled
  OnMp3PlusTextFile();
  view.QueueFile(Choose(chosen));
  view.QueueFile(Choose(PathIn("nowhere/x.mp3")));
  OnMp3PlusTextFile();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{" MP3 File Write Error !!! "});

  EXPECT_EQ(CurrentMp3Path, open);
  EXPECT_EQ(SyncSourcePath, open);
  EXPECT_EQ(CurrentMp3Name, "open.mp3");
  EXPECT_EQ(CurrentMp3Folder, dir.string() + "/");
}

// With no song open the command still works from the chosen file, and it leaves the names empty.
TEST_F(Mp3PlusTextTest, WorksBeforeAnyFileIsOpen) {
  std::string chosen = CopyFixture("mono_22k.mp3", "chosen.mp3");
  view.editorText = kEditorLyrics;
  view.QueueFile(Choose(chosen));
  view.QueueFile(Choose(PathIn("out.mp3")));
  OnMp3PlusTextFile();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(EmbeddedLyrics(PathIn("out.mp3")), kStoredLyrics);
  EXPECT_TRUE(CurrentMp3Folder.empty());
  EXPECT_TRUE(CurrentMp3Path.empty());
}

}  // namespace
}  // namespace vexalo::test
