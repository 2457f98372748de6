// The open and save commands with songs of other formats than MP3: the family is told by content,
// the facts name the format, the lyrics come from where each format keeps them (or from the LRC
// file beside the song) and "Save Lyrics into Song" writes them back there.
#include <fstream>

#include "command_test_env.h"
#include "commands/lyrics_file_commands.h"
#include "commands/mp3_open_command.h"
#include "commands/save_commands.h"
#include "commands/tag_editor_dialog.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/worker.h"
#include "decode/decode_worker.h"
#include "lyrics/lyrics_editor.h"
#include "songfile/song_file.h"
#include "support/song_fixtures.h"
#include "sync/sync_table.h"

namespace vexalo::test {
namespace {

// An editor long tag (§, eight digits, ») and its line break.
std::string L(const char* digits) { return "\xC2\xA7" + std::string(digits) + "\xC2\xBB\r\n"; }

void NoDraw(Canvas&) {}

// What mutagen reads of a song: `expression` is evaluated with the file open as `f`.
std::string Mutagen(const std::string& path, const std::string& expression) {
  const ToolResult r = RunProgram("/usr/bin/python3", {"-c",
                                                       "import sys, mutagen\n"
                                                       "f = mutagen.File(sys.argv[1])\n"
                                                       "sys.stdout.write(str(" + expression + "))\n",
                                                       path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}
void MutagenDoes(const std::string& path, const std::string& statements) {
  const ToolResult r = RunProgram("/usr/bin/python3", {"-c",
                                                       "import sys, mutagen, mutagen.id3\n"
                                                       "f = mutagen.File(sys.argv[1])\n" + statements + "\nf.save()\n",
                                                       path});
  ASSERT_EQ(r.status, 0) << r.err;
}

class SongFormatsCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status != 0) GTEST_SKIP() << "mutagen is not installed";
    view.controlRects[kIdcWaveArea] = Rect{20, 30, 520, 230};
    SetDrawRoutine(NoDraw);
    ResetSyncTable(1);
    LastLrcTags = LrcTags{};
    SetOpenWaitPump({});
  }
  void TearDown() override {
    WaitForWorker();
    SetDrawRoutine(nullptr);
    CommandTest::TearDown();
  }
  // A copy of the song of that kind in the scratch folder.
  std::string Song(const std::string& kind, const std::string& name) {
    const std::string made = SongPath(kind);
    const std::string path = PathIn(name);
    fs::copy_file(made, path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Opens the song with nothing unsaved in the editor (no save question).
  void Open(const std::string& path) {
    Stamped("");
    view.QueueFile(Choose(path));
    OnMp3FileOpen();
    WaitForWorker();
  }
  void SaveAs(const std::string& chosen, std::initializer_list<Answer> answers = {}) {
    for (Answer a : answers) view.QueueAnswer(a);
    view.QueueFile(Choose(chosen));
    OnSyncMp3FileSave();
  }
  // The editor's lyrics as the user leaves them after stamping.
  void Stamped(const std::string& editorText) {
    view.editorText = editorText;
    LyricsTextBuffer = editorText;
  }
};

const std::string kEditorLyrics = L("00000105") + "first line\r\n" + L("00000250") + "second line";

// Each family's lyrics, put there by another program, go into the editor on open; the status bar
// says where they were, the panel follows them, the facts name the format, the file is unchanged
// and the lyrics save is offered as "Save Lyrics into Song".
TEST_F(SongFormatsCommandsTest, OpeningTakesTheLyricsWhereEachFormatKeepsThem) {
  const std::string lrc = "[00:01.05]first line\\n[00:02.50]second line";
  const struct {
    const char* kind;
    const char* name;
    std::string put;
    const char* from;
  } cases[] = {
      {"flac16", "song.flac", "f['LYRICS'] = '" + lrc + "'", " Lyrics read from the LYRICS comment "},
      {"opus", "song.opus", "f['LYRICS'] = '" + lrc + "'", " Lyrics read from the LYRICS comment "},
      {"vorbis", "song.ogg", "f['UNSYNCEDLYRICS'] = '" + lrc + "'", " Lyrics read from the UNSYNCEDLYRICS comment "},
      {"aac", "song.m4a", "f['\\xa9lyr'] = ['" + lrc + "']", " Lyrics read from the \xC2\xA9lyr item "},
      {"alac", "lossless.m4a", "f['\\xa9lyr'] = ['" + lrc + "']", " Lyrics read from the \xC2\xA9lyr item "},
      {"wav16", "song.wav", "f.add_tags()\nf.tags.add(mutagen.id3.USLT(encoding=3, lang='eng', text='" + lrc + "'))",
       " Lyrics read from the USLT frame (LRC text) "},
      {"aiff16", "song.aiff", "f.add_tags()\nf.tags.add(mutagen.id3.USLT(encoding=3, lang='eng', text='" + lrc + "'))",
       " Lyrics read from the USLT frame (LRC text) "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Song(c.kind, c.name);
    MutagenDoes(path, c.put);
    const std::string before = Get(path);
    view.messages.clear();
    Open(path);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(CurrentMp3Path, path);
    EXPECT_EQ(view.title, std::string("Vexalo Caption Editor - ") + c.name);
    EXPECT_EQ(PlayerState.load(), kStateWholeView);
    EXPECT_EQ(SongFormatFacts(), SongKindNamed(c.kind).facts);
    EXPECT_EQ(view.GetEditorText(), L("00000105") + "first line\r\n" + L("00000250") + "second line");
    EXPECT_EQ(view.statusTexts[kPanePrompt], c.from);
    EXPECT_EQ(SharedSyncTable.Count(), 2);
    EXPECT_STREQ(OpenSongTexts().saveLabel, "Save Lyrics into Song(&S)");
    EXPECT_EQ(Get(path), before);
  }
  // An MP3 opened after them has its own save again.
  Open(CopyFixture("stereo_44k.mp3", "song.mp3"));
  EXPECT_STREQ(OpenSongTexts().saveLabel, "SyncMP3 Save(&S)");
  EXPECT_EQ(SongInfo.layer.load(), 3);
}

// A song that holds no lyrics takes those of the LRC file of its name beside it; one that holds
// lyrics keeps its own.
TEST_F(SongFormatsCommandsTest, TheLrcFileBesideASongWithoutLyricsIsRead) {
  const std::string bare = Song("flac16", "bare.flac");
  Put(PathIn("bare.lrc"), "[ti:Beside]\n[00:01.05]first line\n[00:02.50]second line\n");
  Open(bare);
  EXPECT_EQ(view.GetEditorText(), L("00000105") + "first line\r\n" + L("00000250") + "second line\r\n");
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Lyrics read from bare.lrc ");
  ASSERT_NE(LastLrcTags.Find("ti"), nullptr);
  EXPECT_EQ(SharedSyncTable.Count(), 2);

  const std::string mp3 = CopyFixture("stereo_44k.mp3", "plain.mp3");
  Put(PathIn("plain.lrc"), "[00:03.00]mp3 line\n");
  Open(mp3);
  EXPECT_EQ(view.GetEditorText(), L("00000300") + "mp3 line\r\n");

  const std::string own = Song("flac16", "own.flac");
  MutagenDoes(own, "f['LYRICS'] = '[00:04.00]its own'");
  Put(PathIn("own.lrc"), "[00:03.00]beside\n");
  Open(own);
  EXPECT_EQ(view.GetEditorText(), L("00000400") + "its own");
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Lyrics read from the LYRICS comment ");
  EXPECT_TRUE(MessageTexts().empty());
}

// Save Lyrics into Song in place: the same dialog and questions as SyncMP3 save, the lyrics written
// where the format keeps them (other programs read them), the other tags and the sound kept; the
// song opened again shows the stamps.
TEST_F(SongFormatsCommandsTest, SavingIntoTheOpenSongWritesWhereItsFormatKeepsLyrics) {
  const struct {
    const char* kind;
    const char* name;
    const char* filter;
    std::string lyricsField;  // what mutagen reads of the lyrics field
    std::string titleField;
    const char* format;       // as the questions name it
    const char* place;        // as the status bar names it after the save
  } cases[] = {
      {"flac16", "song.flac", "FLAC Files (*.flac)|*.flac|", "f['LYRICS'][0]", "f['TITLE'][0]", "FLAC",
       "the LYRICS (LRC text) and UNSYNCEDLYRICS (plain text) comments"},
      {"opus", "song.opus", "Ogg Vorbis / Opus Files (*.ogg;*.opus)|*.ogg;*.opus|", "f['LYRICS'][0]", "f['TITLE'][0]", "Opus",
       "the LYRICS (LRC text) and UNSYNCEDLYRICS (plain text) comments"},
      {"aac", "song.m4a", "M4A Files (*.m4a)|*.m4a|", "f['\\xa9lyr'][0]", "f['\\xa9nam'][0]", "M4A",
       "the \xC2\xA9lyr item (LRC text)"},
      {"wav16", "song.wav", "WAV / AIFF Files (*.wav;*.aif;*.aiff)|*.wav;*.aif;*.aiff|",
       "f.tags.getall('USLT')[0].text", "f.tags['TIT2'].text[0]", "WAV", "the SYLT and USLT frames of its ID3 chunk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Song(c.kind, c.name);
    const bool id3 = std::string(c.kind) == "wav16";
    MutagenDoes(path, id3 ? "f.add_tags()\nf.tags.add(mutagen.id3.TIT2(encoding=3, text='Kept Title'))"
                          : std::string(c.kind) == "aac" ? "f['\\xa9nam'] = ['Kept Title']" : "f['TITLE'] = 'Kept Title'");
    std::string soundBefore;
    ASSERT_TRUE(Shell("ffmpeg -v quiet -i '" + path + "' -map 0:a -c:a copy -f md5 -", &soundBefore));
    Open(path);
    view.messages.clear();
    view.dialogs.clear();
    Stamped(kEditorLyrics);
    SaveAs(path, {Answer::Yes, Answer::Yes});

    ASSERT_EQ(view.dialogs.size(), 1u);
    EXPECT_TRUE(view.dialogs[0].save);
    EXPECT_EQ(view.dialogs[0].title, "Save Lyrics into Song");
    EXPECT_EQ(view.dialogs[0].filter, c.filter);
    EXPECT_EQ(view.dialogs[0].proposedName, c.name);
    // The questions name the song's own format, and the status bar confirms the save.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{std::string(" Same ") + c.format + " File Save ? ",
                                                        std::string(" ") + c.format + " File OverWrite ? "}));
    EXPECT_EQ(view.statusTexts[kPanePrompt], std::string(" Lyrics saved into ") + c.name + " (" + c.place + ") ");

    EXPECT_EQ(Mutagen(path, c.lyricsField), "[00:01.05]first line\n[00:02.50]second line");
    if (std::string(c.kind) != "aac" && !id3) {
      EXPECT_EQ(Mutagen(path, "f['UNSYNCEDLYRICS'][0]"), "first line\nsecond line");
    }
    if (id3) {
      EXPECT_EQ(Mutagen(path, "[t for t, _ in f.tags.getall('SYLT')[0].text]"), "['first line', '\\nsecond line']");
    }
    EXPECT_EQ(Mutagen(path, c.titleField), "Kept Title");
    std::string soundAfter;
    ASSERT_TRUE(Shell("ffmpeg -v quiet -i '" + path + "' -map 0:a -c:a copy -f md5 -", &soundAfter));
    EXPECT_EQ(soundAfter, soundBefore);

    Open(path);
    // Lines read back from SYLT end with a line break, as an MP3's do.
    EXPECT_EQ(view.GetEditorText(), id3 ? kEditorLyrics + "\r\n" : kEditorLyrics);
  }
}

// Word marks and a stamped line end are kept when the lyrics go into a FLAC, Opus or M4A song (as
// enhanced LRC), with no setting changed: the song opened again gives the same lyrics.
TEST_F(SongFormatsCommandsTest, SavingIntoTheSongKeepsWordMarks) {
  const std::string words = L("00000105") + "first \xC2\xAB" "000150\xC2\xBBline\r\n" + L("00000210") + L("00000250") +
                            "second \xC2\xAB" "000300\xC2\xBBline";
  const struct {
    const char* kind;
    const char* name;
    std::string lyricsField;
    std::string format;
  } cases[] = {
      {"flac16", "song.flac", "f['LYRICS'][0]", "FLAC"},
      {"opus", "song.opus", "f['LYRICS'][0]", "Opus"},
      {"aac", "song.m4a", "f['\\xa9lyr'][0]", "M4A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Song(c.kind, c.name);
    Open(path);
    Stamped(words);
    view.messages.clear();
    SaveAs(path, {Answer::Yes, Answer::Yes});
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{" Same " + c.format + " File Save ? ", " " + c.format + " File OverWrite ? "}));
    EXPECT_EQ(Mutagen(path, c.lyricsField),
              "[00:01.05]first <00:01.50>line<00:02.10>\n[00:02.50]second <00:03.00>line");
    Open(path);
    EXPECT_EQ(view.GetEditorText(), words);
  }
}

// Lyrics in a FLAC's LYRICS comment are UTF-8 and go into the editor as they are, characters that
// CP949 has no form for too; saved back into the song they come out byte for byte the same.
TEST_F(SongFormatsCommandsTest, LyricsWithoutACp949FormOpenAndSaveBackUnchanged) {
  const std::string path = Song("flac16", "world.flac");
  const std::string lrc = "[00:01.05]caf\xC3\xA9 \xE4\xBD\xA0\xE5\xA5\xBD\n[00:02.50]second line";
  const ToolResult put = RunProgram("/usr/bin/python3", {"-c",
                                                         "import sys, mutagen\n"
                                                         "f = mutagen.File(sys.argv[1])\n"
                                                         "f['LYRICS'] = sys.argv[2]\n"
                                                         "f.save()\n",
                                                         path, lrc});
  ASSERT_EQ(put.status, 0) << put.err;
  Open(path);
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Lyrics read from the LYRICS comment ");
  EXPECT_EQ(view.GetEditorText(),
            L("00000105") + "caf\xC3\xA9 \xE4\xBD\xA0\xE5\xA5\xBD\r\n" + L("00000250") + "second line");

  Stamped(view.GetEditorText());
  view.messages.clear();
  SaveAs(path, {Answer::Yes, Answer::Yes});
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{" Same FLAC File Save ? ", " FLAC File OverWrite ? "}));
  const ToolResult back = RunProgram("/usr/bin/python3", {"-c",
                                                          "import sys, mutagen\n"
                                                          "f = mutagen.File(sys.argv[1])\n"
                                                          "sys.stdout.buffer.write(f['LYRICS'][0].encode('utf-8'))\n"
                                                          "sys.stdout.buffer.write(b'|')\n"
                                                          "sys.stdout.buffer.write(f['UNSYNCEDLYRICS'][0].encode('utf-8'))\n",
                                                          path});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, lrc + "|caf\xC3\xA9 \xE4\xBD\xA0\xE5\xA5\xBD\nsecond line");
}

