/*
 * Turns each line end (CR LF, lone CR, U+2029) into one LF and each zero, surrogate or code point
 * past U+10FFFF into U+FFFD; NeedsNormalizing shares HeldAsIs, so it is true exactly when that
 * rewrite changes something.
 */
#include "common/inserted_text.h"

namespace vexalo {

namespace {

constexpr char32_t kParagraphSeparator = 0x2029;
constexpr char32_t kReplacement = 0xFFFD;

bool HeldAsIs(char32_t c) {
  return c != U'\r' && c != 0 && c != kParagraphSeparator && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

}  // namespace

std::u32string NormalizeInsertedText(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (HeldAsIs(c)) {
      out.push_back(c);
    } else if (c == U'\r') {
      out.push_back(U'\n');
      // The LF after a CR is skipped, so "a\r\nb" gives "a\nb", not two line ends.
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else if (c == kParagraphSeparator) {
      out.push_back(U'\n');
    } else {
      out.push_back(kReplacement);
    }
  }
  return out;
}

bool NeedsNormalizing(std::u32string_view text) {
  for (char32_t c : text)
    if (!HeldAsIs(c)) return true;
  return false;
}

}  // namespace vexalo
