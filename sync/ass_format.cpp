/*
 * Converts between the editor's word-timed lyrics and ASS karaoke scripts. EditorFormToAss writes
 * a fixed head and one Dialogue per lyric line, turning word times into {\k} centisecond durations
 * counted from a running cursor. AssToEditorForm drops a UTF-8 byte order mark and hands the text
 * to AssReader, which walks the [Events] section, splits each Dialogue by the current Format line
 * and rebuilds word spans by adding up \k durations from the line's start. Both sides count in
 * centiseconds: a gap the writer puts before a word as an empty {\k} is what the reader takes as a
 * pause. Problems found while reading go into AssImport::problems with 1-based line numbers.
 */
#include "sync/ass_format.h"

#include <algorithm>
#include <optional>

#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

// AssTimeText and EditorFormToAss clamp every written time to this, so the hour field stays one
// digit.
constexpr std::uint32_t kLatestAssMillis = 35'999'990;  // 9:59:59.99

// CR LF breaks throughout; the Dialogue lines written by EditorFormToAss follow this Events Format
// order and name its Default style.
constexpr char kAssHead[] =
    "[Script Info]\r\n"
    "ScriptType: v4.00+\r\n"
    "WrapStyle: 0\r\n"
    "ScaledBorderAndShadow: yes\r\n"
    "PlayResX: 1280\r\n"
    "PlayResY: 720\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\r\n"
    "Style: Default,Arial,48,&H0000FFFF,&H00FFFFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,40,40,40,1\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only A-Z are folded (by +32); any other byte, UTF-8 included, must match exactly.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// "h:mm:ss.cc" with one or more digits a field and a fraction of one to three digits.
std::optional<std::uint32_t> ParseAssTime(std::string_view s) {
  s = Trimmed(s);
  // Hours, minutes, seconds; each field reads at most nine digits, so a tenth digit sits where ':'
  // or the fraction must come and the time is refused.
  std::uint64_t fields[3] = {0, 0, 0};
  std::size_t field = 0, i = 0;
  for (; field < 3; ++field) {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - from < 9) fields[field] = fields[field] * 10 + (s[i++] - '0');
    if (i == from) return std::nullopt;
    if (field < 2) {
      if (i >= s.size() || s[i] != ':') return std::nullopt;
      ++i;
    }
  }
  std::uint64_t millis = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // Fraction digits weigh 100, 10 and 1 ms; from the fourth on the scale is 0, so they are
    // accepted but add nothing: ".4567" gives 456 ms.
    std::uint64_t scale = 100;
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      millis += static_cast<std::uint64_t>(s[i++] - '0') * scale;
      scale /= 10;
    }
    if (i == from) return std::nullopt;
  }
  // Only minutes and seconds are range-checked. Example: "1:02:03.45" gives (3600 + 120 + 3) *
  // 1000 + 450 = 3,723,450 ms.
  if (i != s.size() || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  const std::uint64_t total = (fields[0] * 3600 + fields[1] * 60 + fields[2]) * 1000 + millis;
  // The 64-bit sum cannot overflow before this check, since each field has at most nine digits.
  if (total > kMaxLongTagMillis) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

// Text in a dialogue: a line break is \N. ASS has no escape for the text's own '{' (it opens
// override tags) or a '\' before N, n or h: they are written as their full-width forms.
void AppendAssText(std::string& out, std::string_view text) {
  // The reader does not map the full-width forms back, so such characters read back as U+FF5B or
  // U+FF3C; a '\r' is dropped.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\N";
    } else if (c == '{') {
      out += "\uFF5B";
    } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n' || text[i + 1] == 'h')) {
      out += "\uFF3C";
    } else if (c != '\r') {
      out.push_back(c);
    }
  }
}

// Fills the AssImport it is given: Read collects one CueLine per accepted Dialogue in m_cues and
// converts them all at the end, and Once keeps each kind of notice to its first occurrence.
class AssReader {
 public:
  explicit AssReader(AssImport& out) : m_out(out) {}

