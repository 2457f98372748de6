/*
 * Places and paints short read-out texts. ReadoutPlace maps a slot to a point in the wave
 * rectangle, scaled, and shifted when the rectangle is wider than the minimum. CopyReadoutText
 * bounds the text into a zero-ended buffer. ShowReadout either sets a control's text or paints the
 * bounded text at that place, on a canvas leased from the active view.
 */
#include "playback/readout.h"

#include <algorithm>
#include <cstring>

#include "common/control_ids.h"
#include "common/view_geometry.h"
#include "common/view_port.h"

namespace vexalo {

void CopyReadoutText(std::string_view text, char (&buffer)[kTextCapacity]) {
  // Zeroing first means the buffer ends in a zero whatever length is copied.
  std::memset(buffer, 0, sizeof buffer);
  std::size_t n = text.size();
  if (n > kTextCapacity - 1) n = kTextCapacity - 1;
  const void* zero = std::memchr(text.data(), 0, n);
  // An embedded zero byte ends the text there.
  if (zero != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
  std::memcpy(buffer, text.data(), n);
}

ReadoutPoint ReadoutPlace(int slot, const Rect& r, double scale) {
  // The places of the minimum size, scaled; a wider rectangle moves the middle texts to keep the
  // middle and the End Time to keep its distance from the right edge.
  const int wider = std::max(0, r.Width() - ScaledBy(scale, 728));
  switch (slot) {
    case kIdcProgressSlot: return {r.left + ScaledBy(scale, 10), r.bottom - ScaledBy(scale, 25)};
    case kIdcCursorSlot: return {r.left + ScaledBy(scale, 270) + wider / 2, r.bottom - ScaledBy(scale, 25)};
    case kIdcStartSlot: return {r.left + ScaledBy(scale, 10), r.top + ScaledBy(scale, 5)};
    case kIdcEndSlot: return {r.left + ScaledBy(scale, 570) + wider, r.top + ScaledBy(scale, 5)};
    case kIdcPlaySlot: return {r.left + ScaledBy(scale, 270) + wider / 2, r.top + ScaledBy(scale, 5)};
    // kNoPlace tells ShowReadout there is nothing to paint.
    default: return {kNoPlace, kNoPlace};
  }
}

void ShowReadout(int slot, const std::string& text) {
  ViewPort* view = ActiveView.load();
  if (view == nullptr) return;
  switch (slot) {
    // These three slots are controls, so the text is set on them rather than painted.
    case kIdcEditor:
    case kIdcSideTime:
    case kIdcAdjustPreview:
      view->SetControlText(slot, text);
      return;
    default: break;
  }

  const ReadoutPoint at = ReadoutPlace(slot, WaveRect.Load(), LoadViewGeometry().scale);
  if (at.x == kNoPlace) return;
  const int x = at.x, y = at.y;
  char buffer[kTextCapacity];
  CopyReadoutText(text, buffer);
  CanvasLease canvas(*view);
  // strlen stops at the first zero, matching where CopyReadoutText cut the text.
  canvas->Text(x, y, std::string(buffer, std::strlen(buffer)));
}

}  // namespace vexalo
