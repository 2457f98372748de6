/*
 * Exercises the MP3 File Open command, OnMp3FileOpen, against the scripted view that CommandTest
 * provides. Each test queues dialog choices and message answers, runs the command, and then checks
 * the song globals, the view's recorded snapshot and its messages. The fixture gives the wave area
 * a fixed rectangle and installs a counting draw routine before each test. After each test it
 * waits for the decoding worker before unhooking the draw routine and the wait pump. Checks made
 * before WaitForWorker show what the open does at once; checks made after it show what decoding
 * leaves behind.
 */
#include "commands/mp3_open_command.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "command_test_env.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/worker.h"
#include "lyrics/lyrics_editor.h"
#include "songfile/song_file.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/syncmp3_file.h"
#include "tags/tag_editor_logic.h"

namespace vexalo::test {
namespace {

// Counts calls to the installed draw routine; SetUp resets it, so each test sees only its own
// draws.
std::atomic<int> g_draws{0};
void CountingDraw(Canvas&) { g_draws.fetch_add(1); }

// Counts the entries in /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds, so the number only means something when compared with another call made the same
// way.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

class Mp3OpenTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The open derives WaveRect from this rectangle: OpensATaggedFileStepByStep expects the right
    // edge 520 to come back as 515 and the other three edges unchanged.
    view.controlRects[kIdcWaveArea] = Rect{20, 30, 520, 230};
    SetDrawRoutine(CountingDraw);
    g_draws = 0;
    // Clears the shared sync table, so a table loaded by an earlier test cannot count as present
    // here.
    ResetSyncTable(1);
    // No pump by default; only the worker-wait test installs one and checks that it ran.
    SetOpenWaitPump({});
  }
  void TearDown() override {
    // The worker goes first, so any decoding a test started has ended before the draw routine and
    // pump it may use are taken away.
    WaitForWorker();
    SetDrawRoutine(nullptr);
    SetOpenWaitPump({});
    CommandTest::TearDown();
  }
  void Open(const std::string& path) {
    // The queued path is what the command's open dialog returns when it is shown.
    view.QueueFile(Choose(path));
    OnMp3FileOpen();
  }
  std::vector<std::string> Messages() {
    // The copy is made while holding view.lock, so it does not overlap other access to the view
    // that takes the same lock.
    std::lock_guard<std::recursive_mutex> hold(view.lock);
    std::vector<std::string> texts;
    for (const auto& m : view.messages) texts.push_back(m.text);
    return texts;
  }
};

TEST_F(Mp3OpenTest, CancelOnlyStopsWhatRuns) {
  CurrentMp3Path = "/music/playing.mp3";
  CurrentMp3Name = "playing.mp3";
  PlayerState = kStateWholeView;
  view.title = "Vexalo Caption Editor - playing.mp3";
  // An empty choice stands for the open dialog being cancelled.
  view.QueueFile(std::nullopt);
  OnMp3FileOpen();

  // Transport is stopped before the dialog appears, as commandAtDialog records, and stays stopped
  // even though the open is cancelled.
  EXPECT_EQ(TransportCommand.load(), kCmdStop);
  EXPECT_EQ(view.commandAtDialog, kCmdStop);
  EXPECT_EQ(CurrentMp3Path, "/music/playing.mp3");
  EXPECT_EQ(CurrentMp3Name, "playing.mp3");
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
  EXPECT_EQ(view.title, "Vexalo Caption Editor - playing.mp3");
  EXPECT_EQ(WorkerBusy.load(), 0);
  EXPECT_EQ(view.Snapshot(), std::vector<std::string>{"dialog:MP3 File Open"});
}

