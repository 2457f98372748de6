#include "common/recovery_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "common/input_file.h"
#include "common/safe_file.h"

namespace vexalo {

namespace {

constexpr char kMagic[] = "vexalo-caption recovery 1";
constexpr char kPrefix[] = "recovery-";
constexpr char kSuffix[] = ".txt";

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The .lock file beside a recovery file: NAME.txt -> NAME.lock.
std::string LockPathOf(const std::string& path) {
  std::string lock = path;
  if (lock.size() >= 4 && lock.compare(lock.size() - 4, 4, kSuffix) == 0) lock.resize(lock.size() - 4);
  return lock + ".lock";
}

// Makes the folder and each missing one above it, readable by the user only.
bool MakeFolder(const std::string& folder, std::string* error) {
  if (folder.empty()) return true;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  const std::string parent = FolderOf(folder);
  if (!parent.empty() && parent != folder && !MakeFolder(parent, error)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot make the folder '" + folder + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// This program's name stem: recovery-PID-START, START fixed at the first call.
const std::string& OwnStem() {
  static const std::string stem =
      std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  return stem;
}

// Locks the file at `path` (made 0600 when missing); the descriptor, or -1 (errno set, EWOULDBLOCK
// when another holds it and `wait` is false). A lock file removed or replaced between the open and
// the lock is opened again, so the lock held is always on the file the name shows.
int LockFile(const std::string& path, bool wait) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// This window's lock, held from its first write until it closes; it follows the state folder
// when that changes (tests point each case at its own).
struct OwnLock {
  int fd = -1;
  std::string path;
} g_ownLock;

bool TakeOwnLock(const std::string& lockPath, std::string* error) {
  if (g_ownLock.fd >= 0 && g_ownLock.path == lockPath) return true;
  ReleaseRecoveryLock();
  // Only this window uses its own name: another program holds it at most for a moment, while it
  // removes a lock it takes for a gone window's (see FindOrphanRecoveries), so this one waits.
  const int fd = LockFile(lockPath, true);
  if (fd < 0) {
    if (error) *error = "cannot lock '" + lockPath + "': " + std::strerror(errno);
    return false;
  }
  g_ownLock.fd = fd;
  g_ownLock.path = lockPath;
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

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

std::string RecoveryFilePath() {
  const std::string path = StateFilePath(OwnStem() + kSuffix);
  return path;
}

std::string LegacyRecoveryFilePath() { return StateFilePath("recovery.txt"); }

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
  if (!MakeFolder(FolderOf(path), error)) return false;
  AtomicFileWriter writer;
  if (writer.Open(path) && writer.Write(text.data(), text.size()) && writer.Commit()) return true;
  if (error) *error = writer.Error();
  return false;
}

bool WriteRecoveryFileAt(const std::string& path, const RecoveryRecord& record, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " '" + path + "': " + std::strerror(errno);
    return false;
  };
  if (path.empty()) {
    if (error) *error = "no folder for the recovery file";
    return false;
  }
  const std::string folder = FolderOf(path);
  if (!MakeFolder(folder, error)) return false;
  // mkstemp makes the temporary file 0600: the text is never readable by others, not even
  // while it is written.
  std::string temp = folder + "/." + NameOf(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot write");
  const std::string text = FormatRecovery(record);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  const int writeError = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int why = ok ? errno : writeError;
    ::unlink(temp.c_str());
    errno = why;
    return fail("cannot write");
  }
  SyncFolder(folder);
  return true;
}

bool WriteRecoveryFile(const RecoveryRecord& record, std::string* error) {
  const std::string path = RecoveryFilePath();
  if (path.empty()) {
    if (error) *error = "no folder for the recovery file";
    return false;
  }
  if (!MakeFolder(FolderOf(path), error)) return false;
  // The lock comes first: a file on disk is never without its living window's lock.
  if (!TakeOwnLock(LockPathOf(path), error)) return false;
  return WriteRecoveryFileAt(path, record, error);
}

std::optional<RecoveryRecord> ReadRecoveryFileAt(const std::string& path, std::string* problem) {
  if (path.empty()) return std::nullopt;
  std::string text, why;
  std::uint64_t size = 0;
  if (!ReadInputFile(path, kMostRecoveryBytes, text, size, why)) {
    if (errno == ENOENT || why == std::strerror(ENOENT)) return std::nullopt;
    if (problem) *problem = "cannot read '" + path + "': " + why;
    return std::nullopt;
  }
  if (size > text.size()) {
    if (problem)
      *problem = "the recovery file '" + path + "' is damaged: " + std::to_string(size) +
                 " bytes, more than the editor holds";
    return std::nullopt;
  }
  std::optional<RecoveryRecord> record = ParseRecovery(text);
  if (!record && problem) *problem = "the recovery file '" + path + "' is damaged: it holds no whole recovery record";
  return record;
}

std::optional<RecoveryRecord> ReadRecoveryFile() {
  std::string problem;
  return ReadRecoveryFileAt(RecoveryFilePath(), &problem);
}

void RemoveRecoveryFile() {
  const std::string path = RecoveryFilePath();
  if (path.empty()) return;
  ::unlink(path.c_str());
}

void ReleaseRecoveryLock() {
  if (g_ownLock.fd < 0) return;
  // Removed while still held: a starting window never takes a lock whose file is about to go.
  ::unlink(g_ownLock.path.c_str());
  ::close(g_ownLock.fd);
  g_ownLock.fd = -1;
  g_ownLock.path.clear();
}

RecoveryLock::RecoveryLock(RecoveryLock&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
  other.m_fd = -1;
}

RecoveryLock& RecoveryLock::operator=(RecoveryLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    m_path = std::move(other.m_path);
    other.m_fd = -1;
  }
  return *this;
}

bool RecoveryLock::TryTake(const std::string& lockPath) {
  Release();
  m_fd = LockFile(lockPath, false);
  if (m_fd < 0) return false;
  m_path = lockPath;
  return true;
}

void RecoveryLock::Release() {
  if (m_fd < 0) return;
  ::unlink(m_path.c_str());
  ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

OrphanScan FindOrphanRecoveries() {
  OrphanScan scan;
  const std::string own = RecoveryFilePath();
  if (own.empty()) return scan;
  const std::string folder = FolderOf(own);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (errno != ENOENT) scan.problems.push_back("cannot read the folder '" + folder + "': " + std::strerror(errno));
    return scan;
  }
  std::vector<std::string> names, locks;
  auto endsWith = [](const std::string& name, const char* end) {
    const std::size_t n = std::strlen(end);
    return name.size() > std::strlen(kPrefix) + n && name.compare(name.size() - n, n, end) == 0;
  };
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const bool perWindow = name.rfind(kPrefix, 0) == 0;
    if ((perWindow && endsWith(name, kSuffix)) || name == "recovery.txt") names.push_back(name);
    if (perWindow && endsWith(name, ".lock")) locks.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // The lock of a window that is gone and left no file: taken, then removed while held (a window
  // that is only now making its lock sees the name go and makes it again).
  for (const std::string& name : locks) {
    const std::string lock = folder + "/" + name;
    if (std::binary_search(names.begin(), names.end(), name.substr(0, name.size() - 5) + kSuffix)) continue;
    if (lock == LockPathOf(own)) continue;
    RecoveryLock stale;
    if (stale.TryTake(lock)) stale.Release();
  }
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (path == own) continue;
    OrphanRecovery orphan;
    orphan.path = path;
    // A lock another program holds: that window lives and keeps its own file. A folder that
    // takes no lock file (read-only) still lets the file be offered.
    if (!orphan.lock.TryTake(LockPathOf(path)) && (errno == EWOULDBLOCK || errno == EAGAIN)) continue;
    std::string problem;
    std::optional<RecoveryRecord> record = ReadRecoveryFileAt(path, &problem);
    if (!record) {
      if (!problem.empty()) scan.problems.push_back(problem);
      continue;
    }
    orphan.record = std::move(*record);
    scan.orphans.push_back(std::move(orphan));
  }
  std::stable_sort(scan.orphans.begin(), scan.orphans.end(), [](const OrphanRecovery& a, const OrphanRecovery& b) {
    return a.record.savedAt > b.record.savedAt;
  });
  return scan;
}

void RemoveOrphanRecovery(OrphanRecovery& orphan) {
  ::unlink(orphan.path.c_str());
  orphan.lock.Release();
}

int RemoveDeclinedRecoveries(const std::string& songPath) {
  int removed = 0;
  OrphanScan scan = FindOrphanRecoveries();
  for (OrphanRecovery& orphan : scan.orphans) {
    if (orphan.record.declined < 1 || orphan.record.songPath != songPath) continue;
    RemoveOrphanRecovery(orphan);
    ++removed;
  }
  return removed;
}

}  // namespace vexalo
