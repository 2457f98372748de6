// What the window remembers between runs: its place, size and whether it was maximised, and
// whether User View shows the spectrogram band; kept in window.txt of the state folder (beside
// the recovery file). Also where the window opens: the remembered place when it still lies on a
// screen, else the minimum size centred on the primary screen, as the fixed window always was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/shared_state.h"

namespace vexalo {

struct WindowState {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;
  bool spectrogram = false;
  bool operator==(const WindowState&) const = default;
};

// "key=value" lines; Parse gives nothing for text that is no window record (unknown keys are
// passed over, a missing or bad number refuses the whole record).
std::string FormatWindowState(const WindowState& state);
std::optional<WindowState> ParseWindowState(const std::string& text);

std::string WindowStatePath();
bool SaveWindowState(const WindowState& state, std::string* error = nullptr);
std::optional<WindowState> LoadWindowState();

// Where a window of at least minWidth x minHeight opens among the screens' work areas
// (`screens[0]` the primary): the remembered rectangle, grown to the minimum, when at least
// its top-left quarter lies on a screen and it fits that screen; else the minimum centred on the
// primary screen (half the screen less half the window, halved by a shift).
Rect PlaceWindow(const std::optional<WindowState>& saved, const std::vector<Rect>& screens, int minWidth,
                 int minHeight);

}  // namespace vexalo
