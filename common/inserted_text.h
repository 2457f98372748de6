// Text that comes into the lyrics editor from outside (a paste, a drop) as the editor holds it:
// every line end (CR LF, a lone CR, LF, U+2029) one "\n", and characters the editor control cannot
// hold (a zero, a lone surrogate, a code point past U+10FFFF) shown as U+FFFD rather than lost.
#pragma once

#include <string>
#include <string_view>

namespace vexalo {

std::u32string NormalizeInsertedText(std::u32string_view text);

// True when NormalizeInsertedText would change the text.
bool NeedsNormalizing(std::u32string_view text);

}  // namespace vexalo
