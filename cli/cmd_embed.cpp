// vexalo-sync embed: a SyncMP3 file from an MP3 file and a lyrics file, as the SyncMP3 save makes.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/lyrics_cli.h"
#include "cli/sync_cli.h"
#include "common/safe_file.h"
#include "sync/lrc_file.h"
#include "sync/sync_text.h"
#include "syncmp3/lyrics_frames.h"
#include "songfile/song_file.h"
#include "syncmp3/syncmp3_file.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

// Writes a copy of a song with lyrics in the fields its kind keeps, and can also write a plain LRC
// sidecar. Run collects the flags into a SongLyricsSave and reads the lyrics file into editor text
// and LRC tags. For a song that keeps the lyrics table, it encodes the text as SyncText and builds
// the table block; lyrics that CP949 cannot hold fall back to frames without the table only under
// --no-table. It then settles the output path, refuses overwrites and in-place saves without
// --force, and prepares the sidecar bytes. Finally SongFile::SaveLyrics does the write, and its
// result is mapped onto the song kind's message texts.
extern const Subcommand kEmbed;

int Run(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  SongLyricsSave save;
  // SYLT and USLT are on by default; each --no flag turns one off.
  save.frames.sylt = !TakeFlag(args, "--no-sylt");
  save.frames.uslt = !TakeFlag(args, "--no-uslt");
  save.enhanced = TakeFlag(args, "--enhanced");
  const bool ttml = TakeFlag(args, "--ttml"), ass = TakeFlag(args, "--ass");
  // Each bool adds 0 or 1, so a sum above 1 means two or more of the form flags were given.
  if (static_cast<int>(save.enhanced) + ttml + ass > 1)
    return UsageError(kEmbed, "--enhanced, --ttml and --ass each choose the lyrics field's form: give one");
  // With none of the three form flags, the lyrics field holds LRC.
  save.document = ttml ? LyricsDocumentKind::kTtml : ass ? LyricsDocumentKind::kAss : LyricsDocumentKind::kLrc;
  const bool sidecar = TakeFlag(args, "--sidecar");
  const bool noTable = TakeFlag(args, "--no-table");
  ParsedArgs a = ParseArgs(args, true, false);
  if (!a.error.empty()) return UsageError(kEmbed, a.error);
  if (a.positional.size() != 2) return UsageError(kEmbed, "expects SONG and LYRICS.snc or LYRICS.lrc");
  if (a.output.empty() || a.output == "-") return UsageError(kEmbed, "needs -o OUT");
  const std::string& source = a.positional[0];
  const std::string& lyrics = a.positional[1];

  const std::unique_ptr<SongFile> song = RequireSongFile(source);
  if (!song) return kExitError;
  // The message texts for this song's kind, used as titles for the failures below.
  const SongFileTexts& texts = song->Texts();
  // Static storage keeps the kSyncBlockBytes buffer off the stack; it is filled only on the table
  // path below.
  static std::array<unsigned char, kSyncBlockBytes> block;
  CliLyrics read;
  if (int status = ReadCliLyrics(lyrics, EncodingChoice::Automatic, read); status != kExitOk) return status;
  TellCliLyrics(lyrics, read);
  save.editorText = std::move(read.editor);
  save.tags = std::move(read.tags);
  // These are references into save, which owns the moved text and tags from here on.
  const std::string& editor = save.editorText;
  const LrcTags& tags = save.tags;
  // Only the lyrics table holds the SyncText form (CP949); the other families keep the lyrics'
  // UTF-8, every character, as much as the editor could open again.
  if (song->KeepsLyricsTable()) {
    const SyncTextBytes encoded = EncodeSyncText(editor);
    if (encoded.unencodable != 0) {
      std::string reason = NoCp949FormText(encoded);
      // The reason is cut before its ": save as LRC" advice and given a table-specific ending.
      // When that advice is absent, find returns npos and substr keeps the whole text.
      reason = reason.substr(0, reason.find(": save as LRC")) + ": the lyrics table cannot hold them";
      if (!noTable)
        return FailWith(" Text Error !!! ", lyrics + ": " + reason +
                                                "; give --no-table to write SYLT and USLT without it (players that "
                                                "read only the table then show nothing); nothing was written");
      // Even under --no-table, at least one of SYLT and USLT must remain to hold the lyrics.
      if (!save.frames.sylt && !save.frames.uslt)
        return FailWith(" Text Error !!! ", lyrics + ": " + reason + ", and --no-sylt --no-uslt leave no frame for "
                                                "them; nothing was written");
      std::fprintf(stderr, "%s: %s; writing SYLT and USLT without the lyrics table (players that read only the table show nothing)\n",
                   lyrics.c_str(), reason.c_str());
      // The table is left out, while the frames still carry the lyrics.
      save.withoutTable = true;
    } else {
      if (int status = BlockFromEditorLyrics(lyrics, editor, block); status != kExitOk) return status;
      save.table = block;
    }
  } else if (editor.size() > kMaxEditorTextBytes) {
    return FailWith(texts.tooLarge, lyrics + ": the lyrics need " + std::to_string(editor.size()) +
                                        " bytes, the editor holds " + std::to_string(kMaxEditorTextBytes) +
                                        "; nothing was written");
  }
  std::string output;
  if (int status = RequireOutput(a.output, texts.writeError, output); status != kExitOk) return status;

  // In-place means the same path text, or SameFile on the settled output, so a different spelling
  // of the source path still counts.
  const bool inPlace = source == a.output || SameFile(source, output);
  if (inPlace && !a.force)
    return FailWith(" Same MP3 File Save ? ", a.output + " is the source itself; give --force to save in place");
  // An existing output other than the source also needs --force.
  if (!inPlace && FileExists(output) && !a.force)
    return FailWith(" MP3 File OverWrite ? ", a.output + " exists; give --force to overwrite it");
  const std::string sidecarPath = SidecarLrcPath(output);
  // The sidecar's name comes from the settled output path, and it is checked before anything is
  // written.
  if (sidecar && FileExists(sidecarPath) && !a.force)
    return FailWith(" LRC File OverWrite ? ", sidecarPath + " exists; give --force to overwrite it");

  // The sidecar's bytes first: lyrics it cannot hold leave the song unwritten too.
  EncodedText sidecarFile;
  if (sidecar && !editor.empty()) {
    // UTF-8 plain LRC; a nonzero unencodable count stops the run before SaveLyrics is called.
    sidecarFile = LyricsFileBytesOf(EditorFormToLrc(editor, tags, LrcStyle::kPlain), LyricsEncoding::kUtf8);
    if (sidecarFile.unencodable != 0)
      return FailWith(" LRC File Save Error !!! ", sidecarPath + ": " + std::to_string(sidecarFile.unencodable) +
                                                      " bytes of the lyrics are no character and have no UTF-8 form");
  }

  std::string why;
  std::vector<std::string> notes;
  switch (song->SaveLyrics(save, output, inPlace, &why, &notes)) {
    case SongSaveResult::kSaved:
      PrintNotes(notes);
      // The sidecar is written only after the song has saved. If the sidecar write fails, the run
      // returns 1 with the song already written.
      if (sidecar && !editor.empty() && !WriteOutput(sidecarPath, sidecarFile.bytes, why))
        return FailWith(" LRC File Save Error !!! ", why);
      return kExitOk;
    case SongSaveResult::kReadOnly:
      return FailWith(texts.readOnly, why);
    case SongSaveResult::kOpenError:
      return FailWith(texts.openError, why);
    case SongSaveResult::kTooLarge:
      return FailWith(kTextDataError999, why);
    // Any other result is reported with the kind's write-error text.
    default:
      return FailWith(texts.writeError, why);
  }
}

