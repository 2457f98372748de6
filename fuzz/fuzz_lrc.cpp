// The LRC reader and writer over any bytes: a file of any encoding reads into well-formed editor
// lyrics; written out and read again, the lyrics come back as they were read (lyric text that
// looks like a stamp, an ID tag or a word mark stays text); and the LRC written is stable from
// its first writing on.
#include <string>
#include <string_view>

#include "common/shared_state.h"
#include "common/text_chars.h"
#include "fuzz/fuzz_support.h"
#include "sync/lrc_file.h"
#include "sync/lrc_format.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

namespace {

// Editor tag marks in the text of the file itself: the editor takes § 8 digits » for a tag, so
// such text may change once (it becomes a stamp) before it is stable.
bool HoldsEditorMarks(std::string_view text) {
  return text.find(kEditorLongMark) != std::string_view::npos || text.find(kEditorShortMark) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const LrcFileImport file = ImportLrcFile(bytes, kMaxEditorTextBytes);
  const std::string& read = file.lrc.editorText;
  FUZZ_CHECK(IsWellFormed(read), "file " + Hex(bytes));
  FUZZ_CHECK(file.fits == (read.size() <= kMaxEditorTextBytes));

  for (LrcStyle style : {LrcStyle::kEnhanced, LrcStyle::kPlain}) {
    const bool enhanced = style == LrcStyle::kEnhanced;
    const std::string once = EditorFormToLrc(read, file.lrc.tags, style);
    const LrcImport again = LrcToEditorForm(once);
    const std::string twice = EditorFormToLrc(again.editorText, again.tags, style);
    if (HoldsEditorMarks(ReadLyricsFileText(bytes).utf8)) {
      const LrcImport third = LrcToEditorForm(twice);
      FUZZ_CHECK(EditorFormToLrc(third.editorText, third.tags, style) == twice, "file " + Hex(bytes));
      continue;
    }
    // Written plain, the word marks are gone (a line's end marked at its text's end stays, as a
    // line of its own); otherwise the lyrics come back whole.
    const std::string expected = enhanced ? read : WithoutShortTags(LineEndMarksAsGroups(read));
    FUZZ_CHECK(again.editorText == expected, std::string(enhanced ? "enhanced" : "plain") + "\nfile " + Hex(bytes) +
                                                 "\nread " + Hex(read) + "\nLRC  " + Hex(once) + "\nback " +
                                                 Hex(again.editorText));
    FUZZ_CHECK(twice == once, "once " + Hex(once) + "\ntwice " + Hex(twice));
  }
  return 0;
}
