// The song's spectrogram for the window view's optional band: the energy of 48 bands from 80 Hz
// to 8 kHz (log-spaced, where a voice lives) for every 256 samples of SongBuffer, one byte each.
// Worked out from the song buffer on the worker thread while no decode or playback runs (the
// view's timer starts it; a starting worker stops it, and it goes on later from where it was),
// kept for the song until the song changes, and drawn from what is there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/canvas.h"
#include "common/shared_state.h"
#include "playback/time_axis.h"

namespace vexalo {

constexpr int kSpectrumBands = 48;
constexpr int kSpectrumHop = 256;      // samples per column
constexpr int kSpectrumWindow = 512;   // samples per transform

// The band energies of one transform of `samples` (kSpectrumWindow of them, 16-bit) at
// `sampleRate`, as bytes 0..255 (0 silent, 255 about full scale), lowest band first.
void SpectrumOfWindow(const std::int16_t* samples, int sampleRate, unsigned char (&bands)[kSpectrumBands]);

class Spectrogram {
 public:
  // Starts afresh for the song in SongBuffer now (generation, stored bytes, sample rate): what
  // was worked out before is dropped. Called by the worker that computes.
  void Begin(unsigned generation, std::uint64_t storedBytes, int sampleRate);
  // Computes columns until all are done or `stop` is set; returns whether all are done.
  bool Compute(const std::atomic<bool>& stop);
  // True when it is the spectrogram of that song (begun for it, whatever is ready).
  bool Holds(unsigned generation, std::uint64_t storedBytes, int sampleRate) const;
  // True when every column of the song now in SongBuffer is there.
  bool Complete() const;
  // Columns ready so far, for the song of `generation` (0 for another song).
  std::size_t Ready(unsigned generation) const;
  // Calls read(data, ready) with the ready columns (kSpectrumBands bytes each, column after
  // column) of the song of `generation`, under the lock that keeps Begin from dropping them.
  template <typename Read>
  void ReadColumns(unsigned generation, Read read) const {
    std::lock_guard<std::mutex> hold(m_lock);
    if (generation != m_generation.load()) return;
    read(static_cast<const unsigned char*>(m_data.data()), m_ready.load(std::memory_order_acquire));
  }
  int SampleRate() const { return m_sampleRate.load(); }
  // Bytes held (for the memory figure of the benchmark).
  std::size_t HeldBytes() const;

 private:
  mutable std::mutex m_lock;
  std::atomic<unsigned> m_generation{0};
  std::atomic<int> m_sampleRate{0};
  std::atomic<std::size_t> m_ready{0};
  std::atomic<std::size_t> m_columns{0};
  std::atomic<std::uint64_t> m_stored{0};
  std::vector<unsigned char> m_data;  // sized once per song, so ready columns never move
};

// The one spectrogram of the open song.
Spectrogram& SongSpectrogram();

// Whether the window view shows the band (View > Spectrogram). Any thread.
extern std::atomic<bool> SpectrogramShown;

// Starts or goes on computing the open song's spectrogram on the worker thread when it is shown
// and no worker runs, and draws the window view again once a good part more of it (or all of it)
// is ready; true when it did. UI thread (the view's timer).
bool SpectrogramTick();

// The colour of a band value: white for silence through blue and red to yellow for loud.
Colour SpectrumColour(unsigned char value);

// Draws the band for the columns of `axis` into [top, bottom) across the axis's area.
void DrawSpectrogramBand(Canvas& canvas, const TimeAxis& axis, int top, int bottom);

}  // namespace vexalo