TEST_F(Mp3OpenTest, OpensATaggedFileStepByStep) {
  std::string path = CopyFixture("tagged_v23.mp3", "tagged.mp3");
  view.editorText = "unsaved words";
  // The adjust controls and AdjustPlus start away from where the open leaves them, so the snapshot
  // and the final AdjustPlus check show the open resetting them.
  view.controlTexts[kIdcAdjustSeconds] = "12";
  view.checks[kIdcAdjustMinus] = true;
  AdjustPlus = 0;
  LyricsTextBuffer = "unsaved words";
  // No discards the unsaved lyrics without a save dialog, which is why exactly one dialog is
  // expected.
  view.QueueAnswer(Answer::No);  // " Text File Save ? "
  Open(path);

  ASSERT_EQ(view.dialogs.size(), 1u);
  EXPECT_FALSE(view.dialogs[0].save);
  EXPECT_EQ(view.dialogs[0].filter, SongOpenFilter());
  EXPECT_EQ(view.commandAtDialog, kCmdStop);
  EXPECT_GE(g_draws.load(), 1);  // the view was drawn before the dialog

  EXPECT_EQ(CurrentMp3Path, path);
  EXPECT_EQ(SyncSourcePath, path);
  EXPECT_EQ(CurrentMp3Name, "tagged.mp3");
  EXPECT_EQ(CurrentMp3Folder, dir.string() + "/");
  EXPECT_EQ(WaveRect, (Rect{20, 30, 515, 230}));
  EXPECT_EQ(CurrentTagFields.Text(kTagTitle), "Sine Song");

  // The save question comes once the file is known to open, before anything of the song or
  // lyrics open now is let go.
  EXPECT_TRUE(InOrder(view.Snapshot(),
                      {"dialog:MP3 File Open", "message: Text File Save ? ", "slider:0", "slider:off",
                       "title:Vexalo Caption Editor - tagged.mp3", "editor:", "control:1021=", "control:1020=",
                       "control:1022=0", "control:1017=0", "check:1041=on", "check:1042=off"}));
  // stateAtMessage records PlayerState at the moment the save question was shown.
  ASSERT_EQ(view.stateAtMessage.size(), 1u);
  EXPECT_EQ(view.stateAtMessage[0], kStateNoSong);

  // Decoding runs on the worker; only after it ends are the player state, the stored audio bytes
  // and the MPEG layer filled in.
  WaitForWorker();
  EXPECT_EQ(Messages(), std::vector<std::string>{" Text File Save ? "});
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
  EXPECT_GT(storedBytes.load(), 0u);
  EXPECT_EQ(SongInfo.layer.load(), 3);
  EXPECT_TRUE(view.sliderEnabled);
  EXPECT_EQ(view.editorText, "");
  EXPECT_EQ(LyricsTextBuffer, "");
  EXPECT_EQ(AdjustPlus, 1);
}

// The open dialog starts where the last song was (before any song: the system's own start).
TEST_F(Mp3OpenTest, TheDialogStartsInTheLastSongsFolder) {
  fs::create_directory(dir / "album");
  const std::string first = (dir / "album" / "first.mp3").string();
  fs::copy_file(FixturePath("stereo_44k.mp3"), first);
  Open(first);
  WaitForWorker();
  // The second open is cancelled; it is made only to record where its dialog starts.
  view.QueueFile(std::nullopt);
  OnMp3FileOpen();
  ASSERT_EQ(view.dialogs.size(), 2u);
  EXPECT_EQ(view.dialogs[0].folder, "");
  EXPECT_EQ(view.dialogs[1].folder, (dir / "album").string() + "/");
}

