#include "commands/tag_editor_dialog.h"

#include <optional>

#include "commands/command_support.h"
#include "commands/mp3_open_command.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "songfile/song_file.h"
#include "tags/genre_names.h"
#include "tags/id3v2_writer.h"
#include "tags/tag_editor_logic.h"

namespace vexalo {

namespace {

TagEditorDialog* g_dialog = nullptr;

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
    m_shownTexts[field.id] = m_controls.GetFieldText(field.id);
  }

  std::vector<std::string> names;
  names.reserve(kGenreCount + 1);
  for (int genre : GenreListOrder()) names.emplace_back(GenreNames[genre]);
  m_fileGenre = std::string(CurrentTagFields.Text(kTagGenre));
  m_genrePicked = false;
  int index = m_fileGenre.empty() ? -1 : SelectGenreListIndex(m_fileGenre);
  if (index >= 0) CurrentGenre = GenreListOrder()[index];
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
  if (m_fileGenreListed && name == m_fileGenre) {
    m_genrePicked = false;
    return;
  }
  if (name.size() > kGenreNameBytes - 1) name.resize(kGenreNameBytes - 1);
  int genre = FindGenreByName(name);
  if (genre >= 0) {
    CurrentGenre = genre;
    m_genrePicked = true;
  }
}

void TagEditorDialog::OnOk() {
  TagEditorTexts texts;
  for (const FieldControl& field : kFieldControls) {
    const std::string shown = m_controls.GetFieldText(field.id);
    texts.*field.text = shown == m_shownTexts[field.id] ? m_slotTexts[field.id] : shown;
  }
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
    const TagWriteResult result = song->WriteTags(CurrentTagFields, TagTextOptionsFromSettings(), &why, nullptr);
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