  void Read(std::string_view ass) {
    const TextLines split = SplitLines(ass);
    bool inEvents = false;
    bool sawEvents = false;
    // The standard Events field order, lowercased, used for Dialogue lines that come before any
    // Format line; a Format line replaces it.
    std::vector<std::string> format = {"layer", "start", "end", "style", "name", "marginl", "marginr", "marginv", "effect", "text"};
    for (std::size_t n = 0; n < split.lines.size(); ++n) {
      const std::string_view line = Trimmed(split.lines[n]);
      // Any section header ends the Events section unless it is [Events] itself, so lines of later
      // sections are skipped.
      if (line.starts_with("[")) {
        inEvents = SameWord(line, "[Events]");
        sawEvents = sawEvents || inEvents;
        continue;
      }
      if (!inEvents) continue;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view key = Trimmed(line.substr(0, colon));
      const std::string_view value = line.substr(colon + 1);
      if (SameWord(key, "Format")) {
        format.clear();
        std::size_t from = 0;
        for (std::size_t i = 0; i <= value.size(); ++i) {
          if (i == value.size() || value[i] == ',') {
            std::string name(Trimmed(value.substr(from, i - from)));
            // Names are lowercased so Dialogue finds "start", "end" and "text" whatever case the
            // script used.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
            format.push_back(std::move(name));
            from = i + 1;
          }
        }
      } else if (SameWord(key, "Dialogue")) {
        Dialogue(value, format, n + 1);
      } else if (SameWord(key, "Comment")) {
        Once(m_toldComment, n + 1, "Comment lines are not shown by players; they are dropped");
      }
    }
    // Only a missing [Events] header fails the import; a section without any Dialogue still sets
    // ok.
    if (!sawEvents) {
      m_out.problems.push_back(LrcProblem{1, "the script has no [Events] section; it is no ASS subtitles"});
      return;
    }
    m_out.ok = true;
    // m_cues is moved out here, so a reader's Read runs once.
    m_out.editorText = WordLyricsToEditorForm(WordLyricsFromCues(std::move(m_cues)));
  }

 private:
  // The first call for a flag records its line and text; later calls with the same flag do
  // nothing.
  void Once(bool& told, std::size_t line, std::string text) {
    if (told) return;
    told = true;
    m_out.problems.push_back(LrcProblem{line, std::move(text)});
  }

  void Dialogue(std::string_view value, const std::vector<std::string>& format, std::size_t lineNumber) {
    // The text is the last field and may hold commas.
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    // Splits on the first format.size() - 1 commas only, so the last field takes the rest: with
    // the ten standard fields, "0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hi, you" gives the text
    // "Hi, you".
    for (std::size_t k = 0; k + 1 < format.size(); ++k) {
      const std::size_t comma = value.find(',', from);
      if (comma == std::string_view::npos) break;
      fields.push_back(value.substr(from, comma - from));
      from = comma + 1;
    }
    fields.push_back(value.substr(from));
    // Finds a field by its lowercased Format name; nullopt when the name is absent or the line has
    // too few fields.
    auto field = [&](std::string_view name) -> std::optional<std::string_view> {
      for (std::size_t k = 0; k < format.size() && k < fields.size(); ++k)
        if (format[k] == name) return fields[k];
      return std::nullopt;
    };
    const auto startText = field("start");
    const auto endText = field("end");
    const auto text = field("text");
    const auto start = startText ? ParseAssTime(*startText) : std::nullopt;
    // A line with fewer fields than the Format has is refused even when Start and Text were found.
    if (!start || !text || fields.size() != format.size()) {
      m_out.problems.push_back(
          LrcProblem{lineNumber, "a Dialogue line without a good Start time and its fields is not read"});
      return;
    }
    CueLine cue;
    cue.line.start = *start;
    // A missing or unreadable End leaves cue.end empty; the line is still kept.
    if (endText) cue.end = ParseAssTime(*endText);
    Karaoke(*text, cue.line, lineNumber);
    m_cues.push_back(std::move(cue));
  }