// The tag editor is titled for ID3v2 only while an MP3 is open.
TEST_F(SongFormatsCommandsTest, TheTagEditorIsTitledByTheOpenSongsFormat) {
  struct TitleControls : TagEditorControls {
    void SetFieldText(int, const std::string&) override {}
    std::string GetFieldText(int) override { return {}; }
    void FillGenreList(const std::vector<std::string>&) override {}
    void ClearGenreList() override {}
    void SelectGenre(int) override {}
    std::string SelectedGenreText() override { return {}; }
    void SetDialogTitle(const std::string& utf8) override { title = utf8; }
    void ShowDialog() override {}
    void HideDialog() override {}
    std::string title;
  } controls;
  TagEditorDialog dialog{controls};
  SetTagEditorDialog(&dialog);
  const struct {
    const char* kind;
    const char* name;
    const char* title;
  } cases[] = {
      {"flac16", "song.flac", "Vexalo Caption Tag Editor"},
      {"mp3", "song.mp3", "Vexalo Caption ID3V2 Tag Editor"},
      {"wav16", "song.wav", "Vexalo Caption Tag Editor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(std::string(c.kind) == "mp3" ? CopyFixture("stereo_44k.mp3", c.name) : Song(c.kind, c.name));
    OnId3TagEditor();
    EXPECT_EQ(controls.title, c.title);
    dialog.OnCancel();
  }
  SetTagEditorDialog(nullptr);
}

// A name typed without an extension gets the song's own; the open song is not touched.
TEST_F(SongFormatsCommandsTest, SavingIntoACopyGivesItTheSongsExtension) {
  const std::string path = Song("flac16", "song.flac");
  const std::string before = Get(path);
  Open(path);
  Stamped(kEditorLyrics);
  SaveAs(PathIn("with lyrics"));
  EXPECT_TRUE(MessageTexts().empty());
  const std::string copy = PathIn("with lyrics.flac");
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(Mutagen(copy, "f['LYRICS'][0]"), "[00:01.05]first line\n[00:02.50]second line");
  EXPECT_EQ(Get(path), before);
  EXPECT_EQ(CurrentMp3Path, path);
}

// A song the decoder will not take is refused before anything changes, under the message of the
// family it is and with its reason.
TEST_F(SongFormatsCommandsTest, ARefusedSongOfAnotherFormatLeavesEverythingAndSaysWhy) {
  const std::string cut = PathIn("cut.flac");
  const std::string whole = Get(SongPath("flac16"));
  Put(cut, whole.substr(0, 30));
  const std::string video = PathIn("video.m4a");
  ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -pix_fmt yuv420p -f mp4 '" + video + "'"));
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {cut, "'cut.flac': not a readable FLAC file: its header is damaged or cut short"},
      {video, "'video.m4a': not an audio file: it holds video"},
  };
  Open(Song("flac16", "playing.flac"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    view.messages.clear();
    Stamped("unsaved words");
    view.QueueFile(Choose(c.path));
    OnMp3FileOpen();
    EXPECT_EQ(WorkerBusy.load(), 0);
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{" Song File Open Error !!! "});
    EXPECT_EQ(view.messages[0].reason, c.why);
    EXPECT_EQ(CurrentMp3Path, PathIn("playing.flac"));
    EXPECT_EQ(view.editorText, "unsaved words");
    EXPECT_EQ(PlayerState.load(), kStateWholeView);
    EXPECT_EQ(SongFormatFacts(), "FLAC : 44100 Hz 16 bit stereo");
  }
}

}  // namespace
}  // namespace vexalo::test
