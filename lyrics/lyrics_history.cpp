/*
 * Keeps the editor's text and an undo/redo history of byte-level changes between successive texts.
 * Record diffs Current() against the new text into spans, with the common prefix and suffix
 * trimmed to character edges and same-length changes split into runs. It then either merges the
 * change into the open step or pushes a new one and trims the oldest steps to the step and byte
 * limits. Undo and Redo move steps between the two deques, rebuilding m_current with Unapply or
 * Apply, and both close the open group. Any new Record drops the redo stack, and m_bytes sums
 * Step::bytes over both stacks.
 */
#include "lyrics/lyrics_history.h"

#include <algorithm>

#include "common/text_chars.h"

namespace vexalo {

namespace {

// Equal bytes between two changed runs of a same-length change that still make one span: fewer
// spans cost less than the few bytes they would save.
constexpr std::size_t kJoinGap = 8;

bool IsBlank(std::string_view c) { return c == " " || c == "\t" || c == "\r\n" || c == "\n" || c == "\r"; }

// One character of the core's text, or a line break.
bool IsOneCharacter(std::string_view s) { return !s.empty() && (s == "\r\n" || NextChar(s, 0) == s.size()); }

// A UTF-8 continuation byte (10xxxxxx); span edges are moved off these so no character is split.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// At least one step is always allowed, and Trim never drops the last step for the byte limit, so
// even a zero maxBytes keeps the newest step.
LyricsHistory::LyricsHistory(std::size_t maxSteps, std::size_t maxBytes)
    : m_maxSteps(std::max<std::size_t>(1, maxSteps)), m_maxBytes(maxBytes) {}

void LyricsHistory::Reset(std::string text) {
  m_current = std::move(text);
  m_undo.clear();
  m_redo.clear();
  m_bytes = 0;
  m_open = false;
}

// Example: a = "abc", b = "abXc" gives prefix 2 and suffix 1, so ma is empty and mb is "X", giving
// one span {2, 0, 1} with bytes "X".
LyricsHistory::Change LyricsHistory::Diff(std::string_view a, std::string_view b) {
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(a.size(), b.size());
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  // A change takes whole characters: its edges never fall inside one.
  while (prefix > 0 && ((prefix < a.size() && IsContinuation(a[prefix])) || (prefix < b.size() && IsContinuation(b[prefix]))))
    --prefix;
  // The suffix is bounded by shorter - prefix so that prefix and suffix never overlap in the
  // shorter text.
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  while (suffix > 0 && IsContinuation(a[a.size() - suffix])) --suffix;
  const std::string_view ma = a.substr(prefix, a.size() - prefix - suffix);
  const std::string_view mb = b.substr(prefix, b.size() - prefix - suffix);
  Change change;
  auto add = [&](std::size_t offset, std::string_view removed, std::string_view inserted) {
    change.spans.push_back(Span{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(removed.size()),
                                static_cast<std::uint32_t>(inserted.size())});
    change.bytes.append(removed);
    change.bytes.append(inserted);
  };
  // Identical texts give an empty change, which Record reports as no step.
  if (ma.empty() && mb.empty()) return change;
  // A length change is stored as one span over the whole differing middle.
  if (ma.size() != mb.size()) {
    add(prefix, ma, mb);
    change.bytes.shrink_to_fit();
    return change;
  }
  // A change that keeps the length (Adjust, a nudge, a re-stamp) touches digits here and there:
  // one span per changed run keeps the step as small as the digits.
  std::size_t i = 0;
  while (i < ma.size()) {
    if (ma[i] == mb[i]) {
      ++i;
      continue;
    }
    while (i > 0 && (IsContinuation(ma[i]) || IsContinuation(mb[i]))) --i;
    std::size_t end = i + 1;
    // Grows the run across later differences while fewer than kJoinGap equal bytes lie between
    // them: differences at 0 and 5 become one span covering 0..6, while differences at 0 and 20
    // become two spans.
    for (std::size_t gap = 0; end + gap < ma.size() && gap < kJoinGap;) {
      if (ma[end + gap] != mb[end + gap]) {
        end += gap + 1;
        gap = 0;
      } else {
        ++gap;
      }
    }
    while (end < ma.size() && (IsContinuation(ma[end]) || IsContinuation(mb[end]))) ++end;
    add(prefix + i, ma.substr(i, end - i), mb.substr(i, end - i));
    i = end;
  }
  // BytesOf counts capacities, so shrinking makes the recorded cost match the stored contents.
  change.spans.shrink_to_fit();
  change.bytes.shrink_to_fit();
  return change;
}

// Spans are in ascending before-text offsets. Between spans the unchanged before bytes are copied,
// then each span's inserted bytes, which follow its removed bytes in change.bytes.
std::string LyricsHistory::Apply(const Change& change, std::string_view before) {
  std::string out;
  std::size_t pos = 0;
  std::size_t data = 0;
  for (const Span& s : change.spans) {
    out.append(before.substr(pos, s.offset - pos));
    out.append(change.bytes, data + s.removed, s.inserted);
    data += s.removed + s.inserted;
    pos = s.offset + s.removed;
  }
  out.append(before.substr(std::min(pos, before.size())));
  return out;
}

// Offsets refer to the before text, so delta (inserted minus removed of all earlier spans) shifts
// them into the after text. For example, spans {2, 1, 3} and {10, 1, 1} put the second span at 12.
std::string LyricsHistory::Unapply(const Change& change, std::string_view after) {
  std::string out;
  std::size_t pos = 0;
  std::size_t data = 0;
  std::ptrdiff_t delta = 0;
  for (const Span& s : change.spans) {
    const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s.offset) + delta);
    out.append(after.substr(pos, at - pos));
    out.append(change.bytes, data, s.removed);
    data += s.removed + s.inserted;
    pos = at + s.inserted;
    delta += static_cast<std::ptrdiff_t>(s.inserted) - static_cast<std::ptrdiff_t>(s.removed);
  }
  out.append(after.substr(std::min(pos, after.size())));
  return out;
}

