#include "sync/lrc_format.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/text_chars.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

constexpr std::size_t kMostQuotedBytes = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

// A piece of the file for a message, cut at a character boundary.
std::string Quoted(std::string_view piece) {
  std::size_t used = 0;
  while (used < piece.size()) {
    const std::size_t next = NextChar(piece, used);
    if (next > kMostQuotedBytes) break;
    used = next;
  }
  std::string out = "\"";
  out.append(piece.substr(0, used));
  if (used < piece.size()) out += "...";
  out += "\"";
  return out;
}

enum class TimeKind { kTime, kBad, kNotTime };

struct ParsedTime {
  TimeKind kind = TimeKind::kNotTime;
  std::int64_t millis = 0;
  const char* why = nullptr;  // for kBad
  std::string note;           // a time read with a correction: what was read how
};

// Digits only, between `least` and `most` of them.
bool Number(std::string_view s, std::size_t least, std::size_t most, std::int64_t& value) {
  if (s.size() < least || s.size() > most) return false;
  value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The content of a [..] or <..> mark, blanks inside left out: minutes (1-4 digits), ':', the
// seconds (1-2 digits) and an optional fraction of 1-3 digits after '.' or ',' (mm:ss.xx);
// minutes, seconds and the hundredths after a second ':' (mm:ss:xx); or hours, minutes, seconds
// and a fraction (hh:mm:ss.xx). A leading '-' makes the time negative. Content that begins like
// a number but is none of these is bad; anything else is no time at all (an ID tag, "[Chorus]",
// "<3").
ParsedTime ParseTime(std::string_view raw) {
  ParsedTime result;
  // The longest good time has 1 + 2 + 1 + 2 + 1 + 2 + 1 + 3 characters that are no blank: more
  // of them make a bad time, found without copying the rest (a line of many '<' before one far
  // '>' stays linear to read).
  constexpr std::size_t kMostTimeChars = 16;
  std::string c;
  for (char ch : raw) {
    if (IsBlank(ch)) continue;
    c.push_back(ch);
    if (c.size() == 2) break;
  }
  const bool sign = !c.empty() && (c[0] == '-' || c[0] == '+');
  if (c.empty() || !(IsDigit(c[0]) || (sign && c.size() > 1 && IsDigit(c[1])))) return result;
  result.kind = TimeKind::kBad;
  result.why = "is not a time (mm:ss.xx)";
  c.clear();
  for (char ch : raw) {
    if (IsBlank(ch)) continue;
    if (c.size() == kMostTimeChars) return result;
    c.push_back(ch);
  }
  const bool negative = c[0] == '-';
  std::string_view rest(c);
  if (sign) rest.remove_prefix(1);

  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t colon = rest.find(':', from);
    fields.push_back(rest.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (fields.size() < 2 || fields.size() > 3) return result;
  std::string_view fraction;
  bool hasFraction = false;
  std::string_view& last = fields.back();
  if (const std::size_t dot = last.find_first_of(".,"); dot != std::string_view::npos) {
    fraction = last.substr(dot + 1);
    last = last.substr(0, dot);
    hasFraction = true;
  }
  std::int64_t hours = 0, minutes = 0, seconds = 0, fractionValue = 0;
  bool ok;
  if (fields.size() == 2) {
    ok = Number(fields[0], 1, 4, minutes) && Number(fields[1], 1, 2, seconds);
  } else if (hasFraction) {
    ok = Number(fields[0], 1, 2, hours) && Number(fields[1], 2, 2, minutes) && Number(fields[2], 2, 2, seconds);
  } else {
    // [mm:ss:xx]: the third number is the fraction.
    ok = Number(fields[0], 1, 4, minutes) && Number(fields[1], 2, 2, seconds);
    fraction = fields[2];
    hasFraction = true;
  }
  if (!ok || (hasFraction && !Number(fraction, 1, 3, fractionValue))) return result;
  static constexpr std::int64_t kScale[] = {0, 100, 10, 1};
  const std::int64_t fractionMillis = hasFraction ? fractionValue * kScale[fraction.size()] : 0;
  result.kind = TimeKind::kTime;
  result.millis = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fractionMillis;
  if (seconds > 59 || (fields.size() == 3 && hours > 0 && minutes > 59)) {
    // The time is plain to read; written again it has its seconds below 60.
    result.note = std::string(" has ") + (seconds > 59 ? std::to_string(seconds) + " seconds"
                                                       : std::to_string(minutes) + " minutes") +
                  "; it is read as " + LrcTimeText(static_cast<std::uint32_t>(std::min<std::int64_t>(result.millis, 0xFFFFFFFF)));
  }
  if (negative) result.millis = -result.millis;
  return result;
}

constexpr std::string_view kZwsp = "\xE2\x80\x8B";

bool ZwspAt(std::string_view s, std::size_t i) {
  return i < s.size() && s[i] == kZwsp[0] && s.compare(i, kZwsp.size(), kZwsp) == 0;
}

// The end of the run of zero-width spaces that begins at i (i itself when there is none).
std::size_t ZwspRunEnd(std::string_view s, std::size_t i) {
  while (ZwspAt(s, i)) i += kZwsp.size();
  return i;
}

// The next '>' of a text at or after a place, for a scan from its start to its end: each search
// goes on from the last one's find, so a line of many '<' and no '>' is read in linear time.
class CloseFinder {
 public:
  explicit CloseFinder(std::string_view s) : m_s(s) {}
  std::size_t From(std::size_t from) {
    if (!m_searched || (m_at != std::string_view::npos && m_at < from)) {
      m_at = m_s.find('>', from);
      m_searched = true;
    }
    return m_at;
  }

 private:
  std::string_view m_s;
  std::size_t m_at = std::string_view::npos;
  bool m_searched = false;
};

// A <..> mark at i that a reader takes for a good word time: its length, or 0. (A bad one stays
// text wherever it stands.)
std::size_t WordMarkAt(std::string_view s, std::size_t i, CloseFinder& closes) {
  if (i >= s.size() || s[i] != '<') return 0;
  const std::size_t close = closes.From(i + 1);
  if (close == std::string_view::npos) return 0;
  return ParseTime(s.substr(i + 1, close - i - 1)).kind == TimeKind::kTime ? close + 1 - i : 0;
}

// Text a reader takes for a line stamp: blanks, then a [..] mark of a time. After a stamp a bad
// one counts too, since it would make the reader keep the whole line, stamp and all, as text; at
// the start of a line it is kept as text anyway.
bool StampLike(std::string_view s, bool stamped) {
  std::size_t pos = 0;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  if (pos >= s.size() || s[pos] != '[') return false;
  const std::size_t close = s.find(']', pos + 1);
  if (close == std::string_view::npos) return false;
  const TimeKind kind = ParseTime(s.substr(pos + 1, close - pos - 1)).kind;
  return kind == TimeKind::kTime || (stamped && kind == TimeKind::kBad);
}

// "[key:value]" standing alone on a line: key of letters (digits, '_', '-' after the first) or
// "#"; the value runs to the line's last ']'.
bool ParseIdTag(std::string_view line, LrcIdTag& tag) {
  line = Trim(line);
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
  const std::string_view content = line.substr(1, line.size() - 2);
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view key = content.substr(0, colon);
  if (key != "#") {
    if (!IsLetter(key[0])) return false;
    for (char c : key)
      if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '-')) return false;
  }
  tag.key = std::string(key);
  tag.value = std::string(content.substr(colon + 1));
  return true;
}

