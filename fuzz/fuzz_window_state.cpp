// The window record's reader over any bytes, with the round trip (a record read is written and
// read back the same), and where the window opens for it: on a screen, at least the least size,
// never larger than that screen.
#include <string>
#include <vector>

#include "form/window_state.h"
#include "fuzz/fuzz_support.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<WindowState> read = ParseWindowState(bytes);
  if (read) {
    const std::optional<WindowState> again = ParseWindowState(FormatWindowState(*read));
    FUZZ_CHECK(again.has_value() && *again == *read, "bytes " + Hex(bytes));
  }
  const std::vector<Rect> screens{Rect{0, 0, 1280, 1024}, Rect{1280, -200, 3840, 1240}};
  const Rect at = PlaceWindow(read, screens, 800, 600);
  bool onAScreen = false;
  for (const Rect& s : screens)
    onAScreen = onAScreen || (at.left >= s.left && at.top >= s.top && at.right <= s.right && at.bottom <= s.bottom);
  FUZZ_CHECK(onAScreen && at.Width() >= 800 && at.Height() >= 600, "bytes " + Hex(bytes));
  return 0;
}
