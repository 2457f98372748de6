/*
 * Drawing calls are turned into Op records that reach the back buffer only on the UI thread. On
 * the UI thread, Record applies each op at once. On any other thread, ops gather in that thread's
 * lease for this surface, and Flush posts the batch to the UI queue, where Replay applies it in
 * order. Acquire and Release count nesting: in m_uiDepth on the UI thread and in the lease's depth
 * elsewhere. The changed hook waits until the UI depth is back to zero, and a worker's batch is
 * posted when its lease closes. Skin pictures are picked by scale, and rendered texts are cached
 * by background and text.
 */
#include "app/view_surface.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexalo::app {

ViewSurface::ViewSurface(BackBuffer& buffer, UiQueue& queue, Hooks hooks)
    : m_buffer(buffer), m_queue(queue), m_hooks(std::move(hooks)) {}

ViewSurface::Lease& ViewSurface::ThreadLease() {
  // One map per thread, keyed by surface, so each thread has its own lease on each surface. An
  // entry is made on first use and is never erased here.
  thread_local std::map<const ViewSurface*, Lease> leases;
  return leases[this];
}

void ViewSurface::Acquire() {
  if (m_queue.OnUiThread()) {
    ++m_uiDepth;
  } else {
    ++ThreadLease().depth;
  }
}

void ViewSurface::Release() {
  if (m_queue.OnUiThread()) {
    // A Release with no matching Acquire at depth 0 is ignored, and only the outermost release
    // fires the hook.
    if (m_uiDepth > 0 && --m_uiDepth == 0 && m_hooks.changed) m_hooks.changed();
    return;
  }
  auto& lease = ThreadLease();
  // Only the outermost release on a worker posts its batch.
  if (lease.depth > 0 && --lease.depth == 0) Flush();
}

void ViewSurface::Flush() {
  auto& lease = ThreadLease();
  if (lease.ops.empty()) return;
  // Held in a shared_ptr so the posted lambda stays copyable without copying the ops.
  auto ops = std::make_shared<std::vector<Op>>(std::move(lease.ops));
  // A moved-from vector is only valid, not known to be empty; clear makes the lease ready for the
  // next batch.
  lease.ops.clear();
  // The surface must outlive every replay posted here.
  m_queue.Post([this, ops] { Replay(*ops); });
}

void ViewSurface::Record(Op op) {
  if (m_queue.OnUiThread()) {
    Apply(op);
    // Outside a lease, each UI-thread op is shown at once; inside one, showing waits for the
    // outermost Release.
    if (m_uiDepth == 0 && m_hooks.changed) m_hooks.changed();
    return;
  }
  auto& lease = ThreadLease();
  lease.ops.push_back(std::move(op));
  // A worker drawing outside any lease posts each op as a batch of one.
  if (lease.depth == 0) Flush();
}

void ViewSurface::Replay(std::vector<Op>& ops) {
  // Raising the depth keeps steps that draw through this surface from firing the hook, so it fires
  // once per batch.
  ++m_uiDepth;
  for (Op& op : ops) Apply(op);
  --m_uiDepth;
  if (m_uiDepth == 0 && m_hooks.changed) m_hooks.changed();
}

void ViewSurface::Apply(Op& op) {
  switch (op.kind) {
    case Op::Kind::Pixel: m_buffer.SetPixel(op.a, op.b, op.colour); break;
    case Op::Kind::Line: m_buffer.Line(op.a, op.b, op.c, op.d, op.colour); break;
    case Op::Kind::Fill: m_buffer.FillSolid(op.a, op.b, op.c, op.d, op.colour); break;
    case Op::Kind::Text: DrawTextNow(op.a, op.b, op.text, op.colour); break;
    case Op::Kind::Bitmap: {
      // Always the scale-1 picture; an unknown id draws nothing.
      auto it = m_pictures.find(op.c);
      if (it != m_pictures.end()) m_buffer.Blit(op.a, op.b, it->second);
      break;
    }
    case Op::Kind::Step:
      // A step's own calls on this surface reach Record on the UI thread and are applied directly;
      // the raised depth holds the hook until the step ends.
      ++m_uiDepth;
      op.step(*this);
      --m_uiDepth;
      break;
    case Op::Kind::BitmapPart: DrawPartNow(op.c, op.source, op.dest); break;
    case Op::Kind::Pixels:
      if (op.pixels) m_buffer.PutPixels(op.a, op.b, op.c, *op.pixels);
      break;
  }
}

