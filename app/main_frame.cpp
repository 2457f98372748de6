#include "app/main_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <map>
#include <vector>

#include <wx/accel.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "app/core_calls.h"
#include "app/key_codes.h"
#include "app/message_dialog.h"
#include "app/resources.h"
#include "app/vexalo_caption_view.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/text_codec.h"
#include "common/view_port.h"
#include "form/command_registry.h"
#include "form/command_table.h"
#include "form/skin_layout.h"
#include "form/view_layout.h"
#include "form/window_state.h"
#include "form/string_table.h"
#include "playback/frequency_band.h"

namespace vexalo::app {

namespace {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr int kPaneCount = 7;
constexpr int kSongFactsPaneWidth = 180;
// The widest song facts texts (an MP3's bit rate is in bits per second; the other formats name
// theirs): pane 1 takes the measured width of the wider.
constexpr char kWidestSongFacts[] = "Stereo : SR = 00000 BR = 000000";
constexpr char kWidestFormatFacts[] = "WAV : 192000 Hz 64 bit float stereo";
// The toolkit's menu ids stop below 32767, under most of the program's command ids: menu items
// and accelerators use ids from here, mapped back to their commands.
constexpr int kFirstMenuId = 10000;

wxString Text(std::string_view cp949) { return wxString::FromUTF8(Cp949ToUtf8(cp949).c_str()); }

// The screens' work areas, the primary first.
std::vector<Rect> ScreenAreas() {
  std::vector<Rect> areas;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect a = wxDisplay(i).GetClientArea();
    areas.push_back(Rect{a.x, a.y, a.GetRight() + 1, a.GetBottom() + 1});
  }
  if (areas.empty()) areas.push_back(Rect{0, 0, kFrameWidth, kFrameHeight});
  return areas;
}

}  // namespace

// A song dropped onto the window opens as the open command opens a chosen file, and a lyrics file
// as Text Open opens one, once the drop is over (the save question and any refusal are dialogs of
// their own).
class SongDropTarget final : public wxFileDropTarget {
 public:
  explicit SongDropTarget(wxWindow& window) : m_window(window) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (files.empty()) return false;
    const std::string path(files[0].utf8_str());
    m_window.CallAfter([path] { core::OpenDroppedFile(path); });
    return true;
  }

 private:
  wxWindow& m_window;
};

bool CMainFrame::DropFiles(const wxArrayString& files) {
  auto* target = static_cast<wxFileDropTarget*>(GetDropTarget());
  return target && target->OnDropFiles(0, 0, files);
}

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(kProductTitle), wxDefaultPosition, wxSize(kFrameWidth, kFrameHeight),
              wxDEFAULT_FRAME_STYLE),
      m_keyStates(this) {
  const wxBitmap icon = LoadSkinBitmap(skin::kIconResource);
  if (icon.IsOk()) {
    wxIcon frameIcon;
    frameIcon.CopyFromBitmap(icon);
    SetIcon(frameIcon);
  }
  CreateMenus();
  CreateStatusPanes();
  FitToSkin();
  const wxSize client = GetClientSize();
  m_view = new CVexaloCaptionView(this, client, m_layoutScale, m_baseHeight);
  SetDropTarget(new SongDropTarget(*this));
  PlaceOnScreen();

  Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_MOVE, &CMainFrame::OnMove, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    if (!IsMaximized() && !IsIconized()) m_restored = GetRect();
  });
  Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
    e.Skip();
    m_promptsAtMenuOpen = m_commandPrompts;
  });
  // The item prompts go as the menu closes, but not what a command run from it wrote.
  Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
    e.Skip();
    CallAfter([this] {
      if (m_commandPrompts == m_promptsAtMenuOpen) ShowIdlePrompt();
    });
  });
  Bind(wxEVT_TIMER, &CMainFrame::OnKeyStateTimer, this, m_keyStates.GetId());
  m_keyStates.Start(250);
  ShowIdlePrompt();
}

