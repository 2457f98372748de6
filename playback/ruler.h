// The window view's time ruler: ticks every second with their times, tenths as well when zoomed
// in far enough to tell them apart, and the span the user drags out on it (played in a loop by
// F5). Positions go through the view's TimeAxis, so the ruler says what a click plays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/canvas.h"
#include "playback/time_axis.h"

namespace vexalo {

constexpr Colour kRulerColour = RGB(250, 250, 250);
constexpr Colour kRulerTickColour = RGB(90, 90, 90);
constexpr Colour kSelectionColour = RGB(214, 232, 255);

// " 1:14" style labels: minutes:seconds, and tenths ("1:14.3") for a tenth's tick.
std::string RulerLabel(int tenths);

// A tick of the ruler: its column, whether it marks a whole second, and its label (empty: none).
struct RulerTick {
  int x = 0;
  bool second = false;
  std::string label;
};
// The ticks over `axis`'s area: every second, labelled; every tenth when a tenth spans at least
// `minTenthPixels` columns, labelled when it spans `labelTenthPixels`.
std::vector<RulerTick> RulerTicks(const TimeAxis& axis, int minTenthPixels, int labelTenthPixels);

// Draws the ruler into `band` (its ticks hang from the bottom edge), the selection tinted.
void DrawRuler(Canvas& canvas, const TimeAxis& axis, const Rect& band, double scale);

// The selected span of the song, even byte positions [from, to), from a drag on the ruler.
struct SelectedSpan {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool operator==(const SelectedSpan&) const = default;
};
std::optional<SelectedSpan> RulerSelection();
void SetRulerSelection(std::optional<SelectedSpan> span);

// The mouse on the ruler (window view, song shown, UI thread): a press on the ruler starts a
// drag (true: the ruler took it), moves with the button held stretch the span, the release
// keeps it; a press and release on one spot clears it. Each redraws the window view.
bool RulerPress(int x, int y);
bool RulerDrag(int x, int y);
bool RulerRelease(int x, int y);
bool RulerDragging();
// Forgets a drag without changing the span (a view that lost its song, a test's start).
void EndRulerDrag();

}  // namespace vexalo
