#include "sync/word_timing.h"

#include <algorithm>
#include <map>

#include "common/text_chars.h"
#include "sync/timed_lyrics.h"

namespace vexalo {

namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

bool IsBlankText(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// A lyric line cut at its short tags.
std::vector<WordSpan> SpansOf(std::string_view line) {
  std::vector<WordSpan> spans(1);
  for (std::size_t i = 0; i < line.size();) {
    const EditorUnit unit = EditorUnitAt(line, i);
    if (unit.kind == EditorUnitKind::kShortTag) {
      // A tag's digits can say more than the form holds (99:99.99); taken as the form writes it.
      spans.push_back(WordSpan{std::min(unit.millis, kMaxShortTagMillis), {}});
    } else {
      spans.back().text.append(line.substr(i, unit.length));
    }
    i += unit.length;
  }
  if (spans.front().text.empty() && spans.size() > 1) spans.erase(spans.begin());
  return spans;
}

// A line of the editor text: where it begins, where its text ends, where the next line begins.
struct LineAt {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

LineAt LineHolding(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  LineAt line;
  line.start = at;
  while (line.start > 0 && text[line.start - 1] != '\n' && text[line.start - 1] != '\r') --line.start;
  line.end = at;
  while (line.end < text.size() && text[line.end] != '\n' && text[line.end] != '\r') ++line.end;
  line.next = line.end + LineBreakAt(text, line.end);
  return line;
}

std::optional<LineAt> LineBefore(std::string_view text, const LineAt& line) {
  if (line.start == 0) return std::nullopt;
  std::size_t i = line.start - 1;
  if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') --i;
  return LineHolding(text, i);
}

std::optional<LineAt> LineAfter(std::string_view text, const LineAt& line) {
  if (line.next == line.end) return std::nullopt;  // the last line
  return LineHolding(text, line.next);
}

std::string_view Of(std::string_view text, const LineAt& line) { return text.substr(line.start, line.end - line.start); }

bool IsLongTagLine(std::string_view text, const LineAt& line) { return LongTagLineMillis(Of(text, line)).has_value(); }

// The line break the text uses, for lines it inserts.
std::string_view BreakOf(std::string_view text) {
  const std::size_t i = text.find_first_of("\r\n");
  if (i == std::string_view::npos) return "\r\n";
  if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
  return "\n";
}

// The short tag a line ends with (only blanks after it): where it begins.
std::optional<std::size_t> TrailingShortTagIn(std::string_view line) {
  std::optional<std::size_t> last;
  bool textAfter = false;
  bool textBefore = false;
  for (std::size_t i = 0; i < line.size();) {
    const EditorUnit unit = EditorUnitAt(line, i);
    if (unit.kind == EditorUnitKind::kShortTag) {
      if (textAfter) textBefore = true;
      last = i;
      textAfter = false;
    } else if (!IsBlankChar(line[i])) {
      textAfter = true;
      if (!last) textBefore = true;
    }
    i += unit.length;
  }
  if (!last || textAfter || !textBefore) return std::nullopt;
  return last;
}

// The group a lyric line belongs to: the nearest long tag line above it.
std::optional<LineAt> GroupTagAbove(std::string_view text, LineAt line) {
  for (;;) {
    if (IsLongTagLine(text, line)) return line;
    const auto before = LineBefore(text, line);
    if (!before) return std::nullopt;
    line = *before;
  }
}

// The last lyric line of the group whose tag line is `tag` (the tag line itself for a group
// without lines), blank lines at its end left out.
LineAt LastLyricLine(std::string_view text, const LineAt& tag) {
  LineAt last = tag;
  LineAt line = tag;
  while (auto after = LineAfter(text, line)) {
    if (IsLongTagLine(text, *after)) break;
    line = *after;
    if (!IsBlankText(WithoutShortTags(Of(text, line)))) last = line;
  }
  return last;
}

}  // namespace

std::optional<std::size_t> LineEndMarkAt(std::string_view line) { return TrailingShortTagIn(line); }

std::string LineEndMarksAsGroups(std::string_view editorText) {
  const TextLines split = SplitLines(editorText);
  const std::vector<std::string_view>& lines = split.lines;
  // The groups in text order: their tag line, last lyric line (none: lines.size()) and time.
  struct Group {
    std::size_t tag;
    std::size_t last;
    std::uint32_t millis;
  };
  std::vector<Group> groups;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (const auto millis = LongTagLineMillis(lines[k])) {
      groups.push_back(Group{k, lines.size(), *millis});
    } else if (!groups.empty() && !IsBlankText(WithoutShortTags(lines[k]))) {
      groups.back().last = k;
    }
  }
  std::vector<std::size_t> order(groups.size());
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return groups[a].millis < groups[b].millis; });
  // The end found for each line, by its index.
  std::vector<std::optional<std::pair<std::size_t, std::uint32_t>>> ends(lines.size());
  bool any = false;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const Group& group = groups[order[n]];
    if (group.last == lines.size()) continue;
    // A group without lyric next in time is the line's stamped end already.
    if (n + 1 < order.size() && groups[order[n + 1]].last == lines.size()) continue;
    const std::string_view line = lines[group.last];
    const auto mark = LineEndMarkAt(line);
    if (!mark) continue;
    const std::uint32_t at = RoundToHundredths(EditorUnitAt(line, *mark).millis);
    const bool beforeNext = n + 1 == order.size() || at <= RoundToHundredths(groups[order[n + 1]].millis);
    if (at < RoundToHundredths(group.millis) || !beforeNext) continue;
    ends[group.last] = std::make_pair(*mark, EditorUnitAt(line, *mark).millis);
    any = true;
  }
  if (!any) return std::string(editorText);
  std::string out;
  out.reserve(editorText.size() + 16);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k != 0) out += "\r\n";
    if (!ends[k]) {
      out.append(lines[k]);
      continue;
    }
    std::string_view lyric = lines[k].substr(0, ends[k]->first);
    while (!lyric.empty() && (lyric.back() == ' ' || lyric.back() == '\t')) lyric.remove_suffix(1);
    out.append(lyric);
    out += "\r\n" + EditorLongTag(ends[k]->second);
  }
  if (split.endsWithBreak) out += "\r\n";
  return out;
}

