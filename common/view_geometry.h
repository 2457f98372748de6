// The view's geometry that drawings below the form need, in device pixels: the lyric panel's
// face and the scale (device pixels per layout pixel, 2 on a doubled screen) that fixed offsets,
// bands and text sizes follow. The form's layout sets it on the UI thread; any thread reads it.
#pragma once

#include "common/shared_state.h"
#include "common/skin_piece.h"

namespace vexalo {

struct ViewGeometry {
  Rect panel{580, 295, 737, 392};
  SkinSlice panelFace{261, 157, 97, 8, 8, 8, 8};
  double scale = 1.0;
  unsigned generation = 0;  // grows with every layout the view takes
};

ViewGeometry LoadViewGeometry();
// Stores the geometry and bumps its generation.
void StoreViewGeometry(const ViewGeometry& geometry);
// A length in layout pixels as device pixels at `scale`, rounded.
int ScaledBy(double scale, int layoutPixels);

}  // namespace vexalo
