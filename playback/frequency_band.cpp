/*
 * Computes and draws a band spectrogram of the song buffer. Each column is a Hann-windowed
 * 512-sample real FFT done as one 256-point complex FFT plus a split step. Its power is summed
 * into 48 log-spaced bands from 80 Hz up to 8 kHz, or Nyquist if lower, and mapped from an 80 dB
 * range into a byte. Spectrogram::Begin sizes storage for one song, and Compute fills columns in
 * batches on idle work, publishing m_ready with release for readers that load it with acquire.
 * SpectrogramTick, run by the UI timer, starts that work and repaints in steps, while
 * DrawSpectrogramBand reads the ready columns under the lock.
 */
#include "playback/frequency_band.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

#include "common/repaint.h"
#include "common/song_buffer.h"
#include "common/worker.h"
#include "playback/transport.h"

namespace vexalo {

std::atomic<bool> SpectrogramShown{false};

namespace {

constexpr int kHalf = kSpectrumWindow / 2;  // the complex transform's size
constexpr double kLowHz = 80.0, kHighHz = 8000.0;
// Band levels map -90 dB to 0 and -10 dB (floor plus range) or louder to 255.
constexpr double kFloorDb = -90.0, kRangeDb = 80.0;
constexpr double kPi = 3.14159265358979323846;

// Tables of one transform size: the Hann window, the bit reversal and the twiddles.
struct Tables {
  std::array<float, kSpectrumWindow> window{};
  std::array<int, kHalf> reversed{};
  std::array<std::complex<float>, kHalf / 2> twiddle{};  // e^(-2 pi i k / kHalf)
  std::array<std::complex<float>, kHalf> split{};        // e^(-2 pi i k / kSpectrumWindow)
  Tables() {
    for (int n = 0; n < kSpectrumWindow; ++n)
      window[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * n / kSpectrumWindow));
    int bits = 0;
    while ((1 << bits) < kHalf) ++bits;
    for (int i = 0; i < kHalf; ++i) {
      int r = 0;
      // Reverses the low `bits` bits of i: with 8 bits, 1 becomes 128 and 3 becomes 192.
      for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      reversed[static_cast<std::size_t>(i)] = r;
    }
    // Only kHalf/2 twiddles are needed, since k * stride in the butterflies stays below kHalf/2.
    for (int k = 0; k < kHalf / 2; ++k) twiddle[static_cast<std::size_t>(k)] = std::polar(1.0f, static_cast<float>(-2 * kPi * k / kHalf));
    for (int k = 0; k < kHalf; ++k)
      split[static_cast<std::size_t>(k)] = std::polar(1.0f, static_cast<float>(-2 * kPi * k / kSpectrumWindow));
  }
};

const Tables& TheTables() {
  // Built on first use; the language makes the construction of a function-local static
  // thread-safe.
  static const Tables tables;
  return tables;
}

// The bins [first, last) of each band at a sample rate.
struct BandBins {
  std::array<int, kSpectrumBands> first{}, last{};
};

// At 44100 Hz a bin is about 86.1 Hz. Band 0 (80 to 88 Hz) rounds to bins 1 and 1, widened to [1,
// 2), and band 47 (about 7268 to 8000 Hz) becomes [84, 93). Low bands can therefore share a bin.
BandBins BinsFor(int sampleRate) {
  BandBins b;
  const double binHz = static_cast<double>(sampleRate) / kSpectrumWindow;
  const double high = std::min(kHighHz, sampleRate / 2.0);
  for (int i = 0; i < kSpectrumBands; ++i) {
    const double lo = kLowHz * std::pow(high / kLowHz, static_cast<double>(i) / kSpectrumBands);
    const double hi = kLowHz * std::pow(high / kLowHz, static_cast<double>(i + 1) / kSpectrumBands);
    int first = static_cast<int>(std::floor(lo / binHz + 0.5));
    int last = static_cast<int>(std::floor(hi / binHz + 0.5));
    // Bin 0 (DC) is never used, each band gets at least one bin, and no band reaches past kHalf.
    first = std::clamp(first, 1, kHalf - 1);
    last = std::clamp(std::max(last, first + 1), first + 1, kHalf);
    b.first[static_cast<std::size_t>(i)] = first;
    b.last[static_cast<std::size_t>(i)] = last;
  }
  return b;
}

// Band values of one window, with the bins of its sample rate.
void Analyse(const std::int16_t* samples, const BandBins& bins, unsigned char* out) {
  const Tables& t = TheTables();
  std::array<std::complex<float>, kHalf> z;
  // The real window packed two samples to a complex value: one half-size transform does it.
  for (int n = 0; n < kHalf; ++n) {
    const auto r = static_cast<std::size_t>(t.reversed[static_cast<std::size_t>(n)]);
    z[r] = std::complex<float>(samples[2 * n] * t.window[static_cast<std::size_t>(2 * n)],
                               samples[2 * n + 1] * t.window[static_cast<std::size_t>(2 * n + 1)]);
  }
  // Radix-2 decimation in time: butterflies of size 2, 4, ... kHalf.
  for (int size = 2; size <= kHalf; size <<= 1) {
    const int half = size / 2, stride = kHalf / size;
    for (int start = 0; start < kHalf; start += size)
      for (int k = 0; k < half; ++k) {
        const auto a = static_cast<std::size_t>(start + k), b = a + static_cast<std::size_t>(half);
        const std::complex<float> w = t.twiddle[static_cast<std::size_t>(k * stride)] * z[b];
        z[b] = z[a] - w;
        z[a] += w;
      }
  }
  std::array<float, kHalf> power;
  // The spectra of the even and odd samples are separated by conjugate symmetry, where (kHalf - k)
  // % kHalf maps k = 0 to itself, then recombined as even + e^(-2 pi i k / N) odd.
  for (int k = 0; k < kHalf; ++k) {
    const std::complex<float> zk = z[static_cast<std::size_t>(k)];
    const std::complex<float> zm = std::conj(z[static_cast<std::size_t>((kHalf - k) % kHalf)]);
    const std::complex<float> even = 0.5f * (zk + zm);
    const std::complex<float> odd = std::complex<float>(0.0f, -0.5f) * (zk - zm);
    const std::complex<float> x = even + t.split[static_cast<std::size_t>(k)] * odd;
    power[static_cast<std::size_t>(k)] = std::norm(x);
  }
  // Full scale: a sine of amplitude 32768 under the window peaks at 32768 x N / 4.
  constexpr double full = 32768.0 * kSpectrumWindow / 4;
  constexpr double fullPower = full * full;
  for (int i = 0; i < kSpectrumBands; ++i) {
    double e = 0;
    for (int k = bins.first[static_cast<std::size_t>(i)]; k < bins.last[static_cast<std::size_t>(i)]; ++k)
      e += power[static_cast<std::size_t>(k)];
    // The 1e-12 keeps log10 off zero, so silence gives -120 dB and a value of 0. A band at -50 dB
    // gives (40 / 80) x 255, rounded to 128.
    const double db = 10.0 * std::log10(e / fullPower + 1e-12);
    const double v = std::clamp((db - kFloorDb) / kRangeDb, 0.0, 1.0);
    out[i] = static_cast<unsigned char>(std::lround(v * 255.0));
  }
}

Spectrogram g_spectrogram;

// What the last repaint of the band showed.
std::size_t g_shownReady = 0;
// ~0u differs from any other generation, so the first tick resets g_shownReady.
unsigned g_shownGeneration = ~0u;

}  // namespace

