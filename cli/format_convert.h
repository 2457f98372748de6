// The format side of vexalo-sync convert: a lyrics file read as SyncText, LRC, SRT, TTML or ASS (by
// its extension, a .txt file by its content) and written as SyncText, LRC, enhanced LRC, SRT, TTML
// or ASS.
#pragma once

#include <optional>
#include <string>

#include "cli/lyrics_cli.h"
#include "common/text_encoding.h"
#include "sync/lyrics_file_text.h"

namespace vexalo::cli {

struct FormatConversion {
  std::string input;
  std::string output;
  bool enhanced = false;                   // LRC output keeps the word marks
  EncodingChoice from = EncodingChoice::Automatic;
  std::optional<LyricsEncoding> to;        // default: CP949 for SyncText, UTF-8 for the others (TTML: always)
  bool force = false;                      // an existing output may be replaced
};

// Reads `input`, writes `output` in the format of its extension, and tells on standard error
// which encoding the input was read in and each odd line of an LRC or SRT input (read all the
// same). What the output cannot hold (a character without a CP949 form in a CP949 file, a byte
// that is no character in a UTF-8 one, SyncText past 30,719 bytes) is refused before anything
// is written. Formats must have been checked with LyricsFileFormatOf. kExitOk, or the exit
// status after the error was printed.
int ConvertLyricsFile(const FormatConversion& conversion);

}  // namespace vexalo::cli