  // spans[0] collects the text before the first \k and has no time; each \k, \K, \kf or \ko with
  // digits opens a span at the cursor, then moves the cursor on by its centiseconds times ten.
  // Example: start 1000 ms, "{\k50}Hel{\k30}lo" gives "Hel" at 1000 and "lo" at 1500.
  void Karaoke(std::string_view text, WordLine& line, std::size_t lineNumber) {
    std::uint64_t cursor = line.start;
    std::vector<WordSpan> spans(1);
    auto into = [&]() -> std::string& { return spans.back().text; };
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '{') {
        const std::size_t close = text.find('}', i);
        // An unclosed '{' and everything after it stay literal text.
        if (close == std::string_view::npos) {
          into().append(text.substr(i));
          break;
        }
        const std::string_view block = text.substr(i + 1, close - i - 1);
        for (std::size_t b = 0; b < block.size();) {
          if (block[b] != '\\') {
            ++b;
            continue;
          }
          std::size_t t = b + 1;
          std::size_t nameEnd = t;
          // A tag name runs to the next backslash, digit, '(', '&' or '-', so "\kf40" is kf with
          // 40 and "\fad(" is fad.
          while (nameEnd < block.size() && block[nameEnd] != '\\' && !(block[nameEnd] >= '0' && block[nameEnd] <= '9') &&
                 block[nameEnd] != '(' && block[nameEnd] != '&' && block[nameEnd] != '-')
            ++nameEnd;
          const std::string_view name = block.substr(t, nameEnd - t);
          std::size_t end = nameEnd;
          std::uint64_t value = 0;
          bool digits = false;
          while (end < block.size() && block[end] >= '0' && block[end] <= '9') {
            // Once value reaches a billion, further digits no longer add, so value stays below ten
            // billion.
            if (value < 1'000'000'000) value = value * 10 + static_cast<std::uint64_t>(block[end] - '0');
            digits = true;
            ++end;
          }
          if ((name == "k" || name == "K" || name == "kf" || name == "ko") && digits) {
            // A cursor past kMaxShortTagMillis opens no span: the text after it stays in the
            // previous span, and only the first such line is reported.
            const std::uint64_t at = std::min<std::uint64_t>(cursor, kMaxLongTagMillis);
            if (at > kMaxShortTagMillis) {
              Once(m_toldLate, lineNumber, "a word past 99:59.99, the latest word time, loses its mark");
            } else {
              spans.push_back(WordSpan{static_cast<std::uint32_t>(at), {}});
            }
            // The cursor advances even when the mark was dropped, so later words keep their times.
            cursor += value * 10;
          } else if (!name.empty()) {
            // A \k without digits is reported here too; arguments up to the next backslash are
            // skipped.
            Once(m_toldOverride, lineNumber, "override tags other than \\k (\\" + std::string(name) + ") are dropped");
          }
          b = std::max(end, b + 1);
          while (b < block.size() && block[b] != '\\') ++b;
        }
        i = close + 1;
        continue;
      }
      // Outside override blocks, \N and \n become a line break and \h the UTF-8 no-break space.
      if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n' || text[i + 1] == 'h')) {
        into() += text[i + 1] == 'h' ? "\xC2\xA0" : "\n";
        i += 2;
        continue;
      }
      into().push_back(c);
      ++i;
    }
    // A duration without text is a pause before the next word.
    std::vector<WordSpan> kept;
    for (WordSpan& span : spans) {
      // An empty first span is dropped, and any later empty span is a pause: "{\k20}{\k50}Hi" from
      // start s keeps only "Hi" at s + 200.
      if (span.text.empty() && (span.millis || kept.empty())) continue;
      kept.push_back(std::move(span));
    }
    line.spans = std::move(kept);
    TrimLineEnd(line);
  }

  AssImport& m_out;
  std::vector<CueLine> m_cues;
  bool m_toldComment = false;
  bool m_toldOverride = false;
  bool m_toldLate = false;
};

}  // namespace