void SpectrumOfWindow(const std::int16_t* samples, int sampleRate, unsigned char (&bands)[kSpectrumBands]) {
  Analyse(samples, BinsFor(sampleRate), bands);
}

void Spectrogram::Begin(unsigned generation, std::uint64_t storedBytes, int sampleRate) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Stored bytes are 16-bit samples, and a trailing partial hop gets no column: 1,000,000 bytes
  // gives 500,000 samples and 1953 columns.
  const std::uint64_t samples = storedBytes / 2;
  m_columns.store(static_cast<std::size_t>(samples / kSpectrumHop));
  m_stored.store(storedBytes);
  // The storage is zeroed and fixed in size under the lock, so ReadColumns never sees it
  // reallocated, and m_ready restarts at 0.
  m_data.assign(m_columns.load() * kSpectrumBands, 0);
  m_data.shrink_to_fit();
  m_ready.store(0, std::memory_order_release);
  m_sampleRate.store(sampleRate);
  m_generation.store(generation);
}

bool Spectrogram::Compute(const std::atomic<bool>& stop) {
  // The max keeps a zero sample rate from dividing by zero in BinsFor.
  const BandBins bins = BinsFor(std::max(1, m_sampleRate.load()));
  const auto* samples = reinterpret_cast<const std::int16_t*>(SongBuffer);
  const std::uint64_t totalSamples = m_stored.load() / 2;
  const std::size_t columns = m_columns.load();
  // Starts at the published count, so a run stopped earlier continues where it left off.
  std::size_t c = m_ready.load(std::memory_order_acquire);
  std::array<std::int16_t, kSpectrumWindow> window{};
  while (c < columns) {
    if (stop.load(std::memory_order_relaxed)) return false;
    // A batch, then the stop word again: a starting worker waits one batch at most.
    const std::size_t end = std::min(columns, c + 64);
    for (; c < end; ++c) {
      // Each column's window is centred on its hop.
      const std::int64_t from = static_cast<std::int64_t>(c) * kSpectrumHop + kSpectrumHop / 2 - kSpectrumWindow / 2;
      const std::int16_t* source = nullptr;
      if (from >= 0 && static_cast<std::uint64_t>(from) + kSpectrumWindow <= totalSamples) {
        source = samples + from;
      } else {
        for (int n = 0; n < kSpectrumWindow; ++n) {
          const std::int64_t at = from + n;
          window[static_cast<std::size_t>(n)] =
              at >= 0 && static_cast<std::uint64_t>(at) < totalSamples ? samples[at] : std::int16_t{0};
        }
        source = window.data();
      }
      Analyse(source, bins, m_data.data() + c * kSpectrumBands);
    }
    // Published once per batch; the release pairs with the readers' acquire so the bytes of ready
    // columns are visible to them.
    m_ready.store(c, std::memory_order_release);
  }
  return true;
}

