#include "commands/tag_editor_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>

#include "command_test_env.h"
#include "commands/command_support.h"
#include "commands/mp3_open_command.h"
#include "common/worker.h"
#include "songfile/song_file.h"
#include "support/song_fixtures.h"
#include "common/control_ids.h"
#include "tags/genre_names.h"
#include "tags/id3_test_bytes.h"
#include "tags/id3v2_writer.h"
#include "tags/tag_editor_logic.h"
#include "tags/tag_fields.h"

namespace vexalo::test {
namespace {

// The dialog's widgets as plain values, recording what the behaviour did to them.
class FakeTagControls : public TagEditorControls {
 public:
  void SetFieldText(int id, const std::string& text) override { fields[id] = text; }
  std::string GetFieldText(int id) override { return fields[id]; }
  void FillGenreList(const std::vector<std::string>& names) override { list = names; }
  void ClearGenreList() override {
    list.clear();
    selected = -1;
  }
  void SelectGenre(int index) override { selected = index; }
  std::string SelectedGenreText() override {
    return selected >= 0 && selected < static_cast<int>(list.size()) ? list[selected] : std::string();
  }
  void ShowDialog() override {
    visible = true;
    ++shows;
  }
  void HideDialog() override { visible = false; }

  // What a user does: picks a list entry by its name.
  void Pick(const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] == name) selected = static_cast<int>(i);
  }

  std::map<int, std::string> fields;
  std::vector<std::string> list;
  int selected = -1;
  bool visible = false;
  int shows = 0;
};

class TagEditorDialogTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    CurrentTagFields.Clear();
    CurrentGenre = 0;
    SetTagEditorDialog(&dialog);
  }
  void TearDown() override {
    SetTagEditorDialog(nullptr);
    CommandTest::TearDown();
  }
  void Slots(const std::string& title, const std::string& genre) {
    CurrentTagFields.Clear();
    CurrentTagFields.SetText(kTagTrack, "7");
    CurrentTagFields.SetText(kTagTitle, title);
    CurrentTagFields.SetText(kTagArtist, "Artist");
    CurrentTagFields.SetText(kTagAlbum, "Album");
    CurrentTagFields.SetText(kTagYear, "2024");
    CurrentTagFields.SetText(kTagComment, "line one\r\nline two");
    CurrentTagFields.SetText(kTagGenre, genre);
  }
  TagFields ReadBack(const std::string& path) {
    TagFields f;
    unsigned char block[kLyricsCapacity] = {};
    EXPECT_EQ(ReadTagFields(path, f, block), 1);
    return f;
  }

  FakeTagControls controls;
  TagEditorDialog dialog{controls};
};

TEST_F(TagEditorDialogTest, ShowingPutsTheSlotsIntoTheControlsAndSelectsTheFilesGenre) {
  Slots("Sine Song", "(17)Rock");
  CurrentGenre = 3;
  OnId3TagEditor();

  EXPECT_TRUE(dialog.IsShowing());
  EXPECT_TRUE(controls.visible);
  EXPECT_EQ(controls.fields[kIdcTagTrack], "7");
  EXPECT_EQ(controls.fields[kIdcTagTitle], "Sine Song");
  EXPECT_EQ(controls.fields[kIdcTagArtist], "Artist");
  EXPECT_EQ(controls.fields[kIdcTagAlbum], "Album");
  EXPECT_EQ(controls.fields[kIdcTagYear], "2024");
  EXPECT_EQ(controls.fields[kIdcTagComment], "line one\r\nline two");
  ASSERT_EQ(controls.list.size(), static_cast<std::size_t>(kGenreCount));
  for (std::size_t i = 1; i < controls.list.size(); ++i)
    EXPECT_TRUE(GenreListLess(controls.list[i - 1], controls.list[i])) << controls.list[i];
  EXPECT_EQ(controls.SelectedGenreText(), "Rock");
  EXPECT_EQ(CurrentGenre, 17);
}

TEST_F(TagEditorDialogTest, GenreByNameAloneIsSelectedToo) {
  Slots("t", "rock");
  OnId3TagEditor();
  EXPECT_EQ(controls.SelectedGenreText(), "Rock");
  EXPECT_EQ(CurrentGenre, 17);
}

