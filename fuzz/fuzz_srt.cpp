// The SRT reader and writer over any text: what the reader makes of it is well-formed editor
// lyrics, and the SRT written from them reads back into lyrics that write the same SRT again.
#include <string>
#include <string_view>

#include "common/text_chars.h"
#include "fuzz/fuzz_support.h"
#include "sync/lyrics_file_text.h"
#include "sync/srt_format.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SrtImport read = SrtToEditorForm(ReadLyricsFileText(bytes).utf8);
  FUZZ_CHECK(IsWellFormed(read.editorText), "file " + Hex(bytes));

  const std::string once = EditorFormToSrt(read.editorText);
  const SrtImport again = SrtToEditorForm(once);
  FUZZ_CHECK(again.problems.empty(), "SRT " + Hex(once) + "\n" + LrcProblemSummary(again.problems));
  const std::string twice = EditorFormToSrt(again.editorText);
  FUZZ_CHECK(twice == once, "file " + Hex(bytes) + "\nonce  " + Hex(once) + "\ntwice " + Hex(twice));
  return 0;
}