bool Spectrogram::Holds(unsigned generation, std::uint64_t stored, int sampleRate) const {
  return m_generation.load() == generation && m_stored.load() == stored && m_sampleRate.load() == sampleRate;
}

// Compares against the song as it is now, so a changed song or rate counts as incomplete.
bool Spectrogram::Complete() const {
  return Holds(SongGeneration(), storedBytes.load(), SongInfo.sampleRate.load()) &&
         m_ready.load(std::memory_order_acquire) == m_columns.load();
}

std::size_t Spectrogram::Ready(unsigned generation) const {
  return m_generation.load() == generation ? m_ready.load(std::memory_order_acquire) : 0;
}

std::size_t Spectrogram::HeldBytes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_data.capacity();
}

Spectrogram& SongSpectrogram() { return g_spectrogram; }

bool SpectrogramTick() {
  // No work and no repaint while the band is hidden, no song is shown or a decode runs.
  if (!SpectrogramShown.load() || !SongShown() || Decoding.load() != 0) return false;
  Spectrogram& s = g_spectrogram;
  const unsigned generation = SongGeneration();
  // The work calls Begin only when the spectrogram belongs to another song, otherwise it resumes
  // from m_ready.
  if (WorkerBusy.load() == 0 && !IdleWorkRunning() && !s.Complete()) {
    const std::uint64_t stored = storedBytes.load();
    const int rate = SongInfo.sampleRate.load();
    StartIdleWork([generation, stored, rate](const std::atomic<bool>& stop) {
      Spectrogram& work = g_spectrogram;
      if (!work.Holds(generation, stored, rate)) work.Begin(generation, stored, rate);
      work.Compute(stop);
    });
  }
  // The band shows more once a good part more is ready, and when all of it is.
  const std::size_t ready = s.Ready(generation);
  if (generation != g_shownGeneration) {
    g_shownGeneration = generation;
    g_shownReady = 0;
  }
  if (ready == g_shownReady) return false;
  // Short of completion, a repaint waits for 4096 more columns (1,048,576 samples).
  if (!s.Complete() && ready < g_shownReady + 4096) return false;
  g_shownReady = ready;
  // g_shownReady advances even when the repaint is skipped here.
  if (PlayerState.load() != kStateWindowView || WorkerBusy.load() != 0) return false;
  RepaintView();
  return true;
}

