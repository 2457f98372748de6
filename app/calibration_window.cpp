/*
 * Runs the stamping calibration in a modal dialog laid out with wxWidgets sizers. Start asks
 * m_calibration to begin; after that the char hook passes stamp keys to it as taps, and a 50 ms
 * timer polls its summary, showing progress until it stops playing and then the result. Store
 * writes the measured offset and the heard-position checkbox into the user settings and saves
 * them. g_shown points at the dialog while one exists, so other code can reach it through
 * ShownCalibrateDialog.
 */
#include "app/calibration_window.h"

#include <string>

#include <wx/sizer.h>

#include "app/message_dialog.h"
#include "common/settings.h"
#include "common/view_port.h"
#include "common/worker.h"

namespace vexalo::app {

namespace {

// Poll interval of the timer while a run is listening.
constexpr int kTickMillis = 50;

CCalibrateDlg* g_shown = nullptr;

wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

std::string CurrentOffsetText() {
  return "Reaction offset now: " + std::to_string(UserSettings().Int(kSettingStampReactionMs)) + " ms.";
}

}  // namespace

CCalibrateDlg::CCalibrateDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("Calibrate stamping"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_timer(this) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* instructions = new wxStaticText(this, wxID_ANY, Utf8(CalibrationInstructions(m_calibration.Plan())));
  instructions->Wrap(420);
  top->Add(instructions, 0, wxALL, 12);
  m_current = new wxStaticText(this, wxID_ANY, Utf8(CurrentOffsetText()));
  top->Add(m_current, 0, wxLEFT | wxRIGHT, 12);
  m_result = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(420, -1));
  top->Add(m_result, 0, wxALL | wxEXPAND, 12);
  m_heard = new wxCheckBox(this, wxID_ANY, wxString::FromUTF8("Stamp at the heard position"));
  m_heard->SetValue(UserSettings().Bool(kSettingStampHeardPosition));
  top->Add(m_heard, 0, wxLEFT | wxRIGHT, 12);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_start = new wxButton(this, wxID_ANY, wxString::FromUTF8("Start"));
  m_store = new wxButton(this, wxID_OK, wxString::FromUTF8("Store"));
  m_close = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Close"));
  // Store stays off until a finished run reports a storable result.
  m_store->Disable();
  buttons->Add(m_start, 0, wxRIGHT, 8);
  buttons->Add(m_store, 0, wxRIGHT, 8);
  buttons->Add(m_close);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 12);
  SetSizerAndFit(top);
  SetEscapeId(wxID_CANCEL);

  m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); });
  m_store->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStore(); });
  // Presses are taken ahead of the focused button, so Space never pushes one while listening.
  Bind(wxEVT_CHAR_HOOK, &CCalibrateDlg::OnKey, this);
  Bind(wxEVT_TIMER, &CCalibrateDlg::OnTick, this, m_timer.GetId());
  g_shown = this;
}

CCalibrateDlg::~CCalibrateDlg() {
  // The timer stops first so no tick reaches a dialog being torn down; g_shown is cleared only
  // while it still points here.
  m_timer.Stop();
  if (g_shown == this) g_shown = nullptr;
  // A run still playing is stopped, and WaitForWorker is called before the members, m_calibration
  // among them, are destroyed.
  if (m_calibration.Playing()) {
    m_calibration.Stop();
    WaitForWorker([] {});
  }
}

void CCalibrateDlg::OnStart() {
  // A refused start leaves the buttons as they were and only shows the busy text.
  if (!m_calibration.Start()) {
    ShowResult(kCalibrationBusyText);
    return;
  }
  m_listening = true;
  // The presses go to the dialog: the focus must not vanish with the Start button.
  m_close->SetFocus();
  m_start->Disable();
  m_store->Disable();
  ShowResult(CalibrationProgress(0, m_calibration.Plan().clicks));
  m_timer.Start(kTickMillis);
}

void CCalibrateDlg::OnStore() {
  Settings& settings = UserSettings();
  // A false result leaves the dialog open with nothing saved.
  if (!m_calibration.Store(settings)) return;
  settings.SetBool(kSettingStampHeardPosition, m_heard->GetValue());
  std::string error;
  // A failed save is reported, but the dialog still closes with wxID_OK; the values stay set in
  // the in-memory settings.
  if (!settings.Save(SettingsFilePath(), &error)) {
    ShowMessage(this, wxString::FromUTF8((" Settings not saved: " + error + " !!! ").c_str()), wxString(), wxString::FromUTF8(kProductTitle),
                MessageStyle::Ok);
  }
  EndModal(wxID_OK);
}

void CCalibrateDlg::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Stamp keys are Space with no modifier or Ctrl+Q alone; they are consumed whether or not a run
  // is listening, and every other key is passed on.
  const bool stampKey = (key == WXK_SPACE && !event.HasAnyModifiers()) ||
                        ((key == 'Q' || key == 'q') && event.GetModifiers() == wxMOD_CONTROL);
  if (!stampKey) {
    event.Skip();
    return;
  }
  if (m_listening) m_calibration.Tap();
}

void CCalibrateDlg::OnTick(wxTimerEvent&) {
  const CalibrationSummary s = m_calibration.Summary();
  if (m_calibration.Playing()) {
    const std::string progress = CalibrationProgress(s.taps, m_calibration.Plan().clicks);
    // The label is replaced only when the text changes, since ShowResult lays out and refits the
    // dialog.
    if (m_result->GetLabel() != Utf8(progress)) ShowResult(progress);
    return;
  }
  // Reached once the run has stopped playing: polling and tapping end and the summary is shown.
  m_timer.Stop();
  m_listening = false;
  ShowResult(s.text);
  m_store->Enable(s.storable);
  m_start->SetLabel(wxString::FromUTF8("Start again"));
  m_start->Enable();
  (s.storable ? m_store : m_start)->SetFocus();
}

void CCalibrateDlg::ShowResult(const std::string& text) {
  // Rewrapping at 420 pixels and refitting lets a longer result grow the dialog instead of being
  // cut off.
  m_result->SetLabel(Utf8(text));
  m_result->Wrap(420);
  Layout();
  Fit();
}

void ShowCalibrateDialog(wxWindow* parent) {
  // The dialog lives on the stack, so its destructor, with the timer stop and the worker wait,
  // runs when ShowModal returns.
  CCalibrateDlg dialog(parent);
  dialog.CentreOnParent();
  dialog.ShowModal();
}

CCalibrateDlg* ShownCalibrateDialog() { return g_shown; }

}  // namespace vexalo::app