// A genre the list does not name heads the list as the file has it, selected, and the current
// genre stays; a file without a genre selects nothing.
TEST_F(TagEditorDialogTest, AGenreTheListDoesNotNameIsShownAsTheFileHasIt) {
  Slots("t", "Zydeco Fusion");
  CurrentGenre = 113;
  OnId3TagEditor();
  ASSERT_EQ(controls.list.size(), static_cast<std::size_t>(kGenreCount) + 1);
  EXPECT_EQ(controls.list[0], "Zydeco Fusion");
  EXPECT_EQ(controls.selected, 0);
  EXPECT_EQ(CurrentGenre, 113);
  dialog.OnCancel();

  Slots("t", "");
  OnId3TagEditor();
  EXPECT_EQ(controls.list.size(), static_cast<std::size_t>(kGenreCount));
  EXPECT_EQ(controls.selected, -1);
  EXPECT_EQ(CurrentGenre, 113);
}

TEST_F(TagEditorDialogTest, OpeningTwiceWhileShownDoesNothingTheSecondTime) {
  Slots("Sine Song", "(17)Rock");
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "typed by the user";
  controls.Pick("Tango");
  dialog.OnGenreSelChange();

  OnId3TagEditor();
  EXPECT_EQ(controls.shows, 1);
  EXPECT_EQ(controls.fields[kIdcTagTitle], "typed by the user");
  EXPECT_EQ(controls.SelectedGenreText(), "Tango");
  EXPECT_EQ(CurrentGenre, 113);
}

TEST_F(TagEditorDialogTest, WithoutARegisteredDialogTheCommandDoesNothing) {
  SetTagEditorDialog(nullptr);
  OnId3TagEditor();
  EXPECT_EQ(controls.shows, 0);
}

TEST_F(TagEditorDialogTest, SelectionChangeSetsTheGenreByExactName) {
  Slots("t", "(17)Rock");
  OnId3TagEditor();
  controls.Pick("Psychadelic");
  dialog.OnGenreSelChange();
  EXPECT_EQ(CurrentGenre, 67);
  controls.Pick("Rock & Roll");
  dialog.OnGenreSelChange();
  EXPECT_EQ(CurrentGenre, 78);
}

TEST_F(TagEditorDialogTest, OkWithoutAnOpenFileSaysSoAndCloses) {
  Slots("Sine Song", "(17)Rock");
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "New Title";
  dialog.OnOk();

  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "MP3 file open Error !!!");
  EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
  EXPECT_EQ(view.messages[0].style, MessageStyle::Ok);
  EXPECT_FALSE(dialog.IsShowing());
  EXPECT_FALSE(controls.visible);
  EXPECT_TRUE(controls.list.empty());
  // The slots hold what the controls showed, with the genre in its written form.
  EXPECT_EQ(CurrentTagFields.Text(kTagTitle), "New Title");
  EXPECT_EQ(CurrentTagFields.Text(kTagGenre), "(17)Rock");
  EXPECT_EQ(CurrentTagFields.length[kTagTitle], 9);

  OnId3TagEditor();  // closed dialogs open again, with a fresh list
  EXPECT_EQ(controls.shows, 2);
  EXPECT_EQ(controls.list.size(), static_cast<std::size_t>(kGenreCount));
}

TEST_F(TagEditorDialogTest, OkWritesTheControlsIntoTheOpenFilesTag) {
  CurrentMp3Path = CopyFixture("stereo_44k.mp3", "song.mp3");
  Slots("Sine Song", "(17)Rock");
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "Second Title";
  controls.fields[kIdcTagYear] = "1999";
  controls.Pick("Tango");
  dialog.OnGenreSelChange();
  dialog.OnOk();

  EXPECT_TRUE(view.messages.empty());
  TagFields f = ReadBack(CurrentMp3Path);
  EXPECT_EQ(f.Text(kTagTitle), "Second Title");
  EXPECT_EQ(f.Text(kTagYear), "1999");
  EXPECT_EQ(f.Text(kTagArtist), "Artist");
  EXPECT_EQ(GenreForSlot(f.Text(kTagGenre)), 113);
  EXPECT_FALSE(dialog.IsShowing());
}