std::string WordLine::Text() const {
  std::string text;
  for (const WordSpan& span : spans) text += span.text;
  return text;
}

bool WordLine::HasWordTimes() const {
  return std::any_of(spans.begin(), spans.end(), [](const WordSpan& s) { return s.millis.has_value(); });
}

bool WordLyrics::HasWordTimes() const {
  return std::any_of(lines.begin(), lines.end(), [](const WordLine& l) { return l.HasWordTimes(); });
}

bool WordLyrics::HasLineEnds() const {
  return std::any_of(lines.begin(), lines.end(), [](const WordLine& l) { return l.end.has_value(); });
}

WordLyrics ReadWordLyrics(std::string_view editorText) {
  TimedLyrics timed = ReadTimedLyrics(editorText);
  WordLyrics result;
  for (std::string_view line : timed.leading) result.leading.emplace_back(line);
  // A stamp's digits can say more than the form holds (99:75:09.15); taken as the form writes it.
  for (TimedGroup& group : timed.groups) group.millis = std::min(group.millis, kMaxLongTagMillis);
  // In time order, as the players show them: a group without lyric ends the line before it in time.
  std::stable_sort(timed.groups.begin(), timed.groups.end(),
                   [](const TimedGroup& a, const TimedGroup& b) { return a.millis < b.millis; });
  bool lastHasText = false;
  for (std::size_t g = 0; g < timed.groups.size(); ++g) {
    const TimedGroup& group = timed.groups[g];
    std::size_t used = group.lines.size();
    while (used > 0 && IsBlankText(WithoutShortTags(group.lines[used - 1]))) --used;
    if (used == 0) {
      if (lastHasText && !result.lines.back().end) {
        result.lines.back().end = group.millis;
      } else {
        result.lines.push_back(WordLine{group.millis, std::nullopt, {}});
      }
      lastHasText = false;
      continue;
    }
    WordLine line{group.millis, std::nullopt, {}};
    for (std::size_t k = 0; k < used; ++k) {
      std::vector<WordSpan> spans = SpansOf(group.lines[k]);
      if (k != 0) {
        line.spans.back().text.push_back('\n');
        if (!spans.front().millis) {
          line.spans.back().text += spans.front().text;
          spans.erase(spans.begin());
        }
      }
      line.spans.insert(line.spans.end(), std::make_move_iterator(spans.begin()), std::make_move_iterator(spans.end()));
    }
    // A mark that ends the line's text, with only blanks after it, is the line's end, when it
    // comes between the line's start and the next line's.
    WordSpan& lastSpan = line.spans.back();
    const bool inTime = lastSpan.millis && *lastSpan.millis >= group.millis &&
                        (g + 1 == timed.groups.size() || *lastSpan.millis <= timed.groups[g + 1].millis);
    if (line.spans.size() > 1 && inTime && IsBlankText(lastSpan.text)) {
      line.end = lastSpan.millis;
      line.spans.pop_back();
    }
    result.lines.push_back(std::move(line));
    lastHasText = true;
  }
  return result;
}

