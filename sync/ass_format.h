// ASS subtitles with karaoke timing, for lyric videos: one Dialogue per line with its start and
// end, {\kNN} before each timed word (NN centiseconds the word lasts), one default style. Read
// back into the editor form with the word times. Texts are the core's UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sync/lrc_format.h"

namespace vexalo {

// The script: [Script Info], [V4+ Styles] with a Default style, [Events] with one Dialogue per
// line in time order (a line shown until its stamped end, else the next line's start, else 5 s).
// A line break in a line is \N. Lines before the first long tag are not written. CR LF breaks.
std::string EditorFormToAss(std::string_view editorText);

struct AssImport {
  std::string editorText;
  std::vector<LrcProblem> problems;
  bool ok = false;  // false: no [Events] section with a Format line and dialogue (problems says why)
};
// Reads the Dialogue lines of a script (by its Format line's fields): each a line at its Start,
// its End kept when it comes before the next line's start (the last line's unless 5 s after its
// start); {\k}, {\K}, {\kf} and {\ko} durations become word marks (text before the first has no
// mark; a duration without text a pause); \N and \n line breaks, \h a no-break space. Other
// override tags and Comment lines are dropped, and said so once in `problems`.
AssImport AssToEditorForm(std::string_view ass);

// "h:mm:ss.cc".
std::string AssTimeText(std::uint32_t millis);

}  // namespace vexalo
