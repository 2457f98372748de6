#include "commands/lyrics_undo.h"

#include <optional>
#include <string_view>

#include "commands/live_lyric_panel.h"
#include "commands/timing_commands.h"
#include "commands/word_commands.h"
#include "common/control_ids.h"
#include "common/text_chars.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"

namespace vexalo {

namespace {

int g_openSteps = 0;

void Changed(ViewPort& view, LyricsChangeKind kind) { TheLivePanel().LyricsChanged(view, kind); }

// A change the history has not seen (made while nothing recorded it) becomes a step of its own,
// so that the next step holds only its own change.
void Catch(ViewPort& view, LyricsHistory& history) {
  const std::string text = view.GetEditorText();
  if (text == history.Current()) return;
  const EditorPlace place = CurrentEditorPlace(view);
  history.Record(text, LyricsChangeKind::Command, place, place);
  history.CloseGroup();
  Changed(view, LyricsChangeKind::Command);
}

// After an undo or redo that changed only the time of one long tag (a nudge, mostly), status
// pane 0 shows that tag's time as it is now, as the nudge read-out did.
void ShowRestoredTagTime(ViewPort& view, std::string_view before, std::string_view after) {
  if (before.size() != after.size() || before == after) return;
  std::size_t first = 0;
  while (before[first] == after[first]) ++first;
  std::size_t last = before.size() - 1;
  while (before[last] == after[last]) --last;
  std::size_t tag = first;
  while (tag > 0 && after[tag - 1] != '\n' && after[tag - 1] != '\r') --tag;
  if (EditorLongTagAt(after, tag) == 0 || last >= tag + kEditorLongTagBytes - 2) return;
  if (const std::optional<int> ms = LongTagMillis(after, tag)) view.SetStatusText(kPanePrompt, NudgedTimeText(*ms));
}

// After an undo or redo that put back, moved or took away a word's short tag, status pane 0
// shows that word's time as it is now, or nothing once the tag is gone: a Word Time read-out of
// the step undone must not stay.
void ShowRestoredWordTime(ViewPort& view, std::string_view before, std::string_view after) {
  if (before == after) return;
  std::size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) ++first;
  // The short tag (its «) that the first difference lies in, or begins at.
  auto tagAt = [first](std::string_view text) -> std::optional<std::size_t> {
    const std::size_t from = first + 2 < text.size() ? first + 2 : text.size();
    const std::size_t mark = text.substr(0, from).rfind(kEditorShortMark);
    if (mark == std::string_view::npos || first >= mark + kEditorShortTagBytes) return std::nullopt;
    if (mark + kEditorShortTagBytes > text.size() || text.substr(mark + kEditorShortTagBytes - 2, 2) != kEditorCloseMark)
      return std::nullopt;
    for (std::size_t k = mark + 2; k < mark + 8; ++k)
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return mark;
  };
  if (const std::optional<std::size_t> tag = tagAt(after)) {
    const std::string_view d = after.substr(*tag + 2, 6);
    const std::uint32_t ms = static_cast<std::uint32_t>(((d[0] - '0') * 10 + (d[1] - '0')) * 60000 +
                                                        ((d[2] - '0') * 10 + (d[3] - '0')) * 1000 +
                                                        ((d[4] - '0') * 10 + (d[5] - '0')) * 10);
    view.SetStatusText(kPanePrompt, WordTimeText(kWordStampedFormat, ms));
  } else if (tagAt(before)) {
    view.SetStatusText(kPanePrompt, std::string());
  }
}

void Restore(ViewPort& view, const LyricsHistory& history, const EditorPlace& place) {
  LyricsTextBuffer = history.Current();
  view.SetEditorText(history.Current());
  view.EditorSelect(place.from, place.to);
  view.EditorScroll(place.firstVisibleLine);
  CaptureEditorText();
}

}  // namespace

LyricsHistory& TheLyricsHistory() {
  static LyricsHistory history;
  return history;
}

EditorPlace CurrentEditorPlace(ViewPort& view) {
  EditorPlace place;
  view.EditorGetSelection(place.from, place.to);
  place.firstVisibleLine = view.EditorFirstVisibleLine();
  return place;
}

LyricsStep::LyricsStep(ViewPort& view, LyricsHistory& history, LyricsChangeKind kind, int mergeKey)
    : m_view(view), m_history(history), m_kind(kind), m_mergeKey(mergeKey), m_outermost(g_openSteps == 0) {
  ++g_openSteps;
  if (!m_outermost) return;
  Catch(view, history);
  m_before = CurrentEditorPlace(view);
}

LyricsStep::~LyricsStep() { Finish(); }

bool LyricsStep::Finish() {
  if (m_finished) return false;
  m_finished = true;
  --g_openSteps;
  if (!m_outermost) return false;
  const std::string text = m_view.GetEditorText();
  const bool changed = m_history.Record(text, m_kind, m_before, CurrentEditorPlace(m_view), m_mergeKey);
  if (m_kind == LyricsChangeKind::Command) m_history.CloseGroup();
  if (changed) Changed(m_view, m_kind);
  return changed;
}

void ReplaceLyrics(ViewPort& view, LyricsHistory& history, const std::string& text, const EditorPlace& after,
                   LyricsChangeKind kind, int mergeKey) {
  LyricsStep step(view, history, kind, mergeKey);
  LyricsTextBuffer = text;
  view.SetEditorText(text);
  view.EditorSelect(after.from, after.to);
  view.EditorScroll(after.firstVisibleLine);
  step.Finish();
}

void OnLyricsTyped(ViewPort& view, LyricsHistory& history) {
  if (g_openSteps != 0) return;
  const EditorPlace place = CurrentEditorPlace(view);
  if (history.Record(view.GetEditorText(), LyricsChangeKind::Typing, place, place)) Changed(view, LyricsChangeKind::Typing);
}

void UndoLyrics(ViewPort& view, LyricsHistory& history) {
  if (g_openSteps != 0) return;
  Catch(view, history);
  const std::string before = history.Current();
  const std::optional<EditorPlace> place = history.Undo();
  if (!place) return;
  Restore(view, history, *place);
  Changed(view, LyricsChangeKind::Command);
  ShowRestoredWordTime(view, before, history.Current());
  ShowRestoredTagTime(view, before, history.Current());
}

void RedoLyrics(ViewPort& view, LyricsHistory& history) {
  if (g_openSteps != 0) return;
  Catch(view, history);  // an unseen change is a new step, after which nothing is left to redo
  const std::string before = history.Current();
  const std::optional<EditorPlace> place = history.Redo();
  if (!place) return;
  Restore(view, history, *place);
  Changed(view, LyricsChangeKind::Command);
  ShowRestoredWordTime(view, before, history.Current());
  ShowRestoredTagTime(view, before, history.Current());
}

}  // namespace vexalo