std::string WordLyricsToEditorForm(const WordLyrics& lyrics) {
  std::string out;
  for (const std::string& line : lyrics.leading) out += line + "\r\n";
  for (const WordLine& line : lyrics.lines) {
    out += EditorLongTag(line.start) + "\r\n";
    if (line.spans.empty()) continue;
    const std::size_t rowsFrom = out.size();
    for (const WordSpan& span : line.spans) {
      if (span.millis) out += EditorShortTag(*span.millis);
      for (char c : span.text) {
        if (c == '\n') {
          out += "\r\n";
        } else {
          out.push_back(c);
        }
      }
    }
    // The end is written as a mark at the line's end, read as the end before anything else there,
    // where a group of its own would change the reading: after a blank word with a mark (that
    // mark would be taken for the end), or when the last row would read as a long tag line.
    const std::size_t lastRow = std::max(rowsFrom, out.rfind("\r\n") == std::string::npos ? 0 : out.rfind("\r\n") + 2);
    const WordSpan& last = line.spans.back();
    if (line.end && *line.end <= kMaxShortTagMillis &&
        ((last.millis && IsBlankText(last.text)) || LongTagLineMillis(std::string_view(out).substr(lastRow)))) {
      out += EditorShortTag(*line.end) + "\r\n";
      continue;
    }
    out += "\r\n";
    if (line.end) out += EditorLongTag(*line.end) + "\r\n";
  }
  return out;
}

std::uint32_t LineShownUntil(const WordLyrics& lyrics, std::size_t index, std::uint32_t lastMillis) {
  const WordLine& line = lyrics.lines[index];
  std::uint32_t until = line.start + lastMillis;
  if (line.end) {
    until = *line.end;
  } else if (index + 1 < lyrics.lines.size()) {
    until = lyrics.lines[index + 1].start;
  }
  return std::max(until, line.start);
}

std::uint32_t WordEnd(const WordLine& line, std::size_t index, std::uint32_t lineUntil) {
  for (std::size_t n = index + 1; n < line.spans.size(); ++n)
    if (line.spans[n].millis) return *line.spans[n].millis;
  return lineUntil;
}

void TrimLineEnd(WordLine& line) {
  while (!line.spans.empty()) {
    std::string& text = line.spans.back().text;
    while (!text.empty() && (IsBlankChar(text.back()) || text.back() == '\n')) text.pop_back();
    if (!text.empty()) break;
    line.spans.pop_back();
  }
}

WordLyrics WordLyricsFromCues(std::vector<CueLine> cues, std::uint32_t lastMillis) {
  std::stable_sort(cues.begin(), cues.end(), [](const CueLine& a, const CueLine& b) {
    return RoundToHundredths(a.line.start) < RoundToHundredths(b.line.start);
  });
  WordLyrics lyrics;
  for (std::size_t k = 0; k < cues.size(); ++k) {
    WordLine line = std::move(cues[k].line);
    const std::uint32_t start = RoundToHundredths(line.start);
    if (cues[k].end && !line.spans.empty()) {
      const std::uint32_t end = RoundToHundredths(*cues[k].end);
      const bool last = k + 1 == cues.size();
      // An end on the next line's start is no end of its own, unless an empty cue starts there:
      // then the line ends and the empty cue is a line without lyric after the end.
      const bool beforeNext =
          !last && (end < RoundToHundredths(cues[k + 1].line.start) ||
                    (end == RoundToHundredths(cues[k + 1].line.start) && cues[k + 1].line.spans.empty()));
      if (end >= start && (last ? end != start + lastMillis : beforeNext)) line.end = *cues[k].end;
    }
    // An empty cue right after a line that has no end is that line's end, as the editor reads it.
    if (line.spans.empty() && !lyrics.lines.empty() && !lyrics.lines.back().spans.empty() &&
        !lyrics.lines.back().end) {
      lyrics.lines.back().end = line.start;
      continue;
    }
    lyrics.lines.push_back(std::move(line));
  }
  return lyrics;
}

WordLyrics NormalizedWordLyrics(WordLyrics lyrics) {
  for (WordLine& line : lyrics.lines) {
    line.start = RoundToHundredths(line.start);
    if (line.end) line.end = RoundToHundredths(*line.end);
    std::vector<WordSpan> spans;
    for (WordSpan& span : line.spans) {
      if (span.millis) span.millis = RoundToHundredths(*span.millis);
      if (!spans.empty() && span.millis && span.text.empty()) continue;
      if (!spans.empty() && !span.millis) {
        spans.back().text += span.text;
        continue;
      }
      spans.push_back(std::move(span));
    }
    if (!spans.empty() && spans.front().millis == line.start) spans.front().millis.reset();
    if (!spans.empty() && !spans.front().millis && spans.front().text.empty()) spans.erase(spans.begin());
    line.spans = std::move(spans);
    std::uint32_t lastWord = line.start;
    for (const WordSpan& span : line.spans)
      if (span.millis) lastWord = std::max(lastWord, *span.millis);
    if (line.end && (*line.end <= line.start || *line.end < lastWord)) line.end.reset();
  }
  return lyrics;
}

bool IsCjkSyllable(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) ||   // Hangul syllables
         (c >= 0x3041 && c <= 0x30FF) ||   // kana
         (c >= 0x31F0 && c <= 0x31FF) ||   // katakana phonetic extensions
         (c >= 0x3400 && c <= 0x4DBF) ||   // han, extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||   // han
         (c >= 0xF900 && c <= 0xFAFF) ||   // han compatibility
         (c >= 0x20000 && c <= 0x3FFFF);   // han, supplementary planes
}