// "+500", "-250", "500", blanks around allowed.
std::optional<int> ParseOffset(std::string_view value) {
  value = Trim(value);
  bool negative = false;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    negative = value[0] == '-';
    value.remove_prefix(1);
  }
  if (value.empty() || value.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : value) {
    if (!IsDigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

std::string SignedMillis(int offset) {
  char text[32];
  std::snprintf(text, sizeof text, "%+d ms", offset);
  return text;
}

class LrcReader {
 public:
  explicit LrcReader(LrcImport& out) : m_out(out) {}

  void Read(std::string_view lrc) {
    const TextLines split = SplitLines(lrc);
    m_lines = &split.lines;
    FindOffset();
    for (std::size_t n = 0; n < split.lines.size(); ++n) ReadLine(n);
    Emit(split.endsWithBreak);
  }

 private:
  struct Group {
    std::uint32_t millis;
    std::size_t block;
  };

  void Problem(std::size_t line, std::string text) {
    m_out.problems.push_back(LrcProblem{line + 1, std::move(text)});
  }

  // The offset counts for the whole file, wherever its tag stands: the first one is read before
  // any stamp.
  void FindOffset() {
    bool found = false;
    for (std::size_t n = 0; n < m_lines->size(); ++n) {
      LrcIdTag tag;
      if (!ParseIdTag((*m_lines)[n], tag) || !SameKey(tag.key, "offset")) continue;
      if (found) {
        m_lateOffsets.push_back(n);
        continue;
      }
      found = true;
      if (auto offset = ParseOffset(tag.value)) {
        m_out.offsetMillis = *offset;
      } else {
        m_badOffset = n;
      }
    }
  }

  // The time a mark shows at after the offset, or nullopt when it is past `most`.
  std::optional<std::uint32_t> Shifted(std::int64_t millis, std::uint32_t most, std::size_t line,
                                       std::string_view mark) {
    std::int64_t shown = millis - m_out.offsetMillis;
    if (shown < 0) {
      const std::string why = millis < 0 ? " is before the song's start"
                                         : " comes before the song's start after the offset of " +
                                               SignedMillis(m_out.offsetMillis);
      Problem(line, Quoted(mark) + why + "; it is set to 00:00.00");
      shown = 0;
    }
    if ((shown + 5) / 10 * 10 > static_cast<std::int64_t>(most)) return std::nullopt;
    return static_cast<std::uint32_t>(shown);
  }

  // A lyric text with its <mm:ss.xx> word marks turned into short tags. A run of zero-width
  // spaces before a word mark is the writer's: half of it is text, and an odd one out makes the
  // mark text too.
  std::string LyricText(std::string_view text, std::size_t line) {
    std::string out;
    out.reserve(text.size());
    CloseFinder closes(text);
    std::size_t i = 0;
    while (i < text.size()) {
      bool literal = false;
      if (ZwspAt(text, i)) {
        const std::size_t run = ZwspRunEnd(text, i);
        if (!WordMarkAt(text, run, closes)) {
          out.append(text.substr(i, run - i));
          i = run;
          continue;
        }
        const std::size_t count = (run - i) / kZwsp.size();
        for (std::size_t k = 0; k < count / 2; ++k) out.append(kZwsp);
        literal = count % 2 == 1;
        i = run;
      }
      if (text[i] == '<' && !literal) {
        const std::size_t close = closes.From(i + 1);
        if (close != std::string_view::npos &&
            ParseTime(text.substr(i + 1, close - i - 1)).kind == TimeKind::kBad)
          Problem(line, Quoted(text.substr(i, close + 1 - i)) + " is not a word time (mm:ss.xx); it is kept as text");
      }
      if (const std::size_t length = WordMarkAt(text, i, closes)) {
        const std::string_view mark = text.substr(i, length);
        const ParsedTime time = ParseTime(mark.substr(1, length - 2));
        i += length;
        if (literal) {
          out.append(mark);
        } else if (auto shown = Shifted(time.millis, kMaxShortTagMillis, line, mark)) {
          if (!time.note.empty()) Problem(line, Quoted(mark) + time.note);
          out += EditorShortTag(*shown);
        } else {
          Problem(line, Quoted(mark) + " is past 99:59.99, the latest word time; it is kept as text");
          out.append(mark);
        }
        continue;
      }
      // Up to the next byte that may begin a zero-width space or a word mark, all is plain text.
      std::size_t next = NextChar(text, i);
      while (next < text.size() && text[next] != '\xE2' && text[next] != '<') ++next;
      out.append(text.substr(i, next - i));
      i = next;
    }
    return out;
  }

  // The text of a line after its stamps, with the writer's zero-width space taken away from the
  // front of text that would otherwise read as a stamp (or, on a line without stamps, as an ID
  // tag).
  static std::string_view Unescaped(std::string_view text, bool stamped) {
    if (!ZwspAt(text, 0)) return text;
    const std::string_view rest = text.substr(ZwspRunEnd(text, 0));
    LrcIdTag tag;
    if (StampLike(rest, stamped) || (!stamped && ParseIdTag(rest, tag))) return text.substr(kZwsp.size());
    return text;
  }

  void AddLyricLine(std::string_view text, std::size_t line) {
    std::string lyric = LyricText(Unescaped(text, false), line);
    if (m_blocks.empty()) {
      m_leading.push_back(std::move(lyric));
    } else {
      m_blocks.back().push_back(std::move(lyric));
    }
  }

  void ReadLine(std::size_t n) {
    const std::string_view line = (*m_lines)[n];
    LrcIdTag tag;
    if (ParseIdTag(line, tag)) {
      if (n == m_badOffset)
        Problem(n, Quoted(Trim(line)) + " is not a whole number of milliseconds; no offset is applied");
      if (std::find(m_lateOffsets.begin(), m_lateOffsets.end(), n) != m_lateOffsets.end()) {
        Problem(n, Quoted(Trim(line)) + " is a second offset; only the first one applies");
        return;
      }
      m_out.tags.tags.push_back(std::move(tag));
      return;
    }

    std::size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    std::vector<std::uint32_t> stamps;
    std::size_t afterStamps = 0;
    bool bad = false;
    while (pos < line.size() && line[pos] == '[') {
      const std::size_t close = line.find(']', pos + 1);
      if (close == std::string_view::npos) break;
      const std::string_view mark = line.substr(pos, close + 1 - pos);
      const ParsedTime time = ParseTime(line.substr(pos + 1, close - pos - 1));
      if (time.kind == TimeKind::kNotTime) break;
      if (time.kind == TimeKind::kBad) {
        Problem(n, Quoted(mark) + " " + time.why + "; the line is kept as lyrics");
        bad = true;
        break;
      }
      auto shown = Shifted(time.millis, kMaxLongTagMillis, n, mark);
      if (!shown) {
        Problem(n, Quoted(mark) +
                       " is past 99:59:59.99, the latest time the editor holds; the line is kept as lyrics");
        bad = true;
        break;
      }
      if (!time.note.empty()) Problem(n, Quoted(mark) + time.note);
      stamps.push_back(*shown);
      afterStamps = close + 1;
      // Blanks between two stamps belong to neither; blanks before the lyric are the lyric's.
      pos = afterStamps;
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
    }
    if (bad || stamps.empty()) {
      AddLyricLine(line, n);
      return;
    }
    ++m_out.stampedLines;
    m_blocks.emplace_back();
    const std::string_view text = line.substr(afterStamps);
    if (!text.empty()) m_blocks.back().push_back(LyricText(Unescaped(text, true), n));
    for (std::uint32_t millis : stamps) m_groups.push_back(Group{millis, m_blocks.size() - 1});
  }

  void Emit(bool endsWithBreak) {
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const Group& a, const Group& b) { return RoundToHundredths(a.millis) < RoundToHundredths(b.millis); });
    std::string& out = m_out.editorText;
    bool first = true;
    auto put = [&](std::string_view line) {
      if (!first) out += "\r\n";
      out.append(line);
      first = false;
    };
    // Lines before the first stamp are kept when one holds text; word marks alone are no text.
    const bool leadingText = std::any_of(m_leading.begin(), m_leading.end(),
                                         [](const std::string& l) { return !Trim(WithoutShortTags(l)).empty(); });
    if (leadingText)
      for (const std::string& line : m_leading) put(line);
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
      const Group& group = m_groups[g];
      put(EditorLongTag(group.millis));
      const std::vector<std::string>& block = m_blocks[group.block];
      // A word mark that ends a line's text is the line's end: a group without lyric after it,
      // when its time lies between the line's start and the next line's. A mark out of that span
      // stays a word mark: as a group it would end no line and move elsewhere in time order.
      std::size_t last = block.size();
      while (last > 0 && Trim(block[last - 1]).empty()) --last;
      auto end = last > 0 ? LineEndMarkAt(block[last - 1]) : std::nullopt;
      if (end) {
        const std::uint32_t at = RoundToHundredths(EditorUnitAt(block[last - 1], *end).millis);
        const bool beforeNext = g + 1 == m_groups.size() || at <= RoundToHundredths(m_groups[g + 1].millis);
        if (at < RoundToHundredths(group.millis) || !beforeNext) end.reset();
      }
      for (std::size_t k = 0; k < block.size(); ++k) {
        if (end && k + 1 == last) {
          put(TrimRight(std::string_view(block[k]).substr(0, *end)));
        } else {
          put(block[k]);
        }
      }
      if (end) put(EditorLongTag(EditorUnitAt(block[last - 1], *end).millis));
    }
    if (!first && endsWithBreak) out += "\r\n";
  }

  LrcImport& m_out;
  const std::vector<std::string_view>* m_lines = nullptr;
  std::size_t m_badOffset = static_cast<std::size_t>(-1);
  std::vector<std::size_t> m_lateOffsets;
  std::vector<std::string> m_leading;
  std::vector<std::vector<std::string>> m_blocks;  // the lyric lines of each stamped line
  std::vector<Group> m_groups;
};

