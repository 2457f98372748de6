/*
 * Parses command-line options and reads lyrics files for the subcommands. Argument vectors are
 * edited in place, so each option is removed once taken. A file's extension picks its reader, and
 * its bytes are decoded and left in editor form in a CliLyrics. That editor text then goes through
 * SyncTextOfLyrics to CP949 SyncText bytes and through BlockFromEditorLyrics to a SyncTable block.
 * Each refusal is printed through FailWith and its exit status returned.
 */
#include "cli/lyrics_cli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/input_file.h"
#include "common/text_chars.h"
#include "sync/ass_format.h"
#include "sync/lrc_file.h"
#include "sync/lyrics_file_text.h"
#include "sync/srt_format.h"
#include "sync/sync_text.h"
#include "sync/ttml_format.h"

namespace vexalo::cli {

// Removes only the first occurrence; a repeated flag leaves the others in args.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag) {
  const auto at = std::find(args.begin(), args.end(), flag);
  if (at == args.end()) return false;
  args.erase(at);
  return true;
}

// Takes the first matching argument only. With the name absent it returns true and leaves `value`
// untouched, which callers use to detect absence. "NAME=" gives an empty value, and NAME as the
// last argument is the only failure.
bool TakeOption(std::vector<std::string>& args, std::string_view name, std::string& value, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The length test keeps arg[name.size()] in range, and the '=' test means "--jobsx=3" does not
    // match "--jobs".
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
      value = arg.substr(name.size() + 1);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    if (arg == name) {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return false;
      }
      value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return true;
    }
  }
  return true;
}

std::optional<LyricsFileFormat> LyricsFileFormatOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory, so "v1.2/lyrics" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string extension(path.substr(dot));
  // Lower-cased, so "SONG.LRC" is read as LRC.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".snc") return LyricsFileFormat::kSyncText;
  if (extension == ".lrc") return LyricsFileFormat::kLrc;
  if (extension == ".srt") return LyricsFileFormat::kSrt;
  if (extension == ".txt") return LyricsFileFormat::kText;
  if (extension == ".ttml") return LyricsFileFormat::kTtml;
  if (extension == ".ass") return LyricsFileFormat::kAss;
  return std::nullopt;
}

int ReadCliLyrics(const std::string& path, EncodingChoice from, CliLyrics& out) {
  // A file past the limit is refused on its size alone, before a byte of it is read.
  InputFile in;
  if (!in.Open(path)) return FailWith(kTextOpenError, path + ": " + in.Why());
  if (in.Size() > kMostLyricsFileBytes)
    return FailWith(kTextOpenError, path + ": " + std::to_string(in.Size()) + " bytes, more than a lyrics file holds (" +
                                        std::to_string(kMostLyricsFileBytes) + ")");
  std::string bytes;
  if (!in.ReadRest(bytes)) return FailWith(kTextOpenError, path + ": " + in.Why());
  const std::optional<LyricsFileFormat> format = LyricsFileFormatOf(path);
  // LRC, SRT, TTML and ASS files are UTF-8 when their bytes are; SyncText leans to CP949, but a
  // text file that holds LRC stamps is read as an LRC file is.
  const bool utf8Format = format != LyricsFileFormat::kSyncText && format != LyricsFileFormat::kText;
  DecodedText text = ReadLyricsFileText(bytes, from, utf8Format ? EncodingLean::kUtf8 : EncodingLean::kCp949);
  // Only under automatic detection that did not settle on UTF-8: a .snc or .txt holding LRC stamps
  // but no stored tags is decoded again leaning to UTF-8, as an LRC file is.
  if (!utf8Format && from == EncodingChoice::Automatic && text.encoding != TextEncoding::Utf8 &&
      !HoldsStoredTags(text.utf8) && HasLrcStamps(text.utf8))
    text = ReadLyricsFileText(bytes, from, EncodingLean::kUtf8);
  // Detection chose a legacy encoding on its own: no BOM, CP949 or Windows-1252, and at least one
  // byte of 0x80 or more. A pure ASCII file never counts.
  const bool legacy = from == EncodingChoice::Automatic && text.bomBytes == 0 &&
                      (text.encoding == TextEncoding::Cp949 || text.encoding == TextEncoding::Windows1252) &&
                      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // The file's bytes are not needed past here: a large file is not held twice while it is read.
  std::string().swap(bytes);
  out = CliLyrics{};
  // Reported only for the UTF-8-leaning formats, or a text that the stamps test sends to the LRC
  // reader.
  out.legacyChosen = legacy && (utf8Format || (!HoldsStoredTags(text.utf8) && HasLrcStamps(text.utf8)));
  // The TTML and ASS readers may refuse a file. The ASS result is moved into a TtmlImport so both
  // share one check, whose message is the first problem, or "nothing to read" when none is listed.
  if (format == LyricsFileFormat::kTtml || format == LyricsFileFormat::kAss) {
    const bool ttml = format == LyricsFileFormat::kTtml;
    TtmlImport read;
    if (ttml) {
      read = TtmlToEditorForm(text.utf8);
    } else {
      AssImport ass = AssToEditorForm(text.utf8);
      read.editorText = std::move(ass.editorText);
      read.problems = std::move(ass.problems);
      read.ok = ass.ok;
    }
    if (!read.ok)
      return FailWith(kTextOpenError, path + ": " + (read.problems.empty() ? std::string("nothing to read") : read.problems[0].text));
    out.editor = std::move(read.editorText);
    out.problems = std::move(read.problems);
  } else if (format == LyricsFileFormat::kSrt) {
    SrtImport srt = SrtToEditorForm(text.utf8);
    out.editor = std::move(srt.editorText);
    out.problems = std::move(srt.problems);
  } else if (format == LyricsFileFormat::kLrc || (!HoldsStoredTags(text.utf8) && HasLrcStamps(text.utf8))) {
    LrcImport lrc = LrcToEditorForm(text.utf8);
    out.editor = std::move(lrc.editorText);
    out.tags = std::move(lrc.tags);
    out.problems = std::move(lrc.problems);
  } else {
    // SyncText: six-digit tags are expanded first, then the stored form is turned into editor
    // form.
    out.editor = std::move(text.utf8);
    ExpandSixDigitTags(out.editor);
    StoredToEditorForm(out.editor);
  }
  std::string().swap(text.utf8);  // its memory too, not only its length: the writer runs next
  // out.read keeps the encoding, the BOM and the invalid-byte counts, with its text already
  // emptied.
  out.read = std::move(text);
  return kExitOk;
}