namespace {

// Kana that is sounded with the character before it: small kana and the long vowel mark.
bool JoinsPreviousSyllable(char32_t c) {
  switch (c) {
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083: case 0x3085:
    case 0x3087: case 0x308E: case 0x3095: case 0x3096: case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7:
    case 0x30A9: case 0x30C3: case 0x30E3: case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6:
    case 0x30FC: case 0x3099: case 0x309A: case 0x309B: case 0x309C:
      return true;
    default:
      return c >= 0x31F0 && c <= 0x31FF;
  }
}

}  // namespace

std::vector<std::size_t> UnitStarts(std::string_view text, WordUnits units) {
  std::vector<std::size_t> starts;
  const bool syllables = units == WordUnits::kSyllables;
  bool afterBlank = true;
  bool afterSyllable = false;
  for (std::size_t i = 0; i < text.size();) {
    const EditorUnit unit = EditorUnitAt(text, i);
    if (unit.kind != EditorUnitKind::kChar) {
      i += unit.length;
      continue;
    }
    char32_t c = 0;
    DecodeChar(text, i, c);
    const bool blank = c == ' ' || c == '\t' || c == 0x3000;
    const bool joins = afterSyllable && (JoinsPreviousSyllable(c) || DisplayWidth(c) == 0);
    const bool syllable = syllables && IsCjkSyllable(c) && !JoinsPreviousSyllable(c);
    if (!blank && !joins && (afterBlank || syllable || afterSyllable)) starts.push_back(i);
    afterBlank = blank;
    // A syllable ends its unit: what follows it (Latin after Hangul) begins a new one.
    afterSyllable = syllables && !blank && (syllable || joins);
    i += unit.length;
  }
  return starts;
}

std::optional<WordEdit> StampNextWord(std::string_view text, std::size_t at, std::uint32_t millis, WordUnits units,
                                      std::string& why) {
  LineAt line = LineHolding(text, at);
  // From a tag line, the lyric under it.
  while (IsLongTagLine(text, line)) {
    const auto after = LineAfter(text, line);
    if (!after) {
      why = "no lyric line below the caret";
      return std::nullopt;
    }
    line = *after;
  }
  for (;;) {
    const std::string_view lyric = Of(text, line);
    // The first unit after the line's last short tag that has none right before it.
    std::size_t lastTagEnd = 0;
    bool tagged = false;
    for (std::size_t i = 0; i < lyric.size();) {
      const EditorUnit unit = EditorUnitAt(lyric, i);
      if (unit.kind == EditorUnitKind::kShortTag) lastTagEnd = i + unit.length, tagged = true;
      i += unit.length;
    }
    const std::vector<std::size_t> starts = UnitStarts(lyric, units);
    const auto next =
        std::find_if(starts.begin(), starts.end(), [&](std::size_t s) { return !tagged || s > lastTagEnd; });
    if (next != starts.end()) {
      std::string out(text);
      const std::string tag = EditorShortTag(millis);
      const std::size_t insertAt = line.start + *next;
      out.insert(insertAt, tag);
      const auto after = next + 1;
      WordEdit edit;
      edit.caret = (after != starts.end() ? line.start + *after : line.end) + tag.size();
      // The first unit of a line not right under a long tag opens a group of its own; a line
      // end written as a trailing short tag on the line above becomes a group without lyric.
      const auto above = LineBefore(text, line);
      if (!tagged && !(above && IsLongTagLine(text, *above))) {
        const std::string_view lineBreak = BreakOf(text);
        std::string opening = EditorLongTag(millis) + std::string(lineBreak);
        std::size_t openAt = line.start;
        if (above) {
          const std::string_view prev = Of(text, *above);
          if (const auto trailing = TrailingShortTagIn(prev)) {
            const EditorUnit end = EditorUnitAt(prev, *trailing);
            std::string_view kept = prev.substr(0, *trailing);
            while (!kept.empty() && IsBlankChar(kept.back())) kept.remove_suffix(1);
            std::string rewritten(kept);
            rewritten += std::string(lineBreak) + EditorLongTag(end.millis);
            out.replace(above->start, prev.size(), rewritten);
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(rewritten.size()) - static_cast<std::ptrdiff_t>(prev.size());
            openAt = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(openAt) + shift);
            edit.caret = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edit.caret) + shift);
          }
        }
        out.insert(openAt, opening);
        edit.caret += opening.size();
      }
      edit.text = std::move(out);
      return edit;
    }
    // Every unit of the line is stamped: on to the next lyric line.
    auto after = LineAfter(text, line);
    while (after && (IsLongTagLine(text, *after) || IsBlankText(WithoutShortTags(Of(text, *after))))) after = LineAfter(text, *after);
    if (!after) {
      why = "every word up to the end of the lyrics is stamped";
      return std::nullopt;
    }
    line = *after;
  }
}

