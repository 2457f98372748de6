/*
 * Lays a skin bitmap over a rectangle in one of three ways. When scale is 1 and the sizes match,
 * it is a plain copy. When the rectangle is exactly the scaled bitmap, it is one whole stretch.
 * Otherwise SliceParts cuts it into up to nine parts, each drawn with DrawBitmapPart.
 */
#include "common/skin_piece.h"

#include <algorithm>
#include <cmath>

namespace vexalo {

namespace {
// std::lround rounds halves away from zero: an inset of 5 at scale 1.5 becomes 8.
int Round(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

int SliceParts(const SkinSlice& s, const Rect& dest, double scale, SlicePart (&parts)[9]) {
  // Insets never overlap: a destination smaller than the corners squeezes them evenly.
  const int srcX[4] = {0, s.left, s.width - s.right, s.width};
  const int srcY[4] = {0, s.top, s.height - s.bottom, s.height};
  const int w = dest.Width(), h = dest.Height();
  // Left and top take at most half the destination, and right and bottom the rest: insets of 10
  // and 10 at scale 2 in a width of 30 give l = 15 and r = 15, so the middle column has zero
  // width.
  const int l = std::min(Round(s.left * scale), w / 2), r = std::min(Round(s.right * scale), w - l);
  const int t = std::min(Round(s.top * scale), h / 2), b = std::min(Round(s.bottom * scale), h - t);
  const int dstX[4] = {dest.left, dest.left + l, dest.right - r, dest.right};
  const int dstY[4] = {dest.top, dest.top + t, dest.bottom - b, dest.bottom};
  int n = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const Rect src{srcX[col], srcY[row], srcX[col + 1], srcY[row + 1]};
      const Rect dst{dstX[col], dstY[row], dstX[col + 1], dstY[row + 1]};
      // Parts of zero width or height are left out, so fewer than nine may come back and callers
      // must use the count.
      if (src.Width() <= 0 || src.Height() <= 0 || dst.Width() <= 0 || dst.Height() <= 0) continue;
      parts[n++] = SlicePart{src, dst};
    }
  return n;
}

void DrawSkinPiece(Canvas& canvas, const SkinSlice& slice, const Rect& dest, double scale) {
  if (scale == 1.0 && dest.Width() == slice.width && dest.Height() == slice.height) {
    canvas.DrawBitmap(dest.left, dest.top, slice.id);
    return;
  }
  if (dest.Width() == Round(slice.width * scale) && dest.Height() == Round(slice.height * scale)) {
    canvas.DrawBitmapPart(slice.id, 0, 0, slice.width, slice.height, dest.left, dest.top, dest.right, dest.bottom);
    return;
  }
  SlicePart parts[9];
  const int n = SliceParts(slice, dest, scale, parts);
  for (int i = 0; i < n; ++i) {
    const SlicePart& p = parts[i];
    canvas.DrawBitmapPart(slice.id, p.source.left, p.source.top, p.source.right, p.source.bottom, p.dest.left,
                          p.dest.top, p.dest.right, p.dest.bottom);
  }
}

}  // namespace vexalo
