#include "common/recovery_file.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/input_file.h"
#include "common/safe_file.h"

namespace vexalo {

namespace {

constexpr char kMagic[] = "vexalo-caption recovery 1";
constexpr std::size_t kMostRecoveryBytes = 1u << 20;

}  // namespace

std::string StateFilePath(const std::string& name) {
  const char* override = std::getenv("VEXALO_STATE_DIR");
  if (override && *override) return std::string(override) + "/" + name;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vexalo-caption/" + name;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/vexalo-caption/" + name;
  return {};
}

std::string RecoveryFilePath() { return StateFilePath("recovery.txt"); }

std::string FormatRecovery(const RecoveryRecord& r) {
  std::ostringstream out;
  out << kMagic << "\n"
      << "song=" << r.songPath << "\n"
      << "caret=" << r.caret << "\n"
      << "saved=" << r.savedAt << "\n"
      << "declined=" << r.declined << "\n"
      << "lyrics=" << r.lyrics.size() << "\n"
      << r.lyrics;
  return out.str();
}

std::optional<RecoveryRecord> ParseRecovery(const std::string& text) {
  RecoveryRecord r;
  std::size_t at = 0;
  auto line = [&](std::string& out) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  auto number = [](const std::string& s, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0;
  };
  std::string l;
  if (!line(l) || l != kMagic) return std::nullopt;
  long long caret = 0, saved = 0, declined = 0, size = 0;
  if (!line(l) || l.rfind("song=", 0) != 0) return std::nullopt;
  r.songPath = l.substr(5);
  if (!line(l) || l.rfind("caret=", 0) != 0 || !number(l.substr(6), caret)) return std::nullopt;
  if (!line(l) || l.rfind("saved=", 0) != 0 || !number(l.substr(6), saved)) return std::nullopt;
  if (!line(l) || l.rfind("declined=", 0) != 0 || !number(l.substr(9), declined)) return std::nullopt;
  if (!line(l) || l.rfind("lyrics=", 0) != 0 || !number(l.substr(7), size)) return std::nullopt;
  if (size < 0 || static_cast<std::size_t>(size) != text.size() - at) return std::nullopt;
  r.caret = static_cast<int>(std::max(0LL, std::min(caret, size)));
  r.savedAt = saved;
  r.declined = static_cast<int>(std::max(0LL, declined));
  r.lyrics = text.substr(at);
  return r;
}

bool WriteStateFile(const std::string& path, const std::string& text, const std::string& what, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no folder for " + what;
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  AtomicFileWriter writer;
  if (writer.Open(path) && writer.Write(text.data(), text.size()) && writer.Commit()) return true;
  if (error) *error = writer.Error();
  return false;
}

bool WriteRecoveryFile(const RecoveryRecord& record, std::string* error) {
  return WriteStateFile(RecoveryFilePath(), FormatRecovery(record), "the recovery file", error);
}

std::optional<RecoveryRecord> ReadRecoveryFile() {
  const std::string path = RecoveryFilePath();
  if (path.empty()) return std::nullopt;
  std::string text, why;
  std::uint64_t size = 0;
  if (!ReadInputFile(path, kMostRecoveryBytes, text, size, why) || size > text.size()) return std::nullopt;
  return ParseRecovery(text);
}

void RemoveRecoveryFile() {
  const std::string path = RecoveryFilePath();
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace vexalo
