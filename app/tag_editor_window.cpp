/*
 * Lays out the tag editor as a label and a field per tag, with text fields kept by control id and
 * the genre as a read-only combo box. The dialog acts only as a view: button presses, closing,
 * genre selection and moves are passed to m_logic, which reads and fills it back through the
 * field, genre, title and show/hide methods. Each text field remembers its last accepted text and
 * rolls back any edit whose UTF-8 size passes the slot's capacity. The dialog is shown modeless
 * and kept between showings.
 */
#include "app/tag_editor_window.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/message_dialog.h"
#include "tags/tag_fields.h"

namespace vexalo::app {

namespace {

wxString FromUtf8(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string ToUtf8(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}


}  // namespace

CTagEditorDlg::CTagEditorDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(kTagEditorTitle), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_logic(*this) {
  // A height of -1 keeps the default; only the multiline comment asks for 64 px.
  const struct {
    int id;
    const char* label;
    long style;
    int height;
  } rows[] = {
      {kIdcTagTrack, "Track Number", wxTE_CENTRE, -1}, {kIdcTagTitle, "Title", 0, -1},
      {kIdcTagArtist, "Artist", 0, -1},                {kIdcTagAlbum, "Album", 0, -1},
      {kIdcTagYear, "Year", wxTE_CENTRE, -1},          {kIdcTagGenre, "Genre", 0, -1},
      {kIdcTagComment, "Comment", wxTE_MULTILINE, 64},
  };
  auto* grid = new wxFlexGridSizer(2, 6, 10);
  grid->AddGrowableCol(1, 1);
  for (const auto& row : rows) {
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(row.label)), 0, wxALIGN_CENTER_VERTICAL);
    // The genre combo is not stored in m_fields, so Field, SetFieldText and GetFieldText do
    // nothing for it.
    if (row.id == kIdcTagGenre) {
      m_genre = new wxComboBox(this, kIdcTagGenre, wxString(), wxDefaultPosition, wxSize(260, -1), 0, nullptr, wxCB_READONLY);
      grid->Add(m_genre, 1, wxEXPAND);
      continue;
    }
    auto* field = new wxTextCtrl(this, row.id, wxString(), wxDefaultPosition, wxSize(260, row.height), row.style);
    m_fields[row.id] = field;
    grid->Add(field, 1, wxEXPAND);
    // A tag slot holds 511 bytes of UTF-8 (170 Hangul syllables), the comment far more: refuse an
    // edit beyond that instead of cutting the text on OK.
    const std::size_t capacity = TagTextCapacity(row.id == kIdcTagComment ? kTagComment : kTagTitle);
    // The whole value is measured in UTF-8 bytes on every change. ChangeValue emits no text event,
    // so the rollback does not re-enter this handler.
    field->Bind(wxEVT_TEXT, [this, field, id = row.id, capacity](wxCommandEvent&) {
      const wxString value = field->GetValue();
      if (ToUtf8(value).size() <= capacity) {
        m_accepted[id] = value;
        return;
      }
      // The caret is clamped to the restored text; for example, a caret at 20 after a paste over
      // 12 accepted characters lands at 12.
      const long caret = field->GetInsertionPoint();
      field->ChangeValue(m_accepted[id]);
      field->SetInsertionPoint(std::min<long>(caret, static_cast<long>(m_accepted[id].length())));
      wxBell();
      // The notice goes to field 0 of the status bar, and only when the parent chain leads to a
      // frame.
      if (auto* frame = wxDynamicCast(GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr, wxFrame))
        frame->SetStatusText(wxString::FromUTF8(id == kIdcTagComment ? " The comment is limited to 1 MiB "
                                                                     : " Tag texts are limited to 511 bytes (170 Hangul syllables) "),
                             0);
    });
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // The framework's own button texts, in the user's language as the message boxes have them.
  auto* ok = new wxButton(this, wxID_OK, FrameworkText(wxID_OK));
  auto* cancel = new wxButton(this, wxID_CANCEL, FrameworkText(wxID_CANCEL));
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(cancel);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxALL | wxEXPAND, 12);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(top);

  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_logic.OnOk(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_logic.OnCancel(); });
  // The close event is not skipped, so closing hides nothing by itself; what happens is left to
  // OnCancel.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_logic.OnCancel(); });
  m_genre->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_logic.OnGenreSelChange(); });
  // Skip keeps default move handling. Moves before the first Show, such as the centring in
  // ShowDialog, are not reported.
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    e.Skip();
    if (IsShown()) m_logic.OnMoved();
  });
}

wxTextCtrl* CTagEditorDlg::Field(int id) const {
  auto it = m_fields.find(id);
  return it == m_fields.end() ? nullptr : it->second;
}

// Text set here skips the capacity check and becomes the accepted text that later edits roll back
// to.
void CTagEditorDlg::SetFieldText(int controlId, const std::string& utf8) {
  if (wxTextCtrl* field = Field(controlId)) {
    m_accepted[controlId] = FromUtf8(utf8);
    field->ChangeValue(m_accepted[controlId]);
  }
}

std::string CTagEditorDlg::GetFieldText(int controlId) {
  wxTextCtrl* field = Field(controlId);
  return field ? ToUtf8(field->GetValue()) : std::string();
}

void CTagEditorDlg::FillGenreList(const std::vector<std::string>& names) {
  wxArrayString items;
  for (const std::string& name : names) items.Add(FromUtf8(name));
  m_genre->Set(items);
}

void CTagEditorDlg::ClearGenreList() { m_genre->Clear(); }

// Any negative index clears the selection.
void CTagEditorDlg::SelectGenre(int index) { m_genre->SetSelection(index < 0 ? wxNOT_FOUND : index); }

// Returns an empty string when no genre is selected.
std::string CTagEditorDlg::SelectedGenreText() {
  const int n = m_genre->GetSelection();
  return n == wxNOT_FOUND ? std::string() : ToUtf8(m_genre->GetString(static_cast<unsigned>(n)));
}

void CTagEditorDlg::SetDialogTitle(const std::string& utf8) { SetTitle(FromUtf8(utf8)); }

// Only the first showing is centred, tracked by m_placed; Raise brings an already open dialog to
// the front.
void CTagEditorDlg::ShowDialog() {
  if (!m_placed) {
    CentreOnParent();  // first showing: over the main window; later ones where the user left it
    m_placed = true;
  }
  Show();
  Raise();
}

void CTagEditorDlg::HideDialog() { Hide(); }

}  // namespace vexalo::app
