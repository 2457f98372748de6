// A skin bitmap laid over a rectangle of any size: its corners at their own size, its edges
// stretched along and its middle both ways (nine-slice), so frames and fields grow with the window
// while their rims stay as drawn. At scale 1 and the bitmap's own size it is a plain DrawBitmap.
#pragma once

#include "common/canvas.h"
#include "common/shared_state.h"

namespace vexalo {

struct SkinSlice {
  int id = 0;
  int width = 0;   // the bitmap's own size (scale 1)
  int height = 0;
  // Rows and columns at each side that keep their size; what lies between them stretches.
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The destination rectangles of the nine parts, in device pixels, for `dest` at `scale`:
// corners at round(inset x scale), edges and middle between them. Parts of zero size are empty.
struct SlicePart {
  Rect source;  // bitmap pixels at scale 1
  Rect dest;    // device pixels
};
int SliceParts(const SkinSlice& slice, const Rect& dest, double scale, SlicePart (&parts)[9]);

// Draws `slice` over `dest`.
void DrawSkinPiece(Canvas& canvas, const SkinSlice& slice, const Rect& dest, double scale);

}  // namespace vexalo
