// What the block, embed, extract and panel subcommands share: lyrics files read as Text Open
// reads them and turned into a block as the SyncMP3 save does, and the product's messages.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "songfile/song_file.h"
#include "sync/sync_table.h"

namespace vexalo::cli {

inline constexpr char kMp3OpenError[] = "MP3 file open Error !!!";
inline constexpr char kTextOpenError[] = " Text File Open Error !!! ";
inline constexpr char kNotMp3FileError[] = " Not MP3 File !!! ";

// Prints the product's message (framing blanks trimmed) and, when given, a detail line; returns
// kExitError.
int FailWith(const std::string& message, const std::string& detail);

// kExitOk when `path` is a regular file that opens for reading (nothing is read); otherwise
// prints `message` and "PATH: why" and returns kExitError.
int RequireInput(const std::string& path, const std::string& message);
// kExitOk when `path` may be written as an output ("-" and "" stand for standard output), with
// `target` the file to write (a link's target); otherwise prints `message` and "PATH: why" and
// returns kExitError.
int RequireOutput(const std::string& path, const std::string& message, std::string& target);
// kExitOk when the file holds MPEG audio (Layer III frames after its ID3v2 tag), as every command
// that takes an MP3 file asks the same way; otherwise prints " Not MP3 File !!! " and why.
int RequireMpegAudio(const std::string& path);
// kExitOk when the song opens as `decode` opens it: an MP3's MPEG audio found (RequireMpegAudio)
// and its first frame decoding, a song of another family opened by FFmpeg up to its first samples.
// Otherwise prints the message and "PATH: why" decode prints (raw PCM, a damaged WAV or AIFF, a
// video, an MP4 without sound, a song without any) and returns kExitError. Decode, tags, set-tags
// and embed ask it first, so they agree on what a song is.
int RequireOpeningSong(const SongFile& song);
// The song file at `path` when it is a readable file that opens as RequireOpeningSong asks and
// holds a song of the family its content names (an MP3 file its MPEG audio, a FLAC the structure
// its tags are kept in, ...), as tags, set-tags and embed take it; otherwise nullptr after
// printing the message and why.
std::unique_ptr<SongFile> RequireSongFile(const std::string& path);
// Prints each note on standard error, "note: " before it.
void PrintNotes(const std::vector<std::string>& notes);

// "" when FILE's leading TXXX frame, if it has one, lies within the file; otherwise
// "PATH: why". A frame cut short would be read back with zeros for the missing bytes.
std::string LeadingFrameProblem(const std::string& path);

// Decodes the song at `path` (any format, told by its content) on this thread as the editor's
// decode worker does. kExitOk when a song was found: SongBuffer and SongInfo hold it, and
// `cutShort` the message when it was cut short (memory ran out, the file broke off), else "".
// Otherwise prints the message and "PATH: why" and returns kExitError.
int DecodeSong(const std::string& path, std::string& cutShort);

// Reads LYRICS as Text Open does (lyrics_cli.h, ReadCliLyrics: SyncText, LRC or SRT; odd lines
// told on standard error), then builds the block as the SyncMP3 save does: the SyncText form of
// at most 30,719 bytes in CP949, an empty text giving a cleared block. Returns kExitOk, or the
// exit status after printing the error.
int BlockFromLyricsFile(const std::string& path, std::span<unsigned char, kSyncBlockBytes> block);

// Writes bytes to a file through a temporary file and a rename; "-" is standard output. An
// existing output must be a regular file (a link to one has its target written).
bool WriteOutput(const std::string& path, const std::string& bytes, std::string& why);

// Splits args into positional ones and "-o VALUE"; false on a misplaced option.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::string output;
  bool force = false;
  std::string at;
  std::string error;
};
ParsedArgs ParseArgs(const std::vector<std::string>& args, bool allowForce, bool allowAt);

}  // namespace vexalo::cli
