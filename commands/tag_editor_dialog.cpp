/*
 * Drives the tag editor dialog through the controls its window supplies. Show fills the six edit
 * controls and the genre list from CurrentTagFields and records what each control was given.
 * OnGenreSelChange tracks whether a list genre was picked. OnOk turns the controls back into slots
 * and writes them to the open song, comparing against what Show recorded, so Show must come first.
 */
#include "commands/tag_editor_dialog.h"

#include <optional>

#include "commands/command_support.h"
#include "commands/mp3_open_command.h"
#include "common/repaint.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "songfile/song_file.h"
#include "tags/genre_names.h"
#include "tags/id3v2_writer.h"
#include "tags/tag_editor_logic.h"

namespace vexalo {

namespace {

// Set by SetTagEditorDialog; while it is null, OnId3TagEditor does nothing.
TagEditorDialog* g_dialog = nullptr;

// Pairs an edit control with the TagEditorTexts member it shows, so all six fields are filled and
// read in one loop.
struct FieldControl {
  int id;
  std::string TagEditorTexts::*text;
};

constexpr FieldControl kFieldControls[] = {
    {kIdcTagTrack, &TagEditorTexts::track},   {kIdcTagTitle, &TagEditorTexts::title},
    {kIdcTagArtist, &TagEditorTexts::artist}, {kIdcTagAlbum, &TagEditorTexts::album},
    {kIdcTagYear, &TagEditorTexts::year},     {kIdcTagComment, &TagEditorTexts::comment},
};

void Tell(const std::string& text) {
  if (ViewPort* view = ActiveView.load()) view->MessageBox(text, kProductTitle, MessageStyle::Ok);
}

}  // namespace

void TagEditorDialog::Show() {
  m_showing = true;
  TagEditorTexts texts = TagEditorTextsFromSlots(CurrentTagFields);
  for (const FieldControl& field : kFieldControls) {
    m_controls.SetFieldText(field.id, texts.*field.text);
    m_slotTexts[field.id] = texts.*field.text;
    // Read back after setting, since the control may show the text differently; OnOk treats a
    // control still holding this as unedited.
    m_shownTexts[field.id] = m_controls.GetFieldText(field.id);
  }

  std::vector<std::string> names;
  names.reserve(kGenreCount + 1);
  for (int genre : GenreListOrder()) names.emplace_back(GenreNames[genre]);
  m_fileGenre = std::string(CurrentTagFields.Text(kTagGenre));
  m_genrePicked = false;
  int index = m_fileGenre.empty() ? -1 : SelectGenreListIndex(m_fileGenre);
  if (index >= 0) CurrentGenre = GenreListOrder()[index];
  // A non-empty genre the list does not name heads the list and is selected (index 0); an empty
  // genre selects nothing (-1).
  m_fileGenreListed = !m_fileGenre.empty() && index < 0;
  if (m_fileGenreListed) {
    names.insert(names.begin(), m_fileGenre);
    index = 0;
  }
  m_controls.FillGenreList(names);
  m_controls.SelectGenre(index);
  m_controls.SetDialogTitle(OpenSongTexts().tagEditorTitle);
  m_controls.ShowDialog();
}

void TagEditorDialog::OnGenreSelChange() {
  std::string name = m_controls.SelectedGenreText();
  // Choosing the file's own unlisted entry again undoes an earlier pick, so OnOk keeps the file's
  // genre text.
  if (m_fileGenreListed && name == m_fileGenre) {
    m_genrePicked = false;
    return;
  }
  // An unknown name leaves CurrentGenre and the picked flag as they were.
  if (name.size() > kGenreNameBytes - 1) name.resize(kGenreNameBytes - 1);
  int genre = FindGenreByName(name);
  if (genre >= 0) {
    CurrentGenre = genre;
    m_genrePicked = true;
  }
}

void TagEditorDialog::OnOk() {
  // The slots as the window holds them before OK fills them: what the user's edit is measured by.
  const TagFields before = CurrentTagFields;
  TagEditorTexts texts;
  for (const FieldControl& field : kFieldControls) {
    const std::string shown = m_controls.GetFieldText(field.id);
    // An untouched control gives back the slot's text, not its shown form, so the writer sees the
    // field as unchanged.
    texts.*field.text = shown == m_shownTexts[field.id] ? m_slotTexts[field.id] : shown;
  }
  // Only a changed Year is checked; a refusal returns before Close, so the dialog stays open and
  // nothing is written.
  if (texts.year != m_slotTexts[kIdcTagYear]) {
    std::string why;
    const std::optional<std::string> year = YearFieldValue(texts.year, why);
    if (!year) {
      TellUserWhy(kYearErrorText, why);
      return;
    }
    texts.year = *year;
  }
  if (m_genrePicked)
    FillTagSlots(texts, CurrentGenre, CurrentTagFields);
  else
    FillTagSlots(texts, std::string_view(m_fileGenre), CurrentTagFields);

  if (CurrentMp3Path.empty()) {
    Tell(kNoMp3FileText);
  } else {
    // Written where the song's format keeps its tags.
    std::string why;
    std::unique_ptr<SongFile> song = SongFileForWriting(CurrentMp3Path);
    const TagTextOptions options = TagTextOptionsFromSettings();
    // The file is read again under the lock the write takes: a field another program changed
    // since the song was opened stays as it made it, unless the user changed that field too.
    UpdateLock hold;
    TagWriteResult result = TagWriteResult::kWriteFailed;
    // If the lock is not taken, result stays kWriteFailed and why holds the lock's reason.
    if (!hold.Acquire(CurrentMp3Path)) {
      why = hold.Why();
    } else {
      SongTagReading now;
      std::string unread;
      // Three-way merge: the tags as read are the base, and the fresh read is what the disk holds
      // now; without either, the user's slots are written as they stand.
      if (const TagFields* asRead = TagsAsRead(CurrentMp3Path, before); asRead && song->ReadTags(now, options, unread))
        CurrentTagFields = MergeTagEdit(*asRead, CurrentTagFields, now.fields);
      result = song->WriteTags(CurrentTagFields, options, &why, nullptr);
      // The written fields become the base for the next edit's merge.
      if (result == TagWriteResult::kWritten) RememberTagsAsRead(CurrentMp3Path, CurrentTagFields);
    }
    if (const char* message = TagWriteMessageOf(song->Texts(), result)) TellUserWhy(message, why);
  }
  Close();
}

void TagEditorDialog::OnCancel() { Close(); }

void TagEditorDialog::OnMoved() { RepaintView(); }

void TagEditorDialog::Close() {
  m_showing = false;
  m_controls.ClearGenreList();
  m_controls.HideDialog();
}

void SetTagEditorDialog(TagEditorDialog* dialog) { g_dialog = dialog; }

TagEditorDialog* GetTagEditorDialog() { return g_dialog; }

void OnId3TagEditor() {
  if (g_dialog && !g_dialog->IsShowing()) g_dialog->Show();
}

}  // namespace vexalo
