// Which encoding a lyrics text file is in, and the conversions between a file's bytes and the
// core's UTF-8: a byte-order mark decides first; otherwise the CP949 and UTF-8 readings are
// scored by what they yield, with libuchardet's guess as one vote.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexalo {

// Windows1252 is only detected, never chosen nor written: the Latin text of Western programs that
// neither CP949 nor UTF-8 reads.
enum class TextEncoding { Cp949, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Windows1252 };
enum class EncodingChoice { Automatic, Cp949, Utf8, Utf16 };

// "CP949", "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "Windows-1252".
const char* EncodingName(TextEncoding encoding);
// "auto", "cp949", "utf-8" and "utf-16" (any letter case; "utf8", "utf16" too).
bool ParseEncodingChoice(std::string_view name, EncodingChoice& out);

// A place in a text: line and column (in characters) from 1; line 0 when there is none.
struct TextPosition {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct EncodingGuess {
  TextEncoding encoding = TextEncoding::Cp949;
  std::size_t bomBytes = 0;  // 3 (UTF-8), 2 (UTF-16), 4 (UTF-32) or 0
  // When both readings were scored: the score of each (higher is more plausible; bytes that do
  // not decode score low), libuchardet's name for the text ("" when it had none) and its vote
  // (added to the UTF-8 score when above 0, to the CP949 score when below).
  bool scored = false;
  long cp949Score = 0;
  long utf8Score = 0;
  std::string uchardet;
  long uchardetVote = 0;
};

// The rule: a byte-order mark (UTF-8, UTF-32LE, UTF-32BE, UTF-16LE, UTF-16BE) decides. Text with zero bytes in
// the pattern of UTF-16 that reads as such is UTF-16 of that order. Text without a byte of
// 0x80 or more is CP949 (the same bytes either way). Otherwise a reading that decodes while
// the other does not wins; when both decode (or neither does), the reading with the higher
// score wins, and a tie goes to CP949, the lyrics' own code page. Scores favour Hangul
// syllables (the 2,350 common ones most), Korean and typographic punctuation, the time-tag
// marks, accented letters inside Latin words and runs of Greek or Cyrillic letters; they count
// against control characters, private-use characters, rare Latin letters standing without
// Latin neighbours, IPA, combining marks, rare Hangul syllables and Hanja, and bytes that do
// not decode. libuchardet's guess of UTF-8 or a Korean code page adds to that reading's
// score, more for longer texts.
EncodingGuess DetectTextEncoding(std::string_view bytes);

// What a file's format says when its bytes carry no mark. kCp949: SyncText, the players' code
// page, scored as above. kUtf8: LRC, SRT, TTML and ASS, which this program writes in UTF-8: bytes
// that are valid UTF-8 are UTF-8 whenever a byte of 0x80 or more is among them (a file of one
// "ñ" reads back as written), and only bytes that are not are scored (text without such a byte
// stays CP949, the same bytes either way).
enum class EncodingLean { kCp949, kUtf8 };
EncodingGuess DetectTextEncoding(std::string_view bytes, EncodingLean lean);

struct DecodedText {
  TextEncoding encoding = TextEncoding::Cp949;
  std::size_t bomBytes = 0;
  // The text without its mark. A byte that the encoding cannot decode, and a zero byte (or a
  // zero character of UTF-16 or UTF-32), is kept as its byte escape (common/text_chars.h), as the
  // CP949 codec keeps it; a UTF-16 or UTF-32 unit that cannot be decoded becomes U+FFFD.
  std::string utf8;
  std::size_t invalid = 0;  // bytes (UTF-16, UTF-32: units) that did not decode
  TextPosition firstInvalid;
};

// Reads `bytes` in the chosen encoding: Automatic detects it, Utf16 takes the order from the
// mark (little-endian without one). A mark of another encoding is not taken for one.
DecodedText DecodeText(std::string_view bytes, EncodingChoice choice, EncodingLean lean = EncodingLean::kCp949);

struct EncodedText {
  std::string bytes;
  std::size_t unencodable = 0;  // characters the target cannot hold ('?' stands for each)
  char32_t firstUnencodable = 0;
  TextPosition firstUnencodableAt;
};

// Writes the core's text as CP949, UTF-8 or UTF-16 (no mark). UTF-8 and UTF-16 hold every
// character but the byte escapes, which count as unencodable there; CP949 takes back the
// escapes of bytes 0x80..0xFF.
EncodedText EncodeText(std::string_view utf8, TextEncoding target);

// ISO-8859-1 text as players that wrote Korean in CP949 meant it: the UTF-8 of its CP949
// reading when the bytes are CP949 without a fault, hold a Hangul syllable or letter, and read
// more plausibly so (by the detection's score) than as ISO-8859-1; nothing otherwise.
std::optional<std::string> Cp949HangulReading(std::string_view bytes);

// Where `offset` (a byte offset into the UTF-8 text) stands.
TextPosition PositionInUtf8(std::string_view utf8, std::size_t offset);

}  // namespace vexalo
