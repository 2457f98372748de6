/*
 * Computes the form view's device-pixel layout from the client size and scale, and keeps the
 * current layout behind a mutex. ComputeViewLayout first scales the minimum extent and finds how
 * far the client exceeds it. It splits the extra height between the waveform and the lower part,
 * then moves each framework piece, button and control by a Follow rule picked from its bitmap id,
 * button index or control id. ApplyViewLayout stores a layout, publishes its panel and scale as
 * ViewGeometry, and resets WaveRect while a song is shown or opening. CurrentViewLayout falls back
 * to the minimum layout until one is applied.
 */
#include "form/view_layout.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/control_ids.h"
#include "common/view_geometry.h"

namespace vexalo {

namespace {

// How a part of the form follows the growth: which of the downward shares move its top and its
// bottom, and whether its left and right move with the growth across.
struct Follow {
  // Down gives 0 for share 0, the waveform's growth for 1, and both growths for any other value.
  int topDown = 0;     // 0 none, 1 the waveform's share, 2 both shares
  int bottomDown = 0;
  bool leftAcross = false;
  bool rightAcross = false;
};

constexpr Follow kFixed{};
constexpr Follow kWithWave{1, 1};               // below the waveform: moves down with it
constexpr Follow kWaveArea{0, 1, false, true};  // the waveform: grows both ways
constexpr Follow kUnderWave{1, 1, false, true}; // the slider: moves down, grows across
constexpr Follow kRightUnderWave{1, 1, true, true};  // the transport buttons
constexpr Follow kLowerHeight{1, 2};            // the editor's frame sides and the editor
constexpr Follow kLowerBottom{2, 2};            // below the panel: the time-adjust block
// The top moves with the waveform and the bottom with both shares, so the face grows in height by
// the lower share and in width by the growth across.
constexpr Follow kPanelFace{1, 2, false, true};
// As kPanelFace, but the left edge moves across too, so the piece shifts rather than widens.
constexpr Follow kPanelRight{1, 2, true, true};
constexpr Follow kPanelTop{1, 1, false, true};
constexpr Follow kPanelBottom{2, 2, false, true};

// Pieces are matched by bitmap id. 255 is placed twice, so its x tells the two apart: at 557 it
// follows the editor's frame, at 740 it moves right with the panel.
Follow FollowOfPiece(int id, int x) {
  switch (id) {
    case 143: return Follow{0, 1, false, true};
    case 246: case 247: case 253: case 257: return kWithWave;
    case 268: case 252: case 267: return kLowerBottom;
    case 254: return kLowerHeight;
    case 255: return x >= 700 ? kPanelRight : kLowerHeight;
    case 259: return kPanelTop;
    case 258: return kPanelBottom;
    case 261: return kPanelFace;
    default: return kFixed;
  }
}

// Controls not named in the cases are chosen by their top in layout pixels: 400 or more moves with
// both shares, anything above moves with the waveform.
Follow FollowOfControl(int id, int top) {
  switch (id) {
    case kIdcEditor: return kLowerHeight;
    case kIdcWaveArea: return kWaveArea;
    case kIdcSlider: return kUnderWave;
    case kIdcAutoAdvance: return kWithWave;
    default: return top >= 400 ? kLowerBottom : kWithWave;  // the time-adjust fields and labels
  }
}

// The ten top buttons stay put. InsertTimeInfo and SideTime move down with the waveform, Adjust
// with both shares, and the five transport buttons also shift right by the growth across.
Follow FollowOfButton(int index) {
  if (index < skin::kTopButtonCount) return kFixed;
  switch (index) {
    case skin::kInsertTimeInfo:
    case skin::kSideTime: return kWithWave;
    case skin::kAdjust: return kLowerBottom;
    default: return kRightUnderWave;
  }
}

class Placer {
 public:
  Placer(double scale, int growX, int growWave, int growLower)
      : m_scale(scale), m_x(growX), m_wave(growWave), m_lower(growLower) {}

  // Rounds to nearest, with halves away from zero: 303 at scale 1.5 is 454.5, which becomes 455.
  int P(int v) const { return static_cast<int>(std::lround(v * m_scale)); }
  int Down(int share) const { return share == 0 ? 0 : share == 1 ? m_wave : m_wave + m_lower; }

  // Each edge is scaled first and the growth added after, because the growth is already in device
  // pixels.
  Rect Place(const Rect& r, const Follow& f) const {
    return Rect{P(r.left) + (f.leftAcross ? m_x : 0), P(r.top) + Down(f.topDown), P(r.right) + (f.rightAcross ? m_x : 0),
                P(r.bottom) + Down(f.bottomDown)};
  }

