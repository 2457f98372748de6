/*
 * Keeps one time-sorted marker list per kind behind a mutex. SetMarkers replaces a list whole, and
 * MarkersOf and AllMarkers hand out copies. A generation counter grows with each replacement, so a
 * reader can tell when to fetch again. DrawMarkers paints the lines of the markers that fall
 * inside the axis area, then the line markers' labels, each shortened by CutLabel to end before
 * the next line marker. MarkerNear picks a marker by column for the mouse.
 */
#include "playback/markers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "common/text_chars.h"

namespace vexalo {

namespace {

// Guards only g_markers; the generation counter is atomic and read without it.
std::mutex g_lock;
std::array<std::vector<Marker>, kMarkerKinds> g_markers;
std::atomic<unsigned> g_generation{0};

bool Earlier(const Marker& a, const Marker& b) { return a.ms < b.ms; }

}  // namespace

void SetMarkers(MarkerKind kind, std::vector<Marker> markers) {
  // Stamping the kind lets AllMarkers' merged list still tell which list a marker came from.
  for (Marker& m : markers) m.kind = kind;
  // Stamping and sorting happen before the lock, so the lock covers only the move. A stable sort
  // keeps markers with equal times in the order they were given.
  std::stable_sort(markers.begin(), markers.end(), Earlier);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_markers[static_cast<std::size_t>(kind)] = std::move(markers);
  }
  // Bumped only after the new list is in place, so a reader that sees the new generation and then
  // copies gets the new list.
  g_generation.fetch_add(1);
}

std::vector<Marker> MarkersOf(MarkerKind kind) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Returns a copy, so the caller can use it without holding the lock.
  return g_markers[static_cast<std::size_t>(kind)];
}

std::vector<Marker> AllMarkers() {
  std::vector<Marker> all;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& list : g_markers) all.insert(all.end(), list.begin(), list.end());
  }
  // Each list is sorted, but their concatenation is not. Because lists are appended in index
  // order, the stable sort puts Line before Word at equal times.
  std::stable_sort(all.begin(), all.end(), Earlier);
  return all;
}

unsigned MarkersGeneration() { return g_generation.load(); }

Colour MarkerColour(MarkerKind kind) { return kind == MarkerKind::Word ? kWordMarkerColour : kLineMarkerColour; }

std::string CutLabel(const std::string& text, int columns) {
  // A room of zero or fewer columns gives an empty label.
  if (columns <= 0) return std::string();
  std::size_t end = 0;
  int used = 0;
  while (end < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeChar(text, end, c);
    // A zero length from DecodeChar ends the label at the characters taken so far.
    if (length == 0) break;
    used += Cp949Columns(c);
    // Example: with 3 columns, "a", then a two-column character, then "b": used goes 1, then 3,
    // then 4 > 3, so the cut falls after the wide character.
    if (used > columns) break;
    end += length;
  }
  return text.substr(0, end);
}

void DrawMarkers(Canvas& canvas, const TimeAxis& axis, const std::vector<Marker>& markers, int top, int bottom,
                 int labelTop, int charWidth) {
  const Rect& area = axis.Area();
  if (bottom <= top) return;
  std::vector<int> xs;
  std::vector<const Marker*> shown;
  for (const Marker& m : markers) {
    const int x = axis.XOfMillis(m.ms);
    // Markers whose column falls outside the area are dropped; xs and shown stay index-parallel.
    if (x < area.left || x > area.right) continue;
    xs.push_back(x);
    shown.push_back(&m);
  }
  // Words mark inside lines: their lines run the lower half only, so a line's marker stays seen.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Example: top 10, bottom 50 gives a word line from row 30 to 50.
    const int lineTop = shown[i]->kind == MarkerKind::Word ? top + (bottom - top) / 2 : top;
    canvas.FillSolid(xs[i], lineTop, xs[i] + 1, bottom, MarkerColour(shown[i]->kind));
  }
  // Label room is divided by charWidth, so labels are drawn only when it is positive.
  if (charWidth <= 0) return;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i]->label.empty() || shown[i]->kind == MarkerKind::Word) continue;
    // Room up to the next line marker (or the area's end), less a small gap.
    int limit = area.right;
    for (std::size_t j = i + 1; j < shown.size(); ++j)
      if (shown[j]->kind == MarkerKind::Line && xs[j] > xs[i]) {
        limit = xs[j];
        break;
      }
    // Example: marker at 100, next line marker at 200, charWidth 8: room 200-100-2-4 = 94, and
    // 94/8 gives 11 columns.
    const int room = limit - xs[i] - 2 - charWidth / 2;
    const std::string label = CutLabel(shown[i]->label, room / charWidth);
    if (!label.empty()) canvas.Text(xs[i] + 2, labelTop, label);
  }
}

int MarkerNear(const TimeAxis& axis, const std::vector<Marker>& markers, int x, int slack) {
  // Starting one past slack admits only distances up to slack; the strict < keeps the earliest
  // marker among ties.
  int best = -1, bestDistance = slack + 1;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const int distance = std::abs(axis.XOfMillis(markers[i].ms) - x);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace vexalo
