// vexalo-sync convert: a lyrics file in another format or encoding.
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/format_convert.h"
#include "cli/lyrics_cli.h"
#include "cli/sync_cli.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

// Turns command-line options into a FormatConversion and hands it to ConvertLyricsFile, which does
// the reading and writing. Run first takes --enhanced, --from and --to out of a copy of the
// arguments and maps the encoding names onto LyricsEncoding values. It then parses the rest for
// one input, -o OUT and --force. Both paths must carry a lyrics-format extension. Two pairings are
// refused as usage errors before any file is touched: a .ttml output with a non-UTF-8 --to, and
// --enhanced with anything but an .lrc output.
extern const Subcommand kConvert;

int Run(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  FormatConversion c;
  c.enhanced = TakeFlag(args, "--enhanced");
  // from starts as "auto" so a missing --from means detection. An empty to means no --to was
  // given, and c.to then stays unset.
  std::string from = "auto", to, error;
  if (!TakeOption(args, "--from", from, error) || !TakeOption(args, "--to", to, error))
    return UsageError(kConvert, error);
  if (!ParseEncodingChoice(from, c.from)) return UsageError(kConvert, "--from takes auto, cp949, utf-8 or utf-16, not '" + from + "'");
  // Only the spellings listed are accepted; any other non-empty value is a usage error that quotes
  // it.
  if (to == "utf-8" || to == "UTF-8" || to == "utf8") {
    c.to = LyricsEncoding::kUtf8;
  } else if (to == "cp949" || to == "CP949") {
    c.to = LyricsEncoding::kCp949;
  } else if (to == "utf-16" || to == "UTF-16" || to == "utf16") {
    c.to = LyricsEncoding::kUtf16;
  } else if (!to.empty()) {
    return UsageError(kConvert, "--to takes utf-8, utf-16 or cp949, not '" + to + "'");
  }
  ParsedArgs a = ParseArgs(args, true, false);
  if (!a.error.empty()) return UsageError(kConvert, a.error);
  if (a.positional.size() != 1) return UsageError(kConvert, "expects one lyrics file IN");
  // '-' is refused because the output format is read from OUT's extension.
  if (a.output.empty() || a.output == "-") return UsageError(kConvert, "needs -o OUT");
  c.input = a.positional[0];
  c.output = a.output;
  c.force = a.force;
  // Describes a path's extension for the error message: the text from the last dot, or "no
  // extension" when there is no dot or the last dot lies before the last '/'. E.g. "dir.v2/lyrics"
  // gives no extension, and "song.mp3" gives '.mp3'.
  auto extension = [](const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string("no extension")
                                                                                   : "'" + path.substr(dot) + "'";
  };
  const auto inFormat = LyricsFileFormatOf(c.input);
  if (!inFormat) return UsageError(kConvert, c.input + ": " + extension(c.input) + " is no lyrics format (.snc, .lrc, .srt, .txt, .ttml, .ass)");
  const auto outFormat = LyricsFileFormatOf(c.output);
  if (!outFormat)
    return UsageError(kConvert, c.output + ": " + extension(c.output) + " is no lyrics format (.snc, .lrc, .srt, .txt, .ttml, .ass)");
  // Only an explicit --to other than UTF-8 is refused; an unset c.to passes.
  if (*outFormat == LyricsFileFormat::kTtml && c.to && *c.to != LyricsEncoding::kUtf8)
    return UsageError(kConvert, "--to is utf-8 for a .ttml output: TTML lyrics are UTF-8");
  if (c.enhanced && *outFormat != LyricsFileFormat::kLrc)
    return UsageError(kConvert, "--enhanced is for an .lrc output: only LRC has word marks");
  return ConvertLyricsFile(c);
}

const Subcommand kConvert{
    "convert", "write a lyrics file in another format or encoding",
    "Usage: vexalo-sync convert IN -o OUT [--enhanced] [--from auto|cp949|utf-8|utf-16]\n"
    "       [--to utf-8|utf-16|cp949] [--force]\n"
    "Reads IN and writes OUT, each in the format of its extension: .snc SyncText, .lrc LRC,\n"
    ".srt SRT subtitles (read: each cue a group, a pause between cues a group without lyric),\n"
    ".txt SyncText (read as LRC when it holds LRC stamps), .ttml TTML lyrics (a <p> per line, a\n"
    "<span> per timed word), .ass ASS subtitles (a Dialogue per line, {\\k} word durations).\n"
    "Word times (the editor's short tags) are kept by enhanced LRC, TTML, ASS and SyncText; a\n"
    "word line's stamped end is a last <mm:ss.xx> mark in enhanced LRC, the line's end in TTML,\n"
    "ASS and SRT.\n"
    "LRC is read with its ID tags and [offset:] applied; written LRC has line stamps only, or\n"
    "also its <mm:ss.xx> word marks with --enhanced. --from is IN's encoding (auto: found from\n"
    "the bytes; it is told on standard error), --to OUT's (default CP949 for SyncText, UTF-8 for\n"
    "the others, always for TTML; UTF-16 is little-endian after the mark FF FE). Odd lines of LRC and SRT files\n"
    "(a stamp that is no time, seconds past 59, a bad offset) are told on standard error with\n"
    "their line numbers, and the rest is read. An LRC, SRT, TTML or ASS input of valid UTF-8 is\n"
    "read as UTF-8; SRT, TTML and ASS outputs leave out the lines before the first time, counted\n"
    "on standard error. A character without a CP949 form in a CP949\n"
    "output, or SyncText past 30,719 bytes, is refused and nothing is written; an existing OUT\n"
    "is replaced only with --force.\n"
    "Exit 0 on success, 1 on an error, 2 on a usage error.\n",
    Run};
const Registrar kRegistrar(kConvert);

}  // namespace
