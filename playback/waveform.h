// Drawing the song's waveform from SongBuffer into WaveRect: the whole song (PlayerState 2) or a
// window of frames from PlayPosBytes with a grid (PlayerState 99). The drawings fix ColumnBytes.
#pragma once

#include <cstdint>

#include "common/canvas.h"
#include "common/shared_state.h"

namespace vexalo {

constexpr Colour kWaveBackground = RGB(255, 255, 255);
constexpr Colour kWaveColour = RGB(0, 200, 100);
constexpr Colour kGridColour = RGB(0, 100, 200);

// The sample at byte offset of SongBuffer divided by 512, truncated toward zero (-64..63).
int SampleHeight(std::uint64_t offset);

// The height in pixels of a sample when full scale is `amplitude` pixels, truncated toward zero:
// sample / 512 at the minimum size's 64.
int ScaledHeight(int sample, int amplitude);

// The rows of a waveform rectangle: where the zero line runs and how tall full scale stands
// (64 pixels at the minimum size, growing with the rectangle), and in the window view the time
// ruler under the top read-outs and, when shown, the spectrogram band above the bottom ones.
// Markers run from markTop to markBottom. Offsets follow `scale`.
struct WaveBands {
  int middle = 0;
  int amplitude = 64;
  int markTop = 0;
  int markBottom = 0;
  Rect ruler;     // empty in the whole view
  Rect spectrum;  // empty unless shown
};
WaveBands BandsOf(const Rect& r, double scale, bool windowView, bool spectrogram);
// The bands of WaveRect for the view shown now.
WaveBands CurrentBands();

// Per-channel bytes per pixel column for `bytes` of song over `width` columns: truncated, made
// even, and never below one sample (2), so drawing loops always advance.
std::uint64_t ComputeColumnStep(std::uint64_t bytes, int channels, int width);

// Whole view; acts only in PlayerState 2. Sets ColumnBytes and ColumnStep, repaints the
// read-outs and empties the side-time field.
void DrawWholeWave(Canvas& canvas);

// Window view of `length` bytes from PlayPosBytes; acts only in PlayerState 2 or 99 and returns
// the per-channel step (0 without drawing otherwise). Sets ColumnBytes = channels x step.
std::uint64_t DrawWindowWave(Canvas& canvas, std::uint64_t length);

// The routine DrawWindowWave (and the window player) calls to refresh the side-time field,
// installed by the Side Time command; nothing is called while none is installed. Returns the
// routine installed before.
using SideTimeRoutine = void (*)();
SideTimeRoutine SetSideTimeRoutine(SideTimeRoutine routine);
void CallSideTimeRoutine();

}  // namespace vexalo
