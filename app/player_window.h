// CPlayersDlg: Tools > Check for players… and File > Export for player…: the players to check or
// export for (a check box each: those of the last export ticked, every player at first), the button that does it, and the
// report of what each player shows and what was written where.
#pragma once

#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "players/player_profiles.h"

namespace vexalo::app {

class CPlayersDlg : public wxDialog {
 public:
  enum class Mode { kCheck, kExport };
  CPlayersDlg(wxWindow* parent, Mode mode);

  Mode GetMode() const { return m_mode; }
  wxCheckListBox* Players() const { return m_players; }
  wxTextCtrl* Report() const { return m_report; }
  wxWindow* RunButton() const { return m_run; }
  PlayerSet Chosen() const;
  // Checks, or exports for, the players ticked, and shows the report.
  void RunChoice();

 private:
  Mode m_mode;
  wxCheckListBox* m_players = nullptr;
  wxTextCtrl* m_report = nullptr;
  wxWindow* m_run = nullptr;
};

// Modal; a check runs at once for every player.
void ShowCheckForPlayers(wxWindow* parent);
void ShowExportForPlayer(wxWindow* parent);

}  // namespace vexalo::app
