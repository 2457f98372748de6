// The marker layer over the waveform: labelled points in song time, drawn as lines across the
// wave band with their labels beside them, in the whole view and the window view. Each kind of
// marker has its own list, replaced whole by whoever owns it (the stamped lyric lines now; word
// ticks can take a kind of their own), so a drawing on any thread sees a whole list.
#pragma once

#include <string>
#include <vector>

#include "common/canvas.h"
#include "playback/time_axis.h"

namespace vexalo {

enum class MarkerKind : int { Line = 0, Word = 1 };
constexpr int kMarkerKinds = 2;

struct Marker {
  double ms = 0;       // song time
  std::string label;   // UTF-8, as the lyrics hold it; may be empty
  MarkerKind kind = MarkerKind::Line;
  bool operator==(const Marker&) const = default;
};

// Replaces the markers of `kind` (sorted by time here); any thread.
void SetMarkers(MarkerKind kind, std::vector<Marker> markers);
// The markers of every kind, sorted by time.
std::vector<Marker> AllMarkers();
std::vector<Marker> MarkersOf(MarkerKind kind);
// Grows whenever a list is replaced.
unsigned MarkersGeneration();

constexpr Colour kLineMarkerColour = RGB(230, 120, 0);
constexpr Colour kWordMarkerColour = RGB(160, 60, 200);

// How tall each kind's line is and what it looks like.
Colour MarkerColour(MarkerKind kind);

// Draws the markers that fall in `axis`'s area between rows `top` and `bottom` (exclusive),
// labels at row `labelTop`, each cut short before the next label so that none covers another;
// `charWidth` is the width in device pixels the label's characters are counted at.
void DrawMarkers(Canvas& canvas, const TimeAxis& axis, const std::vector<Marker>& markers, int top, int bottom,
                 int labelTop, int charWidth);

// The index into `markers` of the marker whose line is nearest to column x within `slack`
// columns, or -1: for picking a marker up with the mouse.
int MarkerNear(const TimeAxis& axis, const std::vector<Marker>& markers, int x, int slack);

// A label cut at a character's end so that it takes at most `columns` columns (a wide
// character, Hangul say, counts two).
std::string CutLabel(const std::string& text, int columns);

}  // namespace vexalo
