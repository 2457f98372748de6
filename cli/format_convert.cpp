/*
 * Converts one lyrics file into another format. The output's extension picks the writer,
 * ReadCliLyrics reads the input into editor form, and that editor text becomes the output's text
 * and then bytes in the chosen encoding. Every refusal returns before the notes about the input
 * are printed and before anything is written, so a failed run leaves the output as it was.
 * Refusals cover an existing output, an unreadable input and text the encoding cannot hold.
 */
#include "cli/format_convert.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/safe_file.h"
#include "common/text_chars.h"
#include "sync/ass_format.h"
#include "sync/lrc_format.h"
#include "sync/srt_format.h"
#include "sync/sync_text.h"
#include "sync/timed_lyrics.h"
#include "sync/ttml_format.h"

namespace vexalo::cli {

namespace {

// Product messages for FailWith, which prints them with their framing blanks trimmed.
inline constexpr char kTextOverwrite[] = " Text File OverWrite ? ";
inline constexpr char kTextSaveError[] = " Text File Save Error !!! ";

std::string Place(const TextPosition& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// A lyric line for a message: at most 40 bytes, cut at a character's start.
std::string Excerpt(std::string_view line) {
  constexpr std::size_t kMost = 40;
  std::size_t used = 0;
  while (used < line.size() && NextChar(line, used) <= kMost) used = NextChar(line, used);
  return "\"" + std::string(line.substr(0, used)) + (used < line.size() ? "...\"" : "\"");
}

// SRT, TTML and ASS give every line a time: the lines before the first one are left out, and
// said so, with the first of them.
void TellUntimedLines(const std::string& output, LyricsFileFormat format, std::string_view editor) {
  // Called only for SRT, TTML and ASS, so any format other than the first two is named ASS.
  const char* name = format == LyricsFileFormat::kSrt ? "SRT" : format == LyricsFileFormat::kTtml ? "TTML" : "ASS";
  const UntimedLines untimed = UntimedLeadingLines(editor);
  // A text whose first line already has a time prints nothing.
  if (untimed.count == 0) return;
  std::fprintf(stderr, "%s: %zu %s without a time before the first time %s left out (%s gives every line a time), the first: %s\n",
               output.c_str(), untimed.count, untimed.count == 1 ? "line" : "lines", untimed.count == 1 ? "is" : "are",
               name, Excerpt(untimed.first).c_str());
}

}  // namespace

int ConvertLyricsFile(const FormatConversion& c) {
  // Dereferenced without a check: the caller must already have accepted the output name with
  // LyricsFileFormatOf.
  const LyricsFileFormat outFormat = *LyricsFileFormatOf(c.output);
  if (int status = RequireInput(c.input, kTextOpenError); status != kExitOk) return status;
  std::string target;
  if (int status = RequireOutput(c.output, kTextSaveError, target); status != kExitOk) return status;
  // The output is checked before the input is read, so a refused run reads nothing. An existing
  // other file needs --force, and so does writing over the input itself, each with its own
  // message.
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
      // SyncText and plain text default to CP949. In CP949, SyncTextOfLyrics makes the bytes
      // directly and enforces the SyncText size limit. Any other encoding keeps the stored form as
      // text, to be encoded below.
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
  // LRC, SRT and ASS take --to and fall back to the UTF-8 set above. TTML stays UTF-8 whatever
  // --to says.
  if (outFormat == LyricsFileFormat::kLrc || outFormat == LyricsFileFormat::kSrt || outFormat == LyricsFileFormat::kAss)
    encoding = c.to.value_or(encoding);
  std::string bytes = text;
  // True when text already holds the final CP949 bytes from SyncTextOfLyrics, so no second
  // encoding is done.
  const bool sncBytes = (outFormat == LyricsFileFormat::kSyncText || outFormat == LyricsFileFormat::kText) &&
                        encoding == LyricsEncoding::kCp949;
  if (!sncBytes) {
    if (encoding == LyricsEncoding::kCp949) {
      // Refused in the editor's terms: the place of the first character CP949 does not hold.
      const SyncTextBytes check = EncodeSyncText(lyrics.editor);
      if (check.unencodable != 0)
        return FailWith(" Text Error !!! ", c.input + ": " + NoCp949FormText(check) + "; nothing was written");
    }
    // Encodes the text to write. Any unencodable byte refuses the run, naming the count and the
    // first one's line and column in the output text.
    const EncodedText file = LyricsFileBytesOf(text, encoding);
    if (file.unencodable != 0)
      return FailWith(kTextSaveError, c.input + ": " + std::to_string(file.unencodable) +
                                          " bytes are no character and have no " + LyricsEncodingName(encoding) +
                                          " form, the first at " + Place(file.firstUnencodableAt) +
                                          " of the output; nothing was written");
    // From here on, bytes holds the encoded file in place of the text copied into it above.
    bytes = file.bytes;
  }
  // The notes on how the input was read come only once the output is known to be writable.
  std::fprintf(stderr, "Read as %s%s: %s\n", EncodingName(lyrics.read.encoding),
               lyrics.legacyChosen ? " (its bytes are not UTF-8; --from names another encoding)" : "", c.input.c_str());
  TellCliLyrics(c.input, lyrics);
  // Only the formats that drop lines before the first time report them.
  if (outFormat == LyricsFileFormat::kSrt || outFormat == LyricsFileFormat::kTtml || outFormat == LyricsFileFormat::kAss)
    TellUntimedLines(c.output, outFormat, lyrics.editor);
  // A CP949 LRC, SRT or ASS file whose bytes are also UTF-8 is read back as UTF-8: said now.
  if (!sncBytes && encoding == LyricsEncoding::kCp949 &&
      std::any_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }) &&
      DecodeText(bytes, EncodingChoice::Utf8).invalid == 0)
    std::fprintf(stderr, "%s: its CP949 bytes are also valid UTF-8, as which it is read; read it back with --from cp949\n",
                 c.output.c_str());
  // WriteOutput sends "" or "-" to standard output; anything else goes to the file through a
  // temporary file and a rename.
  std::string why;
  if (!WriteOutput(target, bytes, why)) return FailWith(kTextSaveError, why);
  return kExitOk;
}

}  // namespace vexalo::cli
