/*
 * Steps through CP949 text one character at a time and recognises the stored time tags. The long
 * and short recognisers both hand MarkedTagAt their own opening mark and digit count and the
 * shared closing mark.
 */
#include "common/cp949_chars.h"

#include "common/text_chars.h"

namespace vexalo {

namespace {

// Gives 0 past the end, so look-ahead at bytes beyond the text never reads outside it.
unsigned char ByteAt(std::string_view text, std::size_t k) {
  return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
}

constexpr std::string_view kStoredLong = "\xA2\xE2";
constexpr std::string_view kStoredShort = "\xA2\xD1";
constexpr std::string_view kStoredEnd = "\xA2\xD0";

}  // namespace

std::size_t PastBytes(std::string_view text, std::size_t i, std::size_t count) {
  const std::size_t target = i + count;
  while (i < target && i < text.size()) i = NextCharacter(text, i);
  return i;
}

std::size_t CharacterPrefix(std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t next = NextCharacter(text, i);
    // Stops before a character that would cross the limit: the same text with a limit of 2 gives
    // 1.
    if (next > limit) break;
    i = next;
  }
  return i;
}

std::size_t StoredLongTagAt(std::string_view text, std::size_t i) {
  return MarkedTagAt(text, i, kStoredLong, 8, kStoredEnd);
}

std::size_t StoredShortTagAt(std::string_view text, std::size_t i) {
  return MarkedTagAt(text, i, kStoredShort, 6, kStoredEnd);
}

std::size_t SixDigitTagAt(std::string_view text, std::size_t i) {
  if (i >= text.size() || text.substr(i, 2) != kStoredLong || !DigitsAt(text, i + 2, 6)) return 0;
  // Bytes 10 and 11 closing it make it a long tag, whatever bytes 8 and 9 are.
  if (ByteAt(text, i + 10) == kStoredMarkLead && ByteAt(text, i + 11) == kStoredClose) return 0;
  return 8;
}

}  // namespace vexalo
