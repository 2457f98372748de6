// The player check's LRC reading over any text: stamps are counted as they stand, and the text
// it writes for players (offset in the stamps, lines in time order) is written the same when
// written again, with no offset and no line out of order, and keeps every stamp.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "players/lyrics_check.h"

using namespace vexalo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LrcScan scan = ScanLrc(text);
  FUZZ_CHECK(scan.stamps.size() <= size / 6);
  const std::string baked = BakeLrc(text);
  const LrcScan again = ScanLrc(baked);
  FUZZ_CHECK(again.offsetMillis == 0);
  FUZZ_CHECK(again.orderLine == 0);
  FUZZ_CHECK(again.stamps.size() == scan.stamps.size());
  FUZZ_CHECK(BakeLrc(baked) == baked);
  return 0;
}
