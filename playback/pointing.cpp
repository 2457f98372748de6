#include "playback/pointing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/text_chars.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "playback/readout.h"
#include "playback/ruler.h"
#include "playback/time_axis.h"
#include "playback/transport.h"

namespace vexalo {

namespace {

constexpr int kLineBufferBytes = 2048;

bool SongLoaded() { return !CurrentMp3Path.empty(); }

// An even position limited to the decoded data.
std::uint64_t LimitToData(std::uint64_t p) {
  const std::uint64_t stored = storedBytes.load();
  if (p > stored) {
    p = stored;
    if (p & 1) --p;
  }
  return p;
}

std::uint64_t EvenUp(std::uint64_t p) { return (p & 1) ? p + 1 : p; }

// Where the mouse was last seen over the waveform (x in the high word), for the cursor time to
// follow a change of scale under it; kNoPointer once it left. Moves come on the UI thread, the
// drawings that rescale on any thread.
constexpr std::int64_t kNoPointer = -1;
std::atomic<std::int64_t> g_pointer{kNoPointer};

std::int64_t PackPoint(int x, int y) {
  return (static_cast<std::int64_t>(x) << 32) | static_cast<std::uint32_t>(y);
}

// " Cursor Position Time = ..." of column x in the current view and scale.
void SetCursorTimeAt(int x) {
  const int ms = TimeOfPosition(TimeAxis::Current().PositionAt(x));
  char text[kTextCapacity];
  std::snprintf(text, sizeof text, " Cursor Position Time = %02d:%02d:%02d ", ms / 60000, (ms / 1000) % 60,
                (ms % 1000) / 10);
  CursorTimeText.Set(text);
}

std::uint64_t CursorColumnOf(std::uint64_t pos) {
  std::uint64_t columnBytes = ColumnBytes.load();
  if (columnBytes == 0) columnBytes = 1;
  return pos / columnBytes;
}

}  // namespace

bool InsideWaveRect(int x, int y) {
  const Rect r = WaveRect;
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool OnLButtonDown(int x, int y) {
  if (!SongShown() || !InsideWaveRect(x, y)) return false;
  // A press on the ruler starts a span; it leaves a playback alone.
  if (RulerPress(x, y)) return true;
  TransportCommand.store(kCmdPlay);
  return true;
}

bool OnLButtonDblClk(int x, int y) {
  if (!SongShown() || !InsideWaveRect(x, y)) return false;
  if (WorkerBusy.load()) return true;
  const int c = x - WaveRect.Load().left;
  TransportCommand.store(kCmdNone);
  WorkerBusy.store(1);
  CursorOffset.store(c);
  PlayPosBytes.store(TimeAxis::Current().PositionAt(x));
  if (PlayerState.load() == kStateWholeView) {
    StartWholePlayWorker();
  } else {
    StartWindowPlayWorker();
  }
  return true;
}

bool OnRButtonDown(int x, int y) {
  if (!SongShown() || !InsideWaveRect(x, y)) return false;
  TransportCommand.store(kCmdPlay);
  if (PlayerState.load() != kStateWholeView || WorkerBusy.load()) return true;
  const int c = x - WaveRect.Load().left;
  TransportCommand.store(kCmdNone);
  PlayPosBytes.store(LimitToData(EvenUp(static_cast<std::uint64_t>(c) * ColumnBytes.load())));
  WorkerBusy.store(1);
  StartWindowPlayWorker();
  return true;
}

bool OnRButtonDblClk(int x, int y) {
  if (!SongShown() || !InsideWaveRect(x, y)) return false;
  TransportCommand.store(kCmdPlay);
  if (WorkerBusy.load()) return true;
  PlayerState.store(kStateWholeView);
  RepaintView();
  CursorOffset.store(static_cast<int>(CursorColumnOf(PlayPosBytes.load())));
  return true;
}

bool OnMouseMove(int x, int y) {
  if (RulerDrag(x, y)) return true;
  if (!SongShown() || !InsideWaveRect(x, y)) {
    g_pointer.store(kNoPointer);
    return false;
  }
  g_pointer.store(PackPoint(x, y));
  if (ViewPort* view = ActiveView.load()) view->SetFocus(kIdcWaveArea);
  SetCursorTimeAt(x);
  ShowReadout(kIdcCursorSlot, CursorTimeText.Get());
  return true;
}

void FollowPointerAfterRescale() {
  const std::int64_t p = g_pointer.load();
  if (p == kNoPointer || !SongShown()) return;
  const int x = static_cast<int>(p >> 32), y = static_cast<int>(p & 0xFFFFFFFF);
  if (InsideWaveRect(x, y)) SetCursorTimeAt(x);
}

void OnSliderPressed() { SliderHeld.store(true); }

int OnSliderReleased() {
  SliderHeld.store(false);
  if (!SongLoaded() || !SongShown()) return 0;
  ViewPort* view = ActiveView.load();
  if (WorkerBusy.load()) {
    // The release stops the playback; the player starts the next one where the knob was let go.
    if (view) PendingSliderStart.store(std::clamp(view->GetSliderPos(), 0, 65535));
    TransportCommand.store(kCmdStop);
    TakePendingSliderStart();
    return 0;
  }
  // A playback that ended by itself during the drag left the knob's place unused.
  OnSliderCustomDraw();
  TransportCommand.store(kCmdStop);
  return 0;
}

int OnSliderCustomDraw() {
  if (!SongLoaded() || WorkerBusy.load() || !SongShown()) return 0;
  ViewPort* view = ActiveView.load();
  if (!view) return 0;
  const int v = view->GetSliderPos();
  if (v == SliderPos.load()) return 0;
  TransportCommand.store(kCmdNone);
  StartAtSlider(v);
  return 0;
}

int CountLineColumns(const unsigned char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  return static_cast<int>(EditorLineColumns(std::string_view(reinterpret_cast<const char*>(line), static_cast<std::size_t>(length))));
}

void OnTimer(int timerId) {
  if (timerId != 0) return;
  ViewPort* view = ActiveView.load();
  if (!view) return;
  TakePendingSliderStart();
  const int caretLine = view->EditorCaretLine();
  CaretLine = std::max(0, caretLine);
  const std::string text = view->GetEditorText();
  const int begin = view->EditorLineIndex(caretLine);
  int length = 0;
  const unsigned char* line = nullptr;
  if (begin >= 0 && static_cast<std::size_t>(begin) <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", static_cast<std::size_t>(begin));
    if (end == std::string::npos) end = text.size();
    length = static_cast<int>(std::min<std::size_t>(end - begin, kLineBufferBytes));
    line = reinterpret_cast<const unsigned char*>(text.data()) + begin;
  }
  // The caret's column, from 1: the columns of the line before it, counted as the line's are.
  int from = 0, to = 0;
  view->EditorGetSelection(from, to);
  const int before = line && from >= begin ? std::min(from - begin, length) : 0;
  char status[64];
  std::snprintf(status, sizeof status, "Line : %d Col : %d", caretLine + 1, (line ? CountLineColumns(line, before) : 0) + 1);
  view->SetStatusText(kPaneEditorLine, status);
}

}  // namespace vexalo
