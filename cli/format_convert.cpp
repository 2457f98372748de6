#include "cli/format_convert.h"

#include <cstdio>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/safe_file.h"
#include "sync/ass_format.h"
#include "sync/lrc_format.h"
#include "sync/srt_format.h"
#include "sync/sync_text.h"
#include "sync/ttml_format.h"

namespace vexalo::cli {

namespace {

inline constexpr char kTextOverwrite[] = " Text File OverWrite ? ";
inline constexpr char kTextSaveError[] = " Text File Save Error !!! ";

std::string Place(const TextPosition& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace

int ConvertLyricsFile(const FormatConversion& c) {
  const LyricsFileFormat outFormat = *LyricsFileFormatOf(c.output);
  if (int status = RequireInput(c.input, kTextOpenError); status != kExitOk) return status;
  std::string target;
  if (int status = RequireOutput(c.output, kTextSaveError, target); status != kExitOk) return status;
  if (FileExists(target) && !c.force && !SameFile(c.input, target))
    return FailWith(kTextOverwrite, c.output + " exists; give --force to overwrite it");
  if (SameFile(c.input, target) && !c.force)
    return FailWith(kTextOverwrite, c.output + " is the input itself; give --force to replace it");

  CliLyrics lyrics;
  if (int status = ReadCliLyrics(c.input, c.from, lyrics); status != kExitOk) return status;

  std::string text;
  LyricsEncoding encoding = LyricsEncoding::kUtf8;
  switch (outFormat) {
    case LyricsFileFormat::kSyncText:
    case LyricsFileFormat::kText:
      encoding = c.to.value_or(LyricsEncoding::kCp949);
      if (encoding == LyricsEncoding::kCp949) {
        if (int status = SyncTextOfLyrics(c.input, lyrics.editor, text); status != kExitOk) return status;
      } else {
        text = lyrics.editor;
        EditorToStoredForm(text);
      }
      break;
    case LyricsFileFormat::kLrc:
      text = EditorFormToLrc(lyrics.editor, lyrics.tags, c.enhanced ? LrcStyle::kEnhanced : LrcStyle::kPlain);
      break;
    case LyricsFileFormat::kSrt:
      text = EditorFormToSrt(lyrics.editor);
      break;
    case LyricsFileFormat::kTtml:
      text = EditorFormToTtml(lyrics.editor);
      break;
    case LyricsFileFormat::kAss:
      text = EditorFormToAss(lyrics.editor);
      break;
  }
  if (outFormat == LyricsFileFormat::kLrc || outFormat == LyricsFileFormat::kSrt || outFormat == LyricsFileFormat::kAss)
    encoding = c.to.value_or(encoding);
  std::string bytes = text;
  const bool sncBytes = (outFormat == LyricsFileFormat::kSyncText || outFormat == LyricsFileFormat::kText) &&
                        encoding == LyricsEncoding::kCp949;
  if (!sncBytes) {
    if (encoding == LyricsEncoding::kCp949) {
      // Refused in the editor's terms: the place of the first character CP949 does not hold.
      const SyncTextBytes check = EncodeSyncText(lyrics.editor);
      if (check.unencodable != 0)
        return FailWith(" Text Error !!! ", c.input + ": " + NoCp949FormText(check) + "; nothing was written");
    }
    const EncodedText file = LyricsFileBytesOf(text, encoding);
    if (file.unencodable != 0)
      return FailWith(kTextSaveError, c.input + ": " + std::to_string(file.unencodable) +
                                          " bytes are no character and have no " + LyricsEncodingName(encoding) +
                                          " form, the first at " + Place(file.firstUnencodableAt) +
                                          " of the output; nothing was written");
    bytes = file.bytes;
  }
  std::fprintf(stderr, "Read as %s: %s\n", EncodingName(lyrics.read.encoding), c.input.c_str());
  TellCliLyrics(c.input, lyrics);
  std::string why;
  if (!WriteOutput(target, bytes, why)) return FailWith(kTextSaveError, why);
  return kExitOk;
}

}  // namespace vexalo::cli
