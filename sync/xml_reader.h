// A small XML reader for the lyric documents this program imports: elements, attributes, text
// with the predefined and numeric character references, CDATA; comments, processing
// instructions and a document type declaration are passed over. No namespaces are resolved:
// names keep their prefixes. Not a validating parser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo {

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlEvent {
  enum class Kind { kStart, kEnd, kText };
  Kind kind = Kind::kText;
  std::string name;  // kStart, kEnd
  std::vector<XmlAttribute> attributes;
  bool selfClosing = false;  // kStart of <name/>: no kEnd follows
  std::string text;          // kText, references resolved
  std::size_t line = 1;      // where the event begins, 1-based
  // The value of an attribute by its full name, or by its local name when `local` is set.
  const std::string* Attribute(std::string_view name, bool local = false) const;
};

// The part of a name after its prefix: "tt" for "tt:tt".
std::string_view LocalName(std::string_view name);

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : m_text(text) {}
  // The next event; false at the document's end or at a fault (then Error() says what, and at
  // ErrorLine()). Ends must match their starts.
  bool Next(XmlEvent& event);
  const std::string& Error() const { return m_error; }
  std::size_t ErrorLine() const { return m_errorLine; }

 private:
  bool Fail(std::string why);
  bool ReadTag(XmlEvent& event);
  void Advance(std::size_t to);

  std::string_view m_text;
  std::size_t m_pos = 0;
  std::size_t m_line = 1;
  std::vector<std::string> m_open;
  std::string m_error;
  std::size_t m_errorLine = 0;
};

// Text with & < > " escaped for XML content and attribute values.
std::string XmlEscaped(std::string_view text);

}  // namespace vexalo
