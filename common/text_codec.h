// The CP949 codec: the bytes of the two CP949 formats (SyncText files and the SyncMP3 table) to
// the core's UTF-8 and back, and UTF-8 itself. A byte that is no CP949 character is kept as a
// byte escape (common/text_chars.h), so that encoding the text again gives the byte back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo {

struct Cp949Decoded {
  std::string utf8;
  // Bytes that are not CP949 (a zero byte counts as one), each kept as its byte escape.
  std::size_t invalidBytes = 0;
  std::size_t firstInvalidOffset = std::string::npos;  // in utf8
};

struct Cp949Encoded {
  std::string bytes;                   // CP949; '?' stands for each character it cannot hold
  std::vector<char32_t> unencodable;   // those characters in order (U+FFFD for bad UTF-8)
  std::size_t firstUnencodableOffset = std::string::npos;  // in the UTF-8 given
  bool Ok() const { return unencodable.empty(); }
};

Cp949Decoded DecodeCp949(std::string_view cp949);
// Byte escapes become their bytes again; a character CP949 does not hold is reported.
Cp949Encoded EncodeCp949(std::string_view utf8);
// True when CP949 holds the character (every ASCII character does).
bool HasCp949Form(char32_t c);

// Appends one character as UTF-8 (a surrogate as its three bytes, as a byte escape is written).
void AppendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 character at s[i] into c and gives its length; 0 when the bytes there are not
// one (malformed, overlong, a surrogate, past U+10FFFF or cut short).
std::size_t NextUtf8(std::string_view s, std::size_t i, char32_t& c);

// Convenience for texts known to be clean (tests, messages).
std::string Cp949ToUtf8(std::string_view cp949);

}  // namespace vexalo
