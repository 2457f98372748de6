// Lyrics text whose form is told by its content: a TTML document or an ASS script where a song's
// lyrics field, a USLT frame or a lyrics file may hold one, else LRC (or plain) text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/lrc_format.h"

namespace vexalo {

enum class LyricsDocumentKind { kLrc, kTtml, kAss };

// kTtml for text that begins (after a byte-order mark and blanks) with an XML declaration, a
// comment or a <tt element; kAss for one that begins with "[Script Info]"; kLrc otherwise.
LyricsDocumentKind LyricsDocumentKindOf(std::string_view text);

// "TTML", "ASS", "LRC".
const char* LyricsDocumentName(LyricsDocumentKind kind);

struct LyricsDocumentImport {
  bool ok = false;          // false: it does not read as its kind (problems says why)
  std::string editorText;   // editor form, word times kept
  std::vector<LrcProblem> problems;  // what was dropped or not read
};
// Reads a TTML or ASS document (kind kTtml or kAss) into editor form.
LyricsDocumentImport ImportLyricsDocument(std::string_view text, LyricsDocumentKind kind);

}  // namespace vexalo
