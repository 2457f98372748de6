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
#include "sync/ass_format.h"
#include "sync/srt_format.h"
#include "sync/ttml_format.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "songfile/song_file.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

// Runs the extract subcommand: Run checks --format, the one song path and the -o target, opens the
// song as a SongFile and reads its lyrics. It writes them to the target or to standard output,
// either as stored SyncText bytes or converted by Formatted. kExtract is declared here so Run can
// name it in usage errors before it is defined, and kRegistrar hands it to the CLI registry during
// static initialisation. An empty lyrics table still writes empty output and exits 0. A file with
// no lyrics, or with unreadable ones, is an error.
extern const Subcommand kExtract;

// The lyrics in the chosen format into `bytes`: SyncText keeps the stored form (CP949), LRC,
// SRT, TTML and ASS are UTF-8. kExitOk, or the exit status after printing what the format cannot
// hold.
int Formatted(const std::string& path, const std::string& editor, const LrcTags& tags, const std::string& format,
              std::string& bytes) {
  // SyncText is built from the editor form by SyncTextOfLyrics, which fills bytes and returns its
  // own status, so the UTF-8 encoding below is skipped.
  if (format == "snc") return SyncTextOfLyrics(path, editor, bytes);
  // Run lets only snc, lrc, srt, ttml and ass through, so the last branch is srt; LRC alone takes
  // the tags and is written in the enhanced style.
  const std::string text = format == "lrc"    ? EditorFormToLrc(editor, tags, LrcStyle::kEnhanced)
                           : format == "ttml" ? EditorFormToTtml(editor)
                           : format == "ass"  ? EditorFormToAss(editor)
                                              : EditorFormToSrt(editor);
  const EncodedText file = LyricsFileBytesOf(text, LyricsEncoding::kUtf8);
  // Any nonzero count of bytes with no UTF-8 form fails the whole write instead of dropping them,
  // and bytes is left unchanged.
  if (file.unencodable != 0)
    return FailWith("cannot write the lyrics", path + ": " + std::to_string(file.unencodable) +
                                                   " bytes of its lyrics are no character and have no UTF-8 form");
  bytes = file.bytes;
  return kExitOk;
}

int Run(const std::vector<std::string>& given) {
  // TakeOption takes the list by non-const reference, so it works on a copy; ParseArgs then sees
  // what that call leaves.
  std::vector<std::string> args = given;
  std::string format = "snc", optionError;
  // snc is the default when --format is absent.
  if (!TakeOption(args, "--format", format, optionError)) return UsageError(kExtract, optionError);
  if (format != "snc" && format != "lrc" && format != "srt" && format != "ttml" && format != "ass")
    return UsageError(kExtract, "--format takes snc, lrc, srt, ttml or ass, not '" + format + "'");
  ParsedArgs a = ParseArgs(args, false, false);
  if (!a.error.empty()) return UsageError(kExtract, a.error);
  if (a.positional.size() != 1) return UsageError(kExtract, "expects one FILE.mp3");
  const std::string& path = a.positional[0];
  // Input and output are both checked before the song is parsed, so a bad -o target fails without
  // reading the file.
  if (int status = RequireInput(path, kMp3OpenError); status != kExitOk) return status;
  std::string target;
  if (int status = RequireOutput(a.output, "cannot write the lyrics", target); status != kExitOk) return status;
  // A nonempty description from LeadingFrameProblem is reported as no embedded lyrics before the
  // file is opened.
  if (const std::string cut = LeadingFrameProblem(path); !cut.empty()) return FailWith("no embedded lyrics", cut);

  std::string why;
  const std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  if (!song) return FailWith(kMp3OpenError, path + ": " + why);
  // Lyrics are looked for in any file the MP3 family takes; a file of another family must be a song.
  if (song->FamilyName() != std::string("MP3"))
    if (int status = RequireOpeningSong(*song); status != kExitOk) return status;
  const SongLyrics lyrics = song->ReadLyrics();
  switch (lyrics.state) {
    case SongLyrics::State::kUnreadable:
      // Unreadable lyrics are reported with the opening-error text of the song's own family.
      return FailWith(song->Texts().openError, path + ": " + lyrics.why);
    case SongLyrics::State::kEmpty:
      std::fprintf(stderr, "no lyrics: %s holds an empty lyrics table\n", path.c_str());
      // An empty table is not an error: a note goes to standard error, the target is written with
      // zero bytes, and the exit is 0.
      if (!WriteOutput(target, std::string(), why)) return FailWith("cannot write the lyrics", why);
      return kExitOk;
    case SongLyrics::State::kNone:
      return FailWith("no embedded lyrics", path + ": " + lyrics.why);
    case SongLyrics::State::kFound:
      break;
  }
  std::string bytes;
  // For snc with stored text, those bytes are written unchanged; without stored text, SyncText is
  // rebuilt from the editor form through Formatted.
  if (format == "snc" && lyrics.storedText) {
    bytes = *lyrics.storedText;
  } else if (int status = Formatted(path, lyrics.editorText, lyrics.tags, format, bytes); status != kExitOk) {
    return status;
  }
  if (!WriteOutput(target, bytes, why)) return FailWith("cannot write the lyrics", why);
  // Notes are printed only after the output was written successfully.
  PrintNotes(lyrics.notes);
  return kExitOk;
}

const Subcommand kExtract{
    "extract", "take the timed lyrics out of a song",
    "Usage: vexalo-sync extract SONG [--format snc|lrc|srt|ttml|ass] [-o LYRICS]\n"
    "Writes the lyrics SONG keeps, as opening it takes them: a FLAC or Ogg file's LYRICS comment\n"
    "(LRC text), else its UNSYNCEDLYRICS; an M4A file's ©lyr item; a WAV or AIFF file's SYLT, else\n"
    "USLT frame in its ID3 chunk (a field or USLT frame that holds a TTML document or an ASS\n"
    "script is read as one, with its word times). An MP3 file: the SyncTable block from its leading\n"
    "TXXX frame, parsed and rebuilt as MP3 open rebuilds it; a file without the block gives the\n"
    "lyrics of its SYLT frame, else of its USLT frame, as any program wrote them (times in\n"
    "milliseconds or MPEG frames, entries with or without leading line breaks, ISO-8859-1, UTF-16\n"
    "or UTF-8; a last entry cut short is left out, and a note on standard error says so, as it does\n"
    "for UTF-8 text marked ISO-8859-1, which is read as UTF-8). --format snc (the default) writes\n"
    "SyncText (stored form, CP949), lrc enhanced LRC, srt SRT subtitles, ttml a TTML document (a\n"
    "span per timed word) and ass an ASS script with {\\k} word timing (UTF-8), to LYRICS or to\n"
    "standard output without -o. A file without any of them is an error. Exit 0 on success, 1 on\n"
    "an error, 2 on a usage error.\n",
    Run};
// Registers the subcommand with the CLI registry when the program starts.
const Registrar kRegistrar(kExtract);

}  // namespace
