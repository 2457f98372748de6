/*
 * Reads one LRC file for the editor: decodes its bytes to UTF-8, parses them, checks the result
 * against the editor's size limit, and puts the parser's problems into warnings and the size and
 * encoding notices into one message.
 */
#include "sync/lrc_file.h"

#include <cstdio>

namespace vexalo {

namespace {

// snprintf cuts output past 159 bytes; b is ignored by a format with a single %zu.
std::string Formatted(const char* format, std::size_t a, std::size_t b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

std::string SidecarLrcPath(const std::string& songPath) {
  const std::size_t slash = songPath.find_last_of('/');
  const std::size_t dot = songPath.find_last_of('.');
  // A dot counts only after the last '/' and not right after it: "/m/song.mp3" gives
  // "/m/song.lrc", "/m/.hidden" gives "/m/.hidden.lrc".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? songPath.substr(0, dot) : songPath) + ".lrc";
}

LrcFileImport ImportLrcFile(std::string_view fileBytes, std::size_t limit, EncodingChoice choice) {
  LrcFileImport result;
  const DecodedText file = ReadLyricsFileText(fileBytes, choice, EncodingLean::kUtf8);
  result.invalid = file.invalid;
  result.encoding = file.encoding;
  result.lrc = LrcToEditorForm(file.utf8);
  result.fits = result.lrc.editorText.size() <= limit;
  result.warnings = LrcProblemSummary(result.lrc.problems);
  if (!result.fits) result.message = Formatted(kLrcSizeOverFormat, result.lrc.editorText.size(), limit);
  if (result.invalid != 0) {
    if (!result.message.empty()) result.message += " ";
    result.message += Formatted(kLrcCodeErrorFormat, result.invalid);
  }
  return result;
}

}  // namespace vexalo
