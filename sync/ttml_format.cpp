/*
 * Writes editor-form lyrics as TTML and reads TTML back into editor form. EditorFormToTtml reads
 * the word lyrics and emits one <p> per line with begin and end. Inside it goes a <span> per timed
 * word, with the content escaped by AppendContent. TtmlToEditorForm drops a UTF-8 byte order mark
 * and feeds XmlReader events to TtmlReader. The reader tracks element depth, skips the head, the
 * contents of <br>, and background or translation spans, and gathers each timed <p> into a CueLine
 * with its word spans. At the end it turns the gathered cues into editor form, and what it cannot
 * keep is reported as problems with their XML line.
 */
#include "sync/ttml_format.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/text_chars.h"
#include "sync/srt_format.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"
#include "sync/xml_reader.h"

namespace vexalo {

namespace {

// Declared on the root so that the itunes: prefix written on it resolves.
constexpr char kTtmlNamespace[] = "http://www.w3.org/ns/ttml";
constexpr char kItunesNamespace[] = "http://music.apple.com/lyric-ttml-internal";
constexpr char kMetadataNamespace[] = "http://www.w3.org/ns/ttml#metadata";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Content text: escaped, line breaks as <br/>, and characters XML cannot hold as U+FFFD.
void AppendContent(std::string& out, std::string_view text) {
  // The text is walked by whole characters, so a multibyte character is copied or replaced as a
  // unit.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = NextChar(text, i);
    char32_t c = 0;
    DecodeChar(text, i, c);
    if (c == '\n') {
      out += "<br/>";
    } else if ((c < 0x20 && c != '\t') || (c >= 0xD800 && c <= 0xDFFF && !IsByteEscape(c)) || c == 0xFFFE || c == 0xFFFF) {
      out += "\xEF\xBF\xBD";
    } else if (c == '&' || c == '<' || c == '>') {
      out += XmlEscaped(text.substr(i, 1));
    } else {
      out.append(text.substr(i, next - i));
    }
    i = next;
  }
}

// A time expression: clock time (h:mm:ss.fff, mm:ss.fff, or seconds "12.5") or an offset with a
// unit (h, m, s, ms). Frames and ticks are not read.
std::optional<std::uint64_t> ParseTtmlTime(std::string_view s, std::string& why) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  // A value that is empty or longer than 32 characters is refused before any parsing.
  if (s.empty() || s.size() > 32) {
    why = "is no time";
    return std::nullopt;
  }
  // Digits with at most one dot: "12." reads 12 and ".5" reads 0.5. A lone "." has no digits and
  // fails, and so does any sign, exponent or second dot.
  auto number = [](std::string_view t, double& value) {
    if (t.empty()) return false;
    double v = 0, scale = 0;
    bool digits = false;
    for (char c : t) {
      if (c >= '0' && c <= '9') {
        digits = true;
        if (scale == 0) {
          v = v * 10 + (c - '0');
        } else {
          v += (c - '0') * scale;
          scale /= 10;
        }
      } else if (c == '.' && scale == 0) {
        scale = 0.1;
      } else {
        return false;
      }
    }
    value = v;
    return digits;
  };
  double seconds = 0;
  if (s.find(':') != std::string_view::npos) {
    double fields[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == ':') {
        // A fourth field fails, and so does an empty field such as the middle of "1::2".
        if (count == 3 || !number(s.substr(start, i - start), fields[count])) {
          why = "is no clock time";
          return std::nullopt;
        }
        ++count;
        start = i + 1;
      }
    }
    // Every field but the seconds is whole.
    for (std::size_t k = 0; k + 1 < count; ++k) {
      // "1:75:00" fails because its minutes are 60 or more, and "1.5:00" fails because its first
      // field is not whole. Hours may be any whole number.
      if (fields[k] != std::floor(fields[k]) || (k > 0 && fields[k] >= 60)) {
        why = "is no clock time";
        return std::nullopt;
      }
    }
    // Only the last field may have a fraction, and it must stay below 60: "00:60.0" is refused.
    if (fields[count - 1] >= 60) {
      why = "has seconds past 59";
      return std::nullopt;
    }
    // With two fields they are minutes and seconds: "02:30.5" gives 150.5 s.
    seconds = count == 3 ? fields[0] * 3600 + fields[1] * 60 + fields[2] : fields[0] * 60 + fields[1];
  } else {
    std::string_view unit;
    std::size_t end = s.size();
    while (end > 0 && ((s[end - 1] >= 'a' && s[end - 1] <= 'z'))) --end;
    unit = s.substr(end);
    double value = 0;
    if (!number(s.substr(0, end), value)) {
      why = "is no time";
      return std::nullopt;
    }
    if (unit.empty() || unit == "s") {
      seconds = value;
    } else if (unit == "ms") {
      seconds = value / 1000;
    } else if (unit == "m") {
      seconds = value * 60;
    } else if (unit == "h") {
      seconds = value * 3600;
    } else {
      why = "is in frames or ticks, which are not read";
      return std::nullopt;
    }
  }
  // Bounds the value before llround. Time then narrows it further to the editor's latest time.
  if (seconds * 1000 > 1e12) {
    why = "is too late";
    return std::nullopt;
  }
  // "12.5" gives 12,500 ms.
  return static_cast<std::uint64_t>(std::llround(seconds * 1000));
}