void CMainFrame::CreateMenus() {
  auto* bar = new wxMenuBar;
  std::map<std::string, wxMenu*> menus;
  std::vector<std::string> order;
  std::map<std::pair<std::string, std::string>, wxMenu*> submenus;
  for (const MenuEntry& entry : MenuTable()) {
    wxMenu*& top = menus[entry.menu];
    if (!top) {
      top = new wxMenu;
      order.push_back(entry.menu);
    }
    wxMenu* menu = top;
    if (!entry.submenu.empty()) {
      wxMenu*& sub = submenus[{entry.menu, entry.submenu}];
      if (!sub) {
        sub = new wxMenu;
        top->AppendSubMenu(sub, Text(entry.submenu));
      }
      menu = sub;
    }
    if (entry.command == 0) {
      menu->AppendSeparator();
    } else {
      menu->Append(MenuIdOf(entry.command), Text(entry.label), Text(CommandPrompt(entry.command)),
                   entry.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
    }
  }
  for (const std::string& name : order) bar->Append(menus[name], Text(name));
  SetMenuBar(bar);

  std::vector<wxAcceleratorEntry> keys;
  for (const Accelerator& a : AcceleratorTable())
    keys.emplace_back(WxAccelFlagsOf(a.chord.modifiers), WxKeyCodeOf(a.chord.key), MenuIdOf(a.command));
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

void CMainFrame::CreateStatusPanes() {
  wxStatusBar* bar = CreateStatusBar(kPaneCount);
  // A compact face, so that the song facts fit about 180 pixels.
  wxFont font = bar->GetFont();
  font.SetPointSize(std::min(font.GetPointSize(), 8));
  bar->SetFont(font);
  bar->SetStatusStyles(kPaneCount, std::vector<int>(kPaneCount, wxSB_SUNKEN).data());
  wxClientDC dc(bar);
  dc.SetFont(bar->GetFont());
  auto width = [&dc](std::string_view text) { return dc.GetTextExtent(Text(text)).x + 12; };
  // Pane 2 must hold "Line : n Col : n" even where 26 blanks are narrow.
  const int linePane = std::max(width(LoadString(kIdsPaneWidth1)), width("Line : 0000 Col : 0000"));
  const int factsPane = std::max({kSongFactsPaneWidth, width(kWidestSongFacts), width(kWidestFormatFacts)});
  const int widths[kPaneCount] = {-1, factsPane, linePane, width("Speed 0.75x"),
                                  width(LoadString(kIdsIndicatorCaps)), width(LoadString(kIdsIndicatorNum)),
                                  width(LoadString(kIdsIndicatorScrl))};
  SetStatusWidths(kPaneCount, widths);
  SetStatusBarPane(0);  // menu prompts
}

void CMainFrame::FitToSkin() {
  // The minimum layout is the client the 800 x 600 frame leaves beside its menus and status bar
  // (grown where that is less than the skin needs). In logical pixels; a doubled screen shows
  // each at two device pixels.
  SetSize(kFrameWidth, kFrameHeight);
  const wxSize client = GetClientSize();
  m_bars = wxSize(std::max(0, kFrameWidth - client.x), std::max(0, kFrameHeight - client.y));
  const LayoutExtent minimum = MinimumLayoutExtent(client.y);
  m_baseHeight = minimum.height;
  // Where that does not fit the screen (a doubled 1280 x 1024 one is 640 x 512 logical pixels),
  // the whole form is drawn smaller, still at the device's own pixels.
  const std::vector<Rect> screens = ScreenAreas();
  const Rect screen = screens.front();
  double zoom = 1.0;
  zoom = std::min(zoom, static_cast<double>(screen.Width() - m_bars.x) / minimum.width);
  zoom = std::min(zoom, static_cast<double>(screen.Height() - m_bars.y) / minimum.height);
  zoom = std::max(zoom, 0.25);
  const double device = std::max(1.0, GetContentScaleFactor());
  // Whole eighths of a device pixel keep the skin's slices on whole pixels more often.
  m_layoutScale = zoom >= 1.0 ? device : std::floor(device * zoom * 8.0) / 8.0;
  const double logical = m_layoutScale / device;
  m_minimum = wxSize(static_cast<int>(std::ceil(minimum.width * logical)) + m_bars.x,
                     static_cast<int>(std::ceil(minimum.height * logical)) + m_bars.y);
  SetMinSize(m_minimum);
  SetSize(m_minimum);
}

void CMainFrame::PlaceOnScreen() {
  const std::optional<WindowState> saved = LoadWindowState();
  if (saved) SpectrogramShown.store(saved->spectrogram);
  const Rect at = PlaceWindow(saved, ScreenAreas(), m_minimum.x, m_minimum.y);
  SetSize(at.left, at.top, at.Width(), at.Height());
  if (saved && saved->maximised) Maximize(true);
}

void CMainFrame::RememberPlace() {
  WindowState state;
  // A maximised window keeps the place it had before, for when it is restored.
  const wxRect r = IsMaximized() || IsIconized() ? m_restored : GetRect();
  state.x = r.x;
  state.y = r.y;
  state.width = r.width;
  state.height = r.height;
  state.maximised = IsMaximized();
  state.spectrogram = SpectrogramShown.load();
  if (state.width <= 0 || state.height <= 0) return;
  std::string why;
  if (!SaveWindowState(state, &why)) std::fprintf(stderr, "vexalo-caption: the window's place was not kept: %s\n", why.c_str());
}

void CMainFrame::ShowIdlePrompt() { SetStatusText(IdlePromptText(), 0); }

int CMainFrame::MenuIdOf(int command) {
  auto it = std::find(m_commandOfMenuId.begin(), m_commandOfMenuId.end(), command);
  if (it != m_commandOfMenuId.end()) return kFirstMenuId + static_cast<int>(it - m_commandOfMenuId.begin());
  m_commandOfMenuId.push_back(command);
  return kFirstMenuId + static_cast<int>(m_commandOfMenuId.size()) - 1;
}

int CMainFrame::CommandOfMenuId(int menuId) const {
  const int index = menuId - kFirstMenuId;
  if (index < 0 || index >= static_cast<int>(m_commandOfMenuId.size())) return 0;
  return m_commandOfMenuId[static_cast<std::size_t>(index)];
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
  const int command = CommandOfMenuId(event.GetId());
  // An accelerator reaches a disabled item too.
  if (command != 0 && !CommandEnabledNow(command)) return;
  if (command == 0 || !Commands().Run(command)) event.Skip();
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
  const int command = CommandOfMenuId(event.GetId());
  if (command == 0) {
    event.Skip();
    return;
  }
  event.Enable(CommandEnabledNow(command));
  const CommandSpec* item = FindCommand(command);
  if (item && item->checked) event.Check(CommandCheckedNow(command));
  if (item && item->labelNow) event.SetText(Text(MenuLabelNow(command)));
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (m_view && ActiveView.load() == m_view) {
    using Kind = CVexaloCaptionView::ShutdownKind;
    const Kind kind = m_closeSilently ? Kind::Silent : event.CanVeto() ? Kind::MayCancel : Kind::MustEnd;
    if (!m_view->Shutdown(kind)) {
      event.Veto();
      return;
    }
  }
  m_keyStates.Stop();
  RememberPlace();
  Destroy();
}

void CMainFrame::CloseSilently() {
  m_closeSilently = true;
  Close(true);
}

void CMainFrame::OnMove(wxMoveEvent& event) {
  event.Skip();
  if (!IsMaximized() && !IsIconized()) m_restored = GetRect();
  if (ActiveView.load()) RepaintView();
}

void CMainFrame::OnKeyStateTimer(wxTimerEvent&) {
  const struct {
    wxKeyCode key;
    int pane;
    int text;
  } indicators[] = {{WXK_CAPITAL, kPaneSpeed + 1, kIdsIndicatorCaps},
                     {WXK_NUMLOCK, kPaneSpeed + 2, kIdsIndicatorNum},
                     {WXK_SCROLL, kPaneSpeed + 3, kIdsIndicatorScrl}};
  for (const auto& i : indicators) {
    const wxString shown = wxGetKeyState(i.key) ? Text(LoadString(i.text)) : wxString();
    if (GetStatusBar()->GetStatusText(i.pane) != shown) SetStatusText(shown, i.pane);
  }
}

}  // namespace vexalo::app
