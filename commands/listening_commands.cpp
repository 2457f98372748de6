/*
 * Listening commands that set the playback speed and the window view's span and position. They
 * work by writing shared atomics (PlaybackSpeedPercent, WindowFrames, PlayPosBytes,
 * TransportCommand) and redrawing the read-outs. While WorkerBusy is set, a command that would
 * move or redraw the window only posts a transport command for the running worker and returns. The
 * next press then finds the worker idle and does the move. The wheel, Home and End all reach the
 * window through MoveWindowTo, which does nothing outside the window view.
 */
#include "commands/listening_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "playback/playback_speed.h"
#include "playback/pointing.h"
#include "playback/ruler.h"
#include "playback/frequency_band.h"
#include "playback/transport.h"

namespace vexalo {

void ShowSpeedPane() {
  if (ViewPort* view = ActiveView.load()) view->SetStatusText(kPaneSpeed, SpeedText(PlaybackSpeedPercent.load()));
}

void OnSpeed(int percent) {
  // ValidSpeed fits the value to an allowed speed before anything reads it. The pane then shows
  // the stored value, not the requested one.
  PlaybackSpeedPercent.store(ValidSpeed(percent));
  ShowSpeedPane();
}

void OnSpeedSlower() { OnSpeed(SlowerSpeed(PlaybackSpeedPercent.load())); }

void OnSpeedFaster() { OnSpeed(FasterSpeed(PlaybackSpeedPercent.load())); }

std::string WindowSpanText(int frames) {
  char text[96];
  // The seconds are frames times the song's frame length. With no song shown, or a frame length of
  // zero, only the frame count is printed.
  const double seconds = frames * SongInfo.frameSeconds.load();
  if (SongShown() && seconds > 0) {
    std::snprintf(text, sizeof text, "Window span: %d frames (%.2f s)", frames, seconds);
  } else {
    std::snprintf(text, sizeof text, "Window span: %d frames", frames);
  }
  return text;
}

void OnWindowSpan(int frames) {
  // A step of 0 makes ZoomedSpan return an allowed span near frames, so the stored WindowFrames is
  // always a valid span.
  const int span = ZoomedSpan(frames, 0);
  WindowFrames.store(span);
  ViewPort* view = ActiveView.load();
  if (view) view->SetStatusText(kPanePrompt, WindowSpanText(span));
  // Outside the window view, the span is only stored and announced, and it takes effect the next
  // time the window view is entered.
  if (PlayerState.load() != kStateWindowView) return;
  if (WorkerBusy.load()) {
    // A busy worker is sent kCmdPlay and nothing is drawn here. The worker's own repaint shows the
    // new span.
    TransportCommand.store(kCmdPlay);
    return;
  }
  ShowWindowEndReadout();
  SwitchToWindowView();
}

void OnZoomIn() { OnWindowSpan(ZoomedSpan(WindowFrames.load(), 1)); }

void OnZoomOut() { OnWindowSpan(ZoomedSpan(WindowFrames.load(), -1)); }

namespace {

// The window view from `pos` (even, within the song), drawn with its read-outs and the slider,
// as << and >> leave it but without playing. A window playback is only stopped.
bool MoveWindowTo(std::int64_t pos) {
  if (PlayerState.load() != kStateWindowView) return false;
  if (WorkerBusy.load()) {
    TransportCommand.store(kCmdPlay);
    return true;
  }
  const auto stored = static_cast<std::int64_t>(storedBytes.load());
  // The position is clamped to [0, stored-2] and then made even. For example, storedBytes 1001
  // gives at most 999, which the mask lowers to 998. An empty song clamps to 0.
  pos = std::clamp<std::int64_t>(pos, 0, std::max<std::int64_t>(stored - 2, 0));
  pos &= ~std::int64_t{1};
  PlayPosBytes.store(static_cast<std::uint64_t>(pos));
  // Any transport command still pending is cleared, so the worker acts on nothing stale after the
  // move.
  TransportCommand.store(kCmdNone);
  UpdateSliderFromPosition(PlayPosBytes.load());
  ShowStartReadout();
  ShowWindowEndReadout();
  ShowPlayReadout();
  RepaintView();
  ShowLyricPanelAt(TimeOfPosition(PlayPosBytes.load()));
  return true;
}

}  // namespace

bool OnWaveformWheel(int x, int y, int steps, bool ctrl) {
  if (steps == 0 || !InsideWaveRect(x, y) || !SongShown()) return false;
  if (ctrl) {
    OnWindowSpan(ZoomedSpan(WindowFrames.load(), steps));
    return true;
  }
  // One notch moves an eighth of the window's span in bytes. For example, a span of 8000 bytes and
  // steps 2 move 2000 bytes earlier, and negative steps move later.
  const auto eighth = static_cast<std::int64_t>(WindowSpanBytes() / 8);
  return MoveWindowTo(static_cast<std::int64_t>(PlayPosBytes.load()) - steps * eighth);
}

void OnWindowSongStart() {
  if (SongShown()) MoveWindowTo(0);
}

void OnWindowSongEnd() {
  // A song shorter than one window gives a negative start, which MoveWindowTo clamps to 0.
  if (SongShown())
    MoveWindowTo(static_cast<std::int64_t>(storedBytes.load()) - static_cast<std::int64_t>(WindowSpanBytes()));
}

void OnToggleSpectrogram() {
  SpectrogramShown.store(!SpectrogramShown.load());
  // The view is repainted only in an idle window view. In any other state, only the flag changes.
  if (PlayerState.load() == kStateWindowView && WorkerBusy.load() == 0) RepaintView();
}

bool PlayRulerSelection() {
  const std::optional<SelectedSpan> span = RulerSelection();
  // A selection needs the window view and no decode in progress. Otherwise F5 is left to other
  // handlers.
  if (!span || PlayerState.load() != kStateWindowView || Decoding.load() != 0) return false;
  if (WorkerBusy.load()) {
    // A running playback or loop is only stopped, and the key still counts as taken.
    TransportCommand.store(kCmdStop);
    return true;
  }
  TransportCommand.store(kCmdNone);
  // WorkerBusy is set before the worker starts, so a second F5 at once finds it busy and stops it.
  WorkerBusy.store(1);
  StartLoopPlayWorker(span->from, span->to);
  return true;
}

}  // namespace vexalo