// A line's text as a reader gets it back: runs of blanks one space, none at the line's start or
// end or around a line break.
WordLine AsRead(WordLine line) {
  // Starting as true drops blanks at the line's start. Carrying the flag across spans collapses a
  // run of blanks that crosses a span boundary.
  bool space = true;  // at the start of the line
  for (WordSpan& span : line.spans) {
    std::string text;
    for (char c : span.text) {
      if (c == ' ' || c == '\t') {
        if (!space) text.push_back(' ');
        space = true;
      } else {
        // A space just before a line break is removed. Setting the flag after \n drops the blanks
        // that begin the next row.
        if (c == '\n' && !text.empty() && text.back() == ' ') text.pop_back();
        text.push_back(c);
        space = c == '\n';
      }
    }
    span.text = std::move(text);
  }
  TrimLineEnd(line);
  return line;
}

// Builds a TtmlImport from XmlReader events for one document. m_depth counts open elements, and
// m_skipDepth swallows the subtree of a dropped element. m_inP and m_pDepth mark the <p> being
// gathered, while m_line and m_untimedHead hold its text.
class TtmlReader {
 public:
  explicit TtmlReader(TtmlImport& out) : m_out(out) {}

  void Read(std::string_view ttml) {
    XmlReader xml(ttml);
    XmlEvent e;
    bool root = true;
    while (xml.Next(e)) {
      // The first event must be the <tt> start. Only then does the import count as ok.
      if (root) {
        root = false;
        if (e.kind != XmlEvent::Kind::kStart || LocalName(e.name) != "tt") {
          Problem(e.line, "the document's root is not <tt>; it is no TTML");
          return;
        }
        if (const std::string* lang = e.Attribute("xml:lang")) m_out.language = *lang;
        m_out.ok = true;
      }
      Take(e);
    }
    // An XML error before a good root makes the whole import fail. After one, what was read is
    // kept, and an open <p> is closed so its text is not lost.
    if (!xml.Error().empty()) {
      if (root || !m_out.ok) {
        m_out.ok = false;
        Problem(xml.ErrorLine(), "the XML does not hold together: " + xml.Error());
        return;
      }
      Problem(xml.ErrorLine(), "the XML does not hold together: " + xml.Error() + "; the rest is not read");
      if (m_inP) EndP();
    }
    // No event and no XML error means there was nothing to read.
    if (root) {
      Problem(1, "the document is empty");
      return;
    }
    Finish();
  }

 private:
  void Problem(std::size_t line, std::string text) { m_out.problems.push_back(LrcProblem{line, std::move(text)}); }
  // The flag makes each kind of problem reported at its first place only.
  void Once(bool& told, std::size_t line, std::string text) {
    if (told) return;
    told = true;
    Problem(line, std::move(text));
  }

