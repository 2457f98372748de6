/*
 * Keeps a width × height raster of 24-bit colours in one row-major vector, drawn into by pixel,
 * line, fill, blit, stretch and row-copy operations that each take m_lock, clip to the raster and
 * then widen a single dirty rectangle through Touch. The painting side reads that rectangle with
 * PeekDirty, or clears it and optionally copies its pixels out with TakeDirty or TakeDirtyRegion,
 * widened to an alignment if asked. Touch, Plot and TakeDirtyLocked expect the lock already held,
 * so the public methods call them only inside their lock_guard. Resize and Reserve share the
 * vector's capacity, so a size change within reserved room reuses memory.
 */
#include "app/back_buffer.h"

#include <algorithm>

namespace vexalo::app {

BackBuffer::BackBuffer(int width, int height, Colour background)
    : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * height, background) {
  // The whole new raster counts as changed, so the first TakeDirty hands out every pixel.
  Touch(0, 0, width, height);
}

// Clips [left, right) x [top, bottom) to the raster and unions it into m_dirty; a rectangle left
// empty by clipping changes nothing. Example: dirty [2,4)x[2,4) touched with [-1,3)x[5,9) clips to
// [0,3)x[5,9), and the region becomes [0,4)x[2,9).
void BackBuffer::Touch(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m_width);
  bottom = std::min(bottom, m_height);
  if (left >= right || top >= bottom) return;
  // The first touch since the region was cleared starts it fresh rather than growing whatever
  // stale rectangle m_dirty still holds.
  if (!m_hasDirty) {
    m_dirty = Rect{left, top, right, bottom};
    m_hasDirty = true;
    return;
  }
  m_dirty.left = std::min(m_dirty.left, left);
  m_dirty.top = std::min(m_dirty.top, top);
  m_dirty.right = std::max(m_dirty.right, right);
  m_dirty.bottom = std::max(m_dirty.bottom, bottom);
}

// Off-raster points are dropped, and the stored colour keeps only its low 24 bits.
void BackBuffer::Plot(int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[static_cast<std::size_t>(y) * m_width + x] = c & 0xFFFFFF;
}

void BackBuffer::SetPixel(int x, int y, Colour c) {
  std::lock_guard<std::mutex> hold(m_lock);
  Plot(x, y, c);
  Touch(x, y, x + 1, y + 1);
}

Colour BackBuffer::GetPixel(int x, int y) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Reading under the lock means a pixel is never read mid-write; off-raster points read as 0.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_pixels[static_cast<std::size_t>(y) * m_width + x];
}

void BackBuffer::Line(int x0, int y0, int x1, int y1, Colour c) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Each pixel goes through Plot, which drops off-raster points; then the line's bounding box, one
  // past the larger ends, is touched and clipped by Touch.
  ForEachLinePixel(x0, y0, x1, y1, [&](int x, int y) { Plot(x, y, c); });
  Touch(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
}

void BackBuffer::FillSolid(int left, int top, int right, int bottom, Colour c) {
  std::lock_guard<std::mutex> hold(m_lock);
  const int l = std::max(left, 0), t = std::max(top, 0);
  const int r = std::min(right, m_width), b = std::min(bottom, m_height);
  for (int y = t; y < b; ++y) {
    // Each row fills r - l pixels from column l; the max keeps the count at zero when the clipped
    // width is empty, and the row loop does not run when t >= b.
    std::fill_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(y) * m_width + l, std::max(r - l, 0), c & 0xFFFFFF);
  }
  Touch(l, t, r, b);
}

void BackBuffer::Blit(int x, int y, const Picture& picture) {
  if (picture.Empty()) return;
  std::lock_guard<std::mutex> hold(m_lock);
  const int l = std::max(x, 0), t = std::max(y, 0);
  const int r = std::min(x + picture.width, m_width), b = std::min(y + picture.height, m_height);
  if (l >= r || t >= b) return;
  for (int row = t; row < b; ++row) {
    // The offsets skip the picture rows and columns clipped off above and to the left: with x = -3
    // each row's copy starts at picture column 3 and lands at raster column 0.
    const Colour* src = picture.pixels.data() + static_cast<std::size_t>(row - y) * picture.width + (l - x);
    std::copy_n(src, r - l, m_pixels.begin() + static_cast<std::ptrdiff_t>(row) * m_width + l);
  }
  Touch(l, t, r, b);
}

