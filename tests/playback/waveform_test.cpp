/*
 * Tests the drawing of the waveform in a playback view against rasters built pixel by pixel from
 * the drawing rules. Each test writes 16-bit samples straight into SongBuffer or loads a song
 * through the fixture, then sets the player state and the song's info. It then draws with
 * DrawWholeWave or DrawWindowWave through a CanvasLease on the fixture's canvas. Expected starts
 * from a copy of the canvas taken before drawing, so any pixel the drawing should leave alone must
 * still hold the clear colour. The height and column-step arithmetic, the states that draw, the
 * order of the read-out texts and the side-time routine are checked as well.
 */
#include <gtest/gtest.h>

#include "common/control_ids.h"
#include "playback_fixture.h"

namespace vexalo::test {
namespace {

// Writes one sample at a byte offset, low byte first, so offset must be even to line up with the
// 2-byte samples the drawing reads.
void PutSample(std::uint64_t offset, std::int16_t v) {
  SongBuffer[offset] = static_cast<unsigned char>(static_cast<std::uint16_t>(v) & 0xFF);
  SongBuffer[offset + 1] = static_cast<unsigned char>(static_cast<std::uint16_t>(v) >> 8);
  // Flags the song as replaced after every write, the same signal a decode start gives.
  MarkSongReplaced();
}

TEST(SampleHeight, DividesBy512TowardZero) {
  struct Case {
    std::int16_t sample;
    int height;
  };
  // Heights are sample / 512 truncated toward zero: -511 and 511 both give 0, and -32768 gives -64
  // while 32767 only reaches 63.
  for (const Case& c : {Case{-32768, -64}, Case{32767, 63}, Case{-511, 0}, Case{511, 0}, Case{512, 1}, Case{-1024, -2}}) {
    PutSample(100, c.sample);
    EXPECT_EQ(SampleHeight(100), c.height) << c.sample;
  }
}

TEST(ColumnStep, TruncatesMakesEvenAndNeverStopsAdvancing) {
  // The step is bytes / channels / width truncated, lowered to even, and at least 2: 10,000,000 /
  // 2 / 480 = 10,416.67 gives 10416.
  EXPECT_EQ(ComputeColumnStep(10'000'000, 2, 480), 10416u);
  EXPECT_EQ(ComputeColumnStep(12359, 1, 10), 1234u);  // 1,235.9 is odd once truncated
  EXPECT_EQ(ComputeColumnStep(460800, 2, 480), 480u);
  EXPECT_EQ(ComputeColumnStep(100, 2, 480), 2u);     // a song shorter than its columns
  EXPECT_EQ(ComputeColumnStep(0, 1, 480), 2u);
  EXPECT_EQ(ComputeColumnStep(5000, 1, 0), 5000u);   // no width: one column for everything
}

// The expected raster of a waveform drawing, built pixel by pixel from the rules.
struct Expected {
  explicit Expected(const RasterCanvas& start) : pixels(start.Pixels()), width(start.Width()) {}
  void Set(int x, int y, Colour c) {
    // Writes outside the raster are dropped, as the reference paints up to three columns past the
    // rectangle's right edge.
    if (x >= 0 && y >= 0 && x < width && y < static_cast<int>(pixels.size()) / width) pixels[y * width + x] = c;
  }
  // The pixels a line from the zero line to height h paints (its end point excluded).
  void Span(int x, int middle, int h, Colour c) {
    // A positive h paints upward from the zero line, and a negative h paints downward. An h of 0
    // paints nothing, so callers set the zero-line pixel themselves.
    if (h > 0)
      for (int y = middle; y > middle - h; --y) Set(x, y, c);
    else
      for (int y = middle; y < middle - h; ++y) Set(x, y, c);
  }
  std::vector<Colour> pixels;
  int width;
};

using Waveform = PlaybackTest;

// Two hundred million bytes (over half an hour at 48 kHz), far past the area usable from the
// start: every column is read from the grown song.
TEST_F(Waveform, WholeViewOfASongPastTheFirstArea) {
  const std::uint64_t stored = 200'000'000;
  // The song area has to be grown before any write at these offsets.
  ASSERT_TRUE(EnsureSongBytes(stored));
  storedBytes = stored;
  SongInfo.channels = 1;
  SongInfo.frameScale = 4;
  SongInfo.frameSeconds = 1152.0 / 48000;
  // 200,000,000 / 1 / 480 = 416,666.67, truncated to 416,666, which is already even.
  const std::uint64_t step = ComputeColumnStep(stored, 1, kTestWaveRect.Width());
  ASSERT_EQ(step, 416'666u);
  // 481 columns, not 480: 480 × 416,666 = 199,999,680 is still below the stored size, so one more
  // column starts there.
  for (int c = 0; c < 481; ++c) PutSample(c * step, static_cast<std::int16_t>((c % 100 - 50) * 512));
  canvas.Clear(RGB(1, 2, 3));
  Expected expected(canvas);
  {
    CanvasLease lease(view);
    DrawWholeWave(*lease);
  }
  const Rect r = kTestWaveRect;
  const int middle = r.top + (r.bottom - r.top) / 2;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right + 3; ++x) expected.Set(x, y, RGB(255, 255, 255));
  for (int c = 0; c < 481; ++c) {
    expected.Set(r.left + c, middle, RGB(0, 200, 100));
    expected.Span(r.left + c, middle, c % 100 - 50, RGB(0, 200, 100));
  }
  EXPECT_TRUE(canvas.Pixels() == expected.pixels);
  // The bytes at the usable limit were never written, so a non-zero height there would mean a
  // write went past it.
  EXPECT_EQ(SampleHeight(SongUsableBytes()), 0) << "nothing is read past the usable bytes";
  // Resets the stored size and clears the grown bytes so later tests start from an empty song.
  storedBytes = 0;
  ZeroSongBytes(stored);
}

TEST_F(Waveform, WholeViewOfTenMillionBytesOnFourHundredEightyColumns) {
  std::memset(SongBuffer, 0, 10'000'000 + 4096);
  storedBytes = 10'000'000;
  SongInfo.channels = 2;
  SongInfo.frameScale = 4;
  SongInfo.frameSeconds = 1152.0 / 44100;
  // With 2 channels the column step is 10,416 and a column spans 20,832 bytes, so each sample here
  // opens a column.
  for (int c = 0; c < 481; ++c) PutSample(static_cast<std::uint32_t>(c) * 20832, static_cast<std::int16_t>((c % 128 - 64) * 512));
  // Every sample of a column counts, the one in its middle and its last as much as its first.
  PutSample(20832 + 10000, 32767);
  PutSample(2 * 20832 - 2, -32768);
  view.controlTexts[kIdcSideTime] = "\u00AB" "000510\u00BB";
  canvas.Clear(RGB(1, 2, 3));
  Expected expected(canvas);
  {
    CanvasLease lease(view);
    DrawWholeWave(*lease);
  }
  EXPECT_EQ(ColumnStep.load(), 10416u);
  EXPECT_EQ(ColumnBytes.load(), 20832u);

  const Rect r = kTestWaveRect;
  const int middle = r.top + (r.bottom - r.top) / 2;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right + 3; ++x) expected.Set(x, y, RGB(255, 255, 255));
  for (int c = 0; c < 481; ++c) {
    expected.Set(r.left + c, middle, RGB(0, 200, 100));
    expected.Span(r.left + c, middle, c % 128 - 64, RGB(0, 200, 100));
  }
  // Column 1 gets both extremes over its base span: 63 up from the 32767 sample and 64 down from
  // the −32768 one.
  expected.Span(r.left + 1, middle, 63, RGB(0, 200, 100));
  expected.Span(r.left + 1, middle, -64, RGB(0, 200, 100));
  EXPECT_TRUE(canvas.Pixels() == expected.pixels);
  // 481 × 20,832 = 10,020,192 is past the 10,000,000 stored bytes, so no column begins at r.left +
  // 481.
  EXPECT_EQ(canvas.GetPixel(r.left + 481, middle), RGB(255, 255, 255));  // no 482nd column
  EXPECT_EQ(view.controlTexts[kIdcSideTime], "");
}

// Loudness shows: blocks of noise and of near silence, each many columns long, draw as tall and
// as flat columns. A new song (its samples replaced, as a decode start does) is drawn from its
// own samples, not from what was summed up of the one before.
TEST_F(Waveform, WholeViewShowsLoudAndQuietPartsApart) {
  const int rate = 8000;
  std::vector<std::int16_t> song;
  std::uint32_t v = 7;
  for (int block = 0; block < 6; ++block)
    for (int i = 0; i < 5 * rate; ++i) {
      // A fixed-seed linear congruential generator, so the noise is the same on every run.
      v = v * 1103515245u + 12345u;
      const int noise = static_cast<std::int16_t>(v >> 16);
      // Quiet blocks divide the noise by 256, which keeps every sample within ±128, well under the
      // 512 needed for a height of 1.
      song.push_back(static_cast<std::int16_t>(block % 2 == 0 ? noise : noise / 256));
    }
  LoadSong(song, rate, 1);
  auto columnHeights = [&] {
    canvas.Clear(RGB(1, 2, 3));
    {
      CanvasLease lease(view);
      DrawWholeWave(*lease);
    }
    std::vector<int> heights;
    const Rect r = kTestWaveRect;
    // Counts the green pixels in one column, one row past the bottom, so a flat column counts only
    // its zero-line pixel.
    for (int x = r.left; x < r.right; ++x) heights.push_back(canvas.CountColour(RGB(0, 200, 100), x, r.top, x + 1, r.bottom + 1));
    return heights;
  };
  const std::vector<int> heights = columnHeights();
  // 6 blocks of 40,000 samples fill 480,000 bytes, so the step is 1,000 bytes and each block spans
  // 80 columns.
  const std::size_t perBlock = heights.size() / 6;
  for (std::size_t c = 0; c < heights.size(); ++c) {
    const std::size_t block = c / perBlock;
    if (block >= 6 || c % perBlock == 0 || c % perBlock == perBlock - 1) continue;  // columns across two blocks
    if (block % 2 == 0)
      EXPECT_GE(heights[c], 100) << "loud column " << c;
    else
      EXPECT_LE(heights[c], 1) << "quiet column " << c;
  }
  // Zeroing every stored byte must bring all columns down to at most the zero-line pixel on the
  // next draw.
  ZeroSongBytes(storedBytes.load());
  for (int h : columnHeights()) EXPECT_LE(h, 1);
}

TEST_F(Waveform, WholeViewRepaintsTheReadoutsAfterDrawing) {
  LoadSong(RampSong(100), 44100, 2);
  ProgressText.Set(" Total Time = 00:02:61 ");
  StartTimeText.Set(" Start Time = 00:00:00 ");
  EndTimeText.Set(" End Time = 00:02:61 ");
  PlayTimeText.Set(" Play Time = 00:01:00 ");
  CursorTimeText.Set(" Cursor Position Time = 00:00:50 ");
  {
    CanvasLease lease(view);
    DrawWholeWave(*lease);
  }
  const Rect r = kTestWaveRect;
  // Exactly five texts, in this order, with the first inset 10 pixels from the rectangle's left
  // edge.
  ASSERT_EQ(canvas.texts.size(), 5u);
  EXPECT_EQ(canvas.texts[0].text, " Total Time = 00:02:61 ");
  EXPECT_EQ(canvas.texts[0].x, r.left + 10);
  EXPECT_EQ(canvas.texts[1].text, " Start Time = 00:00:00 ");
  EXPECT_EQ(canvas.texts[2].text, " End Time = 00:02:61 ");
  EXPECT_EQ(canvas.texts[3].text, " Play Time = 00:01:00 ");
  EXPECT_EQ(canvas.texts[4].text, " Cursor Position Time = 00:00:50 ");
}

TEST_F(Waveform, WholeViewDrawsOnlyInTheWholeState) {
  LoadSong(RampSong(100), 44100, 2);
  for (int state : {kStateNoSong, kStateOpening, kStateWindowView}) {
    PlayerState = state;
    CanvasLease lease(view);
    DrawWholeWave(*lease);
  }
  // No state but the whole view paints anything white, and none of them sets ColumnBytes.
  EXPECT_EQ(canvas.CountColour(RGB(255, 255, 255), 0, 0, canvas.Width(), canvas.Height()), 0);
  EXPECT_EQ(ColumnBytes.load(), 0u);
}

// The window view, built from the rules with every sampled line drawn.
Expected WindowReference(const RasterCanvas& start, std::uint32_t length) {
  Expected e(start);
  const Rect r = kTestWaveRect;
  const int channels = SongInfo.channels;
  const std::uint32_t step = ComputeColumnStep(length, channels, r.Width());
  const std::uint32_t columnBytes = channels * step;
  const int middle = r.top + (r.bottom - r.top) / 2;
  // The window ends one frame before PlayPos + length, or at the stored end if that comes first.
  // At 250 × 2304 with length 200 × 2304 over 300 × 2304 stored bytes, the stored end wins.
  std::uint64_t end = std::min<std::uint64_t>(PlayPosBytes.load() - SongBytesPerFrame() + length, storedBytes.load());
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right + 3; ++x) e.Set(x, y, RGB(255, 255, 255));
  int x = r.left;
  for (std::uint64_t i = PlayPosBytes.load(); i < end; i += columnBytes, ++x) e.Set(x, middle, RGB(0, 200, 100));
  // With a 480-pixel width this gives 22-pixel gaps between the vertical grid lines.
  const int across = static_cast<int>((r.right - r.left) * 0.0476190485f);
  for (int gx = r.left; gx < r.right; gx += across)
    for (int y = r.top + 30; y < r.bottom - 34; ++y) e.Set(gx, y, RGB(0, 100, 200));
  const int down = static_cast<int>((r.bottom - r.top) * 0.142857149f);
  for (int gy = r.top + 30; gy < r.bottom - 30; gy += down)
    for (int gx = r.left; gx < r.right; ++gx) e.Set(gx, gy, RGB(0, 100, 200));
  // Every sample of the window within its column, none past the window's end.
  x = r.left;
  // The sample spans come after the grid so they paint over it, as the drawing must; samples are 2
  // bytes apart and stop at end even within a column.
  for (std::uint64_t i = PlayPosBytes.load(); i < end; i += columnBytes, ++x)
    for (std::uint32_t k = 0; k < columnBytes && i + k < end; k += 2)
      e.Span(x, middle, SampleHeight(static_cast<std::uint32_t>(i + k)), RGB(0, 200, 100));
  return e;
}

