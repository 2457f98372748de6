// The SyncText form over any bytes. Text Open's loader keeps to the editor's limit and gives the
// core's text; the SyncText form of that text is the file again, byte for byte, unless the file
// holds what the editor form changes (six-digit tags, which gain hundredths, or a § that the
// editor takes for a tag mark); and after that one change the form is stable. Any editor text is
// written to the form or refused whole: what comes back from the bytes written is the text
// itself, so a character CP949 does not hold (a private-use one of U+F700..U+F7FF too) is never
// written as a raw byte.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/text_chars.h"
#include "common/text_codec.h"
#include "fuzz/fuzz_support.h"
#include "sync/sync_text.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

namespace {

// True when the editor form of this text may differ from a plain reading: a ™ (a six-digit tag
// gains its hundredths), or a § or « that the editor takes for a tag mark.
bool ChangedByTheEditorForm(std::string_view utf8) {
  return utf8.find(kStoredLongChar) != std::string_view::npos || utf8.find(kEditorLongMark) != std::string_view::npos ||
         utf8.find(kEditorShortMark) != std::string_view::npos;
}

// Stored-form characters that spell a tag in an editor text: written, they come back as one.
bool SpellsAStoredTag(std::string_view utf8) {
  return utf8.find(kStoredLongChar) != std::string_view::npos || utf8.find(kStoredShortChar) != std::string_view::npos;
}

// Characters only: well-formed UTF-8 without escapes (which stand for bytes, and written as
// bytes may join their neighbours into a character) and without a zero byte.
bool CharactersOnly(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = NextUtf8(text, i, c);
    if (n == 0 || c == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const LoadedSyncText loaded = LoadSyncText(bytes);
  if (size >= kEditorCapacity) FUZZ_CHECK(!loaded.fits);
  if (!loaded.fits) return 0;
  FUZZ_CHECK(loaded.text.size() <= kMaxEditorTextBytes);
  FUZZ_CHECK(IsWellFormed(loaded.text) && loaded.text.find('\0') == std::string::npos, "file " + Hex(bytes));

  const SyncTextBytes written = EncodeSyncText(loaded.text);
  const bool zero = bytes.find('\0') != std::string_view::npos;
  FUZZ_CHECK(written.unencodable == (zero ? static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')) : 0),
             "file " + Hex(bytes));
  if (!zero && !ChangedByTheEditorForm(loaded.read.utf8))
    FUZZ_CHECK(written.bytes == bytes, "file " + Hex(bytes) + "\neditor " + Hex(loaded.text) + "\nagain " + Hex(written.bytes));
  if (written.Ok()) {
    const SyncTextBytes again = EncodeSyncText(LoadSyncText(written.bytes).text);
    FUZZ_CHECK(again.bytes == written.bytes, "once " + Hex(written.bytes) + "\ntwice " + Hex(again.bytes));
  }

  // The same bytes as an editor text.
  if (!CharactersOnly(bytes)) return 0;
  const SyncTextBytes form = EncodeSyncText(bytes);
  if (!form.Ok()) return 0;
  const std::string back = EditorFromSyncText(form.bytes);
  if (!SpellsAStoredTag(bytes))
    FUZZ_CHECK(back == bytes, "editor " + Hex(bytes) + "\nSyncText " + Hex(form.bytes) + "\nback " + Hex(back));
  return 0;
}
