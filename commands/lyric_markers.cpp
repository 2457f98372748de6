/*
 * Turns editor-form lyrics into waveform markers: one line marker for each long tag whose time can
 * be read, and one word marker for each timed word span. FollowLyricMarkers sorts both lists by
 * time and replaces the view's marker sets only when they differ. It then repaints when a song is
 * shown and no decode runs.
 */
#include "commands/lyric_markers.h"

#include <algorithm>
#include <optional>
#include <string>

#include "commands/timing_commands.h"
#include "common/text_chars.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

// The end of the line that starts at `at` (before its line break).
std::size_t LineEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && LineBreakAt(text, at) == 0) at = NextChar(text, at);
  // The scan steps by whole characters through NextChar, so the break test never starts inside a
  // multi-byte character. With no break, the result is text.size().
  return at;
}

// When no line break follows end, the result equals end. The callers use this to notice the last
// line.
std::size_t NextLine(std::string_view text, std::size_t end) { return end + LineBreakAt(text, end); }

// Only spaces and tabs are trimmed, from both ends.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<Marker> LineMarkersOf(std::string_view text) {
  std::vector<Marker> markers;
  std::size_t line = 0;
  while (line < text.size()) {
    // The line is read on from after the tag.
    const std::size_t tag = EditorLongTagAt(text, line);
    // A plain line has tag 0, so its end is found from the line's start.
    const std::size_t end = LineEnd(text, line + tag);
    if (tag != 0) {
      // A tag whose time LongTagMillis cannot read gives no marker.
      if (const std::optional<int> ms = LongTagMillis(text, line)) {
        Marker m;
        m.ms = *ms;
        m.kind = MarkerKind::Line;
        // The label: what follows the tag on its line, else the group's first line of lyric,
        // without the marks word mode puts before its words.
        auto labelOf = [text](std::size_t from, std::size_t to) {
          return std::string(Trimmed(WithoutShortTags(text.substr(from, to - from))));
        };
        std::string label = labelOf(line + tag, end);
        // The label search goes on down the lines while the label stays empty. It stops at the
        // next tag line or after a line without a break. For example, a tag alone on its line,
        // then a blank line, then "Hello", gives the label "Hello".
        for (std::size_t next = NextLine(text, end); label.empty() && next < text.size();) {
          if (EditorLongTagAt(text, next) != 0) break;
          const std::size_t nextEnd = LineEnd(text, next);
          label = labelOf(next, nextEnd);
          next = NextLine(text, nextEnd);
          if (nextEnd == next) break;
        }
        m.label = std::move(label);
        markers.push_back(std::move(m));
      }
    }
    const std::size_t next = NextLine(text, end);
    // If no progress was made, the loop stops here.
    if (next == line) break;
    line = next;
  }
  return markers;
}

std::vector<Marker> WordMarkersOf(std::string_view text) {
  std::vector<Marker> markers;
  for (const WordLine& line : ReadWordLyrics(text).lines)
    for (const WordSpan& span : line.spans)
      if (span.millis) markers.push_back(Marker{static_cast<double>(*span.millis), span.text, MarkerKind::Word});
  return markers;
}

void FollowLyricMarkers(std::string_view editorLyrics) {
  const auto byTime = [](const Marker& a, const Marker& b) { return a.ms < b.ms; };
  std::vector<Marker> lines = LineMarkersOf(editorLyrics);
  std::vector<Marker> words = WordMarkersOf(editorLyrics);
  // Stable sorting keeps text order among markers of equal time.
  std::stable_sort(lines.begin(), lines.end(), byTime);
  std::stable_sort(words.begin(), words.end(), byTime);
  bool changed = false;
  // The sets are compared first, so an edit that moves no marker causes no repaint.
  if (lines != MarkersOf(MarkerKind::Line)) {
    SetMarkers(MarkerKind::Line, std::move(lines));
    changed = true;
  }
  if (words != MarkersOf(MarkerKind::Word)) {
    SetMarkers(MarkerKind::Word, std::move(words));
    changed = true;
  }
  if (changed && SongShown() && Decoding.load() == 0) RepaintView();
}

}  // namespace vexalo
