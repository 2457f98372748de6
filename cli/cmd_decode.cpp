// vexalo-sync decode: the editor's decode without a window, printing the song's facts.
#include <cstdio>
#include <string>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "decode/decode_worker.h"

namespace {

// Decodes one song without the window and prints its facts as key: value lines, and can also write
// the stored samples to a file. Run parses its own arguments and settles the output path before
// decoding. It resets the shared play position, decodes through DecodeSong, and then reads the
// shared SongInfo, storedBytes and ProgressText. The facts are printed even when the decode was
// cut short, and that case still ends with an error status.
const char kUsage[] =
    "Usage: vexalo-sync decode SONG [-o SONG.raw]\n"
    "Decodes the song (MP3, FLAC, Ogg Vorbis, Opus, M4A, WAV or AIFF, told by its content) as the\n"
    "editor does and prints its facts as key: value lines.\n"
    "  -o SONG.raw  also write the stored song (one channel, signed 16-bit little-endian)\n";

// Declared ahead so that kCommand, defined next, can point at it.
int Run(const std::vector<std::string>& args);

const vexalo::cli::Subcommand kCommand{"decode", "decode a song and print its facts", kUsage, Run};
const vexalo::cli::Registrar kRegistrar(kCommand);

int Run(const std::vector<std::string>& args) {
  using namespace vexalo;
  std::string input, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return cli::UsageError(kCommand, "-o needs a file name");
      output = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cli::UsageError(kCommand, "unknown option '" + args[i] + "'");
    } else if (input.empty()) {
      input = args[i];
    } else {
      return cli::UsageError(kCommand, "only one input file");
    }
  }
  if (input.empty()) return cli::UsageError(kCommand, "no input file");
  // An output that cannot be written is refused before the decode, not after it.
  std::string target;
  if (!output.empty())
    if (int status = cli::RequireOutput(output, "cannot write the song", target); status != cli::kExitOk) return status;

  PlayPosBytes.store(0);
  std::string cutShort;
  if (int status = cli::DecodeSong(input, cutShort); status != cli::kExitOk) return status;
  // A layer of 3 means an MPEG Layer III song, which gets layer and mode lines; any other song
  // gets a format line instead.
  const bool mp3 = SongInfo.layer.load() == 3;

  // Read once with acquire order, so the same count is both written to the file and printed as
  // storedBytes.
  const std::uint64_t bytes = storedBytes.load(std::memory_order_acquire);
  if (!output.empty()) {
    AtomicFileWriter writer;
    // AtomicFileWriter's Open, Write and Commit run in order, and the first failure stops the
    // chain; its Error() explains the failure.
    if (!writer.Open(target) || !writer.Write(SongBuffer, bytes) || !writer.Commit())
      return cli::FailWith("cannot write the song", writer.Error());
  }
  if (mp3) {
    std::printf("layer: %d\n", SongInfo.layer.load());
    std::printf("mode: %d\n", SongInfo.mode.load());
  } else {
    std::printf("format: %s\n", SongFormatFacts().c_str());
  }
  std::printf("sampleRate: %d\n", SongInfo.sampleRate.load());
  std::printf("bitRate: %d\n", SongInfo.bitRate.load());
  std::printf("channels: %d\n", SongInfo.channels.load());
  std::printf("frameScale: %d\n", SongInfo.frameScale.load());
  std::printf("frameSeconds: %.9f\n", SongInfo.frameSeconds.load());
  std::printf("storedBytes: %llu\n", static_cast<unsigned long long>(bytes));
  std::printf("total: %s\n", ProgressText.Get().c_str());
  // A cut-short decode fails only after all the facts are printed. The failure carries the input
  // path, except for MP3 songs, which get an empty string.
  if (!cutShort.empty()) return cli::FailWith(cutShort, mp3 ? std::string() : input);
  return cli::kExitOk;
}

}  // namespace
