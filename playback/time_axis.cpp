#include "playback/time_axis.h"

#include <cmath>

#include "playback/transport.h"

namespace vexalo {

namespace {

// An even position limited to the decoded data, as the pointing logic always made them.
std::uint64_t EvenWithinData(std::uint64_t p) {
  if (p & 1) ++p;
  const std::uint64_t stored = storedBytes.load();
  if (p > stored) {
    p = stored;
    if (p & 1) --p;
  }
  return p;
}

}  // namespace

TimeAxis::TimeAxis(const Rect& rect, std::uint64_t columnBytes, std::uint64_t startBytes)
    : m_rect(rect), m_columnBytes(columnBytes == 0 ? 1 : columnBytes), m_start(startBytes) {}

TimeAxis TimeAxis::Current() {
  const std::uint64_t start = PlayerState.load() == kStateWindowView ? PlayPosBytes.load() : 0;
  return TimeAxis(WaveRect.Load(), ::vexalo::ColumnBytes.load(), start);
}

std::uint64_t TimeAxis::PositionAt(int x) const {
  const int c = x - m_rect.left;
  if (c <= 0) return EvenWithinData(m_start);
  return EvenWithinData(m_start + static_cast<std::uint64_t>(c) * m_columnBytes);
}

int TimeAxis::XOfPosition(std::uint64_t p) const { return XOfBytes(static_cast<double>(p)); }

int TimeAxis::XOfBytes(double p) const {
  // A hair over: a time read back from a column's start lands in that column, not before it.
  const double columns = (p - static_cast<double>(m_start)) / static_cast<double>(m_columnBytes) + 1e-6;
  return m_rect.left + static_cast<int>(std::floor(columns));
}

double TimeAxis::MillisAt(int x) const { return ExactTimeOfPosition(PositionAt(x)); }

int TimeAxis::XOfMillis(double ms) const { return XOfBytes(PositionOfMillis(ms)); }

}  // namespace vexalo