 private:
  double m_scale;
  int m_x, m_wave, m_lower;
};

// g_layoutSet separates "never set" from a default-built g_layout; both are read and written only
// under g_layoutLock.
std::mutex g_layoutLock;
ViewLayout g_layout;
bool g_layoutSet = false;

}  // namespace

const skin::ControlPlacement* ViewLayout::Control(int id) const {
  if (id == 0) return nullptr;
  for (const skin::ControlPlacement& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

Rect ViewLayout::ControlRect(int id) const {
  const skin::ControlPlacement* c = Control(id);
  return c ? c->rect : Rect{};
}

// The width is max(800, 767) = 800 with these tables; with baseHeight 0 the height is the skin's
// 516.
LayoutExtent MinimumLayoutExtent(int baseHeight) {
  const skin::Extent skin = skin::SkinExtent();
  return LayoutExtent{std::max(kLayoutBaseWidth, skin.width), std::max(baseHeight, skin.height)};
}

ViewLayout ComputeViewLayout(int width, int height, double scale, int baseHeight) {
  // The negated comparison also catches NaN, so zero, negative and NaN scales all fall back to 1.
  if (!(scale > 0.0)) scale = 1.0;
  const LayoutExtent minimum = MinimumLayoutExtent(baseHeight);
  ViewLayout layout;
  layout.scale = scale;
  const int minWidth = static_cast<int>(std::lround(minimum.width * scale));
  const int minHeight = static_cast<int>(std::lround(minimum.height * scale));
  layout.width = std::max(width, minWidth);
  layout.height = std::max(height, minHeight);
  layout.growX = layout.width - minWidth;
  const int growY = layout.height - minHeight;
  // growY is never negative because height was raised to minHeight. An odd pixel goes to the lower
  // part: 101 gives 50 to the waveform and 51 below.
  layout.growWave = growY / 2;
  layout.growLower = growY - layout.growWave;
  const Placer place(scale, layout.growX, layout.growWave, layout.growLower);

  for (const skin::Placement& p : skin::FrameworkPlacements()) {
    const SkinSlice slice = skin::SliceOf(p.id);
    const Rect natural{p.x, p.y, p.x + slice.width, p.y + slice.height};
    layout.framework.push_back(PlacedPiece{slice, place.Place(natural, FollowOfPiece(p.id, p.x))});
  }
  for (int n = 0; n < skin::kButtonCount; ++n) {
    const skin::Button& b = skin::ButtonAt(n);
    const Follow f = FollowOfButton(n);
    // Hit rectangles are inclusive: their far edges are the pixels before the next ones.
    const Rect hit = place.Place(Rect{b.hit.left, b.hit.top, b.hit.right + 1, b.hit.bottom + 1}, f);
    // A zero-size rectangle moves just the drawing point, by the same rule as the hit rectangle.
    const Rect at = place.Place(Rect{b.x, b.y, b.x, b.y}, f);
    layout.buttons[static_cast<std::size_t>(n)] =
        PlacedButton{at.left, at.top, skin::HitRect{hit.left, hit.top, hit.right - 1, hit.bottom - 1}};
  }
  for (const skin::ControlPlacement& c : skin::ControlPlacements()) {
    skin::ControlPlacement moved = c;
    // The rule is chosen from the control's unmoved layout-pixel top.
    moved.rect = place.Place(c.rect, FollowOfControl(c.id, c.rect.top));
    layout.controls.push_back(moved);
  }
  const Rect field = skin::kWaveField;
  // Converted from inclusive to half-open and moved like the waveform area.
  layout.waveField = place.Place(Rect{field.left, field.top, field.right + 1, field.bottom + 1}, kWaveArea);
  // If bitmap 261 is missing, panel keeps its default Rect.
  for (const PlacedPiece& piece : layout.framework)
    if (piece.slice.id == 261) layout.panel = piece.dest;
  return layout;
}

Rect WaveRectInside(const Rect& area, double scale) {
  // The inset is scaled and rounded: at scale 1.5, 7.5 rounds to 8 pixels.
  return Rect{area.left, area.top, area.right - static_cast<int>(std::lround(5 * scale)), area.bottom};
}

// Returns a copy, so a caller keeps one consistent layout while another thread applies a new one.
ViewLayout CurrentViewLayout() {
  std::lock_guard<std::mutex> hold(g_layoutLock);
  if (!g_layoutSet) {
    // First use gives the minimum layout at scale 1; baseHeight 0 lets the skin's extent set the
    // height.
    g_layout = ComputeViewLayout(0, 0, 1.0, 0);
    g_layoutSet = true;
  }
  return g_layout;
}

void ApplyViewLayout(const ViewLayout& layout) {
  {
    std::lock_guard<std::mutex> hold(g_layoutLock);
    g_layout = layout;
    g_layoutSet = true;
  }
  // The geometry is stored after the lock is released, from the same layout just made current.
  ViewGeometry geometry;
  geometry.panel = layout.panel;
  geometry.panelFace = skin::SliceOf(261);
  geometry.scale = layout.scale;
  StoreViewGeometry(geometry);
  // A song's waveform follows at once; before one opens, the open command sets it.
  if (SongShown() || PlayerState.load() == kStateOpening)
    WaveRect = WaveRectInside(layout.ControlRect(kIdcWaveArea), layout.scale);
}

}  // namespace vexalo