TEST_F(Mp3OpenTest, EmbeddedLyricsAreInTheEditorBeforeDecodingEnds) {
  // The same two timed lines in stored form and in the editor's form; the open must turn the first
  // into the second.
  const std::string stored = "\xA2\xE2" "00010500" "\xA2\xD0\r\nfirst line\r\n\xA2\xE2" "00020040" "\xA2\xD0\r\nsecond";
  const std::string editor = "\u00A7" "00010500" "\u00BB\r\nfirst line\r\n\u00A7" "00020040" "\u00BB\r\nsecond";
  std::array<unsigned char, kSyncBlockBytes> block{};
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(stored, block, error));
  std::string path = PathIn("synced.mp3");
  ASSERT_EQ(SaveSyncMp3File(FixturePath("tagged_v23.mp3"), path, false, block), kSyncMp3Saved);

  Open(path);
  // Read before WaitForWorker, so the editor text, the shared table and the tags are set by the
  // open itself rather than by decoding.
  EXPECT_EQ(view.GetEditorText(), editor);
  EXPECT_EQ(LyricsTextBuffer, editor);
  EXPECT_TRUE(SharedSyncTable.Present());
  EXPECT_EQ(SharedSyncTable.Count(), 2);
  EXPECT_EQ(CurrentTagFields.Text(kTagArtist), "Test Artist");
  WaitForWorker();
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Mp3OpenTest, EmbeddedLyricsPastTheSyncTextFormComeIntoTheEditorWhole) {
  // 1,900 one-letter entries: each becomes a tag, the letter and CR LF, more than the 30,719
  // bytes of the SyncText form; the editor takes them all, and says nothing.
  constexpr int kEntries = 1900;
  std::array<unsigned char, kSyncBlockBytes> block{};
  block[0] = 'S';
  block[1] = 'O';
  WriteLe32(&block[2], kSyncMagic);
  WriteLe32(&block[6], 14 + 8 * kEntries + kEntries);
  WriteLe32(&block[10], kEntries);
  for (int i = 0; i < kEntries; ++i) {
    // Times run 0, 1, 2 … 1899, one per entry.
    WriteLe32(&block[14 + 4 * i], static_cast<std::uint32_t>(i));
    WriteLe16(&block[14 + 4 * kEntries + 4 * i], 0);
    WriteLe16(&block[14 + 4 * kEntries + 4 * i + 2], 1);
    block[14 + 8 * kEntries + i] = 'x';
  }
  std::string path = PathIn("long.mp3");
  ASSERT_EQ(SaveSyncMp3File(FixturePath("stereo_44k.mp3"), path, false, block), kSyncMp3Saved);

  Open(path);
  std::string text = view.GetEditorText();
  // The encoded editor text is longer than kMaxLyricsTextBytes, so the editor was not clipped to
  // the SyncText limit.
  EXPECT_GT(EncodeSyncText(text).bytes.size(), kMaxLyricsTextBytes);
  std::size_t tags = 0;
  // Counting the tag markers confirms all 1,900 entries arrived, and the final 'x' confirms the
  // last one was not cut.
  for (std::size_t at = text.find("\u00A7"); at != std::string::npos; at = text.find("\u00A7", at + 1)) ++tags;
  EXPECT_EQ(tags, 1900u);
  EXPECT_EQ(text.substr(text.size() - 1), "x");
  WaitForWorker();
  EXPECT_TRUE(Messages().empty());
}

