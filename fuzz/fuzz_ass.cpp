// The ASS reader and writer over any text: what the reader makes of it is well-formed editor
// lyrics, and the ASS written from them reads back without a problem into lyrics that write the
// same ASS again.
#include <string>
#include <string_view>

#include "common/text_chars.h"
#include "fuzz/fuzz_support.h"
#include "sync/lyrics_file_text.h"
#include "sync/ass_format.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const AssImport read = AssToEditorForm(ReadLyricsFileText(bytes).utf8);
  FUZZ_CHECK(IsWellFormed(read.editorText), "file " + Hex(bytes));
  FUZZ_CHECK(read.ok || read.editorText.empty(), "file " + Hex(bytes));

  const std::string once = EditorFormToAss(read.editorText);
  const AssImport again = AssToEditorForm(once);
  FUZZ_CHECK(again.ok && again.problems.empty(), "ASS " + Hex(once) + "\n" + LrcProblemSummary(again.problems));
  const std::string twice = EditorFormToAss(again.editorText);
  FUZZ_CHECK(twice == once, "file " + Hex(bytes) + "\nonce  " + Hex(once) + "\ntwice " + Hex(twice));
  return 0;
}
