/*
 * Builds and runs the program's modal message box: a text, an optional wrapped reason, and a row
 * of stock buttons chosen by the style. Each button can also be answered by a letter key. Clicks
 * and keys both go to Answer, which ends the modal loop with the matching stock id. After
 * ShowModal returns, Result turns that return code back into an answer. ShowMessage does
 * construct, show and read in that order.
 */
#include "app/message_dialog.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>

namespace vexalo::app {

wxString FrameworkText(int stockId) { return wxGetStockLabel(stockId, wxSTOCK_NOFLAGS); }

wxString IdlePromptText() { return wxGetTranslation("Ready"); }

namespace {

// A label's text as markup shows it as it is.
wxString Escaped(wxString text) {
  // The ampersand is replaced first; otherwise the entities written by the next two replacements
  // would be escaped a second time.
  text.Replace("&", "&amp;");
  text.Replace("<", "&lt;");
  text.Replace(">", "&gt;");
  return text;
}

}  // namespace

MessageDialog::MessageDialog(wxWindow* parent, const wxString& text, const wxString& reason, const wxString& title,
                             MessageStyle style)
    : wxDialog(parent, wxID_ANY, title), m_message(text), m_reason(reason), m_style(style) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* label = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  // At least 220 pixels wide, so a short message still gives a reasonable box. wxST_NO_AUTORESIZE
  // keeps this size if the label's text is set again.
  label->SetMinSize(wxSize(std::max(label->GetBestSize().x, 220), -1));
  top->Add(label, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 16);
  if (!reason.empty()) {
    auto* why = new wxStaticText(this, wxID_ANY, reason);
    why->Wrap(460);
    top->Add(why, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 16);
  }
  top->AddSpacer(16);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // Each button answers its key too (N answers No), as the letter its label underlines says; a
  // language whose labels have no letter of their own keeps the English keys.
  std::vector<std::pair<int, vexalo::Answer>> keys;
  auto add = [&](int id, vexalo::Answer answer) {
    const wxString label = FrameworkText(id);
    auto* b = new wxButton(this, id, label);
    const wxString marked = wxGetStockLabel(id, wxSTOCK_WITH_MNEMONIC);
    // The mnemonic form marks its access letter with '&'; Find gives wxNOT_FOUND when the label
    // has none.
    const int amp = marked.Find('&');
    wxChar key = id == wxID_YES ? 'Y' : id == wxID_NO ? 'N' : id == wxID_CANCEL ? 'C' : 'O';
    // Only a character below 0x80 after the '&' replaces the English default. For a marked label
    // "&Non", the key becomes 'N' and the button shows "<u>N</u>on".
    if (amp != wxNOT_FOUND && amp + 1 < static_cast<int>(marked.length()) && marked[amp + 1] < 0x80) {
      key = marked[amp + 1];
      b->SetLabelMarkup(Escaped(marked.Left(amp)) + "<u>" + Escaped(wxString(key)) + "</u>" + Escaped(marked.Mid(amp + 2)));
    }
    // Stored upper-cased, because the char hook compares against key codes, which report letters
    // in upper case.
    keys.emplace_back(wxToupper(key), answer);
    if (buttons->GetItemCount() != 0) buttons->AddSpacer(8);
    buttons->Add(b);
    b->Bind(wxEVT_BUTTON, [this, answer](wxCommandEvent&) { Answer(answer); });
    return b;
  };
  wxButton* first = nullptr;
  if (style == MessageStyle::Ok) {
    first = add(wxID_OK, vexalo::Answer::Ok);
    // Esc maps to the button with this id, so an OK-only box closes with OK.
    SetEscapeId(wxID_OK);
  } else {
    first = add(wxID_YES, vexalo::Answer::Yes);
    add(wxID_NO, vexalo::Answer::No);
    if (style == MessageStyle::YesNoCancel) {
      add(wxID_CANCEL, vexalo::Answer::Cancel);
      SetEscapeId(wxID_CANCEL);
    } else {
      SetEscapeId(wxID_NO);
    }
  }
  first->SetDefault();
  first->SetFocus();
  // The hook sees keys before the focused button does. A letter with no modifier, or with Alt
  // alone, answers the box; Shift is ignored. Any other key goes on as usual.
  Bind(wxEVT_CHAR_HOOK, [this, keys](wxKeyEvent& e) {
    const int mods = e.GetModifiers() & ~wxMOD_SHIFT;
    if (mods == wxMOD_NONE || mods == wxMOD_ALT)
      for (const auto& [key, answer] : keys)
        if (e.GetKeyCode() == key) {
          Answer(answer);
          return;
        }
    e.Skip();
  });
  top->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(top);
  CentreOnParent();
}

void MessageDialog::Answer(vexalo::Answer answer) {
  // A second answer (a click and a test's own answer at once) is not a second end.
  if (!IsModal()) return;
  switch (answer) {
    case vexalo::Answer::Yes: EndModal(wxID_YES); break;
    case vexalo::Answer::No: EndModal(wxID_NO); break;
    case vexalo::Answer::Cancel: EndModal(wxID_CANCEL); break;
    case vexalo::Answer::Ok: EndModal(wxID_OK); break;
  }
}

vexalo::Answer MessageDialog::Result() const {
  const int code = GetReturnCode();
  // An OK box has only one answer, whatever the return code.
  if (m_style == MessageStyle::Ok) return vexalo::Answer::Ok;
  if (code == wxID_YES) return vexalo::Answer::Yes;
  if (code == wxID_NO) return vexalo::Answer::No;
  // Esc and a box closed any other way: No where there is no Cancel.
  return m_style == MessageStyle::YesNoCancel ? vexalo::Answer::Cancel : vexalo::Answer::No;
}

vexalo::Answer ShowMessage(wxWindow* parent, const wxString& text, const wxString& reason, const wxString& title,
                           MessageStyle style) {
  MessageDialog dialog(parent, text, reason, title, style);
  dialog.ShowModal();
  return dialog.Result();
}

}  // namespace vexalo::app