// A file that will not open is refused before anything changes: the song, its read-outs and
// pane 1, the title, the names, the lyrics and the slider stay, and no save question is asked.
// The box says which file and why, and so does status pane 0.
TEST_F(Mp3OpenTest, ARefusedFileLeavesTheSongAndLyricsAndSaysWhy) {
  fs::create_directory(dir / "folder.mp3");
  // A FIFO stands for a path that is neither missing nor a regular file; opening it for reading
  // could block, which the open must avoid.
  ASSERT_EQ(::mkfifo(PathIn("fifo.mp3").c_str(), 0600), 0);
  Put(PathIn("empty.mp3"), "");
  Put(PathIn("words.mp3"), std::string(2000, 'w'));
  Put(PathIn("song.ogg.mp3"), std::string("OggS") + std::string(3000, '\0'));
  Put(PathIn("song.flac.mp3"), std::string("fLaC") + std::string(3000, '\1'));
  // The explicit length 15 keeps the embedded NULs: a 10-byte ID3v2 header whose size field says
  // 5, then five letters and no audio.
  Put(PathIn("tag-only.mp3"), std::string("ID3\x03\0\0\0\0\0\x05" "abcde", 15));
  // Real MPEG layer 2 audio under an .mp3 name, refused by content rather than by extension.
  CopyFixture("layer2_44k.mp2", "layer2.mp3");
  constexpr char kNotMp3[] = " Not MP3 File !!! ";
  constexpr char kSongError[] = " Song File Open Error !!! ";
  const struct {
    std::string name;
    std::string message;
    std::string why;
  } cases[] = {
      {"gone.mp3", kNotMp3, "it cannot be read: No such file or directory"},
      {"folder.mp3", kNotMp3, "it cannot be read: Is a directory"},
      {"fifo.mp3", kNotMp3, "it cannot be read: Is a FIFO, not a regular file"},  // and the open does not wait on it
      {"\xEC\x97\x86\xEB\x8A\x94 \xEB\x85\xB8\xEB\x9E\x98.mp3", kNotMp3, "it cannot be read: No such file or directory"},  // "없는 노래"
      {"empty.mp3", kNotMp3, "it is empty"},
      {"words.mp3", kNotMp3, "it holds no MPEG audio"},
      // The family is told by content: a damaged Ogg or FLAC file is refused as what it is.
      {"song.ogg.mp3", kSongError, "not a readable Ogg file: its header is damaged or cut short"},
      {"song.flac.mp3", kSongError, "not a readable FLAC file: its header is damaged or cut short"},
      {"tag-only.mp3", kNotMp3, "it holds an ID3 tag but no MPEG audio"},
      {"layer2.mp3", kNotMp3, "its audio is MPEG layer 2, not layer III"},
  };
  // Every case starts from the same playing-song state, so each one checks separately that a
  // refusal leaves it untouched.
  for (const auto& c : cases) {
    CurrentMp3Path = "/music/playing.mp3";
    CurrentMp3Name = "playing.mp3";
    PlayerState = kStateWholeView;
    view.title = "Vexalo Caption Editor - playing.mp3";
    view.editorText = "unsaved words";
    view.sliderEnabled = true;
    PlayTimeText.Set(" Play Time = 00:12:34 ");
    view.statusTexts[kPaneSongFacts] = "Stereo : SR = 44100 BR = 128000";
    view.messages.clear();
    Open(PathIn(c.name));
    EXPECT_EQ(WorkerBusy.load(), 0) << c.name;  // no decoding
    ASSERT_EQ(Messages(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
    EXPECT_EQ(view.messages[0].style, MessageStyle::Ok);
    // The reason quotes the name and appends the cause, e.g. "'empty.mp3': it is empty"; pane 0
    // shows the same words padded with one space on each side.
    EXPECT_EQ(view.messages[0].reason, "'" + c.name + "': " + c.why);
    EXPECT_EQ(view.statusTexts[kPanePrompt], " '" + c.name + "': " + c.why + " ") << c.name;
    EXPECT_TRUE(view.nameStatus[kPanePrompt]) << c.name;
    EXPECT_EQ(CurrentMp3Path, "/music/playing.mp3");
    EXPECT_EQ(CurrentMp3Name, "playing.mp3");
    EXPECT_EQ(PlayerState.load(), kStateWholeView);
    EXPECT_EQ(view.title, "Vexalo Caption Editor - playing.mp3");
    EXPECT_EQ(view.editorText, "unsaved words");
    EXPECT_TRUE(view.sliderEnabled);
    EXPECT_EQ(PlayTimeText.Get(), " Play Time = 00:12:34 ");
    EXPECT_EQ(view.statusTexts[kPaneSongFacts], "Stereo : SR = 44100 BR = 128000");
  }
}

// Cancel on the save question, or Yes and then a cancelled save dialog, abandons the open with
// everything as it was; the lyrics are still there to be undone and saved.
TEST_F(Mp3OpenTest, CancelOnTheSaveQuestionAbandonsTheOpen) {
  const std::string path = CopyFixture("stereo_44k.mp3", "song.mp3");
  // The same checks hold for both routes: Cancel on the question, or Yes followed by a cancelled
  // save dialog.
  for (const bool yesThenCancel : {false, true}) {
    CurrentMp3Path = "/music/playing.mp3";
    PlayerState = kStateWholeView;
    view.title = "Vexalo Caption Editor - playing.mp3";
    view.editorText = "unsaved words";
    if (yesThenCancel) {
      view.QueueAnswer(Answer::Yes);
      // The first queued choice answers the open dialog and the empty one cancels the save dialog
      // that Yes brings up.
      view.QueueFile(Choose(path));
      view.QueueFile(std::nullopt);  // the save dialog
      OnMp3FileOpen();
    } else {
      view.QueueAnswer(Answer::Cancel);
      Open(path);
    }
    // Both queues empty shows the command did reach the question and, on Yes, the save dialog.
    EXPECT_TRUE(view.answers.empty() && view.files.empty());
    EXPECT_EQ(WorkerBusy.load(), 0);
    EXPECT_EQ(CurrentMp3Path, "/music/playing.mp3");
    EXPECT_EQ(PlayerState.load(), kStateWholeView);
    EXPECT_EQ(view.title, "Vexalo Caption Editor - playing.mp3");
    EXPECT_EQ(view.editorText, "unsaved words");
  }
}

// A song that opens clears what the read-outs and pane 1 told of the song before.
TEST_F(Mp3OpenTest, OpeningClearsWhatTheReadoutsAndPaneOneShowedOfThePreviousSong) {
  PlayTime.Store(TimeMark{0, 12, 340});
  WindowStart.Store(TimeMark{0, 10, 0});
  PlayTimeText.Set(" Play Time = 00:12:34 ");
  CursorTimeText.Set(" Cursor Position Time = 00:20:00 ");
  WindowStartText.Set(" Start Time = 00:10:00 ");
  WindowEndText.Set(" End Time = 00:15:22 ");
  view.statusTexts[kPaneSongFacts] = "Stereo : SR = 44100 BR = 128000";
  Open(CopyFixture("mono_22k.mp3", "mono.mp3"));
  EXPECT_EQ(view.statusTexts[kPaneSongFacts], "");
  // Checked before the worker ends, so the read-outs and times are cleared by the open itself;
  // TimeMark{} is all zero.
  EXPECT_EQ(PlayTime.Load(), TimeMark{});
  EXPECT_EQ(WindowStart.Load(), TimeMark{});
  for (const SharedText* text : {&PlayTimeText, &CursorTimeText, &WindowStartText, &WindowEndText}) EXPECT_EQ(text->Get(), "");
  WaitForWorker();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Mp3OpenTest, WaitsForAWorkerStillEndingAndKeepsDispatching) {
  std::atomic<int> pumps{0};
  std::atomic<bool> ended{false};
  // The pump counts each dispatch the open makes while it waits for the worker.
  SetOpenWaitPump([&] { pumps.fetch_add(1); });
  // A worker that takes a while to see the stop.
  WorkerBusy = 1;
  StartWorkerThread([&] {
    while (TransportCommand.load() != kCmdStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
    WorkerBusy = 0;
  });
  Open(CopyFixture("stereo_44k.mp3", "song.mp3"));
  // Set as soon as Open returns, so the open waited for WorkerBusy to drop, and the pump count
  // shows it kept dispatching during that wait.
  EXPECT_TRUE(ended.load());
  EXPECT_GT(pumps.load(), 0);
  WaitForWorker();
  EXPECT_EQ(PlayerState.load(), kStateWholeView);  // the new song was decoded after all
  EXPECT_GT(storedBytes.load(), 0u);
}

TEST_F(Mp3OpenTest, RepeatedRefusedOpensLeaveNoFilesOpen) {
  fs::create_directory(dir / "folder.mp3");
  Put(PathIn("words.mp3"), std::string(2000, 'w'));
  // Named .flac this time, with a damaged FLAC header, so it draws the song error rather than the
  // not-MP3 one.
  Put(PathIn("song.flac"), std::string("fLaC") + std::string(3000, '\1'));
  const std::string paths[] = {PathIn("folder.mp3"), PathIn("gone.mp3"), PathIn("words.mp3"), PathIn("song.flac")};
  for (const std::string& p : paths) {
    Open(p);
    WaitForWorker();
  }
  // The baseline is taken after one full round; the three rounds that follow must not raise it.
  int afterFirstRound = OpenDescriptors();
  for (int round = 0; round < 3; ++round) {
    for (const std::string& p : paths) {
      Open(p);
      WaitForWorker();
    }
  }
  EXPECT_LE(OpenDescriptors(), afterFirstRound);
  std::vector<std::string> expected;
  // Four rounds of four refusals each, always in the order of paths.
  for (int round = 0; round < 4; ++round)
    expected.insert(expected.end(), {" Not MP3 File !!! ", " Not MP3 File !!! ", " Not MP3 File !!! ", " Song File Open Error !!! "});
  EXPECT_EQ(Messages(), expected);
}

TEST_F(Mp3OpenTest, LongPathsAreHeldWhole) {
  fs::path deep = dir;
  while (deep.string().size() < 290) deep /= "folder_of_songs";
  fs::create_directories(deep);
  std::string path = (deep / "a song with a long name.mp3").string();
  ASSERT_GT(path.size(), 300u);
  fs::copy_file(FixturePath("tagged_v24.mp3"), path);
  Open(path);
  EXPECT_EQ(CurrentMp3Path, path);
  EXPECT_EQ(CurrentMp3Folder, deep.string() + "/");
  EXPECT_EQ(view.title, "Vexalo Caption Editor - a song with a long name.mp3");
  WaitForWorker();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
}

}  // namespace
}  // namespace vexalo::test