namespace {

// `from` shrunk (or grown) to width x height, each pixel the average of the area it covers.
Picture Resample(const Picture& from, int width, int height) {
  Picture to;
  to.width = width;
  to.height = height;
  to.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Source pixels per target pixel. Shrinking 100 wide to 40 gives sx = 2.5, so target x = 1
  // covers source 2.5 to 5.0: px 2 with weight 0.5, px 3 and 4 with weight 1.
  const double sx = static_cast<double>(from.width) / width, sy = static_cast<double>(from.height) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double r = 0, g = 0, b = 0, total = 0;
      // The ceiling is clipped to the source height so a cover reaching past the edge reads
      // nothing out of range.
      for (int py = static_cast<int>(y0); py < std::min(from.height, static_cast<int>(std::ceil(y1))); ++py) {
        const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
        for (int px = static_cast<int>(x0); px < std::min(from.width, static_cast<int>(std::ceil(x1))); ++px) {
          const double w = wy * (std::min<double>(px + 1, x1) - std::max<double>(px, x0));
          if (w <= 0) continue;
          const Colour c = from.pixels[static_cast<std::size_t>(py) * from.width + px];
          // Channels are taken from bits 16, 8 and 0 and are weighted by the covered area.
          r += w * ((c >> 16) & 0xFF);
          g += w * ((c >> 8) & 0xFF);
          b += w * (c & 0xFF);
          total += w;
        }
      }
      // A pixel covering no source area comes out black instead of dividing by zero.
      if (total <= 0) total = 1;
      to.pixels[static_cast<std::size_t>(y) * width + x] =
          RGB(static_cast<unsigned>(std::lround(r / total)), static_cast<unsigned>(std::lround(g / total)),
              static_cast<unsigned>(std::lround(b / total)));
    }
  }
  return to;
}

}  // namespace

void ViewSurface::SetScale(double scale) {
  if (scale == m_scale) return;
  m_scale = scale;
  // The shrunk pictures are for the old scale; they are made again on demand.
  m_scaled.clear();
}

const Picture* ViewSurface::PictureForScale(int id, double& pixelsPerUnit) {
  auto single = m_pictures.find(id);
  // Below 1, the scale-1 picture is used whenever it exists; only without one does the choice fall
  // through to the doubles.
  if (m_scale == 1.0 || (m_scale < 1.0 && single != m_pictures.end())) {
    pixelsPerUnit = 1.0;
    return single == m_pictures.end() ? nullptr : &single->second;
  }
  auto twice = m_doubles.find(id);
  if (twice == m_doubles.end()) {
    // No picture drawn for a large scale: the plain one, stretched.
    pixelsPerUnit = 1.0;
    return single == m_pictures.end() ? nullptr : &single->second;
  }
  if (m_scale == 2.0) {
    pixelsPerUnit = 2.0;
    return &twice->second;
  }
  auto scaled = m_scaled.find(id);
  if (scaled == m_scaled.end()) {
    const Picture& from = twice->second;
    // The double's size is halved to layout size, then scaled: a 200-wide double at scale 1.5
    // becomes 150 wide, and never less than 1.
    const int w = std::max(1, static_cast<int>(std::lround(from.width / 2.0 * m_scale)));
    const int h = std::max(1, static_cast<int>(std::lround(from.height / 2.0 * m_scale)));
    scaled = m_scaled.emplace(id, Resample(from, w, h)).first;
  }
  pixelsPerUnit = m_scale;
  return &scaled->second;
}

void ViewSurface::DrawPartNow(int id, const Rect& source, const Rect& dest) {
  double k = 1.0;
  const Picture* picture = PictureForScale(id, k);
  if (!picture) return;
  // Source coordinates are in bitmap units; at k = 1.5, a left of 10 becomes 15 in the picture.
  auto at = [k](int v) { return static_cast<int>(std::lround(v * k)); };
  // Right and bottom stay at least one past left and top, so the source is never empty after
  // rounding.
  const Rect inPicture{at(source.left), at(source.top), std::max(at(source.left) + 1, at(source.right)),
                       std::max(at(source.top) + 1, at(source.bottom))};
  m_buffer.StretchBlit(*picture, inPicture, dest);
}

