/*
 * Checks that NormalizeInsertedText turns CR LF, a lone CR and U+2029 each into one LF, turns NUL,
 * a lone surrogate and values past U+10FFFF into U+FFFD, and keeps everything else, tab and U+2028
 * included.
 */
#include "common/inserted_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexalo;

namespace {

TEST(InsertedText, LineEndsBecomeOneLfAndUnholdableCharactersShowAsReplacement) {
  struct Case {
    const char* name;
    std::u32string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"CR LF", U"x\r\ny", U"x\ny"},
      {"lone CR", U"one\rtwo\r\rthree", U"one\ntwo\n\nthree"},
      {"LF CR is two line ends", U"d\n\re", U"d\n\ne"},
      {"mixed", U"a\r\nb\rc\nd", U"a\nb\nc\nd"},
      {"CR at the end", U"a\r", U"a\n"},
      {"paragraph separator", U"p\u2029q", U"p\nq"},
      {"NUL", std::u32string(U"n\0m", 3), U"n\uFFFDm"},
      {"lone surrogate", std::u32string{U'a', char32_t{0xDC80}, U'b'}, U"a\uFFFDb"},
      {"past U+10FFFF", std::u32string{char32_t{0x110000}}, U"\uFFFD"},
      {"kept as it is", U"Cr\u00e8me \uc0ac\ub791 \U0001F3B5\t\u2028", U"Cr\u00e8me \uc0ac\ub791 \U0001F3B5\t\u2028"},
      {"empty", U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeInsertedText(c.in), c.out) << c.name;
    // NeedsNormalizing must be true exactly when normalizing changes the input; calling it on an
    // output shows that normalizing twice changes nothing more.
    EXPECT_EQ(NeedsNormalizing(c.in), c.in != c.out) << c.name;
    EXPECT_FALSE(NeedsNormalizing(c.out)) << c.name;
  }
}

}  // namespace