// Counts the Step overhead plus allocated capacity, not just used bytes, against m_maxBytes.
std::size_t LyricsHistory::BytesOf(const Change& change) {
  return sizeof(Step) + change.spans.capacity() * sizeof(Span) + change.bytes.capacity();
}

bool LyricsHistory::Record(std::string_view text, LyricsChangeKind kind, const EditorPlace& before,
                           const EditorPlace& after, int mergeKey) {
  Change change = Diff(m_current, text);
  if (change.Empty()) return false;
  // A new change makes the redo steps unreachable, so their bytes leave the total.
  for (const Step& s : m_redo) m_bytes -= s.bytes;
  m_redo.clear();

  Step step{std::move(change), before, after, kind, mergeKey, Run::None, false, 0};
  Step* last = m_undo.empty() ? nullptr : &m_undo.back();
  bool merge = false;
  if (kind == LyricsChangeKind::Typing) {
    // front() is safe because an empty change returned above.
    const Span& s = step.change.spans.front();
    const bool single = step.change.spans.size() == 1;
    const std::string_view removed(step.change.bytes.data(), s.removed);
    const std::string_view inserted(step.change.bytes.data() + s.removed, s.inserted);
    const int o = static_cast<int>(s.offset);
    // For Typing, the caller's from/to are replaced: before selects the removed bytes and after
    // puts the caret behind the inserted ones.
    step.before = EditorPlace{o, o + static_cast<int>(s.removed), before.firstVisibleLine};
    const int caret = o + static_cast<int>(s.inserted);
    step.after = EditorPlace{caret, caret, after.firstVisibleLine};
    if (single && removed.empty() && IsOneCharacter(inserted)) {
      step.run = Run::Inserting;
      // A run only continues where the last caret ended, and a non-blank after a blank starts a
      // new step. Typing "a b" makes "a " one step and "b" the next.
      step.endsInBlank = IsBlank(inserted);
      // A word goes on with the characters after it, up to and with the blanks that end it.
      merge = m_open && last && last->kind == kind && last->run == Run::Inserting && last->after.to == o &&
              !(last->endsInBlank && !step.endsInBlank);
    } else if (single && inserted.empty() && IsOneCharacter(removed)) {
      step.run = Run::Deleting;
      // Backspace ends where the last caret stood; Delete starts there. Either extends a deleting
      // run.
      const int end = o + static_cast<int>(s.removed);
      merge = m_open && last && last->kind == kind && last->run == Run::Deleting &&
              (end == last->after.from || o == last->after.from);
    }
  } else if (kind == LyricsChangeKind::Nudge) {
    // Nudges merge by mergeKey alone, wherever in the text they land.
    step.run = Run::Inserting;
    merge = m_open && last && last->kind == kind && last->mergeKey == mergeKey;
  }

  if (merge) {
    // Recovers the text before the last step, then diffs it straight to the new text, so the
    // merged step stays one change from its start.
    const std::string first = Unapply(last->change, m_current);
    m_bytes -= last->bytes;
    last->change = Diff(first, text);
    last->after = step.after;
    last->endsInBlank = step.endsInBlank;
    if (kind == LyricsChangeKind::Typing && last->change.spans.size() == 1) {
      // Undoing the run selects what it took away and puts the caret where it began.
      const Span& whole = last->change.spans.front();
      last->before.from = static_cast<int>(whole.offset);
      last->before.to = static_cast<int>(whole.offset + whole.removed);
    }
    last->bytes = BytesOf(last->change);
    m_bytes += last->bytes;
    m_current.assign(text);
    // An empty merged change means the run cancelled itself out, so the step is removed.
    if (last->change.Empty()) {
      // The presses took each other back: nothing is left to undo.
      m_bytes -= last->bytes;
      m_undo.pop_back();
      m_open = false;
    }
    return true;
  }
  // Only typing runs and nudges leave the group open; a Command step is never merged into.
  m_open = step.run != Run::None;
  step.bytes = BytesOf(step.change);
  Push(m_undo, std::move(step));
  m_current.assign(text);
  Trim();
  return true;
}

void LyricsHistory::Push(std::deque<Step>& stack, Step step) {
  m_bytes += step.bytes;
  stack.push_back(std::move(step));
}

void LyricsHistory::Trim() {
  // Only undo steps are dropped here, oldest first. Redo steps stay counted in m_bytes until the
  // next Record clears them.
  while (!m_undo.empty() && (m_undo.size() > m_maxSteps || (m_bytes > m_maxBytes && m_undo.size() > 1))) {
    m_bytes -= m_undo.front().bytes;
    m_undo.pop_front();
  }
}

std::optional<EditorPlace> LyricsHistory::Undo() {
  m_open = false;
  if (m_undo.empty()) return std::nullopt;
  Step step = std::move(m_undo.back());
  m_undo.pop_back();
  m_current = Unapply(step.change, m_current);
  const EditorPlace place = step.before;
  // The step keeps its bytes, and m_bytes is unchanged because both stacks are counted.
  m_redo.push_back(std::move(step));
  return place;
}

std::optional<EditorPlace> LyricsHistory::Redo() {
  m_open = false;
  if (m_redo.empty()) return std::nullopt;
  Step step = std::move(m_redo.back());
  m_redo.pop_back();
  m_current = Apply(step.change, m_current);
  const EditorPlace place = step.after;
  m_undo.push_back(std::move(step));
  return place;
}

}  // namespace vexalo
