/*
 * Shared checks for the song and lyrics subcommands. Each Require function returns kExitOk, or
 * prints the product message with a "PATH: why" detail through FailWith and returns kExitError, so
 * callers can pass its status on. DecodeSong and RequireSongFile chain these checks before using
 * the song. WriteOutput and ParseArgs serve the output side, where "" and "-" mean standard
 * output.
 */
#include "cli/sync_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli_registry.h"
#include "cli/lyrics_cli.h"
#include "common/input_file.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "decode/decode_worker.h"
#include "songfile/song_file.h"
#include "sync/sync_text.h"
#include "tags/mpeg_audio_probe.h"

namespace vexalo::cli {

int FailWith(const std::string& message, const std::string& detail) {
  Fail(message);
  // The detail goes on its own line, indented two spaces under the message.
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  return kExitError;
}

int DecodeSong(const std::string& path, std::string& cutShort) {
  cutShort.clear();
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  if (!song) return FailWith(kMp3OpenError, path + ": " + why);
  // The family picks the messages: MP3 failures use the MP3 texts, other songs their RefusalText.
  const bool mp3 = song->FamilyName() == std::string("MP3");
  // Asked as every command asks it, so decode, tags, set-tags and embed agree.
  if (int status = RequireOpeningSong(*song); status != kExitOk) return status;
  if (!song->StartDecode(why)) return FailWith(mp3 ? kMp3OpenError : song->RefusalText(), path + ": " + why);
  // Resets the shared transport command and marks the worker busy, then runs DecodeWorker on this
  // thread. SongDecoded then says whether any sound came out.
  TransportCommand.store(kCmdNone);
  WorkerBusy.store(1);
  DecodeWorker();
  if (!SongDecoded()) {
    if (mp3) return FailWith(kNotMp3Message, path + ": no MPEG audio Layer III frame");
    return FailWith(song->RefusalText(), path + ": no sound could be decoded from it");
  }
  cutShort = DecodeShortfallMessage();
  // Frames at another rate were left out; the song is whole at its own rate, so only a note.
  if (const std::string leftOut = DecodeLeftOutMessage(); !leftOut.empty()) {
    // The left-out message is trimmed of its framing blanks before the path is put in front.
    const std::size_t first = leftOut.find_first_not_of(' ');
    PrintNotes({path + ": " + leftOut.substr(first, leftOut.find_last_not_of(' ') + 1 - first)});
  }
  return kExitOk;
}

int RequireInput(const std::string& path, const std::string& message) {
  const std::string why = InputProblem(path);
  return why.empty() ? kExitOk : FailWith(message, path + ": " + why);
}

int RequireOutput(const std::string& path, const std::string& message, std::string& target) {
  // "" and "-" pass unchecked for standard output, with target left as given.
  if (path.empty() || path == "-") {
    target = path;
    return kExitOk;
  }
  std::string why;
  return ResolveOutputPath(path, target, why) ? kExitOk : FailWith(message, path + ": " + why);
}

int RequireMpegAudio(const std::string& path) {
  return FileHasLayer3Audio(path) ? kExitOk : FailWith(kNotMp3FileError, path + ": no MPEG audio frame found");
}

int RequireOpeningSong(const SongFile& song) {
  // An MP3 is what the probe every MP3 command asks calls one, and its first frame must decode.
  if (song.FamilyName() == std::string("MP3"))
    if (int status = RequireMpegAudio(song.Path()); status != kExitOk) return status;
  std::string why;
  return song.Check(why) ? kExitOk : FailWith(song.RefusalText(), song.Path() + ": " + why);
}

std::unique_ptr<SongFile> RequireSongFile(const std::string& path) {
  // Each step prints its own message, so a nullptr return needs no further report from the caller.
  if (RequireInput(path, kMp3OpenError) != kExitOk) return nullptr;
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  if (!song) {
    FailWith(kMp3OpenError, path + ": " + why);
    return nullptr;
  }
  if (RequireOpeningSong(*song) != kExitOk) return nullptr;
  if (!song->HoldsSong(why)) {
    FailWith(song->Texts().notSong, path + ": " + why);
    return nullptr;
  }
  return song;
}

void PrintNotes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) std::fprintf(stderr, "note: %s\n", note.c_str());
}

std::string LeadingFrameProblem(const std::string& path) {
  InputFile in;
  unsigned char head[20] = {};
  // Reads 20 bytes from the start; a failed open or read returns why.
  if (!in.Open(path) || in.ReadAt(head, sizeof head, 0) < 0) return path + ": " + in.Why();
  // Only a TXXX frame ID at offset 10 is checked; any other file gives "".
  if (std::memcmp(head + 10, "TXXX", 4) != 0) return std::string();
  // The end is 20 plus the big-endian 32-bit size at offsets 14 to 17. Size bytes 00 00 01 00 give
  // 276, so a 200-byte file reports 76 bytes missing.
  const std::uint64_t frameEnd = 20 + (std::uint64_t{head[14]} << 24 | std::uint64_t{head[15]} << 16 |
                                       std::uint64_t{head[16]} << 8 | head[17]);
  if (frameEnd <= in.Size()) return std::string();
  return path + ": its leading TXXX frame runs past the end of the file (" + std::to_string(frameEnd - in.Size()) +
         " bytes missing)";
}

int BlockFromLyricsFile(const std::string& path, std::span<unsigned char, kSyncBlockBytes> block) {
  CliLyrics lyrics;
  if (int status = ReadCliLyrics(path, EncodingChoice::Automatic, lyrics); status != kExitOk) return status;
  TellCliLyrics(path, lyrics);
  return BlockFromEditorLyrics(path, lyrics.editor, block);
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string& why) {
  if (path.empty() || path == "-") {
    // Both the write count and the flush are checked, so a failed write to standard output is
    // reported with errno's text.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      why = std::string("standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::string target;
  if (!ResolveOutputPath(path, target, why)) {
    why = path + ": " + why;
    return false;
  }
  AtomicFileWriter out;
  // Commit runs only when Open and Write succeeded; any failure returns the writer's error text.
  if (!out.Open(target) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
    why = out.Error();
    return false;
  }
  return true;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, bool allowForce, bool allowAt) {
  ParsedArgs r;
  // Options may stand anywhere among the positionals. A missing value stops parsing with the error
  // set and whatever was parsed so far.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a file name";
        return r;
      }
      r.output = args[++i];
    } else if (allowForce && a == "--force") {
      r.force = true;
    } else if (allowAt && a == "--at") {
      if (i + 1 >= args.size()) {
        r.error = "--at needs a time M:SS.mmm";
        return r;
      }
      r.at = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      r.error = "unknown option " + a;
      return r;
    } else {
      r.positional.push_back(a);
    }
  }
  return r;
}

}  // namespace vexalo::cli