std::vector<std::int16_t> NoisySong(std::size_t samples) {
  std::vector<std::int16_t> s(samples);
  std::uint32_t v = 12345;
  for (auto& x : s) {
    v = v * 1103515245u + 12345u;
    x = static_cast<std::int16_t>(v >> 16);
  }
  return s;
}

TEST_F(Waveform, WindowViewDrawsTheGridAndEverySampleOfEachColumn) {
  // Runs stereo first, then mono, on the same canvas, since each pass reloads the song and clears
  // the canvas.
  for (int channels : {2, 1}) {
    LoadSong(NoisySong(300 * 1152), channels == 2 ? 44100 : 22050, channels);
    PlayerState = kStateWindowView;
    PlayPosBytes = 20 * SongBytesPerFrame();
    canvas.Clear(RGB(1, 2, 3));
    const std::uint32_t length = 200 * SongBytesPerFrame();
    Expected expected = WindowReference(canvas, length);
    std::uint32_t step;
    {
      CanvasLease lease(view);
      step = DrawWindowWave(*lease, length);
    }
    EXPECT_EQ(step, ComputeColumnStep(length, channels, 480)) << channels;
    EXPECT_TRUE(canvas.Pixels() == expected.pixels) << channels;
    EXPECT_GT(canvas.CountColour(RGB(0, 100, 200), 0, 0, 640, 480), 0);
  }
}

