// The CP949 codec over any bytes: decoding gives the core's text (well-formed UTF-8, every byte
// that is no character kept as an escape, no zero byte), and encoding it again gives back
// exactly the bytes decoded. Text of characters only, encoded, decodes to itself wherever CP949
// holds it, and every character it does not hold is reported.
#include <string>
#include <string_view>

#include "common/text_chars.h"
#include "common/text_codec.h"
#include "fuzz/fuzz_support.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Cp949Decoded decoded = DecodeCp949(bytes);
  FUZZ_CHECK(IsWellFormed(decoded.utf8), "input " + Hex(bytes));
  FUZZ_CHECK(decoded.utf8.find('\0') == std::string::npos, "input " + Hex(bytes));
  const Cp949Encoded encoded = EncodeCp949(decoded.utf8);
  FUZZ_CHECK(encoded.Ok(), "input " + Hex(bytes));
  FUZZ_CHECK(encoded.bytes == bytes, "input " + Hex(bytes) + "\nagain " + Hex(encoded.bytes));

  // The same bytes as UTF-8 text of characters (no escapes, no zero byte).
  bool characters = bytes.find('\0') == std::string_view::npos;
  std::size_t count = 0;
  for (std::size_t i = 0; characters && i < bytes.size(); ++count) {
    char32_t c = 0;
    const std::size_t n = NextUtf8(bytes, i, c);
    characters = n != 0;
    i += n;
  }
  if (!characters) return 0;
  const Cp949Encoded text = EncodeCp949(bytes);
  std::size_t missing = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    i += NextUtf8(bytes, i, c);
    if (!HasCp949Form(c)) ++missing;
  }
  FUZZ_CHECK(text.unencodable.size() == missing, "text " + Hex(bytes));
  if (text.Ok()) {
    const std::string back = DecodeCp949(text.bytes).utf8;
    FUZZ_CHECK(back == bytes, "text " + Hex(bytes) + "\nCP949 " + Hex(text.bytes) + "\nback " + Hex(back));
  }
  return 0;
}
