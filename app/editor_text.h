// The lyrics editor's text in two forms: the control's Unicode characters with "\n" line ends,
// and the core's UTF-8 with CR LF line ends. Maps character positions to byte offsets and back,
// so caret, line and selection indices mean the same on both sides. A byte escape of the core
// (a byte of a file that is no character) shows as a private-use character of its own, chosen
// so that no character of the text is taken for one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo::app {

// The private-use characters an escape of byte b shows as: base + b. The first base whose 256
// characters the text does not hold; 0 when the text has no escape.
char32_t EscapeBaseFor(std::string_view core);

// The core's text (CR LF, CR or LF line ends) as the control's characters with "\n" line ends;
// escapes show as escapeBase + byte, and a byte that begins no character as U+FFFD. `same`,
// when given, tells whether CoreFromEditorChars gives the core's text back byte for byte (every
// line end CR LF, every byte part of a character or an escape).
std::u32string EditorCharsFromCore(std::string_view core, char32_t escapeBase, bool* same = nullptr);
// The control's characters as the core's text: "\n" becomes CR LF, and with an escape base the
// characters escapeBase .. escapeBase + 255 become their escapes again.
std::string CoreFromEditorChars(const std::u32string& chars, char32_t escapeBase);

// Byte offsets of every character of an editor text as the core counts them.
class EditorOffsets {
 public:
  EditorOffsets(const std::u32string& text, char32_t escapeBase);

  std::size_t CharCount() const { return m_offsets.size() - 1; }
  std::size_t ByteCount() const { return m_offsets.back(); }
  // Byte offset of character `index` (clamped to the end).
  int ByteOfChar(long index) const;
  // The character that holds byte `offset` (clamped; an offset inside a character maps to that
  // character).
  long CharOfByte(int offset) const;
  // Zero-based line of character `index`.
  int LineOfChar(long index) const;
  // Byte offset of the first character of `line`, -1 when there is no such line.
  int LineIndex(int line) const;

 private:
  std::vector<int> m_offsets;     // m_offsets[i] = byte offset of character i; last = total
  std::vector<long> m_lineStarts;  // character index of each line's first character
};

// Bytes a control character takes in the core's text (a "\n" counts as CR LF, an escape's
// character as the escape's three bytes).
int CharByteLength(char32_t c, char32_t escapeBase);

}  // namespace vexalo::app