namespace {

// The lyric line word mode works on from the caret: the caret's line when it is lyric, else the
// last lyric line of the caret's group.
std::optional<LineAt> CaretLyricLine(std::string_view text, std::size_t at, std::string& why) {
  const LineAt caretLine = LineHolding(text, at);
  const auto tag = GroupTagAbove(text, caretLine);
  if (!tag) {
    why = "no time tag above the caret";
    return std::nullopt;
  }
  if (!IsLongTagLine(text, caretLine) && !IsBlankText(WithoutShortTags(Of(text, caretLine)))) return caretLine;
  LineAt last = LastLyricLine(text, *tag);
  if (last.start == tag->start) {
    // A group without lyric (a line's end): the lyric line before it.
    const auto before = LineBefore(text, *tag);
    const auto above = before ? GroupTagAbove(text, *before) : std::nullopt;
    if (above) last = LastLyricLine(text, *above);
    if (!above || last.start == above->start) {
      why = "the group has no lyric";
      return std::nullopt;
    }
  }
  return last;
}

// The group without lyric that follows `line` (blank lines between), if any.
std::optional<LineAt> PauseAfter(std::string_view text, const LineAt& line) {
  auto after = LineAfter(text, line);
  while (after && !IsLongTagLine(text, *after) && IsBlankText(WithoutShortTags(Of(text, *after))))
    after = LineAfter(text, *after);
  if (!after || !IsLongTagLine(text, *after)) return std::nullopt;
  // A group without lyric: only blank lines up to the next tag or the end.
  auto next = LineAfter(text, *after);
  while (next && !IsLongTagLine(text, *next) && IsBlankText(WithoutShortTags(Of(text, *next)))) next = LineAfter(text, *next);
  if (next && !IsLongTagLine(text, *next)) return std::nullopt;
  return after;
}

}  // namespace

std::optional<WordEdit> StampLineEnd(std::string_view text, std::size_t at, std::uint32_t millis, std::string& why) {
  const auto target = CaretLyricLine(text, at, why);
  if (!target) return std::nullopt;
  const std::string_view lineBreak = BreakOf(text);
  const std::string endTag = EditorLongTag(millis);
  std::string out(text);
  WordEdit edit;
  if (const auto pause = PauseAfter(text, *target)) {
    // The end is stamped already: its time changes.
    out.replace(pause->start, pause->end - pause->start, endTag);
    edit.caret = pause->start + endTag.size();
    edit.text = std::move(out);
    return edit;
  }
  auto next = LineAfter(text, *target);
  while (next && !IsLongTagLine(text, *next) && IsBlankText(WithoutShortTags(Of(text, *next)))) next = LineAfter(text, *next);
  if (next && !IsLongTagLine(text, *next)) {
    // Untimed lyric follows, which a group without lyric here would take in: the end stands at
    // the line's end as a short tag until the next line gets its time.
    const std::string shortTag = EditorShortTag(millis);
    if (const auto trailing = TrailingShortTagIn(Of(text, *target))) {
      out.replace(target->start + *trailing, kEditorShortTagLength, shortTag);
    } else {
      out.insert(target->end, shortTag);
    }
    edit.caret = next->start + (out.size() - text.size());
    edit.text = std::move(out);
    return edit;
  }
  if (target->next != target->end) {
    out.insert(target->next, endTag + std::string(lineBreak));
    // The caret goes on to the next lyric line, past blank lines and the tags that open its group.
    LineAt at = LineHolding(out, target->next + endTag.size() + lineBreak.size());
    while (IsLongTagLine(out, at) || IsBlankText(WithoutShortTags(Of(out, at)))) {
      const auto after = LineAfter(out, at);
      if (!after) break;
      at = *after;
    }
    edit.caret = at.start;
  } else {
    out.insert(target->end, std::string(lineBreak) + endTag);
    edit.caret = target->end + lineBreak.size() + endTag.size();
  }
  edit.text = std::move(out);
  return edit;
}

namespace {

// The last stamp of one lyric line: its end (a mark at its end, else a group without lyric after
// it), else its last word mark.
std::optional<WordEdit> UnstampLine(std::string_view text, const LineAt& target) {
  const std::string_view lyric = Of(text, target);
  std::string out(text);
  WordEdit edit;
  edit.caret = target.end;
  if (!TrailingShortTagIn(lyric)) {
    if (const auto pause = PauseAfter(text, target)) {
      // The line break before it goes too when it is the text's last line.
      if (pause->next != pause->end) {
        out.erase(pause->start, pause->next - pause->start);
      } else {
        const LineAt before = *LineBefore(text, *pause);
        out.erase(before.end, pause->end - before.end);
      }
      edit.text = std::move(out);
      return edit;
    }
  }
  std::optional<std::size_t> lastTag;
  for (std::size_t i = 0; i < lyric.size();) {
    const EditorUnit unit = EditorUnitAt(lyric, i);
    if (unit.kind == EditorUnitKind::kShortTag) lastTag = target.start + i;
    i += unit.length;
  }
  if (!lastTag) return std::nullopt;
  out.erase(*lastTag, kEditorShortTagLength);
  edit.caret = *lastTag;
  edit.text = std::move(out);
  return edit;
}

}  // namespace

