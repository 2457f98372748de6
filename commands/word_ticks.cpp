/*
 * Lets the user drag word ticks over the waveform, with the state of one drag kept in the
 * file-level g_held. WordTickPress finds the tick under the mouse and maps it to its short tag in
 * the editor text. It records the ticks, the text, the tag offset, the original time and the room
 * between the neighbouring words. WordTickDrag ignores movement within the slack, then rounds the
 * mouse's time to hundredths, clamps it into that room and redraws the ticks with the held one
 * moved. WordTickRelease replays, redraws or nudges the tag as one undo step. DropWordTick
 * abandons a hold.
 */
#include "commands/word_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "commands/editor_commands.h"
#include "commands/lyric_markers.h"
#include "commands/lyrics_undo.h"
#include "commands/timing_commands.h"
#include "commands/word_commands.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_geometry.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "playback/markers.h"
#include "playback/word_ticks.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

// Everything a drag needs, captured at the press so that the release can tell whether the editor
// text changed meanwhile.
struct HeldTick {
  std::vector<Marker> ticks;  // as shown when it was picked up
  std::size_t index = 0;
  std::string text;           // the editor text then
  std::size_t tag = 0;        // its short tag there
  std::uint32_t millis = 0;   // its time then
  std::uint32_t shown = 0;    // where it is shown now
  WordTagRoom room;
  int pressX = 0;
  // Set once the mouse passes the slack, and never cleared, even if the mouse comes back to the
  // press point.
  bool moved = false;
};

std::optional<HeldTick> g_held;

// The short tag in `text` that word tick `index` of `ticks` (sorted by time, ties in text order)
// stands for: among the tags of its time, the one of its rank.
std::optional<std::size_t> TagOfTick(std::string_view text, const std::vector<Marker>& ticks, std::size_t index) {
  // Ticks are matched to tags by rounded time and rank. Example: with ticks at 1000, 1000 and 2000
  // ms and index 1, rank is 1, so the second tag timed 1000 in text order is returned.
  const auto millis = static_cast<std::uint32_t>(std::lround(ticks[index].ms));
  std::size_t rank = 0;
  for (std::size_t i = 0; i < index; ++i)
    if (std::lround(ticks[i].ms) == millis) ++rank;
  // Walks the text unit by unit, so a tag is only found where a unit begins. When no tag matches,
  // the press is refused.
  for (std::size_t i = 0; i < text.size();) {
    const EditorUnit unit = EditorUnitAt(text, i);
    if (unit.kind == EditorUnitKind::kShortTag && unit.millis == millis && rank-- == 0) return i;
    i += unit.length;
  }
  return std::nullopt;
}

int Slack() { return ScaledBy(LoadViewGeometry().scale, kWordTickSlack); }

}  // namespace

bool WordTickPress(ViewPort& view, int x, int y) {
  // Any earlier hold is forgotten, even when this press hits no tick.
  g_held.reset();
  std::vector<Marker> ticks = MarkersOf(MarkerKind::Word);
  const std::optional<std::size_t> index = WordTickAt(ticks, x, y);
  if (!index) return false;
  std::string text = view.GetEditorText();
  const std::optional<std::size_t> tag = TagOfTick(text, ticks, *index);
  if (!tag) return false;
  HeldTick held;
  held.millis = EditorUnitAt(text, *tag).millis;
  held.shown = held.millis;
  held.room = WordTagNeighbours(text, *tag);
  held.tag = *tag;
  held.text = std::move(text);
  held.ticks = std::move(ticks);
  held.index = *index;
  held.pressX = x;
  g_held = std::move(held);
  view.SetStatusText(kPanePrompt, WordTimeText(kWordStampedFormat, g_held->millis));
  return true;
}

bool WordTickDrag(ViewPort& view, int x, int) {
  if (!g_held) return false;
  HeldTick& held = *g_held;
  // Within the slack the event is taken but nothing moves, so a slightly shaky click still counts
  // as a replay on release.
  if (!held.moved && std::abs(x - held.pressX) < Slack()) return true;
  held.moved = true;
  const double at = std::max(0.0, MillisAtColumn(x));
  // The range is widened to include the original time. Example: with a room of 1500..2500 and an
  // original time of 2600, the drag is clamped into 1500..2600.
  const std::uint32_t low = std::min(held.room.earliest, held.millis);
  const std::uint32_t high = std::max(held.room.latest, held.millis);
  const std::uint32_t ms = std::clamp(RoundToHundredths(static_cast<std::uint32_t>(std::lround(at))), low, high);
  // When the time is the same hundredth as the one shown, no redraw is done.
  if (ms == held.shown) return true;
  held.shown = ms;
  ShowWordTicksWith(held.ticks, held.index, ms);
  view.SetStatusText(kPanePrompt, WordTimeText(kWordStampedFormat, ms));
  return true;
}

bool WordTickRelease(ViewPort& view, LyricsHistory& history, int x, int y) {
  if (!g_held) return false;
  // One last drag at the release point, so the final mouse position counts.
  WordTickDrag(view, x, y);
  // The hold is moved out and cleared before any replay or edit, so events that arrive during them
  // see no held tick.
  const HeldTick held = std::move(*g_held);
  g_held.reset();
  if (!held.moved) {
    ReplayFromMillis(view, static_cast<int>(held.millis));
    return true;
  }
  CaptureEditorText();
  const std::string text = LyricsTextBuffer;
  if (text != held.text || held.shown == held.millis) {
    // The lyrics changed under the drag (or the tick came back): the ticks show them as they are.
    FollowLyricMarkers(text);
    return true;
  }
  std::uint32_t moved = 0;
  // The nudge is the dragged difference; for example, 2300 shown from 2000 gives +300.
  // NudgeWordTag reports the time it set in `moved`, and the status pane shows that time.
  const std::string after =
      NudgeWordTag(text, held.tag, static_cast<int>(held.shown) - static_cast<int>(held.millis), moved);
  ReplaceLyrics(view, history, after, CurrentEditorPlace(view));
  view.SetStatusText(kPanePrompt, WordTimeText(kWordStampedFormat, moved));
  return true;
}

bool WordTickHeld() { return g_held.has_value(); }

void DropWordTick() {
  if (!g_held) return;
  // The ticks as they were at the press become the word markers again. The view repaints only when
  // a song is shown and no worker is running.
  std::vector<Marker> ticks = std::move(g_held->ticks);
  g_held.reset();
  SetMarkers(MarkerKind::Word, std::move(ticks));
  if (SongShown() && WorkerBusy.load() == 0) RepaintView();
}

}  // namespace vexalo
