// The lyrics files that block, embed, extract and convert read and write: SyncText, LRC (plain or
// enhanced) and SRT, read into editor form as Text Open reads them, and the SyncText form and
// SyncTable block made from editor lyrics as the SyncMP3 save makes them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"
#include "sync/lrc_format.h"
#include "sync/sync_table.h"

namespace vexalo::cli {

// A lyrics file of more bytes than this is refused on its size, before anything is read.
constexpr std::size_t kMostLyricsFileBytes = 64u << 20;

// Takes `flag` out of args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag);
// Takes "NAME VALUE" (or "NAME=VALUE") out of args into `value`; false with `error` set when
// the name stands without a value.
bool TakeOption(std::vector<std::string>& args, std::string_view name, std::string& value, std::string& error);

enum class LyricsFileFormat { kSyncText, kLrc, kSrt, kText, kTtml, kAss };

// The format of a file name's extension (any letter case): .snc, .lrc, .srt, .txt, .ttml, .ass; nullopt for
// any other name.
std::optional<LyricsFileFormat> LyricsFileFormatOf(std::string_view path);

struct CliLyrics {
  std::string editor;  // editor form
  LrcTags tags;        // an LRC file's ID tags
  DecodedText read;    // how the file was read (its encoding, bytes not in it); utf8 left empty
  std::vector<LrcProblem> problems;  // odd lines of an LRC or SRT file, each read all the same
  // A file of a UTF-8 format (LRC, SRT, TTML, ASS) that detection read in CP949 or Windows-1252,
  // since its bytes are not UTF-8.
  bool legacyChosen = false;
};

// Reads a lyrics file into editor form as Text Open does: an .lrc file (or another text without
// stored tags that holds LRC stamps) through the LRC reader, an .srt, .ttml or .ass file through its reader,
// anything else as SyncText; in the encoding `from` (Automatic finds it). Odd lines are read all
// the same. kExitOk, or the exit status after the error was printed: a file that cannot be read,
// or one of more than kMostLyricsFileBytes bytes, refused on its size.
int ReadCliLyrics(const std::string& path, EncodingChoice from, CliLyrics& out);
// Tells on standard error what reading found: each odd line ("PATH: line 12: ...") and the
// bytes that are not in the encoding read, which are kept as they are.
void TellCliLyrics(const std::string& path, const CliLyrics& lyrics);

// The SyncText form (CP949) of editor lyrics. kExitOk, or the exit status after printing why
// it cannot be written: a character CP949 does not hold (named with its place), or more than
// 30,719 bytes. `path` names the lyrics in the messages.
int SyncTextOfLyrics(const std::string& path, const std::string& editor, std::string& stored);
// The SyncTable block of editor lyrics, as the SyncMP3 save builds it (SyncTextOfLyrics, then the
// builder, whose block holds at most 30,720 bytes); empty lyrics give a cleared block.
int BlockFromEditorLyrics(const std::string& path, const std::string& editor,
                          std::span<unsigned char, kSyncBlockBytes> block);

}  // namespace vexalo::cli