std::optional<WordEdit> UnstampLast(std::string_view text, std::size_t at, std::string& why) {
  auto target = CaretLyricLine(text, at, why);
  if (!target) return std::nullopt;
  // A line without a stamp (the caret has moved on to the next line): the lyric line before it,
  // across blank lines and groups without lyric, within the same group or the one before.
  for (int tries = 0; tries < 2; ++tries) {
    if (auto edit = UnstampLine(text, *target)) return edit;
    auto before = LineBefore(text, *target);
    while (before && IsBlankText(WithoutShortTags(Of(text, *before)))) before = LineBefore(text, *before);
    // Over the caret's group's own tag and a group without lyric above it, to the lyric line that
    // group ends; stamps above a tag that ends nothing belong to other lines.
    for (int tags = 0; before && IsLongTagLine(text, *before) && tags < 2; ++tags) {
      auto prev = LineBefore(text, *before);
      while (prev && !IsLongTagLine(text, *prev) && IsBlankText(WithoutShortTags(Of(text, *prev)))) prev = LineBefore(text, *prev);
      if (prev && !IsLongTagLine(text, *prev)) {
        const auto pause = PauseAfter(text, *prev);
        before = pause && pause->start == before->start ? prev : std::nullopt;
        break;
      }
      before = prev;
    }
    if (!before || IsLongTagLine(text, *before)) break;
    target = before;
  }
  why = "no word of the line is stamped";
  return std::nullopt;
}

std::optional<std::size_t> WordTagAtCaret(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  const LineAt line = LineHolding(text, at);
  if (IsLongTagLine(text, line)) return std::nullopt;
  const std::string_view lyric = Of(text, line);
  const std::size_t caret = at - line.start;
  std::optional<std::size_t> last;
  bool blankSince = false;
  for (std::size_t i = 0; i < lyric.size();) {
    const EditorUnit unit = EditorUnitAt(lyric, i);
    if (unit.kind == EditorUnitKind::kShortTag) {
      if (i <= caret && caret < i + unit.length) return line.start + i;
      last = i;
      blankSince = false;
    } else if (i >= caret) {
      break;
    } else if (IsBlankChar(lyric[i])) {
      blankSince = true;
    }
    i += unit.length;
  }
  if (!last || blankSince) return std::nullopt;
  return line.start + *last;
}

WordTagRoom WordTagNeighbours(std::string_view text, std::size_t tag) {
  WordTagRoom room;
  const LineAt tagLine = LineHolding(text, tag);
  const auto group = GroupTagAbove(text, tagLine);
  if (group) room.earliest = *LongTagLineMillis(Of(text, *group));
  // The short tags of the group in text order, up to the next long tag.
  std::optional<LineAt> line = group ? LineAfter(text, *group) : LineHolding(text, 0);
  bool passed = false;
  for (; line && !IsLongTagLine(text, *line); line = LineAfter(text, *line)) {
    const std::string_view lyric = Of(text, *line);
    for (std::size_t i = 0; i < lyric.size();) {
      const EditorUnit unit = EditorUnitAt(lyric, i);
      if (unit.kind == EditorUnitKind::kShortTag) {
        if (line->start + i == tag) {
          passed = true;
        } else if (!passed) {
          room.earliest = unit.millis;
        } else {
          room.latest = unit.millis;
          return room;
        }
      }
      i += unit.length;
    }
  }
  if (line) room.latest = *LongTagLineMillis(Of(text, *line));
  // Out-of-order times give no room to keep to: the word may then go anywhere a tag can show.
  if (room.latest < room.earliest) room.latest = kMaxShortTagMillis;
  room.latest = std::min(room.latest, kMaxShortTagMillis);
  return room;
}

std::string NudgeWordTag(std::string_view text, std::size_t tag, int deltaMillis, std::uint32_t& millis) {
  const EditorUnit unit = EditorUnitAt(text, tag);
  std::string out(text);
  millis = unit.millis;
  if (unit.kind != EditorUnitKind::kShortTag) return out;
  const WordTagRoom room = WordTagNeighbours(text, tag);
  const std::int64_t wanted = std::int64_t{unit.millis} + deltaMillis;
  // A time already outside the room moves only towards it.
  const std::int64_t low = std::min<std::int64_t>(room.earliest, unit.millis);
  const std::int64_t high = std::max<std::int64_t>(room.latest, unit.millis);
  millis = static_cast<std::uint32_t>(std::clamp(wanted, low, high));
  out.replace(tag, kEditorShortTagLength, EditorShortTag(millis));
  millis = EditorUnitAt(out, tag).millis;
  return out;
}

