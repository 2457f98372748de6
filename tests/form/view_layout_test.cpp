// The view's layout for any size and scale: the minimum is the fixed layout of the skin and
// control tables, larger sizes grow the waveform, the editor and the panel and move the rest,
// and the button bar's hit tests, WaveRect and the skin pictures' stretch follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/control_ids.h"
#include "common/view_geometry.h"
#include "form/form_view.h"
#include "form/view_layout.h"
#include "form_fixture.h"
#include "png_reader.h"

namespace vexalo::test {
namespace {

using namespace vexalo::skin;

constexpr int kBase = 554;  // the client height an 800 x 600 frame leaves in these tests

Rect Natural(const Placement& p) {
  const SkinSlice s = SliceOf(p.id);
  return Rect{p.x, p.y, p.x + s.width, p.y + s.height};
}

Rect Inclusive(const HitRect& h) { return Rect{h.left, h.top, h.right + 1, h.bottom + 1}; }

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

TEST(ViewLayout, TheMinimumIsTheFixedLayout) {
  for (const auto& size : {std::pair{800, kBase}, std::pair{0, 0}, std::pair{640, 300}}) {
    const ViewLayout l = ComputeViewLayout(size.first, size.second, 1.0, kBase);
    EXPECT_EQ(l.width, 800);
    EXPECT_EQ(l.height, kBase);
    EXPECT_EQ(l.growX + l.growWave + l.growLower, 0);
    ASSERT_EQ(l.framework.size(), FrameworkPlacements().size());
    for (std::size_t i = 0; i < l.framework.size(); ++i)
      EXPECT_EQ(l.framework[i].dest, Natural(FrameworkPlacements()[i])) << FrameworkPlacements()[i].id;
    for (int n = 0; n < kButtonCount; ++n) {
      const Button& b = ButtonAt(n);
      EXPECT_EQ(l.buttons[static_cast<std::size_t>(n)].x, b.x) << n;
      EXPECT_EQ(l.buttons[static_cast<std::size_t>(n)].y, b.y) << n;
      EXPECT_EQ(Inclusive(l.buttons[static_cast<std::size_t>(n)].hit), Inclusive(b.hit)) << n;
    }
    ASSERT_EQ(l.controls.size(), ControlPlacements().size());
    for (std::size_t i = 0; i < l.controls.size(); ++i) EXPECT_EQ(l.controls[i].rect, ControlPlacements()[i].rect) << i;
    EXPECT_EQ(l.waveField, (Rect{kWaveField.left, kWaveField.top, kWaveField.right + 1, kWaveField.bottom + 1}));
    EXPECT_EQ(l.panel, (Rect{580, 295, 737, 392}));
  }
}

TEST(ViewLayout, DoubleScaleDoublesTheMinimum) {
  const ViewLayout one = ComputeViewLayout(800, kBase, 1.0, kBase);
  const ViewLayout two = ComputeViewLayout(0, 0, 2.0, kBase);
  EXPECT_EQ(two.width, 1600);
  EXPECT_EQ(two.height, 2 * kBase);
  auto doubled = [](const Rect& r) { return Rect{2 * r.left, 2 * r.top, 2 * r.right, 2 * r.bottom}; };
  for (std::size_t i = 0; i < one.framework.size(); ++i) EXPECT_EQ(two.framework[i].dest, doubled(one.framework[i].dest));
  for (std::size_t i = 0; i < one.controls.size(); ++i) EXPECT_EQ(two.controls[i].rect, doubled(one.controls[i].rect));
  for (int n = 0; n < kButtonCount; ++n)
    EXPECT_EQ(Inclusive(two.buttons[static_cast<std::size_t>(n)].hit),
              doubled(Inclusive(one.buttons[static_cast<std::size_t>(n)].hit)));
}

// Larger: the waveform takes the width and half the height gained, the editor the other half in
// height (not in width), the panel both; buttons keep their size and order.
TEST(ViewLayout, LargerSizesGrowTheWaveformTheEditorAndThePanel) {
  const ViewLayout base = ComputeViewLayout(800, kBase, 1.0, kBase);
  const ViewLayout big = ComputeViewLayout(1280, 954, 1.0, kBase);
  EXPECT_EQ(big.growX, 480);
  EXPECT_EQ(big.growWave + big.growLower, 400);
  EXPECT_EQ(big.growWave, 200);
  const Rect wave = big.ControlRect(kIdcWaveArea), wave0 = base.ControlRect(kIdcWaveArea);
  EXPECT_EQ(wave.Width(), wave0.Width() + 480);
  EXPECT_EQ(wave.Height(), wave0.Height() + 200);
  const Rect editor = big.ControlRect(kIdcEditor), editor0 = base.ControlRect(kIdcEditor);
  EXPECT_EQ(editor.Width(), editor0.Width());
  EXPECT_EQ(editor.Height(), editor0.Height() + 200);
  EXPECT_EQ(editor.top, editor0.top + 200);
  EXPECT_EQ(big.panel.Width(), base.panel.Width() + 480);
  EXPECT_EQ(big.panel.Height(), base.panel.Height() + 200);
  const Rect slider = big.ControlRect(kIdcSlider), slider0 = base.ControlRect(kIdcSlider);
  EXPECT_EQ(slider.Height(), slider0.Height());
  EXPECT_EQ(slider.top, slider0.top + 200);
  EXPECT_EQ(slider.Width(), slider0.Width() + 480);
  for (int n = 0; n < kButtonCount; ++n) {
    const Rect a = Inclusive(big.buttons[static_cast<std::size_t>(n)].hit), b = Inclusive(base.buttons[static_cast<std::size_t>(n)].hit);
    EXPECT_EQ(a.Width(), b.Width()) << n;
    EXPECT_EQ(a.Height(), b.Height()) << n;
    EXPECT_TRUE(Inside(a, Rect{0, 0, big.width, big.height})) << n;
  }
  // Order kept: the top bar left to right, the transport buttons left to right at the right.
  for (int n = kTop1; n < kTop10; ++n) EXPECT_LT(big.buttons[static_cast<std::size_t>(n)].x, big.buttons[static_cast<std::size_t>(n + 1)].x);
  EXPECT_EQ(big.buttons[kStop].x, ButtonAt(kStop).x + 480);
  EXPECT_EQ(big.buttons[kTop10].x, ButtonAt(kTop10).x);
  // Nothing the lower area holds reaches up into the slider or the waveform.
  for (const ControlPlacement& c : big.controls) {
    if (c.id == kIdcWaveArea || c.id == kIdcSlider) continue;
    EXPECT_GE(c.rect.top, slider.bottom) << c.id;
    EXPECT_LE(c.rect.bottom, big.height) << c.id;
  }
  // The time-adjust block stays inside the panel's frame, below the panel.
  for (int id : {kIdcAdjustSeconds, kIdcAdjustTenths, kIdcAdjustPlus, kIdcAdjustMinus})
    EXPECT_GE(big.ControlRect(id).top, big.panel.bottom) << id;
  EXPECT_GE(big.buttons[kAdjust].hit.top, big.panel.bottom);
}

TEST(ViewLayout, WaveRectAndThePanelFollowTheAppliedLayout) {
  const int before = PlayerState.load();
  PlayerState = kStateWholeView;
  ApplyViewLayout(ComputeViewLayout(1280, 954, 2.0, kBase));
  const Rect area = CurrentViewLayout().ControlRect(kIdcWaveArea);
  EXPECT_EQ(WaveRect.Load(), (Rect{area.left, area.top, area.right - 10, area.bottom}));
  EXPECT_EQ(LoadViewGeometry().scale, 2.0);
  EXPECT_EQ(LoadViewGeometry().panel, CurrentViewLayout().panel);
  // The painted buttons answer where they are drawn now.
  const PlacedButton help = CurrentViewLayout().buttons[kTop10];
  EXPECT_EQ(HitTopButton(help.hit.left, help.hit.top), kTop10);
  EXPECT_EQ(HitTopButton(help.hit.right + 1, help.hit.top), -1);
  const HitRect old = ButtonAt(kTop10).hit;
  const int cx = (old.left + old.right) / 2, cy = (old.top + old.bottom) / 2;
  EXPECT_EQ(HitTopButton(cx, cy), kTop5);  // at twice the size, the 5th button stands there now
  ApplyViewLayout(ComputeViewLayout(800, kBase, 1.0, kBase));
  EXPECT_EQ(HitTopButton(cx, cy), kTop10);
  PlayerState = before;
  WaveRect = Rect{};
}

// What stretches in a skin picture is the same all along the stretch, so a grown window shows
// no seam; in the 1x and the 2x pictures alike.
TEST(SkinSlices, StretchedPartsAreUniformAlongTheStretch) {
  for (const Placement& p : FrameworkPlacements()) {
    const SkinSlice s = SliceOf(p.id);
    for (int scale : {1, 2}) {
      const std::string path = std::string(VEXALO_SOURCE_DIR) + "/res/skin/" + std::to_string(p.id) +
                               (scale == 2 ? "@2x" : "") + ".png";
      const auto png = ReadPng(path);
      ASSERT_TRUE(png) << path;
      ASSERT_EQ(png->width, s.width * scale) << path;
      ASSERT_EQ(png->height, s.height * scale) << path;
      const int x0 = s.left * scale, x1 = (s.width - s.right) * scale;
      const int y0 = s.top * scale, y1 = (s.height - s.bottom) * scale;
      for (int y = 0; y < png->height; ++y)
        for (int x = x0 + 1; x < x1; ++x) ASSERT_EQ(png->At(x, y), png->At(x0, y)) << path << " row " << y << " at " << x;
      for (int x = 0; x < png->width; ++x)
        for (int y = y0 + 1; y < y1; ++y) ASSERT_EQ(png->At(x, y), png->At(x, y0)) << path << " column " << x << " at " << y;
    }
  }
}

// Every bitmap the view draws has its twice-as-fine picture at twice the size.
TEST(SkinSlices, EveryBitmapHasItsDoublePicture) {
  for (const BitmapSpec& b : Bitmaps()) {
    const auto png = ReadPng(std::string(VEXALO_SOURCE_DIR) + "/res/skin/" + std::to_string(b.id) + "@2x.png");
    ASSERT_TRUE(png) << b.id;
    EXPECT_EQ(png->width, 2 * b.width) << b.id;
    EXPECT_EQ(png->height, 2 * b.height) << b.id;
  }
}

// The nine parts of a stretched picture cover the destination without gaps or overlaps, corners
// at their scaled size.
TEST(SkinSlices, NinePartsTileTheDestination) {
  const SkinSlice s{261, 157, 97, 8, 8, 8, 8};
  for (double scale : {1.0, 1.5, 2.0}) {
    const Rect dest{10, 20, 900, 400};
    SlicePart parts[9];
    ASSERT_EQ(SliceParts(s, dest, scale, parts), 9);
    long area = 0;
    for (const SlicePart& p : parts) {
      EXPECT_TRUE(Inside(p.dest, dest));
      area += static_cast<long>(p.dest.Width()) * p.dest.Height();
    }
    EXPECT_EQ(area, static_cast<long>(dest.Width()) * dest.Height()) << scale;
    EXPECT_EQ(parts[0].dest.Width(), static_cast<int>(std::lround(8 * scale)));
    EXPECT_EQ(parts[0].source, (Rect{0, 0, 8, 8}));
    EXPECT_EQ(parts[8].source, (Rect{149, 89, 157, 97}));
  }
}

}  // namespace
}  // namespace vexalo::test