// OK changes only what the user changed: a genre the list does not name stays ("K-Pop" is no
// "Blues"), a file without a genre gets none, and every untouched field keeps its frame byte for
// byte; a genre picked from the list is written in its list form.
TEST_F(TagEditorDialogTest, OkWritesOnlyWhatTheUserChanged) {
  struct Case {
    const char* name;
    std::string tag;      // the file's tag
    std::string picked;   // a list genre the user picks, or "" for none
    std::string kept;     // frames that must stand in the new file as they were
    std::string genre;    // the genre read afterwards
  } cases[] = {
      {"genre the list does not name", Tag(3, TextFrame(3, "TCON", "K-Pop") + TextFrame(3, "TPE1", "Band")), "",
       TextFrame(3, "TCON", "K-Pop") + TextFrame(3, "TPE1", "Band"), "K-Pop"},
      {"genre number", Tag(3, TextFrame(3, "TCON", "(17)")), "", TextFrame(3, "TCON", "(17)"), "Rock"},
      {"no genre", Tag(3, TextFrame(3, "TPE1", "Band")), "", TextFrame(3, "TPE1", "Band"), ""},
      {"no tag at all", "", "", "", ""},
      {"genre picked", Tag(3, TextFrame(3, "TCON", "K-Pop")), "Tango", "", "Tango"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentMp3Path = PathIn("song.mp3");
    {
      std::ofstream(CurrentMp3Path, std::ios::binary) << c.tag << Get(test::FixturePath("stereo_44k.mp3"));
    }
    unsigned char block[kLyricsCapacity] = {};
    ASSERT_EQ(ReadTagFields(CurrentMp3Path, CurrentTagFields, block), 1);
    OnId3TagEditor();
    controls.fields[kIdcTagTitle] = "Only This Changed";
    if (!c.picked.empty()) {
      controls.Pick(c.picked);
      dialog.OnGenreSelChange();
    }
    dialog.OnOk();
    EXPECT_TRUE(view.messages.empty());
    const std::string after = Get(CurrentMp3Path);
    EXPECT_NE(after.find(c.kept), std::string::npos);
    EXPECT_NE(after.find(TextFrame(3, "TIT2", "Only This Changed")), std::string::npos);
    const TagFields f = ReadBack(CurrentMp3Path);
    EXPECT_EQ(f.Text(kTagTitle), "Only This Changed");
    EXPECT_EQ(f.Text(kTagGenre), c.genre);
    if (c.genre.empty()) EXPECT_EQ(after.find("TCON"), std::string::npos);
  }
}

// A control that gives its text back otherwise than it was given (a line break a one-line edit
// drops) counts as untouched: the field keeps its frame.
TEST_F(TagEditorDialogTest, AControlThatChangesItsTextItselfIsNoEdit) {
  class FlatteningControls : public FakeTagControls {
   public:
    void SetFieldText(int id, const std::string& text) override {
      std::string flat = text;
      for (char& ch : flat)
        if (ch == '\n') ch = ' ';
      FakeTagControls::SetFieldText(id, flat);
    }
  } flat;
  TagEditorDialog flatDialog{flat};
  SetTagEditorDialog(&flatDialog);
  CurrentMp3Path = PathIn("song.mp3");
  const std::string artist = TextFrame(3, "TPE1", "two\nlines");
  {
    std::ofstream(CurrentMp3Path, std::ios::binary) << Tag(3, artist) << Get(test::FixturePath("stereo_44k.mp3"));
  }
  unsigned char block[kLyricsCapacity] = {};
  ASSERT_EQ(ReadTagFields(CurrentMp3Path, CurrentTagFields, block), 1);
  OnId3TagEditor();
  EXPECT_EQ(flat.fields[kIdcTagArtist], "two lines");
  flat.fields[kIdcTagTitle] = "New";
  flatDialog.OnOk();
  EXPECT_NE(Get(CurrentMp3Path).find(artist), std::string::npos);
  EXPECT_EQ(ReadBack(CurrentMp3Path).Text(kTagArtist), "two\nlines");
  SetTagEditorDialog(&dialog);
}

// A comment longer than the short fields' 511 bytes is shown whole and written back whole,
// whether the user edits it or another field.
TEST_F(TagEditorDialogTest, ALongCommentIsShownAndWrittenWhole) {
  std::string note;
  for (int i = 0; note.size() < 2500; ++i) note += "note " + std::to_string(i) + " \xEB\x85\xB8\xEB\x9E\x98\n";
  struct Case {
    const char* name;
    int control;
    std::string typed;
    std::string comment;  // read back afterwards
  } cases[] = {
      {"another field edited", kIdcTagTitle, "New Title", note},
      {"the comment edited", kIdcTagComment, note + "PS", note + "PS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentMp3Path = PathIn("song.mp3");
    {
      std::ofstream(CurrentMp3Path, std::ios::binary) << Tag(3, CommFrame(3, "eng", "x") + TextFrame(3, "TIT2", "Old"))
                                                      << Get(test::FixturePath("stereo_44k.mp3"));
    }
    CurrentTagFields.Clear();
    CurrentTagFields.SetText(kTagComment, note);
    CurrentTagFields.SetLengthsFromTexts();
    ASSERT_EQ(WriteId3v2Tag(CurrentMp3Path, CurrentTagFields), TagWriteResult::kWritten);
    unsigned char block[kLyricsCapacity] = {};
    ASSERT_EQ(ReadTagFields(CurrentMp3Path, CurrentTagFields, block), 1);
    OnId3TagEditor();
    EXPECT_EQ(controls.fields[kIdcTagComment], note);
    controls.fields[c.control] = c.typed;
    dialog.OnOk();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(ReadBack(CurrentMp3Path).Text(kTagComment), c.comment);
  }
}

// A Year changed into no year or date is refused with the reason, the file untouched and the
// dialog open to put it right; a date then goes in; a Year left as the file has it is no edit.
TEST_F(TagEditorDialogTest, AYearThatIsNoYearOrDateIsRefused) {
  CurrentMp3Path = CopyFixture("stereo_44k.mp3", "song.mp3");
  Slots("Sine Song", "(17)Rock");
  CurrentTagFields.SetText(kTagYear, "about 1990");
  const std::string before = Get(CurrentMp3Path);
  OnId3TagEditor();
  controls.fields[kIdcTagYear] = "\xC3\xBCn\xC3\xAF" "code \xC3\xA1lbum";
  dialog.OnOk();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, " Year Error !!! ");
  EXPECT_EQ(view.messages[0].style, MessageStyle::Ok);
  EXPECT_NE(view.statusTexts[kPanePrompt].find("is no year or date"), std::string::npos) << view.statusTexts[kPanePrompt];
  EXPECT_TRUE(dialog.IsShowing());
  EXPECT_TRUE(controls.visible);
  EXPECT_EQ(Get(CurrentMp3Path), before);

  controls.fields[kIdcTagYear] = "2001-05-06";
  dialog.OnOk();
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_FALSE(dialog.IsShowing());
  EXPECT_EQ(ReadBack(CurrentMp3Path).Text(kTagYear), "2001-05-06");

  // The file's own odd year, left alone while the title changes, is written as it was.
  Slots("Sine Song", "(17)Rock");
  CurrentTagFields.SetText(kTagYear, "about 1990");
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "Other";
  dialog.OnOk();
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_FALSE(dialog.IsShowing());
  EXPECT_EQ(ReadBack(CurrentMp3Path).Text(kTagYear), "about 1990");
}

TEST_F(TagEditorDialogTest, ReadOnlyFileIsReportedAndLeftAsItWas) {
  std::string path = CopyFixture("tagged_v23.mp3", "locked.mp3");
  std::string before = Get(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  CurrentMp3Path = path;
  Slots("Sine Song", "(17)Rock");
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "Changed";
  dialog.OnOk();

  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "MP3 file Read-Only Error !!!");
  EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
  EXPECT_NE(view.statusTexts[kPanePrompt].find("read-only"), std::string::npos) << view.statusTexts[kPanePrompt];
  EXPECT_EQ(Get(path), before);
  EXPECT_FALSE(dialog.IsShowing());
}

TEST_F(TagEditorDialogTest, MissingFileGivesTheWritersMessage) {
  CurrentMp3Path = PathIn("gone.mp3");
  OnId3TagEditor();
  dialog.OnOk();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, TagWriteMessage(TagWriteResult::kCannotOpen));
  EXPECT_NE(view.statusTexts[kPanePrompt].find("No such file or directory"), std::string::npos)
      << view.statusTexts[kPanePrompt];
  EXPECT_FALSE(fs::exists(CurrentMp3Path));
}

