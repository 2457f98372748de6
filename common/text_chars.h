// Stepping through the core's text (UTF-8) one character at a time, the editor's time tags as
// they stand at a character, and the columns a text takes as its CP949 form would count them.
// Every scan for tag marks steps with NextChar, so a scan never lands inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexalo {

// Editor tag marks: § (U+00A7) opens a long tag, « (U+00AB) a short one, » (U+00BB) closes both.
inline constexpr std::string_view kEditorLongMark = "\xC2\xA7";
inline constexpr std::string_view kEditorShortMark = "\xC2\xAB";
inline constexpr std::string_view kEditorCloseMark = "\xC2\xBB";
constexpr std::size_t kEditorLongTagLength = 12;   // §, eight digits HHMMSSCC, »
constexpr std::size_t kEditorShortTagLength = 10;  // «, six digits MMSSCC, »

// A byte that is no character of the encoding a file was read in stays in the core's text as an
// escape: the code point U+DC00 + byte, a lone surrogate that no Unicode text holds, written as
// the three bytes ED B0..B3 xx. Writing the text in that file's encoding gives the byte back;
// every other encoding refuses it. A zero byte read is kept the same way, since the core's text
// never holds a zero byte.
constexpr char32_t kByteEscapeFirst = 0xDC00;
constexpr char32_t kByteEscapeLast = 0xDCFF;
constexpr bool IsByteEscape(char32_t c) { return c >= kByteEscapeFirst && c <= kByteEscapeLast; }
void AppendByteEscape(std::string& out, unsigned char byte);

constexpr char32_t kReplacementChar = 0xFFFD;

// The character that begins at byte i: its length, and its code point in c. A byte escape gives
// its escape code point; a byte that begins no character (malformed, overlong, cut short) is a
// character of one byte, given as U+FFFD. 0 only at or past the end.
std::size_t DecodeChar(std::string_view text, std::size_t i, char32_t& c);
// Where the character that begins at byte i ends.
std::size_t NextChar(std::string_view text, std::size_t i);
// The start of the character that holds byte i (i itself when it begins one).
std::size_t CharStart(std::string_view text, std::size_t i);
// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t CharPrefix(std::string_view text, std::size_t limit);
// True when every byte of the text belongs to a well-formed character (escapes count as such).
bool IsWellFormed(std::string_view text);

// True when the `count` bytes from `from` are all ASCII digits (false past the text's end).
bool DigitsAt(std::string_view text, std::size_t from, std::size_t count);
// A tag at byte i: `open`, then `digits` ASCII digits, then `close`; its length in bytes, or 0.
// (The editor's tags below, and the same tags written with other marks.)
std::size_t MarkedTagAt(std::string_view text, std::size_t i, std::string_view open, std::size_t digits,
                        std::string_view close);

// Editor tags that begin at byte i: the bytes from the opening mark to the closing mark, both
// included, or 0 when there is none; every digit must be a digit.
std::size_t EditorLongTagAt(std::string_view text, std::size_t i);
std::size_t EditorShortTagAt(std::string_view text, std::size_t i);
// The editor tag's eight or six digits, which begin two bytes after its start.
constexpr std::size_t kEditorTagDigitsAt = 2;

// The line break at byte i: 2 for CR LF, 1 for a lone LF or CR, 0 for none.
std::size_t LineBreakAt(std::string_view text, std::size_t i);

// Columns a character takes where the description counts CP949 bytes (the lyric panel, the
// editor's column read-out): 1 for ASCII, 2 for any other character CP949 holds, and the display
// width (0, 1 or 2) of a character it does not. An escape takes one column.
int Cp949Columns(char32_t c);
// The display width of a character: 0 for combining marks and zero-width characters, 2 for
// East Asian wide and full-width characters and emoji, 1 otherwise.
int DisplayWidth(char32_t c);
// Columns of a line of editor text, its short tags («, three or six characters, ») left out.
std::size_t EditorLineColumns(std::string_view line);

// "U+00E9".
std::string CodePointName(char32_t c);
// A character as a message quotes it: 'é'; its code point name for a control character or a
// character that does not show; "byte 0x00" for a byte escape.
std::string QuotedChar(char32_t c);

}  // namespace vexalo
