// OnDraw: the skin in its fixed order, the waveform of the current state, the song facts.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "form/form_view.h"
#include "form_fixture.h"

namespace vexalo::test {
namespace {

// The skin as the view paints it, before any waveform.
const std::vector<Op> kSkinOrder = {
    Bmp(143, 0, 0),     Bmp(246, 25, 280),  Bmp(247, 600, 277), Bmp(268, 600, 422), Bmp(252, 705, 462),
    Bmp(253, 173, 304), Bmp(254, 15, 270),  Bmp(255, 557, 270), Bmp(257, 15, 270),  Bmp(267, 15, 505),
    Bmp(254, 570, 270), Bmp(255, 740, 270), Bmp(259, 570, 270), Bmp(258, 570, 505), Bmp(261, 580, 295),
    Bmp(186, 5, 4),     Bmp(188, 81, 4),    Bmp(212, 157, 4),   Bmp(214, 233, 4),   Bmp(194, 309, 4),
    Bmp(196, 385, 4),   Bmp(198, 461, 4),   Bmp(200, 537, 4),   Bmp(202, 613, 4),   Bmp(226, 689, 4),
    Bmp(239, 33, 303),  Bmp(241, 320, 303), Bmp(243, 610, 487), Bmp(230, 582, 240), Bmp(228, 540, 240),
    Bmp(232, 624, 240), Bmp(234, 666, 240), Bmp(236, 708, 240),
};
// The same three bitmaps also appear within kSkinOrder; the view paints them once more after any
// waveform, so they end up on top of it.
const std::vector<Op> kEditingButtons = {Bmp(239, 33, 303), Bmp(241, 320, 303), Bmp(243, 610, 487)};

// Takes the first vector by value, so the constant passed in is left untouched.
std::vector<Op> Concat(std::vector<Op> a, const std::vector<Op>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FormTest, WithoutSongDrawsOnlyTheSkinAndNoFacts) {
  // Opening a song counts as having none: only the skin and the repainted editing buttons are
  // drawn.
  for (int state : {kStateNoSong, kStateOpening}) {
    canvas.ops.clear();
    PlayerState = state;
    OnDraw(canvas);
    EXPECT_EQ(canvas.ops, Concat(kSkinOrder, kEditingButtons)) << "state " << state;
  }
  // The song facts pane is never written without a song.
  EXPECT_EQ(port.statusTexts.count(kPaneSongFacts), 0u);
}

// Mark("whole") stands where the whole-view waveform routine ran; this view never calls the window
// drawing, so s_windowLengths stays empty.
TEST_F(FormTest, WholeViewDrawsWaveBetweenSkinAndEditingButtons) {
  SetSong(kStateWholeView, 2);
  OnDraw(canvas);
  auto expected = kSkinOrder;
  expected.push_back(Mark("whole"));
  EXPECT_EQ(canvas.ops, Concat(expected, kEditingButtons));
  EXPECT_EQ(port.statusTexts[kPaneSongFacts], "Stereo : SR = 44100 BR = 128000");
  EXPECT_TRUE(s_windowLengths.empty());
}

TEST_F(FormTest, WholeViewWhileDecodingShowsFactsButNoWave) {
  // A frame scale of 2 shows as a sample rate of 22050, half of the 44100 shown at the default
  // scale.
  SetSong(kStateWholeView, 1, 2);
  Decoding = 1;
  OnDraw(canvas);
  EXPECT_EQ(canvas.ops, Concat(kSkinOrder, kEditingButtons));
  EXPECT_EQ(port.statusTexts[kPaneSongFacts], "Mono : SR = 22050 BR = 128000");
}

// Until the decoder has read the new song's first frame, nothing of an earlier song stays.
TEST_F(FormTest, WholeViewBeforeTheFirstFrameLeavesPaneOneEmpty) {
  // A layer of 0 stands for no frame read yet, and the stale facts of the earlier song must be
  // cleared to an empty text.
  SetSong(kStateWholeView, 2);
  SongInfo.layer = 0;
  Decoding = 1;
  port.statusTexts[kPaneSongFacts] = "Mono : SR = 22050 BR = 64000";
  OnDraw(canvas);
  EXPECT_EQ(port.statusTexts[kPaneSongFacts], "");
}

TEST_F(FormTest, WindowViewDrawsTwoHundredFramesAndSetsColumnBytes) {
  struct Case {
    int channels;
    int frameScale;
    std::uint64_t length;
  };
  // The length asked of the window drawing is 200 frames times the step times the channels: 200 ×
  // 1,152 × 2 = 460,800, and 200 × 1,152 × 1 = 230,400.
  for (Case c : {Case{2, 4, 460'800}, Case{1, 2, 230'400}}) {
    canvas.ops.clear();
    s_windowLengths.clear();
    SetSong(kStateWindowView, c.channels, c.frameScale);
    s_windowStep = 1'152;
    OnDraw(canvas);
    auto expected = kSkinOrder;
    expected.push_back(Mark("window"));
    EXPECT_EQ(canvas.ops, Concat(expected, kEditingButtons));
    EXPECT_EQ(s_windowLengths, std::vector<std::uint64_t>{c.length});
    // ColumnBytes becomes channels times the step, for example 2 × 1,152 = 2,304.
    EXPECT_EQ(ColumnBytes.load(), static_cast<std::uint32_t>(c.channels) * 1'152u);
  }
  EXPECT_EQ(port.statusTexts.count(kPaneSongFacts), 0u) << "the facts belong to the whole view only";
}

// With a step of 0 the window draws nothing, and ColumnBytes keeps its earlier 4,608 rather than
// being reset.
TEST_F(FormTest, WindowViewThatDrewNothingKeepsColumnBytes) {
  SetSong(kStateWindowView);
  ColumnBytes = 4'608;
  s_windowStep = 0;
  OnDraw(canvas);
  EXPECT_EQ(ColumnBytes.load(), 4'608u);
}

// Without an active view the bitmaps are still painted (compared through Bitmaps()), but no status
// pane is written at all.
TEST_F(FormTest, WithoutActiveViewStillPaintsButWritesNoFacts) {
  SetSong(kStateWholeView);
  ActiveView = nullptr;
  OnDraw(canvas);
  EXPECT_EQ(canvas.Bitmaps(), Concat(kSkinOrder, kEditingButtons));
  EXPECT_TRUE(port.statusHistory.empty());
}

// The fixture's controls are set to non-initial values first, so each expectation below proves
// that the initial update reset it.
TEST_F(FormTest, InitialUpdateSetsUpTheViewAndInstallsItsDrawRoutine) {
  port.sliderEnabled = true;
  port.checks[1042] = true;
  AdjustPlus = 0;
  AdjustSeconds = "3";
  view.OnInitialUpdate();
  EXPECT_EQ(AdjustPlus, 1);
  EXPECT_EQ(AdjustSeconds, "0");
  EXPECT_EQ(AdjustTenths, "0");
  EXPECT_EQ(port.title, "Vexalo Caption Editor");
  EXPECT_FALSE(port.sliderEnabled);
  EXPECT_EQ(port.controlTexts[1022], "0");
  EXPECT_EQ(port.controlTexts[1017], "0");
  EXPECT_TRUE(port.checks[1041]);
  EXPECT_FALSE(port.checks[1042]);
  EXPECT_EQ(port.editorLimit, static_cast<int>(kMaxEditorTextBytes));
  EXPECT_EQ(port.focus, 1001);
  EXPECT_EQ(port.statusTexts[kPaneSpeed], "Speed 1x") << "the speed pane shows from the start";

  canvas.ops.clear();
  // Repainting after the initial update goes through the installed draw routine to the fixture
  // canvas.
  RepaintView();
  EXPECT_EQ(canvas.Bitmaps(), Concat(kSkinOrder, kEditingButtons));
}

TEST_F(FormTest, PlaybackWaveformIsDrawnOverTheSkinAndUnderTheEditingButtons) {
  SetWaveformCalls(DefaultWaveformCalls());
  SetSong(kStateWholeView, 2);
  // Fills the buffer with 16-bit little-endian samples ramping from -10,000 in steps of 100 and
  // repeating every 200 samples; sample 199 is 9,900.
  for (std::uint32_t i = 0; i < 2'000'000; i += 2) {
    const std::int16_t v = static_cast<std::int16_t>((i / 2) % 200 * 100 - 10'000);
    SongBuffer[i] = static_cast<unsigned char>(v & 0xFF);
    SongBuffer[i + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
  }
  // storedBytes tells the drawing how much of the buffer holds data; both are reset afterwards so
  // later tests start from an empty, silent buffer.
  storedBytes = 2'000'000;
  OnDraw(canvas);
  storedBytes = 0;
  std::memset(SongBuffer, 0, 2'000'000);

  const auto& ops = canvas.ops;
  // At least one op must lie between the skin and the editing buttons, namely the waveform's.
  ASSERT_GT(ops.size(), kSkinOrder.size() + kEditingButtons.size());
  EXPECT_EQ(std::vector<Op>(ops.begin(), ops.begin() + kSkinOrder.size()), kSkinOrder);
  EXPECT_EQ(std::vector<Op>(ops.end() - kEditingButtons.size(), ops.end()), kEditingButtons);
  const Rect r = WaveRect;
  int lines = 0;
  for (auto it = ops.begin() + kSkinOrder.size(); it != ops.end() - kEditingButtons.size(); ++it) {
    if (it->what != "line") continue;
    ++lines;
    // Lines must stay within WaveRect, allowing up to 3 pixels past its right edge.
    EXPECT_TRUE(it->x >= r.left && it->x <= r.right + 3 && it->y >= r.top && it->y <= r.bottom) << *it;
  }
  // More than one line per two pixels of width shows the wave spans the field rather than a few
  // columns.
  EXPECT_GT(lines, r.Width() / 2);
  EXPECT_NE(ColumnBytes.load(), 0u);
}

// Two channels read "Stereo", one reads "Mono", and the rates follow as plain numbers; Reset at
// both ends keeps SongInfo from leaking into other tests.
TEST(SongFacts, NamesChannelsAndNumbers) {
  SongInfo.Reset();
  SongInfo.channels = 2;
  SongInfo.sampleRate = 48000;
  SongInfo.bitRate = 320000;
  EXPECT_EQ(SongFactsText(), "Stereo : SR = 48000 BR = 320000");
  SongInfo.channels = 1;
  SongInfo.sampleRate = 8000;
  SongInfo.bitRate = 8000;
  EXPECT_EQ(SongFactsText(), "Mono : SR = 8000 BR = 8000");
  SongInfo.Reset();
}

}  // namespace
}  // namespace vexalo::test
