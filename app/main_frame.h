// CMainFrame: the resizable main window (the 800 x 600 frame its smallest size) with its menus and accelerators (made from the command
// table) and six-pane status bar, holding the one form view. Closing it runs the view's shutdown
// first.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/gdicmn.h>

#include <wx/frame.h>
#include <wx/timer.h>

namespace vexalo::app {

class CVexaloCaptionView;

class CMainFrame : public wxFrame {
 public:
  CMainFrame();

  CVexaloCaptionView* View() const { return m_view; }
  // Status pane 0 back to the idle prompt.
  void ShowIdlePrompt();
  // A command wrote status pane 0: a menu closing around it leaves that text standing.
  void NoteCommandPrompt() { ++m_commandPrompts; }
  // The menu item id of a command, and back (0 for none).
  int MenuIdOf(int command);
  int CommandOfMenuId(int menuId) const;
  // What dropping these files onto the window does (the first one opens); the window tests call
  // it, which cannot drag files from another program.
  bool DropFiles(const wxArrayString& files);
  // Ends the program without asking anything (a termination signal, once the lyrics are in the
  // recovery file).
  void CloseSilently();

 private:
  void CreateMenus();
  void CreateStatusPanes();
  void FitToSkin();
  // Opens where the window was last left (or centred at its smallest), and keeps that place.
  void PlaceOnScreen();
  void RememberPlace();
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnMove(wxMoveEvent& event);
  void OnKeyStateTimer(wxTimerEvent& event);

  CVexaloCaptionView* m_view = nullptr;
  wxTimer m_keyStates;
  std::vector<int> m_commandOfMenuId;
  bool m_closeSilently = false;
  wxSize m_bars;             // what the menus and status bar take, logical pixels
  wxSize m_minimum;          // the smallest frame
  int m_baseHeight = 0;      // the minimum layout's client height, layout pixels
  double m_layoutScale = 1;  // device pixels per layout pixel
  wxRect m_restored;         // the frame's place when neither maximised nor minimised
  unsigned m_commandPrompts = 0;      // texts commands wrote into pane 0
  unsigned m_promptsAtMenuOpen = 0;
};

}  // namespace vexalo::app
