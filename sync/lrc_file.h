// An LRC file's bytes read into the editor: the encoding found, the lyrics in editor form with
// the ID tags kept for export, and what the user must be told (odd lines as warnings, bytes that
// are not in the encoding read, lyrics too long for the editor).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sync/lrc_format.h"
#include "sync/lyrics_file_text.h"

namespace vexalo {

inline constexpr char kLrcSizeOverFormat[] =
    " LRC Size Over: the lyrics need %zu bytes, the editor holds %zu !!! ";
inline constexpr char kLrcCodeErrorFormat[] =
    " LRC File Code Error: %zu bytes are not in the encoding chosen; they are kept as they are !!! ";

struct LrcFileImport {
  bool fits = false;      // false: the lyrics pass `limit`; nothing goes into the editor then
  LrcImport lrc;          // the whole import, also when it does not fit
  TextEncoding encoding = TextEncoding::Cp949;
  std::size_t invalid = 0;  // bytes not in the encoding read
  std::string message;    // for a message box; empty when there is nothing to say
  std::string warnings;   // the odd lines, "line 12: ..." and how many more; empty when none
};

// The LRC file players look for beside a song: its path with .lrc in place of the extension.
std::string SidecarLrcPath(const std::string& songPath);

// `limit` is the most the editor takes. A file whose lyrics pass it is refused whole, never cut.
LrcFileImport ImportLrcFile(std::string_view fileBytes, std::size_t limit,
                            EncodingChoice choice = EncodingChoice::Automatic);

}  // namespace vexalo
