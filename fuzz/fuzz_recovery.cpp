// The recovery file's reader over any bytes, with the round trip: a record that was read is
// written again to the same bytes, and a record written from parts is read back as it was. The
// MP3 probe over the same bytes as a song's audio: it ends and says yes or why not.
#include <string>
#include <string_view>

#include "common/recovery_file.h"
#include "decode/mp3_probe.h"
#include "fuzz/fuzz_support.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  if (const std::optional<RecoveryRecord> read = ParseRecovery(bytes)) {
    FUZZ_CHECK(read->caret >= 0 && static_cast<std::size_t>(read->caret) <= read->lyrics.size());
    const std::optional<RecoveryRecord> again = ParseRecovery(FormatRecovery(*read));
    FUZZ_CHECK(again.has_value(), "bytes " + Hex(bytes));
    FUZZ_CHECK(again->lyrics == read->lyrics && again->songPath == read->songPath && again->caret == read->caret);
  }

  // Any lyrics (zero bytes and line breaks too) and any song path without a line break.
  RecoveryRecord made;
  const std::size_t cut = size / 3;
  made.songPath = bytes.substr(0, cut);
  if (made.songPath.find('\n') != std::string::npos) made.songPath.clear();
  made.lyrics = bytes.substr(cut);
  made.caret = static_cast<int>(made.lyrics.size() / 2);
  made.savedAt = static_cast<std::int64_t>(size) * 1000;
  const std::optional<RecoveryRecord> back = ParseRecovery(FormatRecovery(made));
  FUZZ_CHECK(back.has_value(), "bytes " + Hex(bytes));
  FUZZ_CHECK(back->lyrics == made.lyrics && back->songPath == made.songPath && back->caret == made.caret &&
             back->savedAt == made.savedAt);

  const Mp3Probe probe = ProbeMp3Audio(bytes);
  FUZZ_CHECK(probe.opens == probe.why.empty());
  return 0;
}
