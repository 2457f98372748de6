// What the window view adds for timing: one time axis for every pixel question, the ruler with
// its ticks and the span dragged out on it (played in a loop), the line markers, the wheel and
// Home/End, the taller waveform of a larger view, and the spectrogram band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commands/listening_commands.h"
#include "commands/lyric_markers.h"
#include "common/view_geometry.h"
#include "common/worker.h"
#include "playback/markers.h"
#include "playback/pointing.h"
#include "playback/ruler.h"
#include "playback/frequency_band.h"
#include "playback/time_axis.h"
#include "playback_fixture.h"

namespace vexalo::test {
namespace {

using WindowAids = PlaybackTest;

void ShowWindowAt(std::uint64_t pos, int frames = 200) {
  WindowFrames = frames;
  PlayPosBytes = pos;
  SwitchToWindowView();
}

// Every column's time maps back to that column, in both views and at several sizes.
TEST_F(WindowAids, TheTimeAxisRoundTripsEveryColumn) {
  LoadSong(RampSong(3000), 44100, 2);
  for (const Rect& r : {kTestWaveRect, Rect{22, 48, 1230, 600}, Rect{44, 96, 3000, 400}}) {
    WaveRect = r;
    for (int state : {kStateWholeView, kStateWindowView}) {
      PlayerState = state;
      if (state == kStateWindowView) {
        ShowWindowAt(400 * 2304);
      } else {
        RepaintView();
      }
      const TimeAxis axis = TimeAxis::Current();
      for (int x = r.left; x <= r.right; ++x) {
        ASSERT_EQ(axis.XOfMillis(axis.MillisAt(x)), x) << state << " " << x;
        ASSERT_EQ(axis.XOfPosition(axis.PositionAt(x)), x) << state << " " << x;
      }
      // A column's time is what the hover read-out and a double click take there.
      const int x = r.left + r.Width() / 3;
      ASSERT_TRUE(OnMouseMove(x, (r.top + r.bottom) / 2));
      const int ms = static_cast<int>(axis.MillisAt(x));
      EXPECT_EQ(CursorTimeText.Get(), ClockText(" Cursor Position Time = %02d:%02d:%02d ", ms));
    }
  }
}

TEST_F(WindowAids, TheRulerTicksEverySecondAndTenthsWhenZoomedIn) {
  LoadSong(RampSong(3000), 44100, 2);
  ShowWindowAt(1000 * 2304);  // 26.1 s
  const TimeAxis axis = TimeAxis::Current();
  const std::vector<RulerTick> seconds = RulerTicks(axis, 20, 46);
  ASSERT_FALSE(seconds.empty());
  for (const RulerTick& t : seconds) {
    EXPECT_TRUE(t.second) << "200 frames on 480 columns: no tenths";
    const double ms = axis.MillisAt(t.x);
    // The tick's column holds its whole second.
    const int second = static_cast<int>(std::lround(ms / 1000.0));
    EXPECT_EQ(axis.XOfMillis(second * 1000.0), t.x);
    EXPECT_EQ(t.label, RulerLabel(second * 10));
  }
  EXPECT_EQ(seconds.front().label, "0:27");
  ShowWindowAt(1000 * 2304, 50);
  const std::vector<RulerTick> fine = RulerTicks(TimeAxis::Current(), 20, 46);
  const auto tenths = std::count_if(fine.begin(), fine.end(), [](const RulerTick& t) { return !t.second; });
  EXPECT_GE(tenths, 9);
  EXPECT_EQ(RulerLabel(743), "1:14.3");
  // Drawn: the ruler's labels are among the texts of the window view.
  bool found = false;
  for (const auto& t : canvas.texts) found |= t.text == fine.front().label;
  EXPECT_TRUE(found);
}

// A drag on the ruler selects the span between press and release; a press and release on one
// spot clears it; a press below the ruler is the waveform's click (a stop), not a span.
TEST_F(WindowAids, ADragOnTheRulerSelectsASpan) {
  LoadSong(RampSong(3000), 44100, 2);
  ShowWindowAt(100 * 2304);
  const WaveBands bands = CurrentBands();
  const int y = (bands.ruler.top + bands.ruler.bottom) / 2;
  const TimeAxis axis = TimeAxis::Current();
  ASSERT_TRUE(OnLButtonDown(100, y));
  EXPECT_EQ(TransportCommand.load(), kCmdNone);
  EXPECT_TRUE(OnMouseMove(300, y + 40));
  EXPECT_TRUE(RulerRelease(300, y + 40));
  ASSERT_TRUE(RulerSelection());
  EXPECT_EQ(*RulerSelection(), (SelectedSpan{axis.PositionAt(100), axis.PositionAt(300)}));
  // Dragged leftwards the span is the same way round.
  ASSERT_TRUE(OnLButtonDown(300, y));
  OnMouseMove(100, y);
  RulerRelease(100, y);
  EXPECT_EQ(*RulerSelection(), (SelectedSpan{axis.PositionAt(100), axis.PositionAt(300)}));
  // The selected columns are tinted under the waveform.
  EXPECT_GT(canvas.CountColour(kSelectionColour, 100, kTestWaveRect.top, 300, kTestWaveRect.bottom), 0);
  EXPECT_EQ(canvas.CountColour(kSelectionColour, kTestWaveRect.left, kTestWaveRect.top, 99, kTestWaveRect.bottom), 0);
  ASSERT_TRUE(OnLButtonDown(200, y));
  RulerRelease(201, y);
  EXPECT_FALSE(RulerSelection());
  ASSERT_TRUE(OnLButtonDown(200, bands.ruler.bottom + 5));
  EXPECT_EQ(TransportCommand.load(), kCmdPlay);
  EXPECT_FALSE(RulerDragging());
}

// F5 on a span plays it over and over: the device gets the span's bytes again and again, the
// cursor stays within it, and a stop ends the loop.
TEST_F(WindowAids, TheSpanPlaysInALoop) {
  LoadSong(RampSong(3000), 44100, 2);
  ShowWindowAt(100 * 2304);
  const std::uint64_t from = 120 * 2304, to = from + 12 * 2304;  // three chunks of four frames
  SetRulerSelection(SelectedSpan{from, to});
  ASSERT_TRUE(PlayRulerSelection());
  // Buffers end on the test's clock: two rounds of the span and a little more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (backend.QueuedSizes().size() < 8 && std::chrono::steady_clock::now() < deadline)
    if (!backend.Tick()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_GE(backend.QueuedSizes().size(), 8u);
  TransportCommand = kCmdStop;
  FinishPlayback();
  const std::vector<unsigned char> played = backend.Played();
  const std::vector<unsigned char> once = Duplicated(from, to);
  ASSERT_GE(played.size(), 2 * once.size());
  EXPECT_TRUE(std::equal(once.begin(), once.end(), played.begin()));
  EXPECT_TRUE(std::equal(once.begin(), once.end(), played.begin() + static_cast<std::ptrdiff_t>(once.size())));
  EXPECT_EQ(PlayPosBytes.load(), 100u * 2304) << "the window stays where it was";
  // Without a span F5 is the group replay again.
  SetRulerSelection(std::nullopt);
  EXPECT_FALSE(PlayRulerSelection());
}

TEST_F(WindowAids, StampedLinesBecomeLabelledMarkers) {
  const std::string lyrics =
      "\xC2\xA7" "00000150\xC2\xBB\r\nFirst line\r\n\xC2\xA7" "00012005\xC2\xBB\r\n\r\nSecond line\r\nmore\r\n"
      "\xC2\xA7" "00013000\xC2\xBB  tagged on its line\r\nplain line\r\n\xC2\xA7" "0001x000\xC2\xBB\r\nbad digits\r\n";
  const std::vector<Marker> m = LineMarkersOf(lyrics);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].ms, 1500);
  EXPECT_EQ(m[0].label, "First line");
  EXPECT_EQ(m[1].ms, 80050);
  EXPECT_EQ(m[1].label, "Second line");
  EXPECT_EQ(m[2].ms, 90000);
  EXPECT_EQ(m[2].label, "tagged on its line");
  // Word mode's marks: left out of the line's label, each a word marker at its time; the line's
  // end (a group without lyric) is a line marker without label.
  const std::string words =
      "\xC2\xA7" "00000100\xC2\xBB\r\n\xC2\xAB" "000150\xC2\xBB" "first \xC2\xAB" "000210\xC2\xBB" "line\r\n"
      "\xC2\xA7" "00000300\xC2\xBB\r\n";
  const std::vector<Marker> wl = LineMarkersOf(words);
  ASSERT_EQ(wl.size(), 2u);
  EXPECT_EQ(wl[0].label, "first line");
  EXPECT_EQ(wl[1].ms, 3000);
  EXPECT_EQ(wl[1].label, "");
  const std::vector<Marker> ww = WordMarkersOf(words);
  ASSERT_EQ(ww.size(), 2u);
  EXPECT_EQ(ww[0].ms, 1500);
  EXPECT_EQ(ww[0].kind, MarkerKind::Word);
  EXPECT_EQ(ww[1].ms, 2100);
  FollowLyricMarkers(words);
  EXPECT_EQ(MarkersOf(MarkerKind::Word), ww);
  EXPECT_EQ(MarkersOf(MarkerKind::Line).size(), 2u);
  FollowLyricMarkers(lyrics);
  EXPECT_TRUE(MarkersOf(MarkerKind::Word).empty());
  EXPECT_EQ(CutLabel("ab\xEA\xB0\x80" "cd", 3), "ab");  // 가 takes two columns
  EXPECT_EQ(CutLabel("ab\xEA\xB0\x80" "cd", 4), "ab\xEA\xB0\x80");

