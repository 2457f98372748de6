// The word ticks over the waveform (the word markers of markers.h) under the mouse: which one a
// press at a point picks up, and the ticks redrawn with one of them at another time while it is
// dragged. UI thread for the picking; the drawings read the markers as they always do.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "playback/markers.h"

namespace vexalo {

// Columns either side of a tick a press still picks it up at (at the minimum size).
constexpr int kWordTickSlack = 3;

// The index into `ticks` of the tick nearest to (x, y) within kWordTickSlack columns, when the
// point lies in the rows the ticks are drawn in (the lower half of the marker band) with a song
// shown; nothing otherwise.
std::optional<std::size_t> WordTickAt(const std::vector<Marker>& ticks, int x, int y);

// The song time (ms) at column x of the view shown now.
double MillisAtColumn(int x);

// Shows `ticks` with tick `index` at `ms` instead of its own time and redraws the view (the
// playback's own drawing does it while it runs).
void ShowWordTicksWith(std::vector<Marker> ticks, std::size_t index, double ms);

}  // namespace vexalo
