/*
 * Builds the players dialog in one of two modes, check or export, and runs the chosen action on
 * demand. The check list mirrors PlayerProfiles() by index, so Chosen turns ticked rows back into
 * a player set. RunChoice reads that set and fills the report; in export mode it also stores the
 * set in the user settings and saves them. ShowCheckForPlayers runs a check before showing the
 * dialog, while ShowExportForPlayer waits for the button.
 */
#include "app/player_window.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "commands/player_commands.h"
#include "common/settings.h"

namespace vexalo::app {

CPlayersDlg::CPlayersDlg(wxWindow* parent, Mode mode)
    : wxDialog(parent, wxID_ANY, mode == Mode::kCheck ? "Check for players" : "Export for player", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_mode(mode) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, mode == Mode::kCheck ? "Players to check for:" : "Players to export for:"),
             0, wxALL, 8);
  wxArrayString titles;
  for (const PlayerProfile& profile : PlayerProfiles()) titles.Add(profile.title);
  m_players = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, titles);
  // The players of the last export, every player at first.
  PlayerSet chosen = kEveryPlayer;
  // A saved list that fails to parse leaves every player ticked.
  if (!ParsePlayerList(UserSettings().String(kSettingPlayers), chosen)) chosen = kEveryPlayer;
  // Row i is profile i, which Chosen relies on when reading the ticks back.
  for (unsigned i = 0; i < titles.size(); ++i) m_players->Check(i, (chosen & PlayerBit(PlayerProfiles()[i].player)) != 0);
  sizer->Add(m_players, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  auto* run = new wxButton(this, wxID_APPLY, mode == Mode::kCheck ? "Check" : "Export");
  m_run = run;
  sizer->Add(run, 0, wxALL, 8);
  m_report = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(640, 260),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  m_report->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
  sizer->Add(m_report, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(CreateButtonSizer(wxCLOSE), 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
  run->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunChoice(); });
  // wxID_CLOSE is the id of the button made by CreateButtonSizer(wxCLOSE); that button and Esc
  // both end the dialog with it.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, wxID_CLOSE);
  SetEscapeId(wxID_CLOSE);
}

PlayerSet CPlayersDlg::Chosen() const {
  PlayerSet set = 0;
  for (unsigned i = 0; i < m_players->GetCount(); ++i)
    if (m_players->IsChecked(i)) set |= PlayerBit(PlayerProfiles()[i].player);
  return set;
}

void CPlayersDlg::RunChoice() {
  const PlayerSet players = Chosen();
  std::string text;
  // With no player ticked, nothing runs, the settings stay as they were, and the report says why.
  if (players == 0) {
    text = "Tick at least one player.";
  } else if (m_mode == Mode::kCheck) {
    text = CheckOpenSongText(players);
  } else {
    // The export's report comes back in text. The choice is stored afterwards, so the next dialog
    // opens with these ticks.
    ExportOpenSong(players, text);
    UserSettings().SetString(kSettingPlayers, PlayerListText(players));
    std::string why;
    // A failed save is only appended to the report; the export already made stands.
    if (!UserSettings().Save(SettingsFilePath(), &why)) text += "The choice of players was not kept: " + why + "\n";
  }
  m_report->SetValue(wxString::FromUTF8(text.c_str()));
}

void ShowCheckForPlayers(wxWindow* parent) {
  CPlayersDlg dialog(parent, CPlayersDlg::Mode::kCheck);
  // Runs before the dialog is shown, so the report for the players last ticked is already there
  // when it opens.
  dialog.RunChoice();
  dialog.CentreOnParent();
  dialog.ShowModal();
}

void ShowExportForPlayer(wxWindow* parent) {
  CPlayersDlg dialog(parent, CPlayersDlg::Mode::kExport);
  dialog.CentreOnParent();
  dialog.ShowModal();
}

}  // namespace vexalo::app
