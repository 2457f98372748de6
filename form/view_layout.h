// Where everything of the form view stands for a window of any size and scale: the one place
// that computes the view's geometry. At the minimum size (the 800 x 600 frame) and scale 1 every
// position is the fixed one of skin_layout.h and control_layout.h. Larger, the waveform grows in
// width and height, the lyrics editor in height, the lyric panel in both; the buttons and the
// other controls keep their size and order and move with the parts they belong to. Positions are
// device pixels: layout pixels times the scale (2 on a doubled screen), rounded.
#pragma once

#include <array>
#include <vector>

#include "common/shared_state.h"
#include "common/skin_piece.h"
#include "form/control_layout.h"
#include "form/skin_layout.h"

namespace vexalo {

constexpr int kLayoutBaseWidth = 800;  // layout pixels: the client width of the 800 x 600 frame

struct PlacedPiece {
  SkinSlice slice;
  Rect dest;  // device pixels
};

struct PlacedButton {
  int x = 0;  // device pixels, where both looks are drawn (at the bitmaps' size x scale)
  int y = 0;
  skin::HitRect hit;  // inclusive
};

struct ViewLayout {
  double scale = 1.0;
  int width = 0;   // client, device pixels
  int height = 0;
  int growX = 0;      // device pixels beyond the minimum, across
  int growWave = 0;   // ... downwards, given to the waveform
  int growLower = 0;  // ... downwards, given to the lyrics editor and the lyric panel
  std::vector<PlacedPiece> framework;  // in painting order, as skin::FrameworkPlacements()
  std::array<PlacedButton, skin::kButtonCount> buttons{};
  std::vector<skin::ControlPlacement> controls;  // as skin::ControlPlacements(), moved
  Rect waveField;  // the white field around WaveRect (skin::kWaveField, half-open)
  Rect panel;      // the lyric panel's face

  const skin::ControlPlacement* Control(int id) const;
  Rect ControlRect(int id) const;
};

// The layout of a client area of `width` x `height` device pixels at `scale` device pixels per
// layout pixel, for a minimum client of kLayoutBaseWidth x `baseHeight` layout pixels (the client
// the 800 x 600 frame leaves). A smaller area gets the minimum layout.
ViewLayout ComputeViewLayout(int width, int height, double scale, int baseHeight);

// The layout the view has now (the minimum at scale 1 until the window sets one).
ViewLayout CurrentViewLayout();
// Makes `layout` the view's: WaveRect (from control 1002, as the open command derives it), the
// lyric panel and the scale for the drawings, and the button positions and hit rectangles.
void ApplyViewLayout(const ViewLayout& layout);
// WaveRect inside the waveform area control: 5 layout pixels in from its right edge.
Rect WaveRectInside(const Rect& area, double scale);

// The client size in layout pixels below which the layout does not go.
struct LayoutExtent {
  int width;
  int height;
};
LayoutExtent MinimumLayoutExtent(int baseHeight);

}  // namespace vexalo