void BackBuffer::StretchBlit(const Picture& picture, const Rect& source, const Rect& dest) {
  // An empty picture, source or destination makes the call do nothing.
  if (picture.Empty() || source.Width() <= 0 || source.Height() <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
  std::lock_guard<std::mutex> hold(m_lock);
  const int l = std::max(dest.left, 0), t = std::max(dest.top, 0);
  const int r = std::min(dest.right, m_width), b = std::min(dest.bottom, m_height);
  if (l >= r || t >= b) return;
  // Source column of each destination column, worked out once for all rows.
  std::vector<int> columns(static_cast<std::size_t>(r - l));
  for (int x = l; x < r; ++x) {
    // Nearest-pixel mapping measured from dest.left, not the clipped l, so clipping does not shift
    // the picture; the product is taken in long long to stay in range. Example: a source 2 wide
    // over a dest 4 wide from 0 maps columns 0..3 to source columns 0, 0, 1, 1.
    const int sx = source.left + static_cast<int>((static_cast<long long>(x - dest.left) * source.Width()) / dest.Width());
    columns[static_cast<std::size_t>(x - l)] = std::clamp(sx, 0, picture.width - 1);
  }
  int previous = -1;  // source row of the row above
  for (int y = t; y < b; ++y) {
    const int sy = std::clamp(
        source.top + static_cast<int>((static_cast<long long>(y - dest.top) * source.Height()) / dest.Height()), 0,
        picture.height - 1);
    const Colour* row = picture.pixels.data() + static_cast<std::size_t>(sy) * picture.width;
    Colour* out = m_pixels.data() + static_cast<std::size_t>(y) * m_width + l;
    // previous starts at -1 and sy is clamped to at least 0, so the first row never takes this
    // path and out - m_width always points at a row this call already wrote.
    if (sy == previous) {
      // A stretched row repeats the one above: copied whole.
      std::copy_n(out - m_width, r - l, out);
      continue;
    }
    previous = sy;
    // With equal widths the mapped columns are consecutive, so the row is one contiguous copy from
    // the first mapped column.
    if (dest.Width() == source.Width()) {
      std::copy_n(row + columns[0], r - l, out);
    } else {
      for (std::size_t i = 0; i < columns.size(); ++i) out[i] = row[columns[i]];
    }
  }
  Touch(l, t, r, b);
}

void BackBuffer::PutPixels(int x, int y, int width, const std::vector<Colour>& pixels) {
  if (width <= 0 || pixels.empty()) return;
  std::lock_guard<std::mutex> hold(m_lock);
  // Only whole rows count: 10 pixels at width 4 give a height of 2, and the last 2 pixels are
  // ignored.
  const int height = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
  const int l = std::max(x, 0), t = std::max(y, 0);
  const int r = std::min(x + width, m_width), b = std::min(y + height, m_height);
  if (l >= r || t >= b) return;
  for (int row = t; row < b; ++row)
    std::copy_n(pixels.data() + static_cast<std::size_t>(row - y) * width + (l - x), r - l,
                m_pixels.begin() + static_cast<std::ptrdiff_t>(row) * m_width + l);
  Touch(l, t, r, b);
}

void BackBuffer::Resize(int width, int height, Colour background) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_width = width;
  m_height = height;
  m_pixels.assign(static_cast<std::size_t>(width) * height, background);
  // The old region may reach past the new size, so it is dropped before the whole new raster is
  // touched; assign reuses the vector's capacity when the new pixel count fits.
  m_hasDirty = false;
  Touch(0, 0, width, height);
}

Rect BackBuffer::PeekDirty() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Reads the region without clearing it.
  return m_hasDirty ? m_dirty : Rect{};
}

// The dirty flag is cleared even when alignment leaves nothing. With align 2 and dirty x range
// [3,5) on a raster 5 wide, left rounds down to 2 and right rounds up to 6 but is capped at 4, the
// last multiple of 2 inside the raster, giving [2,4).
Rect BackBuffer::TakeDirtyLocked(int align) {
  if (!m_hasDirty) return Rect{};
  m_hasDirty = false;
  Rect d = m_dirty;
  if (align > 1) {
    d.left -= d.left % align;
    d.top -= d.top % align;
    d.right = std::min(m_width - m_width % align, (d.right + align - 1) / align * align);
    d.bottom = std::min(m_height - m_height % align, (d.bottom + align - 1) / align * align);
    if (d.right <= d.left || d.bottom <= d.top) return Rect{};
  }
  return d;
}

Rect BackBuffer::TakeDirty(std::vector<Colour>& out, int align) {
  std::lock_guard<std::mutex> hold(m_lock);
  const Rect d = TakeDirtyLocked(align);
  // out holds only the region's rows, packed at the region's width, so raster row r lands at out
  // row r - d.top.
  out.resize(static_cast<std::size_t>(d.Width()) * d.Height());
  for (int row = d.top; row < d.bottom; ++row) {
    std::copy_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(row) * m_width + d.left, d.Width(),
                out.begin() + static_cast<std::ptrdiff_t>(row - d.top) * d.Width());
  }
  return d;
}

// Clears the region and returns it; the caller can then read the pixels through ReadPixels.
Rect BackBuffer::TakeDirtyRegion(int align) {
  std::lock_guard<std::mutex> hold(m_lock);
  return TakeDirtyLocked(align);
}

void BackBuffer::Reserve(int width, int height) {
  std::lock_guard<std::mutex> hold(m_lock);
  const std::size_t room = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (room <= m_pixels.size()) return;
  // Written once whole, so the pages are the process's before the first large frame needs them.
  const std::size_t used = m_pixels.size();
  // Growing to the full room and shrinking back keeps the capacity, since shrinking a vector does
  // not release its memory, while the visible size stays what it was.
  m_pixels.resize(room);
  m_pixels.resize(used);
}

void BackBuffer::MarkAllDirty() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Nothing is clipped here, so the dirty region becomes exactly the raster.
  Touch(0, 0, m_width, m_height);
}

}  // namespace vexalo::app
