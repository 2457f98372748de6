/*
 * Gives the fuzz harnesses a failure report that aborts, a hex dump for messages, and file helpers
 * over one scratch folder per process. The folder is made on first need, on /dev/shm when that is
 * a writable directory and on /tmp otherwise, and an exit handler removes it with all it holds.
 * ScratchPath and OtherEntries both go through Folder, so the folder exists before a scratch path
 * is used.
 */
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/safe_file.h"

namespace vexalo::fuzz {

namespace {

// Empty means no folder made yet, for both Folder and RemoveFolder.
std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

const std::string& Folder() {
  if (g_folder.empty()) {
    std::string base = "/dev/shm";
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(base.c_str(), W_OK) != 0) base = "/tmp";
    std::string pattern = base + "/vexalo-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the name goes through a writable buffer
    // ending in a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) Broken("a scratch folder can be made", pattern);
    g_folder = name.data();
    // Registered once: g_folder is now set, so later calls skip this branch.
    std::atexit(RemoveFolder);
  }
  return g_folder;
}

}  // namespace

void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property broken: %s\n%s%s", what, detail.c_str(), detail.empty() ? "" : "\n");
  std::abort();
}

// Each byte gives two uppercase digits and a space, so "A\n" gives "41 0A "; "..." marks input cut
// at `most` bytes.
std::string Hex(std::string_view s, std::size_t most) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  for (std::size_t i = 0; i < s.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    h += digits[c >> 4];
    h += digits[c & 15];
    h += ' ';
  }
  if (s.size() > most) h += "...";
  return h;
}

std::string ScratchPath(const std::string& name) { return Folder() + "/" + name; }

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Broken("a scratch file can be written", path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling symbolic link still counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string OtherEntries(std::initializer_list<std::string> known) {
  std::string others;
  for (const auto& e : std::filesystem::directory_iterator(Folder())) {
    const std::string name = e.path().filename().string();
    bool listed = false;
    for (const auto& k : known) listed = listed || k == name;
    if (!listed) others += name + " ";
  }
  return others;
}

void NoSync() {
  SetSyncStep([](int, SyncTarget) { return 0; });
}

// Seven bits per byte, high first: 300 gives 0, 0, 2, 44; bits above 28 are dropped.
std::string SyncsafeBytes(std::size_t v) {
  return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F), static_cast<char>((v >> 7) & 0x7F),
          static_cast<char>(v & 0x7F)};
}

}  // namespace vexalo::fuzz
