/*
 * Converts lyrics text between the core's UTF-8 bytes with CR LF line ends and the editor
 * control's UTF-32 characters with "\n" line ends, turning each byte escape into a private-use
 * character above an escape base and back. EscapeBaseFor picks that base from the core's text, and
 * EditorCharsFromCore and CoreFromEditorChars must be given the same base for a round trip.
 * EditorOffsets precomputes each character's byte offset and each line's first character, so
 * positions translate both ways by binary search.
 */
#include "app/editor_text.h"

#include <algorithm>

#include "common/text_chars.h"
#include "common/text_codec.h"

namespace vexalo::app {

namespace {

// Private-use ranges an escape may show in: the Apple private-use block first, then one of the
// supplementary private-use plane.
constexpr char32_t kEscapeBases[] = {0xF700, 0x10FE00, 0x10FD00};

// A base of 0 means the text has no escapes, so no character counts as one; otherwise the 256
// characters from the base do, for example 0xF700..0xF7FF.
bool IsShownEscape(char32_t c, char32_t escapeBase) {
  return escapeBase != 0 && c >= escapeBase && c <= escapeBase + 0xFF;
}

}  // namespace

char32_t EscapeBaseFor(std::string_view core) {
  // An escape is ED B0..B3 xx in the core's text; most texts hold none, and need no more look.
  bool any = false;
  for (std::size_t i = core.find('\xED'); i != std::string_view::npos && !any; i = core.find('\xED', i + 1))
    any = i + 1 < core.size() && static_cast<unsigned char>(core[i + 1]) >= 0xB0 && static_cast<unsigned char>(core[i + 1]) <= 0xB3;
  if (!any) return 0;
  // A full decode then records whether a real byte escape occurs and which bases' ranges the
  // text's own characters already use; ASCII bytes are skipped without decoding.
  bool escapes = false;
  bool taken[std::size(kEscapeBases)] = {};
  for (std::size_t i = 0; i < core.size();) {
    if (static_cast<unsigned char>(core[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    i += DecodeChar(core, i, c);
    if (IsByteEscape(c)) escapes = true;
    for (std::size_t k = 0; k < std::size(kEscapeBases); ++k)
      if (IsShownEscape(c, kEscapeBases[k])) taken[k] = true;
  }
  if (!escapes) return 0;
  // The first base none of whose characters the text holds is chosen; when all three are in use,
  // the first is returned anyway.
  for (std::size_t k = 0; k < std::size(kEscapeBases); ++k)
    if (!taken[k]) return kEscapeBases[k];
  return kEscapeBases[0];
}

std::u32string EditorCharsFromCore(std::string_view core, char32_t escapeBase, bool* same) {
  std::u32string out;
  out.reserve(core.size());
  bool identical = true;
  for (std::size_t i = 0; i < core.size();) {
    const unsigned char b = static_cast<unsigned char>(core[i]);
    // Each CR, CR LF or lone LF becomes one "\n", but only CR LF keeps the text byte-identical on
    // the way back, since CoreFromEditorChars always writes CR LF.
    if (b == '\r') {
      out.push_back(U'\n');
      const bool crLf = core.compare(i, 2, "\r\n") == 0;
      identical = identical && crLf;
      i += crLf ? 2 : 1;
      continue;
    }
    if (b < 0x80) {
      identical = identical && b != '\n';
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = DecodeChar(core, i, c);
    // (A character of the escapes' range would come back as an escape.)
    identical = identical && n > 1 && (IsByteEscape(c) ? escapeBase != 0 : !IsShownEscape(c, escapeBase));
    i += n;
    // An escape lands at base + (c - kByteEscapeFirst); with no base given, the first base is used
    // and identical is already false.
    if (IsByteEscape(c)) c = (escapeBase != 0 ? escapeBase : kEscapeBases[0]) + (c - kByteEscapeFirst);
    out.push_back(c);
  }
  if (same) *same = identical;
  return out;
}

std::string CoreFromEditorChars(const std::u32string& chars, char32_t escapeBase) {
  std::string out;
  // Reserves one and a half bytes per character as a first guess; the string grows if more is
  // needed.
  out.reserve(chars.size() + chars.size() / 2);
  for (char32_t c : chars) {
    if (c == U'\n') {
      out += "\r\n";
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (IsShownEscape(c, escapeBase)) {
      AppendByteEscape(out, static_cast<unsigned char>(c - escapeBase));
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

// Example: U+00E9 takes 2 bytes, U+AC00 takes 3 and U+1F600 takes 4.
int CharByteLength(char32_t c, char32_t escapeBase) {
  if (c == U'\n') return 2;
  if (IsShownEscape(c, escapeBase)) return 3;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  return c < 0x10000 ? 3 : 4;
}

// For the text "a\nb" with no escapes, m_offsets becomes 0, 1, 3, 4 and m_lineStarts becomes 0, 2.
EditorOffsets::EditorOffsets(const std::u32string& text, char32_t escapeBase) {
  m_offsets.reserve(text.size() + 1);
  m_lineStarts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\n')) + 1);
  m_lineStarts.push_back(0);
  int offset = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    m_offsets.push_back(offset);
    const char32_t c = text[i];
    // ASCII other than the line end takes one byte, as CharByteLength says.
    offset += c < 0x80 && c != U'\n' ? 1 : CharByteLength(c, escapeBase);
    if (c == U'\n') m_lineStarts.push_back(static_cast<long>(i + 1));
  }
  m_offsets.push_back(offset);
}

int EditorOffsets::ByteOfChar(long index) const {
  if (index < 0) return 0;
  // Indices past the end map to the total byte count.
  const auto i = std::min(static_cast<std::size_t>(index), CharCount());
  return m_offsets[i];
}

long EditorOffsets::CharOfByte(int offset) const {
  if (offset <= 0) return 0;
  if (offset >= static_cast<int>(ByteCount())) return static_cast<long>(CharCount());
  // The last character whose first byte is at or before the offset.
  auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), offset);
  return static_cast<long>(it - m_offsets.begin()) - 1;
}

int EditorOffsets::LineOfChar(long index) const {
  // upper_bound finds the first line that starts after index, and the line before it holds the
  // character.
  auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
  return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

int EditorOffsets::LineIndex(int line) const {
  if (line < 0 || line >= static_cast<int>(m_lineStarts.size())) return -1;
  return ByteOfChar(m_lineStarts[static_cast<std::size_t>(line)]);
}

}  // namespace vexalo::app