  // Drawn in both views at their times, cut before the next marker.
  LoadSong(RampSong(3000), 44100, 2);
  SetMarkers(MarkerKind::Line, {Marker{1500, "First line"}, Marker{1700, "Second"}});
  RepaintView();
  const TimeAxis whole = TimeAxis::Current();
  const int x = whole.XOfMillis(1500);
  const WaveBands bands = CurrentBands();
  EXPECT_EQ(canvas.GetPixel(x, (bands.markTop + bands.markBottom) / 2), kLineMarkerColour);
  ShowWindowAt(0);
  const TimeAxis window = TimeAxis::Current();
  const int wx = window.XOfMillis(1500), wx2 = window.XOfMillis(1700);
  const WaveBands wb = CurrentBands();
  EXPECT_EQ(canvas.GetPixel(wx, wb.markBottom - 1), kLineMarkerColour);
  EXPECT_EQ(canvas.GetPixel(wx2, wb.markBottom - 1), kLineMarkerColour);
  std::string label;
  for (const auto& t : canvas.texts)
    if (t.x == wx + 2) label = t.text;
  EXPECT_FALSE(label.empty());
  EXPECT_LE(static_cast<int>(label.size()) * 7, wx2 - wx);
  EXPECT_EQ(MarkerNear(window, AllMarkers(), wx2 + 2, 3), 1);
  EXPECT_EQ(MarkerNear(window, AllMarkers(), wx2 + 20, 3), -1);
}

// The wheel scrolls the window in eighths of its span; Home and End go to the song's ends.
TEST_F(WindowAids, WheelHomeAndEndMoveTheWindow) {
  LoadSong(RampSong(3000), 44100, 2);
  ShowWindowAt(1000 * 2304);
  const std::uint64_t eighth = WindowSpanBytes() / 8;
  EXPECT_TRUE(OnWaveformWheel(100, 100, -2, false));
  EXPECT_EQ(PlayPosBytes.load(), 1000u * 2304 + 2 * eighth);
  EXPECT_TRUE(OnWaveformWheel(100, 100, 1, false));
  EXPECT_EQ(PlayPosBytes.load(), 1000u * 2304 + eighth);
  EXPECT_EQ(WindowStartText.Get(), ClockText(" Start Time = %02d:%02d:%02d ", TimeOfPosition(PlayPosBytes.load())));
  OnWindowSongStart();
  EXPECT_EQ(PlayPosBytes.load(), 0u);
  OnWindowSongEnd();
  EXPECT_EQ(PlayPosBytes.load(), storedBytes.load() - WindowSpanBytes());
  EXPECT_TRUE(OnWaveformWheel(100, 100, -50, false));
  EXPECT_EQ(PlayPosBytes.load(), storedBytes.load() - 2) << "kept within the song";
  // In the whole view the wheel without Ctrl is not the waveform's.
  SwitchToWholeView();
  EXPECT_FALSE(OnWaveformWheel(100, 100, 1, false));
  OnWindowSongEnd();
  EXPECT_EQ(PlayPosBytes.load(), 0u);
}

// A taller rectangle shows taller waves: full scale grows with the height; the minimum keeps 64.
TEST_F(WindowAids, FullScaleGrowsWithTheRectangle) {
  EXPECT_EQ(BandsOf(Rect{22, 48, 750, 196}, 1.0, false, false).amplitude, 64);
  EXPECT_EQ(BandsOf(Rect{22, 48, 750, 196}, 2.0, false, false).amplitude, 128);
  EXPECT_EQ(BandsOf(Rect{22, 48, 750, 496}, 1.0, false, false).amplitude, 448 * 32 / 74);
  EXPECT_EQ(ScaledHeight(-32768, 64), -64);
  EXPECT_EQ(ScaledHeight(-511, 64), 0);
  EXPECT_EQ(ScaledHeight(32767, 200), 199);
  const WaveBands with = BandsOf(Rect{22, 48, 750, 496}, 1.0, true, true);
  EXPECT_GT(with.spectrum.Height(), 0);
  EXPECT_LE(with.middle + with.amplitude, with.spectrum.top);
  EXPECT_GE(with.middle - with.amplitude, with.ruler.bottom);
}

std::vector<std::int16_t> Tone(double hz, int rate, std::size_t samples, double amplitude) {
  std::vector<std::int16_t> s(samples);
  for (std::size_t i = 0; i < samples; ++i)
    s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * 3.14159265358979 * hz * static_cast<double>(i) / rate)));
  return s;
}

