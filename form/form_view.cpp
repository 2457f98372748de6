/*
 * Paints the form view and handles its painted button bar, with the waveform reached through
 * swappable function pointers. OnDraw is installed as the draw routine. It lays down the skin and
 * the buttons, then the waveform or song facts chosen by PlayerState, then Insert TimeInfo, Side
 * Time and Adjust again. The mouse handlers offer each event first to the word ticks and the
 * waveform pointer calls. Only then do they hit-test the buttons against the current layout. A
 * press draws the button highlighted and runs its command through the registry; the release draws
 * it plain again.
 */
#include "form/form_view.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "commands/mp3_open_command.h"
#include "commands/lyrics_undo.h"
#include "commands/time_adjust.h"
#include "commands/word_ticks.h"
#include "decode/decode_worker.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "form/command_registry.h"
#include "form/skin_layout.h"
#include "form/view_layout.h"
#include "songfile/song_file.h"
#include "playback/playback_speed.h"
#include "playback/pointing.h"
#include "playback/ruler.h"
#include "playback/transport.h"
#include "playback/waveform.h"

namespace vexalo {

namespace {

// The calls are atomics so that SetWaveformCalls can swap them while OnDraw, which may run on any
// thread, reads them. Each user loads a pointer once, so its null test and its call see the same
// value.
std::atomic<void (*)(Canvas&)> g_drawWhole{&DrawWholeWave};
std::atomic<std::uint64_t (*)(Canvas&, std::uint64_t)> g_drawWindow{&DrawWindowWave};
std::atomic<bool (*)(int, int)> g_pointerDown{&OnLButtonDown};
std::atomic<bool (*)(int, int)> g_pointerMoved{&OnMouseMove};

// The button's size is its skin slice scaled and rounded. For example, a slice 40 pixels wide at
// scale 1.5 is drawn 60 pixels wide from the button's laid-out x.
void Draw(Canvas& canvas, const ViewLayout& layout, int index, bool highlighted) {
  const skin::Button& b = skin::ButtonAt(index);
  const SkinSlice slice = skin::SliceOf(highlighted ? b.highlighted : b.normal);
  const PlacedButton& at = layout.buttons[static_cast<std::size_t>(index)];
  const double s = layout.scale;
  DrawSkinPiece(canvas, slice,
                Rect{at.x, at.y, at.x + static_cast<int>(std::lround(slice.width * s)),
                     at.y + static_cast<int>(std::lround(slice.height * s))},
                s);
}

// The lower buttons in the order the press handler tests them.
constexpr int kLowerPressOrder[] = {skin::kInsertTimeInfo, skin::kSideTime, skin::kAdjust, skin::kPause,
                                    skin::kForward,        skin::kRewind,   skin::kPlay,   skin::kStop};

}  // namespace

// The four stores are separate, so a reader running between them can see some old calls and some
// new ones.
void SetWaveformCalls(const WaveformCalls& calls) {
  g_drawWhole.store(calls.drawWhole);
  g_drawWindow.store(calls.drawWindow);
  g_pointerDown.store(calls.pointerDown);
  g_pointerMoved.store(calls.pointerMoved);
}

WaveformCalls GetWaveformCalls() {
  WaveformCalls calls;
  calls.drawWhole = g_drawWhole.load();
  calls.drawWindow = g_drawWindow.load();
  calls.pointerDown = g_pointerDown.load();
  calls.pointerMoved = g_pointerMoved.load();
  return calls;
}

WaveformCalls DefaultWaveformCalls() {
  WaveformCalls calls;
  calls.drawWhole = &DrawWholeWave;
  calls.drawWindow = &DrawWindowWave;
  calls.pointerDown = &OnLButtonDown;
  calls.pointerMoved = &OnMouseMove;
  return calls;
}


// The text is cut off at 95 characters rather than overflowing the buffer. A channel count of 2
// gives "Stereo", and any other count gives "Mono".
std::string SongFactsText() {
  char text[96];
  std::snprintf(text, sizeof text, SongInfo.channels.load() == 2 ? "Stereo : SR = %d BR = %d" : "Mono : SR = %d BR = %d",
                SongInfo.sampleRate.load(), SongInfo.bitRate.load());
  return text;
}

void OnDraw(Canvas& canvas) {
  const ViewLayout layout = CurrentViewLayout();
  for (const PlacedPiece& p : layout.framework) DrawSkinPiece(canvas, p.slice, p.dest, layout.scale);
  for (int n = skin::kTop1; n <= skin::kTop10; ++n) Draw(canvas, layout, n, false);
  Draw(canvas, layout, skin::kInsertTimeInfo, false);
  Draw(canvas, layout, skin::kSideTime, false);
  Draw(canvas, layout, skin::kAdjust, false);
  for (int n : {skin::kForward, skin::kRewind, skin::kPlay, skin::kPause, skin::kStop}) Draw(canvas, layout, n, false);

  const int state = PlayerState.load();
  if (state == kStateWindowView) {
    if (auto drawWindow = g_drawWindow.load()) {
      const std::uint64_t step = drawWindow(canvas, WindowSpanBytes());
      // ColumnBytes becomes channels times the returned step: 2 channels with a step of 441 give
      // 882. A step of 0 leaves the previous value in place.
      if (step != 0) ColumnBytes.store(static_cast<std::uint64_t>(SongInfo.channels.load()) * step);
    }
  } else if (state == kStateWholeView) {
    // The facts are known from the song's first frame on; until then the pane stays empty.
    if (ViewPort* view = ActiveView.load())
      view->SetStatusText(kPaneSongFacts, SongInfo.layer.load() == 3 ? SongFactsText() : SongFormatFacts());
    if (!Decoding.load()) {
      if (auto drawWhole = g_drawWhole.load()) drawWhole(canvas);
    }
  }

  // These three are painted again after the waveform, so they end up on top of whatever it drew.
  Draw(canvas, layout, skin::kInsertTimeInfo, false);
  Draw(canvas, layout, skin::kSideTime, false);
  Draw(canvas, layout, skin::kAdjust, false);
  // The panel keeps the line it showed (paused, stopped at a place, after a seek).
  if (SongShown(state)) DrawLyricPanelText(canvas);
}

// Buttons are tested in index order, so where hit rectangles overlap, the lowest index wins.
int HitTopButton(int x, int y) {
  const ViewLayout layout = CurrentViewLayout();
  for (int n = skin::kTop1; n <= skin::kTop10; ++n) {
    if (layout.buttons[static_cast<std::size_t>(n)].hit.Contains(x, y)) return n;
  }
  return -1;
}

// A button counts only if its activity answers the given state. Where hit rectangles overlap,
// kLowerPressOrder decides which button wins.
int HitActiveLowerButton(int x, int y, int playerState) {
  const ViewLayout layout = CurrentViewLayout();
  for (int n : kLowerPressOrder) {
    const skin::Button& b = skin::ButtonAt(n);
    if (skin::Answers(b.activity, playerState) && layout.buttons[static_cast<std::size_t>(n)].hit.Contains(x, y)) return n;
  }
  return -1;
}

// The state is ignored here, so the release handler can repaint any lower button under the
// pointer.
int HitLowerButton(int x, int y) {
  const ViewLayout layout = CurrentViewLayout();
  for (int n = skin::kInsertTimeInfo; n < skin::kButtonCount; ++n) {
    if (layout.buttons[static_cast<std::size_t>(n)].hit.Contains(x, y)) return n;
  }
  return -1;
}

FormView::FormView(ViewPort& port, CommandRegistry& commands) : m_port(port), m_commands(commands) {}

void FormView::OnInitialUpdate() {
  SetDrawRoutine(&OnDraw);
  m_port.SetTitle(kProductTitle);
  m_port.EnableSlider(false);
  ResetAdjustFields(m_port);
  m_port.EditorSetLimit(static_cast<int>(kMaxEditorTextBytes));
  m_port.SetFocus(kIdcEditor);
  m_port.SetStatusText(kPaneSpeed, SpeedText(PlaybackSpeedPercent.load()));
}

void FormView::PressButton(int index) {
  // Button handlers reach the view through ActiveView; after the view shutdown nothing runs.
  if (!ActiveView.load()) return;
  {
    CanvasLease canvas(m_port);
    Draw(*canvas, CurrentViewLayout(), index, true);
  }
  // The canvas is released first: the command may open a dialog or repaint the view itself.
  m_commands.Run(skin::ButtonAt(index).command);
}

// The event goes first to the word ticks, then to the waveform pointer, then to the top buttons in
// any state. The lower buttons are tried last, and only while a song is shown.
void FormView::OnLButtonDown(int x, int y) {
  if (WordTickPress(m_port, x, y)) return;
  if (auto pointerDown = g_pointerDown.load(); pointerDown && pointerDown(x, y)) return;
  const int state = PlayerState.load();
  if (int top = HitTopButton(x, y); top >= 0) {
    PressButton(top);
    return;
  }
  if (!SongShown(state)) return;
  if (int lower = HitActiveLowerButton(x, y, state); lower >= 0) PressButton(lower);
}

void FormView::OnMouseMove(int x, int y) {
  if (WordTickDrag(m_port, x, y)) {
    // The Cursor Position Time read-out follows a dragged tick as it follows the mouse.
    if (auto pointerMoved = g_pointerMoved.load()) pointerMoved(x, y);
    return;
  }
  // The hover repaint below runs only when neither the tick drag nor the waveform took the move.
  if (auto pointerMoved = g_pointerMoved.load(); pointerMoved && pointerMoved(x, y)) return;
  const int state = PlayerState.load();
  // Lower buttons are reset to their plain look, with Pause in the whole view in place of Forward
  // and Rewind. Every top button is redrawn, and only the one under the pointer is highlighted.
  const int top = HitTopButton(x, y);
  {
    const ViewLayout layout = CurrentViewLayout();
    CanvasLease canvas(m_port);
    if (SongShown(state)) {
      Draw(*canvas, layout, skin::kInsertTimeInfo, false);
      Draw(*canvas, layout, skin::kSideTime, false);
      Draw(*canvas, layout, skin::kAdjust, false);
      if (state != kStateWholeView) {
        Draw(*canvas, layout, skin::kForward, false);
        Draw(*canvas, layout, skin::kRewind, false);
      } else {
        Draw(*canvas, layout, skin::kPause, false);
      }
      Draw(*canvas, layout, skin::kPlay, false);
      Draw(*canvas, layout, skin::kStop, false);
    }
    for (int n = skin::kTop1; n <= skin::kTop10; ++n) Draw(*canvas, layout, n, n == top);
  }
  // The cursor and the prompt change only over a top button; elsewhere they keep what they last
  // showed.
  if (top >= 0) {
    const skin::Button& b = skin::ButtonAt(top);
    m_port.SetMouseCursor(b.cursor);
    // The lyrics save's tip follows the open song's format, as its menu item does.
    m_port.SetStatusText(kPanePrompt, b.command == kIdSyncMp3FileSave ? " " + std::string(OpenSongTexts().saveTitle) : std::string(b.tip));
  }
}

// A release does not run any command; it only draws the lower button under the pointer in its
// plain look again.
void FormView::OnLButtonUp(int x, int y) {
  if (WordTickRelease(m_port, TheLyricsHistory(), x, y)) return;
  if (RulerRelease(x, y)) return;
  const int lower = HitLowerButton(x, y);
  if (lower < 0) return;
  CanvasLease canvas(m_port);
  Draw(*canvas, CurrentViewLayout(), lower, false);
}

}  // namespace vexalo
