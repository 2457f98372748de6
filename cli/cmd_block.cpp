// vexalo-sync block: a lyrics file turned into the SyncTable block a SyncMP3 save would embed.
#include <array>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "sync/sync_table.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

// Builds the SyncTable block for one lyrics file and writes it out. Run takes one positional
// LYRICS path and a -o target, checks that the target can be written, and fills a fixed
// kSyncBlockBytes buffer through BlockFromLyricsFile. It then writes only the block's used length,
// which the block records at its own byte 6. kBlock is declared ahead so Run can name it in usage
// errors, and kRegistrar adds it to the subcommand registry.
extern const Subcommand kBlock;

int Run(const std::vector<std::string>& args) {
  ParsedArgs a = ParseArgs(args, false, false);
  if (!a.error.empty()) return UsageError(kBlock, a.error);
  if (a.positional.size() != 1) return UsageError(kBlock, "expects one LYRICS.snc");
  if (a.output.empty()) return UsageError(kBlock, "needs -o BLOCK.bin");
  std::string target;
  // The target is settled before the lyrics are read, so a path that cannot be written fails at
  // once; target receives the path that WriteOutput uses.
  if (int status = RequireOutput(a.output, "cannot write the block", target); status != kExitOk) return status;
  // Static storage keeps the kSyncBlockBytes buffer off the stack.
  static std::array<unsigned char, kSyncBlockBytes> block;
  if (int status = BlockFromLyricsFile(a.positional[0], block); status != kExitOk) return status;
  // The block's total size is a little-endian 32-bit value at byte 6, and only that many leading
  // bytes are written, not the whole buffer.
  const std::uint32_t total = ReadLe32(block.data() + 6);
  std::string why;
  if (!WriteOutput(target, std::string(reinterpret_cast<const char*>(block.data()), total), why))
    return FailWith("cannot write the block", why);
  return kExitOk;
}

const Subcommand kBlock{
    "block", "build the SyncTable block of a lyrics file",
    "Usage: vexalo-sync block LYRICS.(snc|lrc|srt|txt) -o BLOCK.bin\n"
    "Reads LYRICS as Text Open does (six-digit tags get hundredths 00; LRC and SRT files are read\n"
    "with their odd lines told on standard error), builds the SyncTable block as the SyncMP3 save\n"
    "does, and writes the block's total-size bytes to BLOCK.bin ('-' for standard output). The\n"
    "block holds the lyrics in CP949: a character CP949 does not hold is refused, and so are\n"
    "lyrics of more than 30,719 bytes in that form or a block of more than 30,720 bytes. Empty\n"
    "lyrics give an empty file. Exit 0 on success, 1 on an error (e.g. \"Text Data Error 000 !!!\"),\n"
    "2 on a usage error.\n",
    Run};
const Registrar kRegistrar(kBlock);

}  // namespace