TEST_F(Waveform, WindowViewNearTheEndStopsAtTheDecodedData) {
  LoadSong(NoisySong(300 * 1152), 44100, 2);
  PlayerState = kStateWindowView;
  PlayPosBytes = 250 * 2304;
  const std::uint32_t length = 200 * 2304;
  Expected expected = WindowReference(canvas, length);
  {
    CanvasLease lease(view);
    DrawWindowWave(*lease, length);
  }
  EXPECT_TRUE(canvas.Pixels() == expected.pixels);
  // 50 frames in 960-byte columns: 120 columns, the rest white apart from the grid.
  const Rect r = kTestWaveRect;
  // From 250 × 2304 to the stored end is 115,200 bytes; at 460,800 / 2 / 480 = 480 bytes a step
  // and 960 bytes a column, that makes 120 columns.
  EXPECT_EQ(canvas.CountColour(RGB(0, 200, 100), r.left + 120, r.top, r.right + 3, r.bottom), 0);
}

TEST_F(Waveform, WindowViewDrawsNothingWithoutASong) {
  LoadSong(NoisySong(300 * 1152), 44100, 2);
  for (int state : {kStateNoSong, kStateOpening}) {
    PlayerState = state;
    CanvasLease lease(view);
    // A return of 0 is the step reported when nothing is drawn.
    EXPECT_EQ(DrawWindowWave(*lease, 200 * 2304), 0u);
  }
  EXPECT_EQ(canvas.CountColour(RGB(255, 255, 255), 0, 0, 640, 480), 0);
}

