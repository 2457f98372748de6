/*
 * Picks the word tick under a mouse point and shows the ticks with one of them moved. WordTickAt
 * needs a shown song, a row in the lower half of the marker band and a column inside the time axis
 * before MarkerNear searches. ShowWordTicksWith swaps in the word markers and repaints itself only
 * while no worker is busy.
 */
#include "playback/word_ticks.h"

#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_geometry.h"
#include "playback/time_axis.h"
#include "playback/waveform.h"

namespace vexalo {

std::optional<std::size_t> WordTickAt(const std::vector<Marker>& ticks, int x, int y) {
  if (!SongShown() || ticks.empty()) return std::nullopt;
  const WaveBands bands = CurrentBands();
  // With markTop 100 and markBottom 140, rows 120 through 139 pick ticks up.
  const int top = bands.markTop + (bands.markBottom - bands.markTop) / 2;
  if (y < top || y >= bands.markBottom) return std::nullopt;
  const TimeAxis axis = TimeAxis::Current();
  if (x < axis.Area().left || x > axis.Area().right) return std::nullopt;
  const int near = MarkerNear(axis, ticks, x, ScaledBy(LoadViewGeometry().scale, kWordTickSlack));
  if (near < 0) return std::nullopt;
  return static_cast<std::size_t>(near);
}

double MillisAtColumn(int x) { return TimeAxis::Current().MillisAt(x); }

void ShowWordTicksWith(std::vector<Marker> ticks, std::size_t index, double ms) {
  if (index < ticks.size()) ticks[index].ms = ms;
  SetMarkers(MarkerKind::Word, std::move(ticks));
  if (WorkerBusy.load() == 0) RepaintView();
}

}  // namespace vexalo