// With 7 stops, n is 6. Value 128 gives scaled 768, i = 3 and f = 3, just past magenta. Value 255
// gives i = 5 and f = 255, exactly the last stop.
Colour SpectrumColour(unsigned char value) {
  // White, pale blue, blue, magenta, red, orange, yellow.
  static const Colour stops[] = {RGB(255, 255, 255), RGB(200, 220, 255), RGB(60, 90, 220), RGB(170, 40, 170),
                                 RGB(225, 40, 40),   RGB(250, 150, 20),   RGB(255, 240, 80)};
  constexpr int n = static_cast<int>(sizeof stops / sizeof stops[0]) - 1;
  const int scaled = value * n;
  const int i = std::min(scaled / 255, n - 1);
  const int f = scaled - i * 255;
  auto mix = [&](int shift) {
    const int a = static_cast<int>((stops[i] >> shift) & 0xFF), b = static_cast<int>((stops[i + 1] >> shift) & 0xFF);
    return static_cast<unsigned>(a + (b - a) * f / 255);
  };
  return RGB(mix(16), mix(8), mix(0));
}

void DrawSpectrogramBand(Canvas& canvas, const TimeAxis& axis, int top, int bottom) {
  const Rect& area = axis.Area();
  const int width = area.right - area.left + 1, height = bottom - top;
  if (width <= 0 || height <= 0) return;
  constexpr Colour kPending = RGB(236, 236, 236);
  static const std::array<Colour, 256> lut = [] {
    std::array<Colour, 256> t{};
    for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = SpectrumColour(static_cast<unsigned char>(v));
    return t;
  }();
  // Each band's row of colours across the columns, then the band's rows copied from it (rows from
  // the bottom, the lowest band, up): the picture is written row by row.
  const std::size_t w = static_cast<std::size_t>(width);
  // Columns not yet ready, or past the stored data, keep the pending grey.
  std::vector<Colour> bandRows(w * kSpectrumBands, kPending);
  const std::uint64_t stored = storedBytes.load();
  g_spectrogram.ReadColumns(SongGeneration(), [&](const unsigned char* data, std::size_t ready) {
    for (std::size_t x = 0; x < w; ++x) {
      // Maps each screen column to a byte position, then to a sample (/2) and a spectrogram column
      // (/hop).
      const std::uint64_t p = axis.StartBytes() + static_cast<std::uint64_t>(x) * axis.ColumnBytes();
      if (p >= stored) break;
      const std::size_t column = static_cast<std::size_t>(p / 2 / kSpectrumHop);
      if (column >= ready) continue;
      const unsigned char* bands = data + column * kSpectrumBands;
      for (std::size_t band = 0; band < kSpectrumBands; ++band) bandRows[band * w + x] = lut[bands[band]];
    }
  });
  std::vector<Colour> pixels(w * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    // Rows go from the bottom up: with height 96, row 95 is band 0 and row 0 is band 47.
    const std::size_t band = static_cast<std::size_t>(std::min(kSpectrumBands - 1, (height - 1 - row) * kSpectrumBands / height));
    std::copy_n(bandRows.begin() + static_cast<std::ptrdiff_t>(band * w), w,
                pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * w));
  }
  canvas.PutPixels(area.left, top, width, std::move(pixels));
}

}  // namespace vexalo
