/*
 * Drives the waveform area's mouse, slider and timer handlers through the PlaybackTest fixture,
 * which supplies a ramp song, a scripted view and a capturing audio backend. Each case sets the
 * shared playback state (PlayerState, ColumnBytes, PlayPosBytes, CursorOffset) directly, calls one
 * handler, and checks where playback starts, what the backend received and which read-out text was
 * drawn. Cases that start a worker end with FinishPlayback, so the worker is joined before the
 * next case runs. A handler returns true when it takes the event; false leaves the event to the
 * button bar.
 */
#include <gtest/gtest.h>

#include "common/control_ids.h"
#include "lyrics/lyrics_editor.h"
#include "playback/pointing.h"
#include "playback/transport.h"
#include "playback_fixture.h"

namespace vexalo::test {
namespace {

using Pointing = PlaybackTest;

// With the fixture's rect (left 20, top 40, right 500, bottom 170), all four corners count as
// inside, and one pixel past any edge counts as outside.
TEST_F(Pointing, TheRectangleEdgesCountAsInside) {
  const Rect r = kTestWaveRect;
  struct Case {
    int x, y;
    bool inside;
  };
  for (const Case& c : {Case{r.left, r.top, true}, Case{r.right, r.bottom, true}, Case{r.left, r.bottom, true},
                        Case{r.right, r.top, true}, Case{r.left - 1, r.top, false}, Case{r.right + 1, r.top, false},
                        Case{r.left, r.top - 1, false}, Case{r.left, r.bottom + 1, false}}) {
    EXPECT_EQ(InsideWaveRect(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
}

// Neither a click outside the rect nor one made in kStateOpening may set a transport command or
// start the worker.
TEST_F(Pointing, ClicksOutsideOrWithoutASongAreLeftToTheButtonBar) {
  LoadSong(RampSong(100), 44100, 2);
  EXPECT_FALSE(OnLButtonDown(kTestWaveRect.left - 1, 60));
  EXPECT_FALSE(OnMouseMove(kTestWaveRect.right + 1, 60));
  PlayerState = kStateOpening;
  EXPECT_FALSE(OnLButtonDown(100, 60));
  EXPECT_FALSE(OnLButtonDblClk(100, 60));
  EXPECT_FALSE(OnRButtonDown(100, 60));
  EXPECT_FALSE(OnRButtonDblClk(100, 60));
  EXPECT_EQ(TransportCommand.load(), kCmdNone);
  EXPECT_EQ(WorkerBusy.load(), 0);
}

// The preset PlayPosBytes of 5000 must be thrown away. The Immediate clock completes buffers
// without test ticks, and the first chunk the backend gets is four frames of 2304 bytes, each
// sample sent twice.
TEST_F(Pointing, DoubleClickAtColumnZeroPlaysFromTheStart) {
  LoadSong(RampSong(200), 44100, 2);
  ColumnBytes = 960;
  PlayPosBytes = 5000;
  backend.SetClock(CapturingAudioBackend::Clock::Immediate);
  EXPECT_TRUE(OnLButtonDblClk(kTestWaveRect.left, 100));
  FinishPlayback();
  EXPECT_EQ(CursorOffset.load(), 0);
  EXPECT_EQ(PlayPosBytes.load(), 0u);
  const auto first = Duplicated(0, 4 * 2304);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), backend.Played().begin()));
}

TEST_F(Pointing, DoubleClickInTheWholeViewPlaysFromTheClickedColumn) {
  LoadSong(RampSong(200), 44100, 2);
  ColumnBytes = 962;  // an odd product is made even
  EXPECT_TRUE(OnLButtonDblClk(kTestWaveRect.left + 3, 100));
  // Waiting for one queued buffer lets the start position be checked while the worker runs: 3
  // columns × 962 gives 2886. OnStop then ends the playback.
  ASSERT_TRUE(backend.WaitForQueued(1));
  EXPECT_EQ(PlayPosBytes.load(), 3u * 962);
  EXPECT_EQ(CursorOffset.load(), 3);
  OnStop();
  FinishPlayback();
}

// RampSong(10) holds 10 × 1152 × 2 = 23,040 bytes, while the right edge is 480 columns × 960 =
// 460,800 bytes in. The start is clamped to the data's end, so nothing is played.
TEST_F(Pointing, DoubleClickPastTheDataStartsAtItsEnd) {
  LoadSong(RampSong(10), 44100, 2);
  ColumnBytes = 960;
  backend.SetClock(CapturingAudioBackend::Clock::Immediate);
  EXPECT_TRUE(OnLButtonDblClk(kTestWaveRect.right, 100));
  FinishPlayback();
  EXPECT_EQ(PlayPosBytes.load(), storedBytes.load());
  EXPECT_TRUE(backend.Played().empty());
}

// In the window view a click offsets the current start: 23,040 + 7 × 960 = 29,760. The backend
// then receives exactly one window of 200 frames from there.
TEST_F(Pointing, DoubleClickInTheWindowViewMovesTheWindowStart) {
  LoadSong(RampSong(300), 44100, 2);
  PlayerState = kStateWindowView;
  PlayPosBytes = 10 * 2304;
  ColumnBytes = 960;
  backend.SetClock(CapturingAudioBackend::Clock::Immediate);
  EXPECT_TRUE(OnLButtonDblClk(kTestWaveRect.left + 7, 100));
  FinishPlayback();
  EXPECT_EQ(PlayPosBytes.load(), 10u * 2304 + 7 * 960);
  EXPECT_EQ(backend.Played(), Duplicated(10 * 2304 + 7 * 960, 10 * 2304 + 7 * 960 + 200 * 2304));
}

TEST_F(Pointing, ADoubleClickDuringPlaybackOnlyStopsIt) {
  LoadSong(RampSong(200), 44100, 2);
  OnPlay();
  ASSERT_TRUE(backend.WaitForQueued(3));
  // During a playback, the first click of a double click is taken too, yet only one device open
  // happens in the whole case: no second playback starts.
  EXPECT_TRUE(OnLButtonDown(100, 100));  // the first click of the double click
  EXPECT_TRUE(OnLButtonDblClk(100, 100));
  FinishPlayback();
  EXPECT_EQ(backend.Opens(), 1);
  EXPECT_EQ(WorkerBusy.load(), 0);
}

TEST_F(Pointing, RightClickInTheWholeViewPlaysAWindowFromTheColumn) {
  LoadSong(RampSong(300), 44100, 2);
  // 1 column × 1441 = 1441, which is odd and becomes 1442. CursorOffset stays at its preset 12,
  // and the state switches to the window view.
  ColumnBytes = 1441;  // odd product: made even
  CursorOffset = 12;
  backend.SetClock(CapturingAudioBackend::Clock::Immediate);
  EXPECT_TRUE(OnRButtonDown(kTestWaveRect.left + 1, 100));
  FinishPlayback();
  EXPECT_EQ(PlayPosBytes.load(), 1442u);
  EXPECT_EQ(PlayerState.load(), kStateWindowView);
  EXPECT_EQ(CursorOffset.load(), 12);
  EXPECT_EQ(backend.Played(), Duplicated(1442, 1442 + 200 * 2304));
}

TEST_F(Pointing, RightClickInTheWindowViewOnlyStops) {
  LoadSong(RampSong(300), 44100, 2);
  PlayerState = kStateWindowView;
  // No worker is running here, yet the right click leaves TransportCommand at kCmdPlay without
  // starting one.
  EXPECT_TRUE(OnRButtonDown(100, 100));
  EXPECT_EQ(TransportCommand.load(), kCmdPlay);
  EXPECT_EQ(WorkerBusy.load(), 0);
}

TEST_F(Pointing, RightDoubleClickReturnsToTheWholeViewAtTheWindowStart) {
  LoadSong(RampSong(300), 44100, 2);
  PlayerState = kStateWindowView;
  PlayPosBytes = 100 * 2304;
  EXPECT_TRUE(OnRButtonDblClk(100, 100));
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
  EXPECT_EQ(ColumnBytes.load(), 2u * 720);  // redrawn whole: 691,200 bytes over 480 columns
  // The cursor column is recomputed at the kept position: 230,400 / 1440 = 160.
  EXPECT_EQ(CursorOffset.load(), static_cast<int>(100 * 2304 / 1440));
  EXPECT_EQ(PlayPosBytes.load(), 100u * 2304);
}

TEST_F(Pointing, MouseMoveShowsTheTimeUnderTheMouse) {
  LoadSong(RampSong(300), 44100, 2);
  ColumnBytes = 1440;
  // Column 100 × 1440 = 144,000 bytes. The read-out is drawn at left + 270, bottom − 25, and
  // keyboard focus moves to the wave area.
  EXPECT_TRUE(OnMouseMove(kTestWaveRect.left + 100, 60));
  EXPECT_EQ(view.focus, kIdcWaveArea);
  EXPECT_EQ(CursorTimeText.Get(), ClockText(" Cursor Position Time = %02d:%02d:%02d ", TimeOfPosition(144000)));
  EXPECT_EQ(canvas.texts.back().x, kTestWaveRect.left + 270);
  EXPECT_EQ(canvas.texts.back().y, kTestWaveRect.bottom - 25);

  // At the last column the time is no later than the end of the data.
  ColumnBytes = 1442;
  // 480 × 1442 = 692,160 overshoots the 691,200 stored bytes, so the time shown is the end of the
  // data.
  EXPECT_TRUE(OnMouseMove(kTestWaveRect.right, 60));
  EXPECT_EQ(CursorTimeText.Get(), ClockText(" Cursor Position Time = %02d:%02d:%02d ", TimeOfPosition(storedBytes.load())));

  PlayerState = kStateWindowView;
  PlayPosBytes = 2304;
  ColumnBytes = 960;
  // In the window view the column offset is added to the window start: 2304 + 10 × 960.
  EXPECT_TRUE(OnMouseMove(kTestWaveRect.left + 10, 60));
  EXPECT_EQ(CursorTimeText.Get(), ClockText(" Cursor Position Time = %02d:%02d:%02d ", TimeOfPosition(2304 + 9600)));
}

// A zoom under the mouse (the window view drawn at another span) brings the Cursor Position
// Time along: it is the time now under the mouse. A mouse that has left the waveform is not
// followed.
TEST_F(Pointing, TheCursorTimeFollowsAZoomUnderTheMouse) {
  LoadSong(RampSong(2000), 44100, 2);
  PlayerState = kStateWindowView;
  PlayPosBytes = 2304 * 10;
  SwitchToWindowView();
  const int x = kTestWaveRect.left + 200;
  ASSERT_TRUE(OnMouseMove(x, 60));
  const std::string before = CursorTimeText.Get();
  // Halving the window to 50 frames changes ColumnBytes. The read-out is then recomputed for the
  // same column, 200, without a new mouse move.
  WindowFrames = 50;
  SwitchToWindowView();
  const std::uint64_t columnBytes = ColumnBytes.load();
  EXPECT_EQ(CursorTimeText.Get(), ClockText(" Cursor Position Time = %02d:%02d:%02d ",
                                            TimeOfPosition(PlayPosBytes.load() + 200 * columnBytes)));
  EXPECT_NE(CursorTimeText.Get(), before);

  const std::string shown = CursorTimeText.Get();
  // Once OnMouseMove has reported the mouse outside, a later zoom leaves the text as it was.
  EXPECT_FALSE(OnMouseMove(kTestWaveRect.right + 5, 60));
  WindowFrames = 400;
  SwitchToWindowView();
  EXPECT_EQ(CursorTimeText.Get(), shown);
}

TEST_F(Pointing, SliderEndsMapToTheFirstAndLastSample) {
  LoadSong(RampSong(300), 44100, 2);
  ColumnBytes = 1440;
  struct Case {
    int slider;
    std::uint64_t pos;
  };
  // Stored bytes are 691,200 and each sample is 2 bytes, so 65535 maps to the last sample at
  // 691,198. For 32768, 691,200 × 32768 / 65535 ≈ 345,605.3 floors to 345,605, which is odd and is
  // made even as 345,606.
  for (const Case& c : {Case{65535, storedBytes.load() - 2}, Case{0, 0}, Case{32768, 345606}}) {
    view.sliderPos = c.slider;
    // SliderPos is set to differ from the knob so the move is not skipped as unchanged.
    SliderPos = c.slider == 0 ? 1 : 0;
    // A preset kCmdStop must be cleared to kCmdNone by the slider move.
    TransportCommand = kCmdStop;
    EXPECT_EQ(OnSliderCustomDraw(), 0);
    EXPECT_EQ(PlayPosBytes.load(), c.pos) << c.slider;
    EXPECT_EQ(SliderPos.load(), c.slider);
    EXPECT_EQ(CursorOffset.load(), static_cast<int>(c.pos / 1440));
    EXPECT_EQ(TransportCommand.load(), kCmdNone);
    EXPECT_EQ(PlayTimeText.Get(), ClockText(" Play Time = %02d:%02d:%02d ", TimeOfPosition(c.pos)));
  }
}

// A 14-hour 48 kHz song holds 5,000,000,000 bytes: slider, cursor column and read-outs reach
// past 4 GB (the sample bytes themselves are not needed for these).
TEST_F(Pointing, PositionsOfASongPastFourGigabytes) {
  // The song is 48 kHz mono, so each 2304-byte frame lasts 24 ms. 5,000,000,000 bytes come to
  // about 2,170,139 frames, 52,083,333 ms, which the read-out shows as 868:03:33.
  LoadSong(RampSong(10), 48000, 1);
  const std::uint64_t stored = 5'000'000'000;
  storedBytes = stored;
  SliderStepBytes = static_cast<std::uint64_t>(stored * (1.0 / 65535));
  ColumnBytes = stored / 480;
  view.sliderPos = 65535;
  SliderPos = 0;
  OnSliderCustomDraw();
  EXPECT_EQ(PlayPosBytes.load(), stored - 2);
  EXPECT_EQ(CursorOffset.load(), static_cast<int>((stored - 2) / (stored / 480)));
  EXPECT_EQ(PlayTimeText.Get(), " Play Time = 868:03:33 ");

  view.sliderPos = 32768;
  OnSliderCustomDraw();
  const auto half = static_cast<std::uint64_t>(static_cast<double>(stored) * (1.0 / 65535) * 32768);
  EXPECT_EQ(PlayPosBytes.load(), half + (half & 1));
  // The half-way position is about 2.5 GB, so it must not be cut to 32 bits.
  EXPECT_GT(PlayPosBytes.load(), std::uint64_t{1} << 31);

  UpdateSliderFromPosition(stored - 2);
  EXPECT_EQ(SliderPos.load(), 65535);
  UpdateSliderFromPosition(stored / 2);
  EXPECT_EQ(SliderPos.load(), static_cast<int>(stored / 2 / SliderStepBytes.load()));

  EXPECT_TRUE(OnMouseMove(kTestWaveRect.left + 479, 60));
  EXPECT_EQ(CursorTimeText.Get(), ClockText(" Cursor Position Time = %02d:%02d:%02d ", TimeOfPosition(479 * (stored / 480))));
  EXPECT_EQ(TimeOfPosition(479 * (stored / 480)) / 60000, 866);
  // Clears the size that has no sample bytes behind it.
  storedBytes = 0;
}

// Three refusals in turn: a knob equal to SliderPos, a busy worker, and no song path. Each one
// leaves PlayPosBytes at 1234.
TEST_F(Pointing, SliderMovesAreIgnoredWhilePlayingOrUnchanged) {
  LoadSong(RampSong(300), 44100, 2);
  PlayPosBytes = 1234;
  SliderPos = 500;
  view.sliderPos = 500;
  OnSliderCustomDraw();
  EXPECT_EQ(PlayPosBytes.load(), 1234u);
  WorkerBusy = 1;
  view.sliderPos = 900;
  OnSliderCustomDraw();
  EXPECT_EQ(PlayPosBytes.load(), 1234u);
  WorkerBusy = 0;
  CurrentMp3Path.clear();
  OnSliderCustomDraw();
  EXPECT_EQ(PlayPosBytes.load(), 1234u);
}

TEST_F(Pointing, SliderInTheWindowViewRedrawsTheWindow) {
  LoadSong(RampSong(300), 44100, 2);
  PlayerState = kStateWindowView;
  const int leases = view.canvasLeases;
  view.sliderPos = 100;
  OnSliderCustomDraw();
  // The redraw is seen as a new canvas lease and as pixels of the wave colour on the canvas.
  EXPECT_GT(view.canvasLeases, leases);
  EXPECT_GT(canvas.CountColour(RGB(0, 100, 200), 0, 0, 640, 480), 0);
}

TEST_F(Pointing, SliderReleaseStopsOnlyWithASongShown) {
  LoadSong(RampSong(300), 44100, 2);
  // The release sets kCmdStop only while CurrentMp3Path names a song.
  EXPECT_EQ(OnSliderReleased(), 0);
  EXPECT_EQ(TransportCommand.load(), kCmdStop);
  TransportCommand = kCmdNone;
  CurrentMp3Path.clear();
  OnSliderReleased();
  EXPECT_EQ(TransportCommand.load(), kCmdNone);
}

// The knob stays where the user holds it while the playback goes on; letting go stops the
// playback, and the next one starts at the knob's place, which the read-out shows.
TEST_F(Pointing, ASliderLetGoOfDuringAPlaybackStopsItAndTheNextPlayStartsThere) {
  LoadSong(RampSong(300), 44100, 2);
  OnPlay();
  ASSERT_TRUE(backend.WaitForQueued(2));
  OnSliderPressed();
  view.sliderPos = 32768;
  // While playing, the move neither moves the position nor snaps the knob back. The tick and the
  // queue waits show the playback still advancing with the knob held.
  OnSliderCustomDraw();  // ignored while playing
  ASSERT_TRUE(backend.WaitForQueued(3));
  backend.Tick();
  ASSERT_TRUE(backend.WaitForQueued(4));
  EXPECT_EQ(view.sliderPos, 32768);
  OnSliderReleased();
  FinishPlayback();
  // The release stops the worker and applies the knob's 32768, which gives the same 345,606 as in
  // the slider-ends case. PendingSliderStart then returns to −1.
  EXPECT_EQ(PlayPosBytes.load(), 345606u);
  EXPECT_EQ(SliderPos.load(), 32768);
  EXPECT_EQ(view.sliderPos, 32768);
  EXPECT_EQ(CursorOffset.load(), static_cast<int>(345606 / ColumnBytes.load()));
  EXPECT_EQ(PlayTimeText.Get(), ClockText(" Play Time = %02d:%02d:%02d ", TimeOfPosition(345606)));
  EXPECT_EQ(PendingSliderStart.load(), -1);

  // Bytes from the earlier playback stay in the capture, so the new playback's first chunk is
  // compared from that offset on.
  const std::size_t before = backend.Played().size();
  backend.SetClock(CapturingAudioBackend::Clock::Immediate);
  OnPlay();
  FinishPlayback();
  const auto first = Duplicated(345606, 345606 + 4 * 2304);
  const auto played = backend.Played();
  ASSERT_GE(played.size(), before + first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), played.begin() + static_cast<std::ptrdiff_t>(before)));
}