  std::optional<std::uint32_t> Time(const XmlEvent& e, std::string_view attribute, std::uint32_t most) {
    const std::string* value = e.Attribute(attribute);
    if (!value) return std::nullopt;
    std::string why;
    const auto millis = ParseTtmlTime(*value, why);
    if (!millis) {
      // The quoted value is cut to 32 characters.
      Problem(e.line, attribute.data() + std::string("=\"") + value->substr(0, 32) + "\" " + why + "; it is not read");
      return std::nullopt;
    }
    // most is the latest time the caller accepts, here always kMaxLongTagMillis.
    if (*millis > most) {
      Problem(e.line, attribute.data() + std::string("=\"") + *value + "\" is past the latest time the editor holds; it is not read");
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(*millis);
  }

  void AppendText(std::string_view text) {
    // Text before the first timed span gathers in m_untimedHead. Later text joins the last span,
    // so a word's text runs until the next span opens. m_lastSpace folds runs of XML blanks into
    // one space, even across text events.
    std::string& into = m_line.spans.empty() ? m_untimedHead : m_line.spans.back().text;
    for (char c : text) {
      if (IsXmlSpace(c)) {
        if (m_lastSpace) continue;
        m_lastSpace = true;
        into.push_back(' ');
      } else {
        m_lastSpace = false;
        into.push_back(c);
      }
    }
  }

  void Break() {
    std::string& into = m_line.spans.empty() ? m_untimedHead : m_line.spans.back().text;
    // A space before the break is removed, and setting m_lastSpace drops the blanks that start the
    // next row.
    if (!into.empty() && into.back() == ' ') into.pop_back();
    into.push_back('\n');
    m_lastSpace = true;
  }

  void Take(const XmlEvent& e) {
    const std::string_view name = LocalName(e.name);
    // Inside a skipped subtree only starts and ends count. A non-self-closing start raises the
    // count and an end lowers it, so nested children are balanced.
    if (m_skipDepth > 0) {
      if (e.kind == XmlEvent::Kind::kStart && !e.selfClosing) ++m_skipDepth;
      if (e.kind == XmlEvent::Kind::kEnd) --m_skipDepth;
      return;
    }
    if (e.kind == XmlEvent::Kind::kText) {
      if (m_inP) AppendText(e.text);
      return;
    }
    if (e.kind == XmlEvent::Kind::kEnd) {
      // Only the end at the <p>'s own depth closes it. A <p> nested inside another is not started
      // but still raises the depth, so its end does not close the outer one.
      if (name == "p" && m_inP && m_pDepth == m_depth) EndP();
      if (name == "head") m_inHead = false;
      --m_depth;
      return;
    }
    if (!e.selfClosing) ++m_depth;
    // Inside the head nothing is read. Translation elements are only reported.
    if (name == "head") m_inHead = !e.selfClosing;
    if (m_inHead) {
      if (name == "translations" || name == "translation" || name == "transliterations")
        Once(m_toldTranslation, e.line, "translations are not kept; they are dropped");
      return;
    }
    if (name == "p" && !m_inP) {
      StartP(e);
      return;
    }
    if (!m_inP) return;
    if (name == "br") {
      Break();
      // The children of a <br> with content are skipped. Its own end then lowers m_skipDepth to 0
      // without reaching the depth code, so m_depth is lowered here instead.
      if (!e.selfClosing) ++m_skipDepth, --m_depth;
      return;
    }
    if (name == "span") {
      const std::string* role = e.Attribute("role", true);
      if (role && (*role == "x-bg" || *role == "x-translation" || *role == "x-roman")) {
        Once(m_toldBackground, e.line, "background vocals and translations in a line (role " + *role + ") are dropped");
        if (!e.selfClosing) ++m_skipDepth, --m_depth;
        return;
      }
      if (const std::string* agent = e.Attribute("agent", true)) NoteAgent(*agent, e.line);
      // A span without a readable begin adds no span, so its text joins the word before it. The
      // same holds for a begin past the latest word time.
      if (const auto begin = Time(e, "begin", kMaxLongTagMillis)) {
        if (*begin > kMaxShortTagMillis) {
          Problem(e.line, "a word at " + LrcTimeText(*begin) + " is past 99:59.99, the latest word time; its mark is dropped");
        } else {
          m_line.spans.push_back(WordSpan{*begin, {}});
        }
      }
      return;
    }
  }

  void NoteAgent(const std::string& agent, std::size_t line) {
    // The first agent seen is the reference, and any other agent is reported once.
    if (m_firstAgent.empty()) m_firstAgent = agent;
    if (agent != m_firstAgent) Once(m_toldAgents, line, "the singers of the lines (ttm:agent) are not kept; they are dropped");
  }

  void StartP(const XmlEvent& e) {
    m_inP = true;
    m_pDepth = m_depth;
    m_line = WordLine{};
    m_untimedHead.clear();
    m_lastSpace = true;
    if (const std::string* agent = e.Attribute("agent", true)) NoteAgent(*agent, e.line);
    m_pLine = e.line;
    const auto begin = Time(e, "begin", kMaxLongTagMillis);
    // A <p> without begin is still gathered; EndP then joins its text to the line before it.
    m_pTimed = begin.has_value();
    m_line.start = begin.value_or(0);
    m_pEnd = Time(e, "end", kMaxLongTagMillis);
    // end wins over dur, and dur counts only with a begin: begin 10,000 ms with dur 2,500 ms gives
    // end 12,500 ms, capped at the latest long-tag time.
    if (!m_pEnd && begin) {
      if (const auto dur = Time(e, "dur", kMaxLongTagMillis)) m_pEnd = std::min(*begin + *dur, kMaxLongTagMillis);
    }
    // A self-closing <p> has no content to wait for, so it is closed at once.
    if (e.selfClosing) EndP();
  }

  void EndP() {
    m_inP = false;
    // Text before the first timed word becomes an untimed span at the line's head.
    if (!m_untimedHead.empty()) m_line.spans.insert(m_line.spans.begin(), WordSpan{std::nullopt, m_untimedHead});
    // The blanks at the line's ends are the layout's, not the lyric's.
    if (!m_line.spans.empty()) {
      std::string& first = m_line.spans.front().text;
      first.erase(0, std::min(first.find_first_not_of(' '), first.size()));
    }
    for (WordSpan& span : m_line.spans) {
      // Blanks that begin a row after a line break are removed in every span.
      for (std::size_t at; (at = span.text.find("\n ")) != std::string::npos;) span.text.erase(at + 1, 1);
    }
    TrimLineEnd(m_line);
    if (!m_pTimed) {
      const std::string text = m_line.Text();
      if (!text.empty()) {
        Problem(m_pLine, "a line without begin is kept as lyric of the line before it");
        // Untimed text before any timed line goes straight into editorText as rows, each ending in
        // CR LF. Finish appends the converted cues after these rows.
        if (m_lines.empty()) {
          for (std::string_view row : SplitLines(text).lines) m_out.editorText.append(row).append("\r\n");
        } else {
          m_lines.back().line.spans.push_back(WordSpan{std::nullopt, "\n" + text});
        }
      }
      return;
    }
    m_lines.push_back(CueLine{std::move(m_line), m_pEnd});
  }

  // Appends to, and does not replace, any untimed rows EndP wrote first.
  void Finish() { m_out.editorText += WordLyricsToEditorForm(WordLyricsFromCues(std::move(m_lines))); }

  TtmlImport& m_out;
  std::vector<CueLine> m_lines;
  int m_depth = 0;
  int m_skipDepth = 0;
  bool m_inHead = false;
  bool m_inP = false;
  int m_pDepth = 0;
  bool m_pTimed = false;
  std::size_t m_pLine = 0;
  std::optional<std::uint32_t> m_pEnd;
  WordLine m_line;
  std::string m_untimedHead;
  bool m_lastSpace = true;
  std::string m_firstAgent;
  bool m_toldTranslation = false;
  bool m_toldBackground = false;
  bool m_toldAgents = false;
};

}  // namespace

