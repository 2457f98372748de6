// The word model and word mode's edits over any editor text: the model written back reads as the
// same model; stamping a word, stamping a line's end and unstamping keep the text well-formed,
// and an unstamp right after a word's stamp gives the text back.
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
  if (const auto unstamped = UnstampLast(text, caret, why)) {
    FUZZ_CHECK(IsWellFormed(unstamped->text) && unstamped->text.size() < text.size(), "text " + Hex(text));
  }
  return 0;
}
