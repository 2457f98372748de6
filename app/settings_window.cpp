/*
 * Builds a modal dialog from the settings table, with one boxed group per distinct group name and
 * one row per setting whose control (check box, spin control or text field) follows the setting's
 * type. Each control is kept in a map under its setting key. Pressing OK copies every control's
 * value back into the Settings object and writes it to the path given at construction, while
 * Cancel closes without touching them. ShowSettingsDialog ties the dialog to the user's settings
 * and their file.
 */
#include "app/settings_window.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/message_dialog.h"
#include "common/view_port.h"

namespace vexalo::app {

namespace {

wxString Utf8Text(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

}  // namespace

CSettingsDlg::CSettingsDlg(wxWindow* parent, Settings& settings, std::string path)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("Settings"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_settings(settings),
      m_path(std::move(path)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // Groups are gathered in the order they first appear in the table, with repeats skipped, so the
  // boxes follow table order.
  std::vector<std::string_view> groups;
  for (const SettingSpec& s : settings.Table())
    if (std::find(groups.begin(), groups.end(), s.group) == groups.end()) groups.push_back(s.group);
  for (std::string_view group : groups) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Utf8Text(group));
    // Rows are created as children of the static box itself rather than of the dialog, as a
    // wxStaticBoxSizer's contents should be.
    wxWindow* parentOfRows = box->GetStaticBox();
    // Two columns, label then control, with 6 px between rows and 10 px between columns; only the
    // control column stretches.
    auto* grid = new wxFlexGridSizer(2, 6, 10);
    grid->AddGrowableCol(1, 1);
    for (const SettingSpec& s : settings.Table()) {
      if (s.group != group) continue;
      wxWindow* control = nullptr;
      switch (s.type) {
        case SettingType::Bool: {
          auto* check = new wxCheckBox(parentOfRows, wxID_ANY, Utf8Text(s.label));
          check->SetValue(settings.Bool(s.key));
          grid->Add(check, 0, wxALIGN_CENTER_VERTICAL);
          // A check box carries its own label, so an empty cell fills the second column and keeps
          // later rows aligned in pairs.
          grid->AddSpacer(0);
          control = check;
          break;
        }
        case SettingType::Int: {
          grid->Add(new wxStaticText(parentOfRows, wxID_ANY, Utf8Text(s.label)), 0, wxALIGN_CENTER_VERTICAL);
          // The spin range comes from the spec's minimum and maximum, and it starts at the stored
          // value.
          auto* spin = new wxSpinCtrl(parentOfRows, wxID_ANY, wxString(), wxDefaultPosition, wxSize(120, -1), wxSP_ARROW_KEYS,
                                      s.minimum, s.maximum, settings.Int(s.key));
          grid->Add(spin, 0);
          control = spin;
          break;
        }
        case SettingType::String: {
          grid->Add(new wxStaticText(parentOfRows, wxID_ANY, Utf8Text(s.label)), 0, wxALIGN_CENTER_VERTICAL);
          auto* text = new wxTextCtrl(parentOfRows, wxID_ANY, wxString::FromUTF8(settings.String(s.key)),
                                      wxDefaultPosition, wxSize(240, -1));
          grid->Add(text, 1, wxEXPAND);
          control = text;
          break;
        }
      }
      // Apply finds each control again by this key.
      m_controls.emplace(std::string(s.key), control);
    }
    box->Add(grid, 1, wxALL | wxEXPAND, 8);
    top->Add(box, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 12);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, FrameworkText(wxID_OK));
  auto* cancel = new wxButton(this, wxID_CANCEL, FrameworkText(wxID_CANCEL));
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(cancel);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 12);
  SetSizerAndFit(top);
  ok->SetDefault();
  // Apply's result is ignored, so the dialog closes with wxID_OK even when saving failed; the
  // message box has already told the user.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Apply();
    EndModal(wxID_OK);
  });
}

wxWindow* CSettingsDlg::ControlOf(std::string_view key) const {
  auto it = m_controls.find(key);
  return it == m_controls.end() ? nullptr : it->second;
}

// Walks the same table the constructor used, so each key has a control, and each cast matches the
// control built for that type. Returns true only when the file was written.
bool CSettingsDlg::Apply() {
  for (const SettingSpec& s : m_settings.Table()) {
    wxWindow* control = ControlOf(s.key);
    switch (s.type) {
      case SettingType::Bool:
        m_settings.SetBool(s.key, static_cast<wxCheckBox*>(control)->GetValue());
        break;
      case SettingType::Int:
        m_settings.SetInt(s.key, static_cast<wxSpinCtrl*>(control)->GetValue());
        break;
      case SettingType::String:
        m_settings.SetString(s.key, std::string(static_cast<wxTextCtrl*>(control)->GetValue().utf8_str()));
        break;
    }
  }
  std::string error;
  if (m_settings.Save(m_path, &error)) return true;
  // The values stay in force for this run; only keeping them failed.
  ShowMessage(this, wxString::FromUTF8(" Settings not saved: " + error + " !!! "), wxString(), wxString::FromUTF8(kProductTitle),
              MessageStyle::Ok);
  return false;
}

void ShowSettingsDialog(wxWindow* parent) {
  // The dialog lives on the stack and is destroyed when ShowModal returns.
  CSettingsDlg dialog(parent, UserSettings(), SettingsFilePath());
  dialog.CentreOnParent();
  dialog.ShowModal();
}

}  // namespace vexalo::app