TEST_F(Pointing, ASliderLetGoOfDuringAWindowPlaybackMovesTheWindowThere) {
  LoadSong(RampSong(300), 44100, 2);
  PlayerState = kStateWindowView;
  PlayPosBytes = 2304;
  OnPlay();
  ASSERT_TRUE(backend.WaitForQueued(3));
  OnSliderPressed();
  view.sliderPos = 16384;
  OnSliderReleased();
  FinishPlayback();
  const std::uint64_t pos = PositionOfSlider(16384);
  const int start = TimeOfPosition(pos);
  EXPECT_EQ(PlayPosBytes.load(), pos);
  EXPECT_EQ(PlayerState.load(), kStateWindowView);
  EXPECT_EQ(view.sliderPos, 16384);
  EXPECT_EQ(WindowStartText.Get(), ClockText(" Start Time = %02d:%02d:%02d ", start));
  // The window's end is its start plus 200 frames of song time.
  EXPECT_EQ(WindowEndText.Get(),
            ClockText(" End Time = %02d:%02d:%02d ", start + static_cast<int>(SongInfo.frameSeconds.load() * 200 * 1000.0)));
  EXPECT_EQ(PlayTimeText.Get(), ClockText(" Play Time = %02d:%02d:%02d ", start));
}

// A release that comes as the playback ends by itself is carried out once no worker runs.
TEST_F(Pointing, ALetGoThePlayerMissedIsCarriedOutWhenIdle) {
  LoadSong(RampSong(300), 44100, 2);
  PendingSliderStart = 32768;
  WorkerBusy = 1;
  // With a worker still busy the pending start is kept. OnTimer applies it once WorkerBusy is 0.
  TakePendingSliderStart();
  EXPECT_EQ(PendingSliderStart.load(), 32768);
  WorkerBusy = 0;
  OnTimer(0);
  EXPECT_EQ(PendingSliderStart.load(), -1);
  EXPECT_EQ(PlayPosBytes.load(), 345606u);
  EXPECT_EQ(view.sliderPos, 32768);
}

