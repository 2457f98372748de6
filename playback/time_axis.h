// The one mapping between the waveform's pixel columns and song time, for the view shown now:
// column x of WaveRect stands for the bytes from (x - left) x ColumnBytes on, counted from the
// window's start (PlayPosBytes) in the window view and from the song's start in the whole view.
// Clicks, the hover read-out, the ruler, the markers, the cursor of a loop and the selection all
// go through it, so they agree at every size.
#pragma once

#include <cstdint>

#include "common/shared_state.h"

namespace vexalo {

class TimeAxis {
 public:
  TimeAxis(const Rect& rect, std::uint64_t columnBytes, std::uint64_t startBytes);

  // The axis of the view shown now (WaveRect, ColumnBytes, and PlayPosBytes in the window view).
  static TimeAxis Current();

  // The song position of column x: even, within the decoded data.
  std::uint64_t PositionAt(int x) const;
  // The column that holds song position p (it may lie outside WaveRect).
  int XOfPosition(std::uint64_t p) const;

  // Time (ms) at column x, and the column of a time: the pair every time-to-pixel question uses.
  double MillisAt(int x) const;
  int XOfMillis(double ms) const;

  const Rect& Area() const { return m_rect; }
  std::uint64_t ColumnBytes() const { return m_columnBytes; }
  std::uint64_t StartBytes() const { return m_start; }

 private:
  int XOfBytes(double p) const;

  Rect m_rect;
  std::uint64_t m_columnBytes;
  std::uint64_t m_start;
};

}  // namespace vexalo