void TellCliLyrics(const std::string& path, const CliLyrics& lyrics) {
  for (const LrcProblem& problem : lyrics.problems)
    std::fprintf(stderr, "%s: line %zu: %s\n", path.c_str(), problem.line, problem.text.c_str());
  if (lyrics.read.invalid == 0) return;
  const TextEncoding e = lyrics.read.encoding;
  // CP949 and UTF-8 keep invalid bytes as they are. Other encodings read them as U+FFFD, so the
  // message counts places, not bytes.
  const bool units = e != TextEncoding::Cp949 && e != TextEncoding::Utf8;
  std::fprintf(stderr, units ? "%zu places are not %s, the first at line %zu, column %zu; they are read as U+FFFD\n"
                             : "%zu bytes are not %s, the first at line %zu, column %zu; they are kept as they are\n",
               lyrics.read.invalid, EncodingName(e), lyrics.read.firstInvalid.line, lyrics.read.firstInvalid.column);
}

int SyncTextOfLyrics(const std::string& path, const std::string& editor, std::string& stored) {
  // A character without a CP949 form is refused before the length check, so that error is the one
  // printed when both hold.
  const SyncTextBytes encoded = EncodeSyncText(editor);
  if (encoded.unencodable != 0)
    return FailWith(" Text Error !!! ", path + ": " + NoCp949FormText(encoded) + "; nothing was written");
  if (encoded.tooLong)
    return FailWith(kTextDataError999, path + ": the lyrics need " + std::to_string(encoded.bytes.size()) +
                                           " bytes in SyncText form, which holds " +
                                           std::to_string(kMaxLyricsTextBytes) + "; nothing was written");
  stored = encoded.bytes;
  return kExitOk;
}

int BlockFromEditorLyrics(const std::string& path, const std::string& editor,
                          std::span<unsigned char, kSyncBlockBytes> block) {
  std::string stored;
  if (int status = SyncTextOfLyrics(path, editor, stored); status != kExitOk) return status;
  // An empty SyncText skips the builder and zeroes the whole block.
  if (stored.empty()) {
    std::fill(block.begin(), block.end(), 0);
    return kExitOk;
  }
  std::string error;
  if (BuildSyncBlock(stored, block, error)) return kExitOk;
  // The builder's size error is shown with the bytes needed (header plus text) against the block
  // size. Any other builder error is reported as the time-tag or 512-byte group rule.
  if (error == kTextDataError999)
    return FailWith(error, path + ": the lyrics' SyncTable block would need " +
                               std::to_string(kSyncHeaderBytes + stored.size()) + " bytes, it holds " +
                               std::to_string(kSyncBlockBytes) + "; nothing was written");
  return FailWith(error, path + ": the lyrics must begin with a time tag, and no group may pass 512 bytes");
}

}  // namespace vexalo::cli
