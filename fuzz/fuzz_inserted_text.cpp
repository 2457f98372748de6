// The normalising of text pasted or dropped into the editor, over any characters (the input's
// bytes read as UTF-8, or as raw 32-bit units when the first byte is odd, so that lone
// surrogates and code points past U+10FFFF come in too): the result holds no CR, zero, U+2029,
// surrogate or code point past U+10FFFF; it is its own normal form; each line end of the input
// (CR LF counting once) is one LF; every other character stays in its place or shows as U+FFFD.
#include <cstring>
#include <string>
#include <string_view>

#include "common/inserted_text.h"
#include "common/text_chars.h"
#include "fuzz/fuzz_support.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u32string in;
  if (size > 0 && (data[0] & 1) != 0) {
    for (std::size_t i = 1; i + 4 <= size; i += 4) {
      char32_t c = 0;
      std::memcpy(&c, data + i, 4);
      in.push_back(c);
    }
  } else {
    for (std::size_t i = 0; i < size;) {
      char32_t c = 0;
      i += DecodeChar(bytes, i, c);
      in.push_back(c);
    }
  }
  const std::u32string out = NormalizeInsertedText(in);
  for (char32_t c : out)
    FUZZ_CHECK(c != U'\r' && c != 0 && c != 0x2029 && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF, "bytes " + Hex(bytes));
  FUZZ_CHECK(NormalizeInsertedText(out) == out && !NeedsNormalizing(out), "bytes " + Hex(bytes));
  FUZZ_CHECK(NeedsNormalizing(in) == (out != in), "bytes " + Hex(bytes));
  std::size_t k = 0;
  for (std::size_t i = 0; i < in.size(); ++i, ++k) {
    FUZZ_CHECK(k < out.size(), "bytes " + Hex(bytes));
    const char32_t c = in[i];
    if (c == U'\r' || c == U'\n' || c == 0x2029) {
      FUZZ_CHECK(out[k] == U'\n', "bytes " + Hex(bytes));
      if (c == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') ++i;
    } else {
      FUZZ_CHECK(out[k] == c || out[k] == 0xFFFD, "bytes " + Hex(bytes));
    }
  }
  FUZZ_CHECK(k == out.size(), "bytes " + Hex(bytes));
  return 0;
}