TEST(LineReadout, CountsColumnsAsCp949WouldWithoutEditorShortTags) {
  struct Case {
    std::string line;
    int columns;
  };
  // A character CP949 holds takes two columns, one it does not hold its display width; a « that
  // opens no tag is a character.
  const std::string shortTag = "\u00AB" "000510\u00BB";
  // «xyz» is taken out like a short tag here, leaving only Q. A « with no closing » counts along
  // with what follows it: «12 gives 3.
  for (const Case& c : {Case{shortTag + "ABCDE", 5}, Case{"AB" + shortTag + "CD", 4}, Case{"\u00AB" "xyz\u00BB" "Q", 1},
                        Case{"\u00AB" "12", 3}, Case{"", 0}, Case{"가각", 4}, Case{"\u00AB" "123456\xBA", 8},
                        Case{"café \U0001F3B5", 7}}) {
    EXPECT_EQ(CountLineColumns(reinterpret_cast<const unsigned char*>(c.line.data()), static_cast<int>(c.line.size())),
              c.columns)
        << c.line;
  }
}

// Col is the caret's column (from 1), not the line's length; short tags take no columns and a
// wide character two.
TEST_F(Pointing, TimerShowsTheCaretLineAndItsColumn) {
  // The third line's caret is at " end": "last " takes 5 columns and the two wide characters take
  // 4, so the caret is at column 10.
  view.editorText = "first\r\n\u00AB" "000510\u00BB" "ABCDE\r\nlast \uAC00\uAC01 end";
  view.PutCaretOnLine(1);
  // OnTimer(1) writes no status text; OnTimer(0) does.
  OnTimer(1);
  EXPECT_TRUE(view.statusTexts.empty());
  CaretLine = 0;
  OnTimer(0);
  EXPECT_EQ(view.statusTexts[2], "Line : 2 Col : 1");
  EXPECT_EQ(CaretLine, 1);  // the timer also refreshes the editor's captured caret line
  const int second = static_cast<int>(view.editorText.find("ABCDE"));
  struct Case {
    int caret;
    const char* shown;
  } cases[] = {
      {second + 2, "Line : 2 Col : 3"},     {second + 5, "Line : 2 Col : 6"},
      {static_cast<int>(view.editorText.find("last")), "Line : 3 Col : 1"},
      {static_cast<int>(view.editorText.find(" end")), "Line : 3 Col : 10"},
  };
  for (const Case& c : cases) {
    // Caret and selection end are set together so the caret is a bare position. second + 2 has A
    // and B before it, which makes column 3.
    view.caretIndex = view.selectionEnd = c.caret;
    OnTimer(0);
    EXPECT_EQ(view.statusTexts[2], c.shown);
  }
}

}  // namespace
}  // namespace vexalo::test
