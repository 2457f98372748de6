/*
 * Steps through UTF-8 text that may also hold byte escapes, finds the editor's time tags and
 * counts display columns. DecodeChar is the one decoder: it tries strict UTF-8 through NextUtf8,
 * then the three-byte escape form, and otherwise takes one byte as U+FFFD. NextChar, CharStart,
 * CharPrefix, IsWellFormed and the column counts all build on it. Widths come from two sorted
 * range tables searched by binary search.
 */
#include "common/text_chars.h"

#include <algorithm>
#include <cstdio>

#include "common/text_codec.h"

namespace vexalo {

namespace {

// Gives 0 past the end, so look-ahead tests need no bounds check of their own.
unsigned char ByteAt(std::string_view text, std::size_t k) {
  return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
}


struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
    {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x0900, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C},
    {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The tables must stay sorted by first and must not overlap. upper_bound finds the first range
// that starts after c, and only the range before it can hold c: for 0x0301 that is {0x0300,
// 0x036F}, which holds it, while for 0x0370 the same range ends too early.
template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
  const Range* end = ranges + N;
  const Range* it = std::upper_bound(ranges, end, c, [](char32_t v, const Range& r) { return v < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

}  // namespace

// Byte 0x41 becomes U+DC41, written as ED B1 81.
void AppendByteEscape(std::string& out, unsigned char byte) { AppendUtf8(out, kByteEscapeFirst + byte); }

std::size_t DecodeChar(std::string_view text, std::size_t i, char32_t& c) {
  if (i >= text.size()) return 0;
  const std::size_t n = NextUtf8(text, i, c);
  if (n != 0) return n;
  // ED B0..B3 xx: an escape, which strict UTF-8 refuses as a surrogate.
  if (ByteAt(text, i) == 0xED && i + 2 < text.size() && (ByteAt(text, i + 1) & 0xFC) == 0xB0 &&
      (ByteAt(text, i + 2) & 0xC0) == 0x80) {
    // Takes the low two bits of the second byte and the low six of the third: ED B1 81 gives 0x41,
    // so c = U+DC41. The i + 2 test above makes sure all three bytes exist.
    c = kByteEscapeFirst + (((ByteAt(text, i + 1) & 0x03u) << 6) | (ByteAt(text, i + 2) & 0x3Fu));
    return 3;
  }
  // Any other malformed byte counts as one character, so callers always move forward by at least
  // one byte.
  c = kReplacementChar;
  return 1;
}

std::size_t NextChar(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  const unsigned char b = ByteAt(text, i);
  if (b < 0x80) return i + 1;
  char32_t c = 0;
  return i + DecodeChar(text, i, c);
}

std::size_t CharStart(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  // A character is at most four bytes: look back that far for the one that covers byte i.
  for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
    const std::size_t from = i - back;
    if ((ByteAt(text, from) & 0xC0) == 0x80) continue;
    // In "é" (C3 A9), i = 1 finds C3 at 0, whose character ends at 2, so 0 comes back. A stray
    // continuation byte after an ASCII byte lies past that byte's end, so it counts as its own
    // start.
    return NextChar(text, from) > i ? from : i;
  }
  return i;
}

std::size_t CharPrefix(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  // The character that holds byte limit is left out whole: for "aé" and limit 2, CharStart gives
  // 1, so only "a" is kept.
  return CharStart(text, limit);
}

bool IsWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = DecodeChar(text, i, c);
    // A one-byte result at a byte of 0x80 or more is the U+FFFD fallback, not a character. Escapes
    // decode as three bytes, so they pass.
    if (n == 1 && ByteAt(text, i) >= 0x80) return false;
    i += n;
  }
  return true;
}

bool DigitsAt(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t k = from; k < from + count; ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  return true;
}

std::size_t MarkedTagAt(std::string_view text, std::size_t i, std::string_view open, std::size_t digits,
                        std::string_view close) {
  // open must not be empty; the first-byte test rejects most positions before any substring is
  // built.
  if (i >= text.size() || text[i] != open[0] || text.substr(i, open.size()) != open) return 0;
  if (!DigitsAt(text, i + open.size(), digits)) return 0;
  const std::size_t closeAt = i + open.size() + digits;
  // DigitsAt has checked that closeAt lies within the text, so substr cannot throw here; a close
  // mark cut short by the end compares unequal.
  if (text.substr(closeAt, close.size()) != close) return 0;
  return closeAt + close.size() - i;
}

std::size_t EditorLongTagAt(std::string_view text, std::size_t i) {
  return MarkedTagAt(text, i, kEditorLongMark, 8, kEditorCloseMark);
}

std::size_t EditorShortTagAt(std::string_view text, std::size_t i) {
  return MarkedTagAt(text, i, kEditorShortMark, 6, kEditorCloseMark);
}

std::size_t LineBreakAt(std::string_view text, std::size_t i) {
  // A CR as the last byte counts as a lone break, since ByteAt reads 0 past the end.
  if (ByteAt(text, i) == '\r') return ByteAt(text, i + 1) == '\n' ? 2 : 1;
  return i < text.size() && text[i] == '\n' ? 1 : 0;
}

int DisplayWidth(char32_t c) {
  if (c < 0x300) return 1;
  if (InRanges(kZeroWidth, c)) return 0;
  return InRanges(kWide, c) ? 2 : 1;
}

int Cp949Columns(char32_t c) {
  if (c < 0x80) return 1;
  // An escape stands for one byte of the file, so it takes one column.
  if (IsByteEscape(c)) return 1;
  return HasCp949Form(c) ? 2 : DisplayWidth(c);
}

std::size_t EditorLineColumns(std::string_view line) {
  auto past = [&](std::size_t from, int count) {
    for (int k = 0; k < count; ++k) from = NextChar(line, from);
    return from;
  };
  std::size_t columns = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line.compare(i, kEditorShortMark.size(), kEditorShortMark) == 0) {
      // «, three or six characters, »: a short tag, as the line read-out has always skipped it.
      const std::size_t three = past(i, 4), six = past(three, 3);
      if (line.compare(three, kEditorCloseMark.size(), kEditorCloseMark) == 0) {
        i = three + kEditorCloseMark.size();
        continue;
      }
      if (line.compare(six, kEditorCloseMark.size(), kEditorCloseMark) == 0) {
        i = six + kEditorCloseMark.size();
        continue;
      }
    }
    // A « with no » after three or six characters is counted as an ordinary character.
    char32_t c = 0;
    i += DecodeChar(line, i, c);
    columns += static_cast<std::size_t>(Cp949Columns(c));
  }
  return columns;
}

std::string CodePointName(char32_t c) {
  char buf[16];
  // %04X pads to four hex digits and no further: 0xE9 gives U+00E9, and 0x1F600 gives U+1F600.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

std::string QuotedChar(char32_t c) {
  if (IsByteEscape(c)) {
    char byte[16];
    std::snprintf(byte, sizeof byte, "byte 0x%02X", static_cast<unsigned>(c - kByteEscapeFirst));
    return byte;
  }
  // Named rather than drawn: controls, DEL and C1 codes, U+FFFD, zero-width characters,
  // surrogates, the block E000–F8FF and everything from U+F0000 up.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == kReplacementChar || DisplayWidth(c) == 0 ||
      (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000)
    return CodePointName(c);
  std::string out = "'";
  AppendUtf8(out, c);
  return out + "'";
}

}  // namespace vexalo