TEST_F(TagEditorDialogTest, CancelClosesAndKeepsTheSlots) {
  Slots("Sine Song", "(17)Rock");
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "Not kept";
  controls.Pick("Tango");
  dialog.OnGenreSelChange();
  dialog.OnCancel();

  EXPECT_FALSE(dialog.IsShowing());
  EXPECT_FALSE(controls.visible);
  EXPECT_TRUE(controls.list.empty());
  EXPECT_EQ(CurrentTagFields.Text(kTagTitle), "Sine Song");
  EXPECT_EQ(CurrentTagFields.Text(kTagGenre), "(17)Rock");
  EXPECT_EQ(CurrentGenre, 113);  // the list's choice outlives the showing
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(TagEditorDialogTest, OkAfterAnotherFileWasOpenedWritesWhatTheControlsShow) {
  std::string first = CopyFixture("tagged_v23.mp3", "first.mp3");
  std::string second = CopyFixture("tagged_v24.mp3", "second.mp3");
  CurrentMp3Path = first;
  Slots("Shown Title", "(17)Rock");
  OnId3TagEditor();
  // Another file is opened while the dialog is on screen: the slots are refilled, the
  // controls are not.
  CurrentMp3Path = second;
  Slots("Second File Title", "(13)Pop");
  dialog.OnOk();
  EXPECT_EQ(ReadBack(second).Text(kTagTitle), "Shown Title");
  EXPECT_EQ(ReadBack(first).Text(kTagTitle), "Sine Song");
}

}  // namespace
}  // namespace vexalo::test

