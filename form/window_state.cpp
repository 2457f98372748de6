/*
 * Saves and restores the window's place, size and view flags as a small text record in a state
 * file. The record is a fixed header line followed by key=value lines. LoadWindowState reads at
 * most kMostBytes and passes the text to ParseWindowState, which refuses the record on a wrong
 * header, a bad number, or missing size and position keys. PlaceWindow then decides where the
 * window opens from that record and the screens' work areas.
 */
#include "form/window_state.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "common/input_file.h"
#include "common/recovery_file.h"

namespace vexalo {

namespace {

// ParseWindowState rejects any text whose first line differs, so changing this string makes
// records already saved unreadable.
constexpr char kMagic[] = "vexalo-caption window 1";
constexpr std::size_t kMostBytes = 4096;
// Accepted numbers lie strictly between -65536 and 65536.
constexpr int kMostPixels = 1 << 16;

bool ParseNumber(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be the number: "12px" fails on ptr, and " 12" or "+12" fail because
  // from_chars accepts neither a blank nor a plus sign.
  return ec == std::errc() && ptr == end && out > -kMostPixels && out < kMostPixels;
}

}  // namespace

std::string FormatWindowState(const WindowState& s) {
  std::ostringstream out;
  out << kMagic << "\n"
      << "x=" << s.x << "\n"
      << "y=" << s.y << "\n"
      << "width=" << s.width << "\n"
      << "height=" << s.height << "\n"
      << "maximised=" << (s.maximised ? 1 : 0) << "\n"
      << "spectrogram=" << (s.spectrogram ? 1 : 0) << "\n";
  return out.str();
}

std::optional<WindowState> ParseWindowState(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return std::nullopt;
  WindowState s;
  int seen = 0;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    // Lines without '=' are passed over, as are unknown keys just below.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    int value = 0;
    int* field = key == "x" ? &s.x : key == "y" ? &s.y : key == "width" ? &s.width : key == "height" ? &s.height : nullptr;
    const bool flag = key == "maximised" || key == "spectrogram";
    if (!field && !flag) continue;
    // A bad value refuses the whole record, for the flags too; a repeated key overwrites the
    // earlier value.
    if (!ParseNumber(std::string_view(line).substr(eq + 1), value)) return std::nullopt;
    if (field) {
      *field = value;
      ++seen;
    } else if (key == "maximised") {
      s.maximised = value != 0;
    } else {
      s.spectrogram = value != 0;
    }
  }
  // seen counts assignments to the four number fields, not distinct keys, so exactly four such
  // lines must appear. Width and height must also be positive.
  if (seen != 4 || s.width <= 0 || s.height <= 0) return std::nullopt;
  return s;
}

std::string WindowStatePath() { return StateFilePath("window.txt"); }

bool SaveWindowState(const WindowState& state, std::string* error) {
  return WriteStateFile(WindowStatePath(), FormatWindowState(state), "the window's state", error);
}

std::optional<WindowState> LoadWindowState() {
  const std::string path = WindowStatePath();
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::string text, why;
  std::uint64_t size = 0;
  // A reported size larger than the text that was read also refuses the file.
  if (!ReadInputFile(path, kMostBytes, text, size, why) || size > text.size()) return std::nullopt;
  return ParseWindowState(text);
}

Rect PlaceWindow(const std::optional<WindowState>& saved, const std::vector<Rect>& screens, int minWidth,
                 int minHeight) {
  // With no screens, the minimum-size rectangle at (0, 0) stands in, so the window opens at the
  // origin.
  const Rect primary = screens.empty() ? Rect{0, 0, minWidth, minHeight} : screens.front();
  if (saved) {
    const int w = std::max(saved->width, minWidth), h = std::max(saved->height, minHeight);
    for (const Rect& screen : screens) {
      // The window's top-left quarter must lie on the screen: a 1000 x 800 window at (100, 100)
      // needs (350, 300) inside it.
      const bool cornerOn = saved->x >= screen.left && saved->y >= screen.top && saved->x + w / 4 <= screen.right &&
                            saved->y + h / 4 <= screen.bottom;
      if (cornerOn && w <= screen.Width() && h <= screen.Height()) {
        // Kept whole on that screen.
        const int x = std::min(saved->x, screen.right - w), y = std::min(saved->y, screen.bottom - h);
        return Rect{x, y, x + w, y + h};
      }
    }
  }
  // A 1920 x 1040 work area at (0, 0) and an 800 x 600 minimum give x 560 and y 220.
  const int x = primary.left + (primary.Width() >> 1) - minWidth / 2;
  const int y = primary.top + (primary.Height() >> 1) - minHeight / 2;
  return Rect{x, y, x + minWidth, y + minHeight};
}

}  // namespace vexalo