TEST_F(WindowAids, TheSpectrumShowsWhereTheToneIs) {
  for (double hz : {200.0, 1000.0, 4000.0}) {
    const std::vector<std::int16_t> s = Tone(hz, 44100, kSpectrumWindow, 16000);
    unsigned char bands[kSpectrumBands];
    SpectrumOfWindow(s.data(), 44100, bands);
    const int loudest = static_cast<int>(std::max_element(bands, bands + kSpectrumBands) - bands);
    const double low = 80.0 * std::pow(8000.0 / 80.0, static_cast<double>(loudest) / kSpectrumBands);
    const double high = 80.0 * std::pow(8000.0 / 80.0, static_cast<double>(loudest + 1) / kSpectrumBands);
    // Within a bin of the transform (86 Hz at 44.1 kHz): low bands share their few bins.
    const double bin = 44100.0 / kSpectrumWindow;
    EXPECT_LE(low, hz + bin) << hz;
    EXPECT_GE(high, hz - bin) << hz;
    EXPECT_GT(bands[loudest], 200) << hz;
  }
  const std::vector<std::int16_t> silence(kSpectrumWindow, 0);
  unsigned char bands[kSpectrumBands];
  SpectrumOfWindow(silence.data(), 44100, bands);
  EXPECT_EQ(*std::max_element(bands, bands + kSpectrumBands), 0);
}

