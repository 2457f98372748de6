#include "playback/waveform.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "common/control_ids.h"
#include "common/song_buffer.h"
#include "common/shared_state.h"
#include "common/view_geometry.h"
#include "playback/markers.h"
#include "playback/ruler.h"
#include "playback/frequency_band.h"
#include "playback/time_axis.h"
#include "playback/pointing.h"
#include "playback/readout.h"
#include "playback/transport.h"

namespace vexalo {

namespace {

std::atomic<SideTimeRoutine> g_sideTime{nullptr};

int SongChannels() { return std::max(1, SongInfo.channels.load()); }

constexpr int kFillBeyondRight = 3;  // the white fill reaches 3 pixels past the right edge

int FillEnd(const Rect& r, double scale) { return r.right + ScaledBy(scale, kFillBeyondRight); }

void FillBackground(Canvas& canvas, const Rect& r, double scale) {
  canvas.FillSolid(r.left, r.top, FillEnd(r, scale), r.bottom, kWaveBackground);
}

int SampleOf(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

// Lowest and highest sample of the song bytes [from, to), read one by one.
void ScanHeights(std::uint64_t from, std::uint64_t to, int& low, int& high) {
  to = std::min(to, SongUsableBytes() & ~std::uint64_t{1});
  for (std::uint64_t i = from; i < to; i += 2) {
    const int h = SampleOf(SongBuffer + i);
    low = std::min(low, h);
    high = std::max(high, h);
  }
}

// The lowest and highest sample of every block of the song, kept as the song grows, so that a
// whole-view column of a long song costs a few hundred look-ups instead of a third of a million
// samples. Drawings come from the UI thread and the workers: one lock.
class HeightSummary {
 public:
  static constexpr std::uint64_t kBlockBytes = 4096;

  void Heights(std::uint64_t from, std::uint64_t to, int& low, int& high) {
    std::lock_guard<std::mutex> hold(m_lock);
    Follow(to);
    const std::uint64_t firstBlock = (from + kBlockBytes - 1) / kBlockBytes;
    const std::uint64_t endBlock = std::min<std::uint64_t>(to / kBlockBytes, m_low.size());
    if (firstBlock >= endBlock) {
      ScanHeights(from, to, low, high);
      return;
    }
    ScanHeights(from, firstBlock * kBlockBytes, low, high);
    for (std::uint64_t b = firstBlock; b < endBlock; ++b) {
      low = std::min<int>(low, m_low[b]);
      high = std::max<int>(high, m_high[b]);
    }
    ScanHeights(endBlock * kBlockBytes, to, low, high);
  }

 private:
  // Summarises the whole blocks below `to` that the decoded data holds; starts afresh for a new
  // song.
  void Follow(std::uint64_t to) {
    const unsigned generation = SongGeneration();
    if (generation != m_generation) {
      m_generation = generation;
      m_low.clear();
      m_high.clear();
    }
    const std::uint64_t blocks = std::min(to, storedBytes.load(std::memory_order_acquire)) / kBlockBytes;
    while (m_low.size() < blocks) {
      int low = 0, high = 0;
      const std::uint64_t at = m_low.size() * kBlockBytes;
      ScanHeights(at, at + kBlockBytes, low, high);
      m_low.push_back(static_cast<std::int16_t>(low));
      m_high.push_back(static_cast<std::int16_t>(high));
    }
  }

  std::mutex m_lock;
  unsigned m_generation = ~0u;
  std::vector<std::int16_t> m_low, m_high;
};

HeightSummary g_heights;

// One column: the span from its lowest to its highest sample, the zero line included.
void DrawColumn(Canvas& canvas, int x, const WaveBands& bands, int low, int high) {
  high = ScaledHeight(high, bands.amplitude);
  low = ScaledHeight(low, bands.amplitude);
  if (high > 0) canvas.Line(x, bands.middle, x, bands.middle - high, kWaveColour);
  if (low < 0) canvas.Line(x, bands.middle, x, bands.middle - low, kWaveColour);
}

// The width of a character of the read-out font, for cutting labels to their room.
int CharWidth(double scale) { return std::max(1, ScaledBy(scale, 7)); }

void DrawMarkerLayer(Canvas& canvas, const TimeAxis& axis, const WaveBands& bands, double scale) {
  const std::vector<Marker> markers = AllMarkers();
  if (markers.empty()) return;
  DrawMarkers(canvas, axis, markers, bands.markTop, bands.markBottom, bands.markTop + ScaledBy(scale, 1), CharWidth(scale));
}

}  // namespace

SideTimeRoutine SetSideTimeRoutine(SideTimeRoutine routine) { return g_sideTime.exchange(routine); }

void CallSideTimeRoutine() {
  if (SideTimeRoutine routine = g_sideTime.load()) routine();
}

int SampleHeight(std::uint64_t offset) {
  if (offset + 1 >= SongUsableBytes()) return 0;
  auto sample = static_cast<std::int16_t>(SongBuffer[offset] | SongBuffer[offset + 1] << 8);
  return sample / 512;
}

std::uint64_t ComputeColumnStep(std::uint64_t bytes, int channels, int width) {
  if (channels < 1) channels = 1;
  if (width < 1) width = 1;
  auto step = static_cast<std::uint64_t>(static_cast<double>(bytes) / channels / width);
  if (step & 1u) --step;
  return std::max<std::uint64_t>(step, 2);
}

int ScaledHeight(int sample, int amplitude) { return sample * amplitude / 32768; }

WaveBands BandsOf(const Rect& r, double scale, bool windowView, bool spectrogram) {
  WaveBands b;
  const int height = r.bottom - r.top;
  auto fullScale = [scale](int top, int bottom) {
    // 64 pixels for the 148 rows of the minimum size, in proportion when taller.
    return std::max(ScaledBy(scale, 64), (bottom - top) * 32 / 74);
  };
  b.middle = r.top + height / 2;
  b.amplitude = fullScale(r.top, r.bottom);
  b.markTop = r.top + ScaledBy(scale, 21);
  b.markBottom = r.bottom - ScaledBy(scale, 27);
  if (!windowView) return b;
  b.ruler = Rect{r.left, r.top + ScaledBy(scale, 21), r.right + 1, r.top + ScaledBy(scale, 38)};
  b.markTop = b.ruler.bottom;
  if (spectrogram) {
    const int free = b.markBottom - b.ruler.bottom;
    const int band = std::max(ScaledBy(scale, 24), free * 2 / 5);
    b.spectrum = Rect{r.left, b.markBottom - band, r.right + 1, b.markBottom};
    b.markBottom = b.spectrum.top;
    const int top = b.ruler.bottom, bottom = b.spectrum.top;
    b.middle = top + (bottom - top) / 2;
    b.amplitude = std::max(4, std::min((bottom - top) / 2 - 1, fullScale(top, bottom)));
  }
  return b;
}

WaveBands CurrentBands() {
  return BandsOf(WaveRect.Load(), LoadViewGeometry().scale, PlayerState.load() == kStateWindowView,
                 SpectrogramShown.load());
}

void DrawWholeWave(Canvas& canvas) {
  if (PlayerState.load() != kStateWholeView) return;
  const Rect r = WaveRect;
  const double scale = LoadViewGeometry().scale;
  const WaveBands bands = BandsOf(r, scale, false, false);
  const int channels = SongChannels();
  const std::uint64_t stored = storedBytes.load(std::memory_order_acquire);
  const std::uint64_t step = ComputeColumnStep(stored, channels, r.Width());
  const std::uint64_t columnBytes = static_cast<std::uint64_t>(channels) * step;
  ColumnBytes.store(columnBytes);

  FillBackground(canvas, r, scale);
  const int middle = bands.middle;
  // A truncated step draws a few columns more than the width; for a very short song it can be
  // many more, so columns stop where the white fill ends instead of running onto the skin.
  const int lastX = FillEnd(r, scale);
  int x = r.left;
  for (std::uint64_t i = 0; i < stored && x < lastX; i += columnBytes, ++x) canvas.SetPixel(x, middle, kWaveColour);
  // Each column stands for all the samples of its bytes: loud and quiet parts tell apart.
  x = r.left;
  for (std::uint64_t i = 0; i < stored && x < lastX; i += columnBytes, ++x) {
    int low = 0, high = 0;
    g_heights.Heights(i, std::min(i + columnBytes, stored), low, high);
    DrawColumn(canvas, x, bands, low, high);
  }
  DrawMarkerLayer(canvas, TimeAxis(r, columnBytes, 0), bands, scale);

  if (PlayerState.load() == kStateWholeView) {
    FollowPointerAfterRescale();
    ShowReadout(kIdcProgressSlot, ProgressText.Get());
    ShowReadout(kIdcStartSlot, StartTimeText.Get());
    ShowReadout(kIdcEndSlot, EndTimeText.Get());
    ShowReadout(kIdcPlaySlot, PlayTimeText.Get());
    ShowReadout(kIdcCursorSlot, CursorTimeText.Get());
  }
  ShowReadout(kIdcSideTime, "");
  ColumnStep.store(step);
}

std::uint64_t DrawWindowWave(Canvas& canvas, std::uint64_t length) {
  const int state = PlayerState.load();
  if (!SongShown(state)) return 0;
  const Rect r = WaveRect;
  const int channels = SongChannels();
  const std::uint64_t step = ComputeColumnStep(length, channels, r.Width());
  const std::uint64_t columnBytes = static_cast<std::uint64_t>(channels) * step;
  const std::uint64_t start = PlayPosBytes.load();
  const std::uint64_t stored = storedBytes.load(std::memory_order_acquire);
  const std::int64_t windowEnd = static_cast<std::int64_t>(start) - SongBytesPerFrame() + static_cast<std::int64_t>(length);
  std::uint64_t end = windowEnd < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(windowEnd), stored);