// A lyric line of the editor as LRC text: short tags become word marks or are left out, and text
// a reader would take for a stamp, an ID tag (on a line without stamps) or a word mark gets the
// zero-width spaces that keep it text (LrcReader::Unescaped and LyricText undo them).
void AppendLrcLyric(std::string& out, std::string_view line, LrcStyle style, bool stamped) {
  // The line as written before escaping, with where the real word marks begin.
  std::string text;
  std::vector<std::size_t> realMarks;
  for (std::size_t i = 0; i < line.size();) {
    const EditorUnit unit = EditorUnitAt(line, i);
    if (unit.kind == EditorUnitKind::kShortTag) {
      if (style == LrcStyle::kEnhanced) {
        realMarks.push_back(text.size());
        text += "<" + LrcTimeText(unit.millis) + ">";
      }
    } else {
      text.append(line.substr(i, unit.length));
    }
    i += unit.length;
  }
  const std::string_view rest = std::string_view(text).substr(ZwspRunEnd(text, 0));
  LrcIdTag tag;
  if (StampLike(rest, stamped) || (!stamped && ParseIdTag(rest, tag))) out.append(kZwsp);
  // The real marks come in text order, and so does the scan: one step through them, not a search
  // for each mark (which made a line of many words quadratic).
  std::size_t nextReal = 0;
  auto real = [&](std::size_t at) {
    while (nextReal < realMarks.size() && realMarks[nextReal] < at) ++nextReal;
    return nextReal < realMarks.size() && realMarks[nextReal] == at;
  };
  CloseFinder closes(text);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t run = ZwspRunEnd(text, i);
    if (const std::size_t mark = WordMarkAt(text, run, closes)) {
      // k spaces before a mark are written as 2k, one more when the mark is text.
      const std::size_t count = (run - i) / kZwsp.size();
      for (std::size_t k = 0; k < 2 * count + (real(run) ? 0 : 1); ++k) out.append(kZwsp);
      out.append(text, run, mark);
      i = run + mark;
      continue;
    }
    const std::size_t next = run > i ? run : NextChar(text, i);
    out.append(text, i, next - i);
    i = next;
  }
}

