// vexalo-sync extract: the timed lyrics embedded in a SyncMP3 file, as MP3 open takes them out.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/lyrics_cli.h"
#include "cli/sync_cli.h"
#include "common/safe_file.h"
#include "sync/lrc_format.h"
#include "sync/lyrics_file_text.h"
#include "sync/srt_format.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/frame_lyrics.h"
#include "syncmp3/syncmp3_file.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

extern const Subcommand kExtract;

// The lyrics in the chosen format into `bytes`: SyncText keeps the stored form (CP949), LRC and
// SRT are UTF-8. kExitOk, or the exit status after printing what the format cannot hold.
int Formatted(const std::string& path, const std::string& editor, const LrcTags& tags, const std::string& format,
              std::string& bytes) {
  if (format == "snc") return SyncTextOfLyrics(path, editor, bytes);
  const std::string text = format == "lrc" ? EditorFormToLrc(editor, tags, LrcStyle::kEnhanced) : EditorFormToSrt(editor);
  const EncodedText file = LyricsFileBytesOf(text, LyricsEncoding::kUtf8);
  if (file.unencodable != 0)
    return FailWith("cannot write the lyrics", path + ": " + std::to_string(file.unencodable) +
                                                   " bytes of its lyrics are no character and have no UTF-8 form");
  bytes = file.bytes;
  return kExitOk;
}

int Run(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  std::string format = "snc", optionError;
  if (!TakeOption(args, "--format", format, optionError)) return UsageError(kExtract, optionError);
  if (format != "snc" && format != "lrc" && format != "srt")
    return UsageError(kExtract, "--format takes snc, lrc or srt, not '" + format + "'");
  ParsedArgs a = ParseArgs(args, false, false);
  if (!a.error.empty()) return UsageError(kExtract, a.error);
  if (a.positional.size() != 1) return UsageError(kExtract, "expects one FILE.mp3");
  const std::string& path = a.positional[0];
  if (int status = RequireInput(path, kMp3OpenError); status != kExitOk) return status;
  std::string target;
  if (int status = RequireOutput(a.output, "cannot write the lyrics", target); status != kExitOk) return status;
  if (const std::string cut = LeadingFrameProblem(path); !cut.empty()) return FailWith("no embedded lyrics", cut);

  static std::array<unsigned char, kSyncBlockBytes> block;
  bool found = false;
  if (ReadSyncMp3Block(path, block, &found) != 1) return FailWith(kMp3OpenError, path + ": " + std::strerror(errno));
  ResetSyncTable(1);
  std::string why;
  if (found && ParseSyncBlock(kSyncMagic, block) == 1) {
    const std::string stored = RebuildSyncText();
    std::string bytes = stored;
    if (format != "snc") {
      if (int status = Formatted(path, EditorFromSyncText(stored), {}, format, bytes); status != kExitOk) return status;
    }
    if (!WriteOutput(target, bytes, why)) return FailWith("cannot write the lyrics", why);
    return kExitOk;
  }
  // Without the table: the lyrics other programs embed, SYLT before USLT.
  const FrameLyrics frames = ReadFrameLyrics(path, {}, true);
  // A table of no lines, as saving an empty editor writes it, is lyrics too: none.
  const bool emptyTable = found && std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; });
  if (frames.source == FrameLyricsSource::kNone && emptyTable) {
    std::fprintf(stderr, "no lyrics: %s holds an empty lyrics table\n", path.c_str());
    if (!WriteOutput(target, std::string(), why)) return FailWith("cannot write the lyrics", why);
    return kExitOk;
  }
  if (frames.source == FrameLyricsSource::kNone) {
    const std::string what = found ? "its TXXX frame holds no valid SyncTable block"
                                   : "its first ID3v2 frame is not a TXXX frame, and it has no SYLT or USLT lyrics";
    return FailWith("no embedded lyrics", path + ": " + what + (frames.why.empty() ? "" : " (" + frames.why + ")"));
  }
  std::string bytes;
  if (int status = Formatted(path, frames.frame.editorText, frames.frame.tags, format, bytes); status != kExitOk)
    return status;
  if (!WriteOutput(target, bytes, why)) return FailWith("cannot write the lyrics", why);
  PrintNotes(frames.notes);
  return kExitOk;
}

const Subcommand kExtract{
    "extract", "take the timed lyrics out of a SyncMP3 file",
    "Usage: vexalo-sync extract FILE.mp3 [--format snc|lrc|srt] [-o LYRICS]\n"
    "Reads the SyncTable block from FILE's leading TXXX frame, parses it, and writes the lyrics\n"
    "as MP3 open rebuilds them; a file without the block gives the lyrics of its SYLT frame, else\n"
    "of its USLT frame, as any program wrote them (times in milliseconds or MPEG frames, entries\n"
    "with or without leading line breaks, ISO-8859-1, UTF-16 or UTF-8; a last entry cut short is\n"
    "left out, and a note on standard error says so, as it does for UTF-8 text marked ISO-8859-1,\n"
    "which is read as UTF-8). --format snc (the default) writes SyncText (stored form, CP949), lrc\n"
    "enhanced LRC and srt SRT subtitles (UTF-8), to LYRICS or to standard output without -o. A\n"
    "file without any of them is an error. Exit 0 on success, 1 on an error, 2 on a usage error.\n",
    Run};
const Registrar kRegistrar(kExtract);

}  // namespace
