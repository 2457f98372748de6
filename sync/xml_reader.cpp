/*
 * A pull reader for XML text: each Next call skips comments, processing instructions and
 * declarations, and hands out one event, which is text with its references resolved, CDATA text
 * taken as it stands, a start tag or an end tag. m_open is the stack of open element names. End
 * tags must match its top, and text outside the root fails. Advance keeps m_line in step with
 * m_pos so errors can carry a line. After Fail every later Next returns false. XmlEscaped goes the
 * other way, for writing.
 */
#include "sync/xml_reader.h"

#include <algorithm>

namespace vexalo {

namespace {

// The most names m_open may hold; a start tag that would nest deeper fails.
constexpr std::size_t kMostDepth = 256;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any byte that is not a blank or a markup delimiter counts, so UTF-8 bytes pass and names are not
// checked further.
bool IsNameChar(char c) {
  return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// Encodes a code point as one to four UTF-8 bytes, e.g. 0xE9 gives 0xC3 0xA9. The caller keeps c
// within 0x10FFFF and out of the surrogates.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Text with its references resolved; a reference that is none stays as it stands.
std::string Resolved(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    // With no '&' left, amp is raw.size(), so the rest is copied and the loop ends.
    const std::size_t amp = std::min(raw.find('&', i), raw.size());
    out.append(raw.substr(i, amp - i));
    if (amp == raw.size()) break;
    const std::size_t semi = raw.find(';', amp);
    // The name stays empty when there is no ';' or it lies more than 12 bytes on, so the '&' is
    // then kept literally.
    const std::string_view name = semi == std::string_view::npos || semi - amp > 12 ? std::string_view()
                                                                                     : raw.substr(amp + 1, semi - amp - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (const auto& [n, c] : kNamed) {
      if (name == n) {
        out.push_back(c);
        done = true;
      }
    }
    // Numeric references, decimal as in "&#233;" or hex as in "&#xE9;".
    if (!done && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      std::uint32_t c = 0;
      // At least one digit is needed: in "&#x;" the name "#x" is too short.
      bool good = name.size() > (hex ? 2u : 1u);
      for (std::size_t k = hex ? 2 : 1; k < name.size() && good; ++k) {
        const char d = name[k];
        std::uint32_t v;
        if (d >= '0' && d <= '9') {
          v = static_cast<std::uint32_t>(d - '0');
        } else if (hex && d >= 'a' && d <= 'f') {
          v = static_cast<std::uint32_t>(d - 'a' + 10);
        } else if (hex && d >= 'A' && d <= 'F') {
          v = static_cast<std::uint32_t>(d - 'A' + 10);
        } else {
          good = false;
          break;
        }
        c = c * (hex ? 16 : 10) + v;
        // This stops once c passes the last code point. That also keeps the next c * 16 + v inside
        // 32 bits.
        if (c > 0x10FFFF) good = false;
      }
      // No zero and no surrogate: neither is a character.
      if (good && c != 0 && (c < 0xD800 || c > 0xDFFF)) {
        AppendUtf8(out, c);
        done = true;
      }
    }
    // On success the reader resumes past the ';'. Otherwise the '&' is copied and it resumes right
    // after it, so the text that follows is read again as plain text.
    if (done) {
      i = semi + 1;
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
  return out;
}

}  // namespace

// Matches the full name, or with `local` also the part after the prefix. The pointer points into
// this event's attributes.
const std::string* XmlEvent::Attribute(std::string_view wanted, bool local) const {
  for (const XmlAttribute& a : attributes)
    if (a.name == wanted || (local && LocalName(a.name) == wanted)) return &a.value;
  return nullptr;
}

// The part after the first colon, so "tt:p" gives "p"; a name without a colon is returned whole.
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Only the first error and its line are kept. Moving m_pos to the end stops further reading.
bool XmlReader::Fail(std::string why) {
  if (m_error.empty()) {
    m_error = std::move(why);
    m_errorLine = m_line;
  }
  m_pos = m_text.size();
  return false;
}

// Counts the newlines between m_pos and `to`, so `to` must not lie before m_pos.
void XmlReader::Advance(std::size_t to) {
  to = std::min(to, m_text.size());
  m_line += static_cast<std::size_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                                m_text.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  m_pos = to;
}

bool XmlReader::Next(XmlEvent& event) {
  // Resetting the event keeps fields of the previous event from leaking into this one.
  event = XmlEvent{};
  while (m_pos < m_text.size()) {
    event.line = m_line;
    if (m_text[m_pos] != '<') {
      const std::size_t end = std::min(m_text.find('<', m_pos), m_text.size());
      const std::string_view raw = m_text.substr(m_pos, end - m_pos);
      Advance(end);
      // Before the root and after it only blanks and the byte-order mark's bytes may stand.
      if (m_open.empty()) {
        if (raw.find_first_not_of(" \t\r\n\xEF\xBB\xBF") != std::string_view::npos)
          return Fail("text outside the root element");
        continue;
      }
      event.kind = XmlEvent::Kind::kText;
      event.text = Resolved(raw);
      return true;
    }
    const std::string_view rest = m_text.substr(m_pos);
    auto skipTo = [&](std::string_view close, const char* what) {
      const std::size_t end = m_text.find(close, m_pos);
      if (end == std::string_view::npos) return Fail(std::string(what) + " is not closed");
      Advance(end + close.size());
      return true;
    };
    if (rest.starts_with("<!--")) {
      if (!skipTo("-->", "a comment")) return false;
    } else if (rest.starts_with("<?")) {
      if (!skipTo("?>", "a processing instruction")) return false;
    } else if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = m_text.find("]]>", m_pos);
      if (end == std::string_view::npos) return Fail("a CDATA section is not closed");
      if (m_open.empty()) return Fail("CDATA outside the root element");
      event.kind = XmlEvent::Kind::kText;
      // 9 is the length of "<![CDATA["; CDATA text has no references resolved.
      event.text = std::string(m_text.substr(m_pos + 9, end - m_pos - 9));
      Advance(end + 3);
      return true;
    } else if (rest.starts_with("<!")) {
      // A document type declaration, with its internal subset in brackets.
      std::size_t i = m_pos + 2;
      // Counting brackets keeps a '>' inside the internal subset from ending the declaration.
      int depth = 0;
      while (i < m_text.size() && !(m_text[i] == '>' && depth == 0)) {
        if (m_text[i] == '[') ++depth;
        if (m_text[i] == ']') --depth;
        ++i;
      }
      if (i >= m_text.size()) return Fail("a declaration is not closed");
      Advance(i + 1);
    } else {
      return ReadTag(event);
    }
  }
  // An open element at the end of the text is an error; otherwise false marks the normal end.
  if (!m_open.empty()) return Fail("<" + m_open.back() + "> is not closed at the end");
  return false;
}

// m_pos is on the '<'. The whole tag is read before Advance, so a failure inside a tag reports the
// line where the tag began.
bool XmlReader::ReadTag(XmlEvent& event) {
  std::size_t i = m_pos + 1;
  const bool closing = i < m_text.size() && m_text[i] == '/';
  if (closing) ++i;
  const std::size_t nameStart = i;
  while (i < m_text.size() && IsNameChar(m_text[i])) ++i;
  if (i == nameStart) return Fail("a '<' that begins no element");
  event.name = std::string(m_text.substr(nameStart, i - nameStart));
  for (;;) {
    while (i < m_text.size() && IsSpace(m_text[i])) ++i;
    if (i >= m_text.size()) return Fail("<" + event.name + " is not closed");
    if (m_text[i] == '>') {
      ++i;
      break;
    }
    // Only a start tag may end in "/>".
    if (!closing && m_text[i] == '/' && i + 1 < m_text.size() && m_text[i + 1] == '>') {
      event.selfClosing = true;
      i += 2;
      break;
    }
    if (closing) return Fail("</" + event.name + "> holds more than its name");
    const std::size_t attrStart = i;
    while (i < m_text.size() && IsNameChar(m_text[i])) ++i;
    // Here i is within the text, since the check above returned at its end; a quote or '=' where a
    // name should stand lands here.
    if (i == attrStart) return Fail("<" + event.name + "> has a stray '" + std::string(1, m_text[i]) + "'");
    XmlAttribute attribute{std::string(m_text.substr(attrStart, i - attrStart)), {}};
    while (i < m_text.size() && IsSpace(m_text[i])) ++i;
    if (i >= m_text.size() || m_text[i] != '=') return Fail("attribute " + attribute.name + " has no value");
    ++i;
    while (i < m_text.size() && IsSpace(m_text[i])) ++i;
    if (i >= m_text.size() || (m_text[i] != '"' && m_text[i] != '\'')) return Fail("attribute " + attribute.name + " is not quoted");
    const char quote = m_text[i];
    // The value runs to the next quote of the same kind, so the other kind may appear inside it.
    const std::size_t close = m_text.find(quote, i + 1);
    if (close == std::string_view::npos) return Fail("attribute " + attribute.name + " is not closed");
    attribute.value = Resolved(m_text.substr(i + 1, close - i - 1));
    event.attributes.push_back(std::move(attribute));
    i = close + 1;
  }
  Advance(i);
  if (closing) {
    if (m_open.empty() || m_open.back() != event.name)
      return Fail("</" + event.name + "> closes " + (m_open.empty() ? std::string("nothing") : "<" + m_open.back() + ">"));
    m_open.pop_back();
    event.kind = XmlEvent::Kind::kEnd;
    return true;
  }
  event.kind = XmlEvent::Kind::kStart;
  // A self-closing tag pushes nothing and gets no end event; readers see it through selfClosing.
  if (!event.selfClosing) {
    if (m_open.size() >= kMostDepth) return Fail("elements nested deeper than " + std::to_string(kMostDepth));
    m_open.push_back(event.name);
  }
  return true;
}

// Apostrophes stay as they are, so the output suits text and double-quoted attribute values.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace vexalo