namespace vexalo::test {
namespace {

// The tag editor of a FLAC or an M4A writes the field the user changed into the song's own tags
// (Vorbis comments, MP4 items) as mutagen reads them; the other fields and tags stay.
TEST_F(TagEditorDialogTest, OkWritesIntoTheTagsOfOtherFormats) {
  if (RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status != 0) GTEST_SKIP() << "mutagen is not installed";
  const struct {
    const char* kind;
    const char* name;
    const char* put;
    const char* read;  // title, artist and a tag the editor does not show
  } cases[] = {
      {"flac16", "song.flac", "f['TITLE'] = 'Old'; f['ARTIST'] = 'Band'; f['REPLAYGAIN_TRACK_GAIN'] = '-3 dB'",
       "f['TITLE'][0], f['ARTIST'][0], f['REPLAYGAIN_TRACK_GAIN'][0]"},
      {"aac", "song.m4a", "f['\\xa9nam'] = ['Old']; f['\\xa9ART'] = ['Band']; f['\\xa9wrt'] = ['Writer']",
       "f['\\xa9nam'][0], f['\\xa9ART'][0], f['\\xa9wrt'][0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathIn(c.name);
    fs::copy_file(SongPath(c.kind), path, fs::copy_options::overwrite_existing);
    ASSERT_EQ(RunProgram("/usr/bin/python3", {"-c", std::string("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n") + c.put + "\nf.save()", path}).status, 0);
    std::string why;
    std::unique_ptr<SongFile> song = OpenSongFile(path, why);
    ASSERT_TRUE(song) << why;
    SongTagReading tags;
    ASSERT_TRUE(song->ReadTags(tags, TagTextOptions{}, why)) << why;
    CurrentTagFields = tags.fields;
    CurrentMp3Path = path;
    OnId3TagEditor();
    EXPECT_EQ(controls.fields[kIdcTagTitle], "Old");
    controls.fields[kIdcTagTitle] = "Only This Changed";
    dialog.OnOk();
    EXPECT_TRUE(view.messages.empty());
    const ToolResult r = RunProgram("/usr/bin/python3", {"-c", std::string("import sys, mutagen\nf = mutagen.File(sys.argv[1])\nprint(") + c.read + ")", path});
    EXPECT_EQ(r.out, std::string("Only This Changed Band ") + (std::string(c.kind) == "aac" ? "Writer" : "-3 dB") + "\n") << r.err;
  }
}

}  // namespace
}  // namespace vexalo::test

namespace vexalo::test {
namespace {

// Another program sets a field while the window has the song open: OK, which writes the field the
// user changed, reads the file again under its lock and keeps the other program's field.
TEST_F(TagEditorDialogTest, OkKeepsAFieldAnotherProgramSetSinceTheSongWasOpened) {
  const struct {
    const char* kind;  // a song of song_fixtures, or "" for the tagged MP3 fixture
    const char* name;
  } cases[] = {{"", "song.mp3"}, {"flac16", "song.flac"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathIn(c.name);
    fs::copy_file(*c.kind ? SongPath(c.kind) : FixturePath("tagged_v23.mp3"), path, fs::copy_options::overwrite_existing);
    ASSERT_EQ(RunSyncTool({"set-tags", path, "--title", "Opened Title", "--artist", "Opened Artist"}).status, 0);
    view.QueueFile(Choose(path));
    OnMp3FileOpen();
    WaitForWorker();
    ASSERT_EQ(CurrentMp3Path, path);
    ASSERT_EQ(CurrentTagFields.Text(kTagArtist), "Opened Artist");
    const ToolResult other = RunSyncTool({"set-tags", path, "--artist", "Other Program"});
    ASSERT_EQ(other.status, 0) << other.err;

    OnId3TagEditor();
    controls.fields[kIdcTagTitle] = "Window Title";
    dialog.OnOk();
    EXPECT_TRUE(MessageTexts().empty());
    const ToolResult read = RunSyncTool({"tags", path});
    EXPECT_NE(read.out.find("Title: Window Title\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Artist: Other Program\n"), std::string::npos) << read.out;
    EXPECT_EQ(CurrentTagFields.Text(kTagArtist), "Other Program");
    view.messages.clear();
  }
}

}  // namespace
}  // namespace vexalo::test

namespace vexalo::test {
namespace {

// A song with a second name (a hard link): OK writes it as a new file under the name open, and the
// status bar says that the other name keeps the old content.
TEST_F(TagEditorDialogTest, OkOnASongWithAnotherNameSaysThatNameKeepsTheOldContent) {
  CurrentMp3Path = CopyFixture("tagged_v23.mp3", "song.mp3");
  const std::string other = PathIn("other name.mp3");
  ASSERT_EQ(::link(CurrentMp3Path.c_str(), other.c_str()), 0);
  const std::string before = Get(other);
  SetRewriteNotice(&ShowRewriteNotice);
  unsigned char block[kLyricsCapacity] = {};
  ASSERT_EQ(ReadTagFields(CurrentMp3Path, CurrentTagFields, block), 1);
  OnId3TagEditor();
  controls.fields[kIdcTagTitle] = "New Title";
  dialog.OnOk();
  SetRewriteNotice(nullptr);
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(ReadBack(CurrentMp3Path).Text(kTagTitle), "New Title");
  EXPECT_EQ(Get(other), before);
  EXPECT_NE(view.statusTexts[kPanePrompt].find("'" + CurrentMp3Path + "' has 2 names: the file's other names keep the old content"),
            std::string::npos) << view.statusTexts[kPanePrompt];
}

}  // namespace
}  // namespace vexalo::test

namespace vexalo::test {
namespace {

// OK and a set-tags run at the same moment, whichever takes the song's lock first: both changes
// stay.
TEST_F(TagEditorDialogTest, OkRacingASetTagsKeepsBothChanges) {
  const std::string path = CopyFixture("tagged_v23.mp3", "race.mp3");
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    view.QueueFile(Choose(path));
    OnMp3FileOpen();
    WaitForWorker();
    ASSERT_EQ(CurrentMp3Path, path);
    OnId3TagEditor();
    const std::string title = "Window " + std::to_string(run), artist = "Program " + std::to_string(run);
    controls.fields[kIdcTagTitle] = title;
    auto other = std::async(std::launch::async, [&] { return RunSyncTool({"set-tags", path, "--artist", artist}); });
    dialog.OnOk();
    const ToolResult set = other.get();
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(MessageTexts().empty());
    const ToolResult read = RunSyncTool({"tags", path});
    EXPECT_NE(read.out.find("Title: " + title + "\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Artist: " + artist + "\n"), std::string::npos) << read.out;
  }
}

}  // namespace
}  // namespace vexalo::test