std::string AssTimeText(std::uint32_t millis) {
  // Rounds to hundredths, clamps, then writes the hours unpadded and minutes, seconds and
  // centiseconds as two digits each: 3,723,450 ms gives "1:02:03.45".
  const std::uint32_t centis = std::min(RoundToHundredths(millis), kLatestAssMillis) / 10;
  const std::uint32_t seconds = centis / 100;
  std::string text = std::to_string(seconds / 3600) + ":";
  const char rest[] = {static_cast<char>('0' + seconds / 60 % 60 / 10), static_cast<char>('0' + seconds / 60 % 10),
                       ':',
                       static_cast<char>('0' + seconds % 60 / 10), static_cast<char>('0' + seconds % 10),
                       '.',
                       static_cast<char>('0' + centis % 100 / 10), static_cast<char>('0' + centis % 10)};
  text.append(rest, sizeof rest);
  return text;
}

std::string EditorFormToAss(std::string_view editorText) {
  const WordLyrics lyrics = ReadWordLyrics(editorText);
  std::string out(kAssHead);
  out.reserve(out.size() + editorText.size() * 2);
  for (std::size_t k = 0; k < lyrics.lines.size(); ++k) {
    const WordLine& line = lyrics.lines[k];
    // A line without lyric is a dialogue without text, which shows nothing.
    // Times past the latest an ASS time holds are written as that time, durations too.
    const std::uint32_t start = std::min(line.start, kLatestAssMillis);
    const std::uint32_t until = std::min(LineShownUntil(lyrics, k), kLatestAssMillis);
    // Fields in kAssHead's Format order: layer 0, start, end, Default style, empty name, zero
    // margins, empty effect, then the text.
    out += "Dialogue: 0," + AssTimeText(start) + "," + AssTimeText(until) + ",Default,,0,0,0,,";
    // Durations in whole centiseconds of the rounded times, so that they add up to the words' times.
    std::uint32_t cursor = RoundToHundredths(start) / 10;
    for (std::size_t s = 0; s < line.spans.size(); ++s) {
      const WordSpan& span = line.spans[s];
      // Untimed text, such as the words before the first mark, is written with no \k.
      if (!span.millis) {
        AppendAssText(out, span.text);
        continue;
      }
      const std::uint32_t at = RoundToHundredths(std::min(*span.millis, kLatestAssMillis)) / 10;
      // A gap between the cursor and the word's time becomes a \k without text, which the reader
      // takes as a pause. Example: start 1.00 s, a word from 1.20 to 1.50 s gives cursor 100,
      // "{\k20}{\k30}word", cursor 150.
      if (at > cursor) {
        out += "{\\k" + std::to_string(at - cursor) + "}";
        cursor = at;
      }
      const std::uint32_t next = RoundToHundredths(std::min(WordEnd(line, s, until), kLatestAssMillis)) / 10;
      // A word ending at or before the cursor gets {\k0}; a word that starts before the cursor is
      // timed from the cursor, and that is the time it reads back at.
      const std::uint32_t length = next > cursor ? next - cursor : 0;
      out += "{\\k" + std::to_string(length) + "}";
      AppendAssText(out, span.text);
      cursor += length;
    }
    out += "\r\n";
  }
  return out;
}

AssImport AssToEditorForm(std::string_view ass) {
  AssImport result;
  // The UTF-8 byte order mark is dropped so the first line's section header can match.
  if (ass.starts_with("\xEF\xBB\xBF")) ass.remove_prefix(3);
  AssReader(result).Read(ass);
  return result;
}

}  // namespace vexalo