// For each line of editor text: the end of the word-timed line it is, when it is the last lyric
// line of a stamped group (not a leading line), holds a word mark, does not end in a blank, and a
// group without lyric follows the group (blank lines between, none after), at a time from its
// start to the next line's: where the reader takes a trailing word mark back as that end (the last
// of two trailing marks; the one before stays). A line of word marks only is a lyric, not a blank.
std::vector<std::optional<std::uint32_t>> WordLineEnds(const std::vector<std::string_view>& lines) {
  std::vector<std::optional<std::uint32_t>> ends(lines.size());
  auto isTag = [&](std::size_t k) { return EditorUnitAt(lines[k], 0).kind == EditorUnitKind::kLongTag; };
  auto blank = [&](std::size_t k) { return Trim(lines[k]).empty(); };
  auto centis = [&](std::size_t k) { return RoundToHundredths(EditorUnitAt(lines[k], 0).millis); };
  std::optional<std::uint32_t> groupStart;  // none in the leading lines
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (isTag(k)) groupStart = centis(k);
    if (!groupStart || isTag(k) || blank(k)) continue;
    const std::string words = WithoutShortTags(lines[k]);
    if (words.size() == lines[k].size() || Trim(words).empty()) continue;
    // The reader drops the blanks before a trailing mark: a line ending in blanks keeps a stamp.
    if (TrimRight(lines[k]).size() != lines[k].size()) continue;
    std::size_t n = k + 1;
    while (n < lines.size() && !isTag(n) && blank(n)) ++n;
    if (n >= lines.size() || !isTag(n) || lines[n].size() != kEditorLongTagTextBytes) continue;
    // Blank lines below the group are its lyric: read back, they would come before the end.
    const std::size_t after = n + 1;
    if (after < lines.size() && !isTag(after)) continue;
    if (centis(n) < *groupStart || (after < lines.size() && centis(n) > centis(after))) continue;
    // A word mark holds times up to 99:59.99; a later end stays a stamp.
    if (centis(n) > kMaxShortTagMillis) continue;
    ends[k] = EditorUnitAt(lines[n], 0).millis;
  }
  return ends;
}

}  // namespace

