// The word model and word mode's edits over any editor text: the model written back reads as the
// same model; stamping a word, stamping a line's end, unstamping and filling a line's words keep
// the text well-formed, and a line end just stamped can be unstamped from where the caret went.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_chars.h"
#include "fuzz/fuzz_support.h"
#include "sync/word_timing.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first bytes choose the caret and the time; the rest is the text.
  const std::size_t caretSeed = data[0] | data[1] << 8;
  const std::uint32_t millis = static_cast<std::uint32_t>(data[2]) * 3'917;
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  if (!IsWellFormed(text)) return 0;

  const WordLyrics lyrics = ReadWordLyrics(text);
  const std::string form = WordLyricsToEditorForm(lyrics);
  FUZZ_CHECK(ReadWordLyrics(form) == lyrics, "text " + Hex(text) + "\nform " + Hex(form));

  const std::size_t caret = CharStart(text, text.empty() ? 0 : caretSeed % (text.size() + 1));
  std::string why;
  for (WordUnits units : {WordUnits::kWords, WordUnits::kSyllables}) {
    if (const auto stamped = StampNextWord(text, caret, millis, units, why)) {
      FUZZ_CHECK(IsWellFormed(stamped->text) && stamped->caret <= stamped->text.size(), "text " + Hex(text));
    }
  }
  if (const auto ended = StampLineEnd(text, caret, millis, why)) {
    FUZZ_CHECK(IsWellFormed(ended->text) && ended->caret <= ended->text.size(), "text " + Hex(text));
    const auto back = UnstampLast(ended->text, ended->caret, why);
    FUZZ_CHECK(back && IsWellFormed(back->text), "text " + Hex(text) + "\nended " + Hex(ended->text));
  }
  // Fill Line Words with made-up voice starts: only short tags are added, their times in order.
  const int pull = static_cast<int>(data[2] % 41) * 10 - 200;
  const OnsetFinder onset = [pull](std::uint32_t ms) -> std::optional<std::uint32_t> {
    if (pull > 160 || static_cast<std::int64_t>(ms) + pull < 0) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(ms) + pull);
  };
  if (const auto filled = FillLineWords(text, caret, WordUnits::kWords, onset, why)) {
    FUZZ_CHECK(IsWellFormed(filled->edit.text) && filled->edit.caret <= filled->edit.text.size() &&
                   filled->edit.text.size() == text.size() + kEditorShortTagLength * filled->times.size() &&
                   !filled->times.empty() && std::is_sorted(filled->times.begin(), filled->times.end()) &&
                   filled->snapped <= filled->times.size(),
               "text " + Hex(text));
  }
  if (const auto unstamped = UnstampLast(text, caret, why)) {
    FUZZ_CHECK(IsWellFormed(unstamped->text) && unstamped->text.size() < text.size(), "text " + Hex(text));
  }
  return 0;
}