// SRT's "00:01:02,345" becomes TTML's "00:01:02.345": position 8 holds the separator of the
// milliseconds.
std::string TtmlTimeText(std::uint32_t millis) {
  std::string text = SrtTimeText(millis);
  text[8] = '.';
  return text;
}

std::string EditorFormToTtml(std::string_view editorText, std::string_view language) {
  const WordLyrics lyrics = ReadWordLyrics(editorText);
  std::string out;
  out.reserve(editorText.size() * 3 + 256);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += std::string("<tt xmlns=\"") + kTtmlNamespace + "\" xmlns:ttm=\"" + kMetadataNamespace + "\" xmlns:itunes=\"" +
         kItunesNamespace + "\" itunes:timing=\"" + (lyrics.HasWordTimes() ? "Word" : "Line") + "\"";
  if (!language.empty()) out += " xml:lang=\"" + XmlEscaped(language) + "\"";
  out += ">\n  <body>\n    <div>\n";
  for (std::size_t k = 0; k < lyrics.lines.size(); ++k) {
    const WordLine line = AsRead(lyrics.lines[k]);
    const std::uint32_t until = LineShownUntil(lyrics, k);
    out += "      <p begin=\"" + TtmlTimeText(line.start) + "\" end=\"" + TtmlTimeText(until) + "\">";
    for (std::size_t s = 0; s < line.spans.size(); ++s) {
      const WordSpan& span = line.spans[s];
      // A span without a time is written as bare content inside the <p>.
      if (!span.millis) {
        AppendContent(out, span.text);
        continue;
      }
      const std::uint32_t wordEnd = WordEnd(line, s, until);
      // The word inside its span, the blanks after it between the spans.
      std::size_t core = span.text.size();
      while (core > 0 && (span.text[core - 1] == ' ' || span.text[core - 1] == '\t' || span.text[core - 1] == '\n')) --core;
      // The end is raised to the begin when WordEnd gives an earlier time, so a span never ends
      // before it begins.
      out += "<span begin=\"" + TtmlTimeText(*span.millis) + "\" end=\"" + TtmlTimeText(std::max(wordEnd, *span.millis)) + "\">";
      AppendContent(out, std::string_view(span.text).substr(0, core));
      out += "</span>";
      AppendContent(out, std::string_view(span.text).substr(core));
    }
    out += "</p>\n";
  }
  out += "    </div>\n  </body>\n</tt>\n";
  return out;
}

TtmlImport TtmlToEditorForm(std::string_view ttml) {
  TtmlImport result;
  // The UTF-8 byte order mark is dropped so that the first event can be the root element.
  if (ttml.starts_with("\xEF\xBB\xBF")) ttml.remove_prefix(3);
  TtmlReader(result).Read(ttml);
  return result;
}

}  // namespace vexalo