const std::string* LrcTags::Find(std::string_view key) const {
  for (const LrcIdTag& tag : tags)
    if (SameKey(tag.key, key)) return &tag.value;
  return nullptr;
}

LrcImport LrcToEditorForm(std::string_view lrc) {
  LrcImport result;
  LrcReader(result).Read(lrc);
  return result;
}

std::string LrcTimeText(std::uint32_t millis) {
  const std::uint32_t centis = RoundToHundredths(millis) / 10;
  const std::uint32_t seconds = centis / 100;
  std::string text = std::to_string(seconds / 60);
  if (text.size() < 2) text.insert(0, 1, '0');
  const char rest[] = {':', static_cast<char>('0' + seconds % 60 / 10), static_cast<char>('0' + seconds % 10),
                       '.', static_cast<char>('0' + centis % 100 / 10), static_cast<char>('0' + centis % 10)};
  text.append(rest, sizeof rest);
  return text;
}

std::string EditorFormToLrc(std::string_view editorText, const LrcTags& tags, LrcStyle style,
                            std::string_view lineBreak) {
  std::string out;
  out.reserve(editorText.size() + editorText.size() / 4 + 64);
  for (const LrcIdTag& tag : tags.tags) {
    out += "[" + tag.key + ":";
    out += SameKey(tag.key, "offset") ? std::string("0") : tag.value;
    out += "]";
    out.append(lineBreak);
  }
  // Plain LRC has no word marks: a line's end marked at its text's end becomes a line of its own.
  const std::string endsAsGroups = style == LrcStyle::kPlain ? LineEndMarksAsGroups(editorText) : std::string();
  if (style == LrcStyle::kPlain) editorText = endsAsGroups;
  const TextLines split = SplitLines(editorText);
  const std::vector<std::string_view>& lines = split.lines;
  const std::vector<std::optional<std::uint32_t>> ends =
      style == LrcStyle::kEnhanced ? WordLineEnds(lines) : std::vector<std::optional<std::uint32_t>>(lines.size());
  auto appendLyric = [&](std::string& into, std::size_t k, std::string_view lyric, bool stamped) {
    AppendLrcLyric(into, lyric, style, stamped);
    if (ends[k]) into += "<" + LrcTimeText(*ends[k]) + ">";
  };
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && EditorUnitAt(lines[i], 0).kind == EditorUnitKind::kLongTag) {
      // The group without lyric that a word line's end mark took the place of.
      bool taken = false;
      for (std::size_t k = i; k-- > 0;) {
        if (ends[k]) {
          taken = EditorLongTag(*ends[k]) == lines[i];
          break;
        }
        if (!Trim(lines[k]).empty()) break;
      }
      if (taken) continue;
    }
    if (!first) out.append(lineBreak);
    first = false;
    const std::string_view line = lines[i];
    const EditorUnit head = EditorUnitAt(line, 0);
    if (head.kind != EditorUnitKind::kLongTag) {
      appendLyric(out, i, line, false);
      continue;
    }
    out += "[" + LrcTimeText(head.millis) + "]";
    if (line.size() > head.length) {
      appendLyric(out, i, line.substr(head.length), true);
    } else if (i + 1 < lines.size() && EditorUnitAt(lines[i + 1], 0).kind != EditorUnitKind::kLongTag) {
      // A lyric that is written blank (a plain line of word marks only) stays on a line of its
      // own: "[t]" alone is a stamp without lyric.
      std::string lyric;
      appendLyric(lyric, i + 1, lines[i + 1], true);
      if (!lyric.empty()) {
        out += lyric;
        ++i;
      }
    }
  }
  if (!lines.empty() && split.endsWithBreak) out.append(lineBreak);
  return out;
}

bool HasLrcStamps(std::string_view text) {
  for (std::string_view line : SplitLines(text).lines) {
    std::size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '[') continue;
    const std::size_t close = line.find(']', pos + 1);
    if (close != std::string_view::npos &&
        ParseTime(line.substr(pos + 1, close - pos - 1)).kind == TimeKind::kTime)
      return true;
  }
  return false;
}

std::string LrcProblemSummary(const std::vector<LrcProblem>& problems) {
  if (problems.empty()) return std::string();
  std::string text = "line " + std::to_string(problems.front().line) + ": " + problems.front().text;
  std::size_t others = 0;
  for (std::size_t k = 1; k < problems.size(); ++k)
    if (problems[k].line != problems[k - 1].line && problems[k].line != problems.front().line) ++others;
  if (others == 1) text += " (1 more line has a problem)";
  if (others > 1) text += " (" + std::to_string(others) + " more lines have problems)";
  return text;
}

}  // namespace vexalo