namespace {

// A unit of a line being filled: where it begins in the text, its stamp if it has one, and its
// length in characters that are no blank.
struct FillUnit {
  std::size_t at = 0;
  std::optional<std::uint32_t> millis;
  std::uint32_t weight = 0;
};

// The units of the group under the long tag line `tag`, and the mark after its last unit (the
// line's end written at its end), if any.
std::vector<FillUnit> FillUnitsOf(std::string_view text, const LineAt& tag, WordUnits units,
                                  std::optional<std::uint32_t>& trailing) {
  std::vector<FillUnit> found;
  std::optional<std::uint32_t> pending;
  for (auto line = LineAfter(text, tag); line && !IsLongTagLine(text, *line); line = LineAfter(text, *line)) {
    const std::string_view lyric = Of(text, *line);
    const std::vector<std::size_t> starts = UnitStarts(lyric, units);
    std::size_t next = 0;
    for (std::size_t i = 0; i < lyric.size();) {
      const EditorUnit unit = EditorUnitAt(lyric, i);
      if (unit.kind == EditorUnitKind::kShortTag) {
        pending = unit.millis;
      } else {
        if (next < starts.size() && starts[next] == i) {
          found.push_back(FillUnit{line->start + i, pending, 0});
          pending.reset();
          ++next;
        }
        char32_t c = 0;
        DecodeChar(lyric, i, c);
        if (!found.empty() && unit.kind == EditorUnitKind::kChar && c != ' ' && c != '\t' && c != 0x3000)
          ++found.back().weight;
      }
      i += unit.length;
    }
    // A mark ending a row with only blanks after it is the line's end while untimed lyric follows.
    if (LineEndMarkAt(lyric)) break;
  }
  trailing = pending;
  return found;
}

}  // namespace

std::optional<FilledWords> FillLineWords(std::string_view text, std::size_t at, WordUnits units,
                                         const OnsetFinder& onset, std::string& why) {
  const auto lyricLine = CaretLyricLine(text, at, why);
  if (!lyricLine) return std::nullopt;
  const LineAt tag = *GroupTagAbove(text, *lyricLine);
  const std::uint32_t start = *LongTagLineMillis(Of(text, tag));
  std::optional<std::uint32_t> end;
  std::vector<FillUnit> found = FillUnitsOf(text, tag, units, end);
  if (found.empty()) {
    why = "the line has no words";
    return std::nullopt;
  }
  if (!end) {
    auto after = LineAfter(text, tag);
    while (after && !IsLongTagLine(text, *after)) after = LineAfter(text, *after);
    if (after) end = LongTagLineMillis(Of(text, *after));
  }
  if (!end) {
    why = "the line's end is not stamped";
    return std::nullopt;
  }
  // The first unit without a mark is timed by the line's start.
  if (!found.front().millis) found.front().millis = start;
  if (std::all_of(found.begin(), found.end(), [](const FillUnit& u) { return u.millis.has_value(); })) {
    why = "every word of the line is stamped";
    return std::nullopt;
  }
  std::uint32_t last = start;
  for (const FillUnit& unit : found) {
    if (unit.millis && *unit.millis < last) {
      why = "the line's times are out of order";
      return std::nullopt;
    }
    if (unit.millis) last = *unit.millis;
  }
  if (*end < last) {
    why = "the line's times are out of order";
    return std::nullopt;
  }

  const std::size_t n = found.size();
  std::vector<bool> filled(n), fixed(n);
  for (std::size_t i = 0; i < n; ++i) {
    filled[i] = !found[i].millis;
    fixed[i] = !filled[i];
  }
  // A unit's length: its characters and the blank after it, so that short words keep some time.
  auto weight = [&](std::size_t i) { return std::uint64_t{found[i].weight} + 1; };
  // Each run of units without a time shares the time from the fixed unit before it to the next
  // fixed one (or the line's end) with that unit, in proportion to their lengths.
  std::vector<std::uint32_t> spread(n);
  auto nextFixedTime = [&](std::size_t i) {
    for (++i; i < n; ++i)
      if (fixed[i]) return *found[i].millis;
    return *end;
  };
  auto spreadAll = [&] {
    for (std::size_t k = 0; k < n;) {
      std::size_t b = k + 1;
      while (b < n && !fixed[b]) ++b;
      const std::uint32_t from = *found[k].millis;
      const std::uint32_t until = b < n ? *found[b].millis : *end;
      std::uint64_t total = 0, before = 0;
      for (std::size_t i = k; i < b; ++i) total += weight(i);
      for (std::size_t i = k + 1; i < b; ++i) {
        before += weight(i - 1);
        spread[i] = from + static_cast<std::uint32_t>(std::uint64_t{until - from} * before / total);
      }
      k = b;
    }
  };
  // Then, one at a time, the unit whose onset lies nearest its spread time (within reach, and
  // between the fixed units around it) moves there and is fixed; the others share the time again.
  FilledWords result;
  std::map<std::uint32_t, std::optional<std::uint32_t>> heard;
  for (;;) {
    spreadAll();
    if (!onset) break;
    std::optional<std::size_t> best;
    std::uint32_t bestTime = 0, bestDistance = 0;
    std::uint32_t previous = *found.front().millis;
    for (std::size_t i = 0; i < n; ++i) {
      if (fixed[i]) {
        previous = *found[i].millis;
        continue;
      }
      auto known = heard.find(spread[i]);
      if (known == heard.end()) known = heard.emplace(spread[i], onset(spread[i])).first;
      if (!known->second) continue;
      const std::uint32_t snapped = RoundToHundredths(*known->second);
      const std::uint32_t distance = snapped > spread[i] ? snapped - spread[i] : spread[i] - snapped;
      if (distance > kFillSnapMillis + 5 || snapped <= previous || snapped >= nextFixedTime(i)) continue;
      if (!best || distance < bestDistance) best = i, bestTime = snapped, bestDistance = distance;
    }
    if (!best) break;
    found[*best].millis = bestTime;
    fixed[*best] = true;
    ++result.snapped;
  }
  std::vector<std::pair<std::size_t, std::uint32_t>> inserts;
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t time = fixed[i] ? *found[i].millis : std::max(previous, RoundToHundredths(spread[i]));
    time = std::min(time, kMaxShortTagMillis);
    previous = time;
    if (!filled[i]) continue;
    inserts.emplace_back(found[i].at, time);
    result.times.push_back(time);
  }
  std::string out(text);
  std::size_t caret = std::min(at, text.size());
  std::size_t shift = 0;
  for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
    out.insert(it->first, EditorShortTag(it->second));
    if (it->first <= caret) shift += kEditorShortTagLength;
  }
  result.edit.text = std::move(out);
  result.edit.caret = caret + shift;
  return result;
}