// Worked out on the worker thread while it is idle, stopped by a starting worker and gone on
// with later, kept until the song changes; the band draws what is ready.
TEST_F(WindowAids, TheSpectrogramIsWorkedOutWhileIdleAndKept) {
  LoadSong(Tone(1000, 44100, 2000 * 1152, 16000), 44100, 2);
  SpectrogramShown = true;
  ShowWindowAt(100 * 2304);
  Spectrogram& s = SongSpectrogram();
  const unsigned generation = SongGeneration();
  EXPECT_EQ(s.Ready(generation), 0u);
  SpectrogramTick();
  // A worker start stops it at once, before it is done, and it goes on later.
  WorkerBusy = 1;
  StartWorkerThread([] { WorkerBusy = 0; });
  WaitForWorker();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!s.Complete() && std::chrono::steady_clock::now() < deadline) {
    SpectrogramTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  WaitForWorker();
  ASSERT_TRUE(s.Complete()) << s.Ready(generation) << " columns ready";
  EXPECT_EQ(s.Ready(generation), 2000u * 1152 / kSpectrumHop);
  canvas.Clear(RGB(1, 2, 3));
  ShowWindowAt(100 * 2304);
  const WaveBands bands = CurrentBands();
  ASSERT_GT(bands.spectrum.Height(), 0);
  // The 1 kHz band is loud; above 4 kHz there is nothing.
  const int row1k = bands.spectrum.bottom - 1 -
                    static_cast<int>(std::log(1000.0 / 80.0) / std::log(100.0) * bands.spectrum.Height());
  const Colour loud = canvas.GetPixel(kTestWaveRect.left + 100, row1k);
  EXPECT_NE(loud, SpectrumColour(0));
  EXPECT_EQ(canvas.GetPixel(kTestWaveRect.left + 100, bands.spectrum.top + 1), SpectrumColour(0));
  // A new song drops it.
  LoadSong(RampSong(300), 44100, 2);
  EXPECT_FALSE(s.Complete());
  EXPECT_EQ(s.Ready(SongGeneration()), 0u);
  SpectrogramShown = false;
}

}  // namespace
}  // namespace vexalo::test