void ViewSurface::DrawTextNow(int x, int y, const std::string& text, Colour background) {
  if (text.empty() || !m_hooks.renderText) return;
  m_buffer.Blit(x, y, TextPicture(text, background));
}

const Picture& ViewSurface::TextPicture(const std::string& text, Colour background) {
  // The ruler's and the markers' labels come back at every redraw (a resize drag redraws all of
  // them at each step): each text is rendered once. The read-outs' ever new times pass through;
  // the bound on the pixels kept (8 MB) starts the store afresh.
  constexpr std::size_t kMostPixels = std::size_t{2} << 20;
  auto found = m_texts.find(std::make_pair(background, text));
  if (found != m_texts.end()) return found->second;
  Picture picture = m_hooks.renderText(text, background);
  // When the new text would pass the bound, the whole cache is dropped first. A text larger than
  // the bound is still kept on its own.
  if (m_textPixels + picture.pixels.size() > kMostPixels) {
    m_texts.clear();
    m_textPixels = 0;
  }
  m_textPixels += picture.pixels.size();
  // The reference stays valid until the cache is next cleared.
  return m_texts.emplace(std::make_pair(background, text), std::move(picture)).first->second;
}

void ViewSurface::SetPixel(int x, int y, Colour c) { Record(Op{Op::Kind::Pixel, x, y, 0, 0, c, {}, {}}); }

Colour ViewSurface::GetPixel(int x, int y) {
  if (m_queue.OnUiThread()) return m_buffer.GetPixel(x, y);
  // What this worker drew before must be in the buffer when it reads it back.
  Flush();
  return m_queue.Run([&] { return m_buffer.GetPixel(x, y); });
}

void ViewSurface::Line(int x0, int y0, int x1, int y1, Colour c) { Record(Op{Op::Kind::Line, x0, y0, x1, y1, c, {}, {}}); }

void ViewSurface::FillSolid(int left, int top, int right, int bottom, Colour c) {
  Record(Op{Op::Kind::Fill, left, top, right, bottom, c, {}, {}});
}

// Plain text is drawn on white.
void ViewSurface::Text(int x, int y, const std::string& text) { TextOnColour(x, y, text, RGB(255, 255, 255)); }

void ViewSurface::TextOnColour(int x, int y, const std::string& text, Colour background) {
  if (text.empty()) return;
  Record(Op{Op::Kind::Text, x, y, 0, 0, background, text, {}});
}

void ViewSurface::TextRuns(int x, int y, const std::vector<TextRun>& runs) {
  // One step on the UI thread, where each run's width is known once it is rendered.
  RunStep([this, x, y, runs](Canvas&) {
    int left = x;
    for (const TextRun& run : runs) {
      // Empty runs are skipped, and they add no width.
      if (run.text.empty() || !m_hooks.renderText) continue;
      const Picture& picture = TextPicture(run.text, run.background);
      m_buffer.Blit(left, y, picture);
      left += picture.width;
    }
  });
}

void ViewSurface::DrawBitmap(int x, int y, int id) { Record(Op{Op::Kind::Bitmap, x, y, id, 0, 0, {}, {}}); }

void ViewSurface::DrawBitmapPart(int id, int srcLeft, int srcTop, int srcRight, int srcBottom, int destLeft,
                                 int destTop, int destRight, int destBottom) {
  Op op{Op::Kind::BitmapPart, 0, 0, id, 0, 0, {}, {}};
  op.source = Rect{srcLeft, srcTop, srcRight, srcBottom};
  op.dest = Rect{destLeft, destTop, destRight, destBottom};
  Record(std::move(op));
}

void ViewSurface::PutPixels(int x, int y, int width, std::vector<Colour> pixels) {
  Op op{Op::Kind::Pixels, x, y, width, 0, 0, {}, {}};
  // Shared, so copies of the op refer to one block of pixels.
  op.pixels = std::make_shared<std::vector<Colour>>(std::move(pixels));
  Record(std::move(op));
}

void ViewSurface::RunStep(std::function<void(Canvas&)> step) {
  // An empty step records nothing.
  if (!step) return;
  Record(Op{Op::Kind::Step, 0, 0, 0, 0, 0, {}, std::move(step)});
}

}  // namespace vexalo::app
