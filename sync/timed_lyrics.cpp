/*
 * Reads editor-form lyrics as lines, long-tag groups and short word marks, and writes editor tags
 * back from milliseconds. SplitLines cuts the text at any line break. ReadTimedLyrics opens a
 * group at each line that is a long tag alone, and files the other lines under the latest group,
 * or as leading lines before the first. EditorUnitAt steps over one whole tag or one character,
 * and WithoutShortTags uses it to drop word marks. UntimedLeadingLines and PlainGroupsInTimeOrder
 * build on these, and the views they hold point into the caller's text.
 */
#include "sync/timed_lyrics.h"

#include <algorithm>

#include "common/text_chars.h"

namespace vexalo {

namespace {

// Gives 0 past the end, so Pair never reads outside the view.
unsigned char At(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

std::uint32_t Pair(std::string_view s, std::size_t i) {
  return static_cast<std::uint32_t>((At(s, i) - '0') * 10 + (At(s, i + 1) - '0'));
}

// Writes only the last two decimal digits of v: 123 would give "23". The tag builders keep every
// value below 100.
void AppendPair(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

EditorUnit EditorUnitAt(std::string_view text, std::size_t i) {
  EditorUnit unit;
  if (const std::size_t tag = EditorLongTagAt(text, i)) {
    unit.kind = EditorUnitKind::kLongTag;
    unit.length = tag;
    const std::size_t d = i + kEditorTagDigitsAt;
    // Digits "01023045" give 1·3,600,000 + 2·60,000 + 30·1,000 + 45·10 = 3,750,450 ms.
    unit.millis = Pair(text, d) * 3'600'000 + Pair(text, d + 2) * 60'000 + Pair(text, d + 4) * 1'000 + Pair(text, d + 6) * 10;
    return unit;
  }
  if (const std::size_t tag = EditorShortTagAt(text, i)) {
    unit.kind = EditorUnitKind::kShortTag;
    unit.length = tag;
    const std::size_t d = i + kEditorTagDigitsAt;
    unit.millis = Pair(text, d) * 60'000 + Pair(text, d + 2) * 1'000 + Pair(text, d + 4) * 10;
    return unit;
  }
  // No tag starts here: the unit is one character as NextChar steps it, with millis 0.
  unit.length = NextChar(text, i) - i;
  return unit;
}

TextLines SplitLines(std::string_view text) {
  TextLines result;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      result.lines.push_back(text.substr(start, i - start));
      // CR LF counts as one break, so "a\r\nb" gives two lines, not three.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text after the last break is a last line. A text ending in a break gets no empty last line,
  // only endsWithBreak: "a\n" gives {"a"} and true.
  if (start < text.size()) {
    result.lines.push_back(text.substr(start));
  } else if (!text.empty()) {
    result.endsWithBreak = true;
  }
  return result;
}

std::optional<std::uint32_t> LongTagLineMillis(std::string_view line) {
  // The tag must fill the line exactly, so a tag followed by lyric text on the same line does not
  // start a group.
  if (line.size() != kEditorLongTagTextBytes) return std::nullopt;
  const EditorUnit unit = EditorUnitAt(line, 0);
  if (unit.kind != EditorUnitKind::kLongTag) return std::nullopt;
  return unit.millis;
}

std::string EditorLongTag(std::uint32_t millis) {
  // Rounding comes before the clamp: 1,234,567 ms becomes 1,234,570, so centis 123,457, seconds
  // 1,234 and minutes 20, which gives §00203457». At 6,000,000 ms the minutes reach 100, which
  // gives hours 01 and minutes 40.
  const std::uint32_t centis = std::min(RoundToHundredths(millis), kMaxLongTagMillis) / 10;
  const std::uint32_t seconds = centis / 100;
  const std::uint32_t minutes = seconds / 60;
  std::string tag(kEditorLongMark);
  AppendPair(tag, minutes < 100 ? 0 : minutes / 60);
  AppendPair(tag, minutes < 100 ? minutes : minutes % 60);
  AppendPair(tag, seconds % 60);
  AppendPair(tag, centis % 100);
  tag.append(kEditorCloseMark);
  return tag;
}

std::string EditorShortTag(std::uint32_t millis) {
  const std::uint32_t centis = std::min(RoundToHundredths(millis), kMaxShortTagMillis) / 10;
  const std::uint32_t seconds = centis / 100;
  std::string tag(kEditorShortMark);
  AppendPair(tag, seconds / 60);
  AppendPair(tag, seconds % 60);
  AppendPair(tag, centis % 100);
  tag.append(kEditorCloseMark);
  return tag;
}

// A group opens at each long-tag line, so two tags with the same time stay two groups.
TimedLyrics ReadTimedLyrics(std::string_view editorText) {
  TimedLyrics result;
  for (std::string_view line : SplitLines(editorText).lines) {
    if (auto millis = LongTagLineMillis(line)) {
      result.groups.push_back(TimedGroup{*millis, {}});
    } else if (result.groups.empty()) {
      result.leading.push_back(line);
    } else {
      result.groups.back().lines.push_back(line);
    }
  }
  return result;
}

std::string WithoutShortTags(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    // Every editor mark starts with the byte 0xC2: the text up to the next one is copied at once.
    static_assert(kEditorShortMark[0] == '\xC2' && kEditorLongMark[0] == '\xC2');
    // When no 0xC2 byte is left, find gives npos and the clamp to size copies the rest and ends
    // the loop.
    const std::size_t mark = std::min(line.find('\xC2', i), line.size());
    out.append(line.substr(i, mark - i));
    if (mark == line.size()) break;
    const EditorUnit unit = EditorUnitAt(line, mark);
    // Long tags and ordinary characters that begin with 0xC2 are copied whole. Only short tags are
    // dropped.
    if (unit.kind != EditorUnitKind::kShortTag) out.append(line.substr(mark, unit.length));
    i = mark + unit.length;
  }
  return out;
}

UntimedLines UntimedLeadingLines(std::string_view editorText) {
  UntimedLines result;
  for (std::string_view line : SplitLines(editorText).lines) {
    if (LongTagLineMillis(line)) break;
    const std::string text = WithoutShortTags(line);
    // A line holding only blanks and short tags is not counted.
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos) continue;
    // Only the first counted line is kept, trimmed of spaces and tabs at both ends.
    if (result.count++ == 0) result.first = text.substr(from, text.find_last_not_of(" \t") + 1 - from);
  }
  return result;
}

std::vector<PlainTimedText> PlainGroupsInTimeOrder(std::string_view editorText) {
  const TimedLyrics lyrics = ReadTimedLyrics(editorText);
  std::vector<PlainTimedText> result;
  result.reserve(lyrics.groups.size());
  for (const TimedGroup& group : lyrics.groups) {
    std::size_t used = group.lines.size();
    while (used > 0 && WithoutShortTags(group.lines[used - 1]).empty()) --used;
    PlainTimedText entry;
    entry.millis = group.millis;
    for (std::size_t k = 0; k < used; ++k) {
      if (k != 0) entry.text.push_back('\n');
      entry.text += WithoutShortTags(group.lines[k]);
    }
    result.push_back(std::move(entry));
  }
  // A stable sort keeps groups of the same time in text order.
  std::stable_sort(result.begin(), result.end(),
                   [](const PlainTimedText& a, const PlainTimedText& b) { return a.millis < b.millis; });
  return result;
}

}  // namespace vexalo
