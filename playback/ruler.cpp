/*
 * Builds the window view's time ruler and its drag-out selection. RulerTicks turns the axis into
 * tick columns and labels, and DrawRuler fills the band, tints the selection and draws the ticks.
 * RulerPress, RulerDrag and RulerRelease track a drag on the UI thread in unlocked globals and
 * store the span through SetRulerSelection. That function holds the mutex, so drawings on other
 * threads can read the span through RulerSelection. Drag and release do nothing unless a press
 * first set g_dragging.
 */
#include "playback/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_geometry.h"
#include "playback/transport.h"
#include "playback/waveform.h"

namespace vexalo {

namespace {

// Guards only g_selection; the drag state below is touched only on the UI thread, without a lock.
std::mutex g_lock;
std::optional<SelectedSpan> g_selection;

// The drag in progress (UI thread): where it began, as a song position.
bool g_dragging = false;
// The song position under the press: the fixed end of the span.
std::uint64_t g_anchor = 0;
// The press column, compared with later columns to tell a click from a drag.
int g_anchorX = 0;

bool InsideRuler(int x, int y) {
  // Only the window view has a ruler band.
  if (PlayerState.load() != kStateWindowView) return false;
  const Rect band = CurrentBands().ruler;
  return x >= band.left && x < band.right && y >= band.top && y < band.bottom;
}

void Stretch(int x) {
  const TimeAxis axis = TimeAxis::Current();
  const Rect r = axis.Area();
  // Clamping to right + 1 lets a drag past the right edge reach the column just after the area.
  // The min and max order the span, so dragging leftwards works too.
  const std::uint64_t at = axis.PositionAt(std::clamp(x, r.left, r.right + 1));
  SetRulerSelection(SelectedSpan{std::min(g_anchor, at), std::max(g_anchor, at)});
}

}  // namespace

std::string RulerLabel(int tenths) {
  char text[32];
  const int seconds = tenths / 10;
  // Example: 743 tenths gives 74 seconds and "1:14.3"; 740 gives "1:14".
  if (tenths % 10 == 0) {
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d.%d", seconds / 60, seconds % 60, tenths % 10);
  }
  return text;
}

std::vector<RulerTick> RulerTicks(const TimeAxis& axis, int minTenthPixels, int labelTenthPixels) {
  std::vector<RulerTick> ticks;
  const Rect& r = axis.Area();
  const double from = axis.MillisAt(r.left), to = axis.MillisAt(r.right);
  // An empty or reversed axis gives no ticks, which also keeps the division below away from zero.
  if (!(to > from)) return ticks;
  // Example: 600 columns covering 6000 ms is 60 tenths, so 10 columns per tenth.
  const double pixelsPerTenth = (r.right - r.left) / ((to - from) / 100.0);
  const bool tenths = pixelsPerTenth >= minTenthPixels;
  const bool tenthLabels = pixelsPerTenth >= labelTenthPixels;
  // Labels every second; when seconds crowd (a long window on a small view), every few.
  const double pixelsPerSecond = pixelsPerTenth * 10;
  int labelEvery = 1;
  // Takes the first step whose labelled seconds lie at least 48 columns apart; at 10 columns per
  // second that is 5. If no step reaches 48, labelEvery stays 1.
  for (int every : {1, 2, 5, 10, 15, 30, 60})
    if (pixelsPerSecond * every >= 48) {
      labelEvery = every;
      break;
    }
  // The small epsilons stop float error from pushing a time that lies exactly on a tenth past that
  // tenth.
  const int first = static_cast<int>(std::ceil(from / 100.0 - 1e-9));
  const int last = static_cast<int>(std::floor(to / 100.0 + 1e-9));
  // Tenths before song time zero are skipped.
  for (int t = std::max(0, first); t <= last; ++t) {
    const bool second = t % 10 == 0;
    if (!second && !tenths) continue;
    RulerTick tick;
    tick.x = axis.XOfMillis(t * 100.0);
    // Ticks whose column rounds outside the area are skipped.
    if (tick.x < r.left || tick.x > r.right) continue;
    tick.second = second;
    // Seconds are labelled only on multiples of labelEvery, tenths only when they are wide enough.
    if ((second && (t / 10) % labelEvery == 0) || (!second && tenthLabels)) tick.label = RulerLabel(t);
    ticks.push_back(tick);
  }
  return ticks;
}

void DrawRuler(Canvas& canvas, const TimeAxis& axis, const Rect& band, double scale) {
  if (band.Height() <= 0) return;
  canvas.FillSolid(band.left, band.top, band.right, band.bottom, kRulerColour);
  if (const std::optional<SelectedSpan> selected = RulerSelection()) {
    // The selection is clipped to the band; the from < to check skips a span lying wholly outside
    // it.
    const int from = std::max(band.left, axis.XOfPosition(selected->from));
    const int to = std::min(band.right, axis.XOfPosition(selected->to));
    if (from < to) canvas.FillSolid(from, band.top, to, band.bottom, kSelectionColour);
  }
  canvas.FillSolid(band.left, band.bottom - 1, band.right, band.bottom, kRulerTickColour);
  const int secondTick = ScaledBy(scale, 6), tenthTick = ScaledBy(scale, 3);
  for (const RulerTick& t : RulerTicks(axis, ScaledBy(scale, 20), ScaledBy(scale, 46))) {
    canvas.FillSolid(t.x, band.bottom - (t.second ? secondTick : tenthTick), t.x + 1, band.bottom, kRulerTickColour);
    if (!t.label.empty()) canvas.TextOnColour(t.x + ScaledBy(scale, 2), band.top, t.label, kRulerColour);
  }
}

std::optional<SelectedSpan> RulerSelection() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_selection;
}

void SetRulerSelection(std::optional<SelectedSpan> span) {
  // An empty or reversed span becomes no selection, so a stored span always has to > from.
  if (span && span->to <= span->from) span.reset();
  std::lock_guard<std::mutex> hold(g_lock);
  g_selection = span;
}

bool RulerPress(int x, int y) {
  if (!SongShown() || !InsideRuler(x, y)) return false;
  g_dragging = true;
  g_anchorX = x;
  g_anchor = TimeAxis::Current().PositionAt(x);
  return true;
}

bool RulerDrag(int x, int) {
  if (!g_dragging) return false;
  // Moves within 3 scaled columns of the press do nothing while no span exists, so a plain click
  // does not make a sliver. Once a span exists, every move stretches it.
  if (std::abs(x - g_anchorX) < ScaledBy(LoadViewGeometry().scale, 3) && !RulerSelection()) return true;
  Stretch(x);
  if (WorkerBusy.load() == 0) RepaintView();
  return true;
}

bool RulerRelease(int x, int) {
  if (!g_dragging) return false;
  g_dragging = false;
  // A release within 3 scaled columns of the press counts as a click and clears the span.
  if (std::abs(x - g_anchorX) < ScaledBy(LoadViewGeometry().scale, 3)) {
    SetRulerSelection(std::nullopt);
  } else {
    Stretch(x);
  }
  if (WorkerBusy.load() == 0) RepaintView();
  return true;
}

bool RulerDragging() { return g_dragging; }

// Leaves g_selection untouched.
void EndRulerDrag() { g_dragging = false; }

}  // namespace vexalo