std::optional<WordAt> WordSungAt(const WordLyrics& lyrics, std::uint32_t millis) {
  const auto after = std::upper_bound(lyrics.lines.begin(), lyrics.lines.end(), millis,
                                      [](std::uint32_t ms, const WordLine& l) { return ms < l.start; });
  if (after == lyrics.lines.begin()) return std::nullopt;
  const std::size_t index = static_cast<std::size_t>(after - lyrics.lines.begin()) - 1;
  const WordLine& line = lyrics.lines[index];
  if (!line.HasWordTimes()) return std::nullopt;
  std::optional<std::size_t> sung;
  for (std::size_t k = 0; k < line.spans.size(); ++k) {
    const std::uint32_t start = line.spans[k].millis.value_or(line.start);
    if (start <= millis) sung = k;
  }
  if (!sung || line.spans[*sung].text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  if (millis >= WordEnd(line, *sung, LineShownUntil(lyrics, index))) return std::nullopt;
  return WordAt{index, *sung};
}

namespace {

bool IsInkless(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000; }

}  // namespace

std::optional<ByteRange> WordInLyric(std::string_view lyric, const WordLine& line, std::size_t span) {
  if (span >= line.spans.size()) return std::nullopt;
  // The line's characters that show ink, in order, and which of them are the word's.
  std::vector<char32_t> ink;
  std::size_t first = 0, count = 0;
  for (std::size_t k = 0; k < line.spans.size() && k <= span; ++k) {
    const std::string_view text = line.spans[k].text;
    for (std::size_t i = 0; i < text.size();) {
      char32_t c = 0;
      i += DecodeChar(text, i, c);
      if (IsInkless(c)) continue;
      if (k < span) ++first;
      else ++count;
      ink.push_back(c);
    }
  }
  if (count == 0) return std::nullopt;
  ByteRange range;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < lyric.size();) {
    char32_t c = 0;
    const std::size_t n = DecodeChar(lyric, i, c);
    if (!IsInkless(c)) {
      if (c != ink[seen]) return std::nullopt;
      if (seen == first) range.from = i;
      if (++seen == first + count) {
        range.to = i + n;
        return range;
      }
    }
    i += n;
  }
  return std::nullopt;
}

PanelWordTimes SharedPanelWords;

void PanelWordTimes::Set(WordLyrics lyrics) {
  std::lock_guard lock(m_lock);
  m_lyrics = std::move(lyrics);
}

std::optional<ByteRange> PanelWordTimes::WordIn(std::string_view lyric, std::uint32_t millis) const {
  std::lock_guard lock(m_lock);
  const std::optional<WordAt> word = WordSungAt(m_lyrics, millis);
  if (!word) return std::nullopt;
  return WordInLyric(lyric, m_lyrics.lines[word->line], word->span);
}

}  // namespace vexalo