TEST_F(Waveform, TinyRectanglesAndTinySongsStillFinish) {
  // 80 / 2 / 480 truncates to 0, so the minimum step of 2 applies and ColumnBytes is 2 channels ×
  // 2 = 4.
  LoadSong(NoisySong(40), 44100, 2);  // 80 bytes: far fewer than 2 per column
  PlayerState = kStateWholeView;
  CanvasLease lease(view);
  DrawWholeWave(*lease);
  EXPECT_EQ(ColumnStep.load(), 2u);
  EXPECT_EQ(ColumnBytes.load(), 4u);
  WaveRect = Rect{10, 10, 13, 14};  // grid gaps of 0 without a guard
  PlayerState = kStateWindowView;
  // On a 3 × 4 rectangle the scaled grid spacings truncate to 0, so the draw finishing at all
  // shows the guard holds; the step is 460,800 / 2 / 3 = 76,800.
  EXPECT_EQ(DrawWindowWave(*lease, 200 * 2304), ComputeColumnStep(200 * 2304, 2, 3));
}

TEST_F(Waveform, ShortSongColumnsStopWhereTheWhiteFillEnds) {
  // 40,000 stereo bytes: the truncated step makes far more columns than the rectangle is wide.
  LoadSong(NoisySong(20'000), 44100, 2);
  PlayerState = kStateWholeView;
  canvas.Clear(RGB(1, 2, 3));
  {
    CanvasLease lease(view);
    DrawWholeWave(*lease);
  }
  const Rect r = kTestWaveRect;
  // 40,000 / 2 / 480 truncates to 41, then drops to the even 40, which gives 80-byte columns and
  // 500 columns for a 480-pixel rectangle.
  ASSERT_GT(40'000u / ColumnBytes.load(), static_cast<unsigned>(r.Width() + 3));
  const int middle = r.top + (r.bottom - r.top) / 2;
  // The last painted column is r.right + 2, the end of the white fill, and nothing to its right is
  // touched.
  EXPECT_EQ(canvas.GetPixel(r.right + 2, middle), RGB(0, 200, 100));
  for (int x = r.right + 3; x < r.right + 40; ++x) EXPECT_EQ(canvas.GetPixel(x, middle), RGB(1, 2, 3)) << x;
}

TEST_F(Waveform, WindowViewCallsTheSideTimeRoutineLast) {
  // Statics, because the routine is a captureless lambda that cannot reach the test's locals.
  static int calls;
  static std::size_t textsSeen;
  static RasterCanvas* seen;
  calls = 0;
  seen = &canvas;
  const SideTimeRoutine installed = SetSideTimeRoutine([] {
    ++calls;
    textsSeen = seen->texts.size();
  });
  LoadSong(NoisySong(300 * 1152), 44100, 2);
  PlayerState = kStateWindowView;
  {
    CanvasLease lease(view);
    DrawWindowWave(*lease, 200 * 2304);
  }
  // Puts back the routine that was installed before, so later tests see the usual one.
  SetSideTimeRoutine(installed);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(textsSeen, 5u);  // after the five read-outs
}

}  // namespace
}  // namespace vexalo::test