const Subcommand kEmbed{
    "embed", "write a song with lyrics in it (an MP3 file: a SyncMP3 file)",
    "Usage: vexalo-sync embed SONG LYRICS.(snc|lrc|srt) -o OUT [--force] [--no-sylt] [--no-uslt]\n"
    "       [--enhanced|--ttml|--ass] [--sidecar] [--no-table]\n"
    "Writes OUT as SONG with the lyrics of LYRICS (SyncText, LRC or SRT, read as Text Open reads\n"
    "them) where SONG's kind keeps them, in UTF-8 with every character, every other tag and the\n"
    "audio kept:\n"
    "  FLAC, Ogg Vorbis, Opus  the Vorbis comments LYRICS (the lyrics as LRC text, with their\n"
    "                          <mm:ss.xx> word marks given --enhanced) and UNSYNCEDLYRICS (the\n"
    "                          lyrics without times)\n"
    "  M4A                     the ©lyr item (LRC text, word marks given --enhanced)\n"
    "  WAV, AIFF               an ID3v2.3 tag in the file's ID3 chunk with SYLT and USLT frames,\n"
    "                          as for MP3 below\n"
    "--ttml writes a TTML document (a span per timed word) and --ass an ASS script ({\\k} word\n"
    "timing) in place of that LRC text: into LYRICS, ©lyr, or the USLT frame (MP3, WAV, AIFF);\n"
    "opening the song, extract and check read them back with their word times.\n"
    "Empty lyrics take those fields away. For an MP3 SONG: builds the SyncTable block (it holds\n"
    "CP949, at most 30,720 bytes) and writes\n"
    "OUT as SONG with the block in a leading TXXX frame, followed by a SYLT frame (the timed\n"
    "lyrics for other players) and a USLT frame (the lyrics as LRC text) unless --no-sylt or\n"
    "--no-uslt, each described \"Vexalo Caption Editor\". Earlier frames of this program (the\n"
    "table's TXXX frame, known by its data, and SYLT and USLT frames of that description) are\n"
    "replaced; every other frame is kept. SONG's ID3v2 tag (v2.2, 2.3 or 2.4, in front or\n"
    "appended after the audio) becomes an ID3v2.3 tag in front: a clean v2.3 tag's frames byte for\n"
    "byte, others converted, unsynchronisation undone and an extended header dropped; a frame that\n"
    "has no ID3v2.3 form is refused, named. Unreadable frames are left out with a note. --sidecar\n"
    "also writes OUT's name with .lrc (plain LRC, UTF-8). The audio and everything after the old\n"
    "tag are copied untouched. An MP3 SONG must hold MPEG audio (\"Not MP3 File !!!\" otherwise).\n"
    "An existing OUT is refused unless --force is given; OUT may be SONG itself (saved in place,\n"
    "needs --force). OUT is written beside itself and renamed into place whole.\n"
    "Empty lyrics embed an empty TXXX frame. Lyrics with characters CP949 cannot hold are refused\n"
    "for an MP3 unless --no-table is given: then only the SYLT and USLT frames hold them, the\n"
    "table's TXXX frame is left out (players that read only the table show nothing), and stderr\n"
    "says so. Exit 0 on success, 1 on an error, 2 on a usage error.\n",
    Run};
const Registrar kRegistrar(kEmbed);

}  // namespace