  const double scale = LoadViewGeometry().scale;
  const WaveBands bands = BandsOf(r, scale, true, SpectrogramShown.load());
  const TimeAxis axis(r, columnBytes, start);
  FillBackground(canvas, r, scale);
  // The span dragged out on the ruler, tinted across the whole height.
  if (const std::optional<SelectedSpan> selected = RulerSelection()) {
    const int from = std::max(r.left, axis.XOfPosition(selected->from));
    const int to = std::min(FillEnd(r, scale), axis.XOfPosition(selected->to));
    if (from < to) canvas.FillSolid(from, r.top, to, r.bottom, kSelectionColour);
  }
  const int middle = bands.middle;
  const int lastX = FillEnd(r, scale);
  int x = r.left;
  for (std::uint64_t i = start; i < end && x < lastX; i += columnBytes, ++x) canvas.SetPixel(x, middle, kWaveColour);

  const int gridTop = r.top + ScaledBy(scale, 30);
  const int across = std::max(1, static_cast<int>(static_cast<float>(r.right - r.left) * 0.0476190485f));
  for (int gx = r.left; gx < r.right; gx += across)
    canvas.FillSolid(gx, gridTop, gx + 1, std::max(gridTop, r.bottom - ScaledBy(scale, 34)), kGridColour);
  const int down = std::max(1, static_cast<int>(static_cast<float>(r.bottom - r.top) * 0.142857149f));
  for (int gy = gridTop; gy < r.bottom - ScaledBy(scale, 30); gy += down)
    canvas.FillSolid(r.left, gy, std::max(r.left, r.right), gy + 1, kGridColour);

  // A column covers the zero line and every sample within it, up to the highest and down to the
  // lowest.
  x = r.left;
  for (std::uint64_t i = start; i < end && x < lastX; i += columnBytes, ++x) {
    int low = 0, high = 0;
    ScanHeights(i, std::min(i + columnBytes, end), low, high);
    DrawColumn(canvas, x, bands, low, high);
  }
  if (bands.spectrum.Height() > 0) DrawSpectrogramBand(canvas, axis, bands.spectrum.top, bands.spectrum.bottom);
  DrawRuler(canvas, axis, bands.ruler, scale);
  DrawMarkerLayer(canvas, axis, bands, scale);

  ColumnBytes.store(columnBytes);
  FollowPointerAfterRescale();
  ShowReadout(kIdcProgressSlot, ProgressText.Get());
  ShowReadout(kIdcStartSlot, WindowStartText.Get());
  ShowReadout(kIdcEndSlot, WindowEndText.Get());
  ShowReadout(kIdcPlaySlot, PlayTimeText.Get());
  ShowReadout(kIdcCursorSlot, CursorTimeText.Get());
  CallSideTimeRoutine();
  return step;
}

}  // namespace vexalo
