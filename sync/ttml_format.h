// TTML lyrics, as music players and lyric tools read them: a <tt> document in the TTML namespace,
// one <p begin end> per line and one <span begin end> per timed word, itunes:timing "Word" or
// "Line" on the root, UTF-8 without a byte-order mark. Read back into the editor form with the
// word times. Texts are the core's UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/lrc_format.h"

namespace vexalo {

// The document: a line's end is its stamped end, else the next line's start, else 5 s after its
// start; a word's end is the next word's start or its line's end. Lines before the first long tag
// have no time and are not written. `language`, when not empty, becomes xml:lang.
std::string EditorFormToTtml(std::string_view editorText, std::string_view language = "");

struct TtmlImport {
  std::string editorText;
  std::string language;  // the root's xml:lang
  std::vector<LrcProblem> problems;  // what was not read, with its line in the file
  bool ok = false;       // false: not a TTML document at all (problems says why)
};
// Reads a TTML document: each <p> with a time a line (its begin; its end kept when it comes before
// the next line's start, or for the last line when it is not 5 s after its start), each <span>
// with a begin inside it a word mark, <br/> a line break, other text untimed. Times in clock form
// (h:mm:ss.fff, mm:ss.fff) or offsets (12.5s, 1500ms, 2m, 1h) relative to the document's start;
// whitespace runs read as one space. What the editor has no place for (background vocals,
// singers, translations, frame or tick times) is listed in `problems` as dropped.
TtmlImport TtmlToEditorForm(std::string_view ttml);

// "hh:mm:ss.mmm".
std::string TtmlTimeText(std::uint32_t millis);

}  // namespace vexalo
