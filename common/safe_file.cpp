#include "common/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace vexalo {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // A file without its owner's write bit counts as read-only even for root, who could write it
  // anyway: the user marked it so.
  return (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

namespace {

std::atomic<SyncStep> g_syncStep{nullptr};
std::atomic<bool> g_unnamedAllowed{true};

int Sync(int fd, SyncTarget what) {
  SyncStep step = g_syncStep.load();
  return step ? step(fd, what) : ::fsync(fd);
}

// Old leftovers (".NAME.vexalo-XXXXXX", without the writer's process) are taken for abandoned
// once they have not changed for this long.
constexpr std::time_t kOldLeftoverSeconds = 600;
// A dead writer's leftover of another file in the folder is left this long first: its writer may
// run in another process namespace, where its number means nothing here.
constexpr std::time_t kOtherLeftoverSeconds = 60;
// Names are cut so that the temporary name still fits the file system's 255 bytes.
constexpr std::size_t kNameBytesInTemporary = 100;

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool AllCharsAre(const std::string& s, std::size_t from, std::size_t to, int (*test)(int)) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!test(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

namespace {

// The files this thread holds with an UpdateLock, by device and inode.
struct HeldFile {
  unsigned long long dev, ino;
};
thread_local std::vector<HeldFile> t_updateHeld;

bool HeldForUpdate(const struct stat& st) {
  for (const HeldFile& held : t_updateHeld)
    if (held.dev == static_cast<unsigned long long>(st.st_dev) && held.ino == static_cast<unsigned long long>(st.st_ino))
      return true;
  return false;
}

}  // namespace

const char* const kFileChangedWhileSaving = "the file changed while it was being saved; nothing was written";
const char* const kOtherNamesKeepOldContent = "the file's other names keep the old content";

namespace {

std::atomic<RewriteNotice> g_rewriteNotice{nullptr};
std::atomic<bool> g_inPlaceLinks{false};

void Notice(const std::string& text) {
  if (RewriteNotice notice = g_rewriteNotice.load()) {
    notice(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace

void SetRewriteNotice(RewriteNotice notice) { g_rewriteNotice.store(notice); }
void SetInPlaceLinks(bool inPlace) { g_inPlaceLinks.store(inPlace); }

bool RewriteLock::Acquire(const std::string& path, int waitMillis) {
  Release();
  m_path = path;
  m_why.clear();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return true;
      m_why = "cannot open '" + path + "': " + std::strerror(errno);
      return false;
    }
    bool locked = false;
    m_shared = false;
    struct stat opened {};
    // A file this thread holds for an update is this writer's already: a second flock of it
    // would wait for itself.
    if (!t_updateHeld.empty() && ::fstat(fd, &opened) == 0 && HeldForUpdate(opened)) {
      locked = true;
      m_shared = true;
    }
    for (; !locked;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        m_why = "cannot lock '" + path + "': " + std::strerror(errno);
        break;
      }
      if (std::chrono::steady_clock::now() >= until) {
        m_why = "'" + path + "' is being saved by another program; nothing was written";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!locked) {
      ::close(fd);
      return false;
    }
    // The writer before us may have put a new file under the name while we waited: that one is
    // the file to read and lock.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      m_fd = fd;
      m_dev = held.st_dev;
      m_ino = held.st_ino;
      m_size = static_cast<unsigned long long>(held.st_size);
      m_mtimeSec = held.st_mtim.tv_sec;
      m_mtimeNsec = held.st_mtim.tv_nsec;
      return true;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= until) {
      m_why = "'" + path + "' is being saved by another program; nothing was written";
      return false;
    }
  }
}

void RewriteLock::Release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_shared = false;
}

bool UpdateLock::Acquire(const std::string& path, int waitMillis) {
  Release();
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  if (!m_lock.Acquire(target, waitMillis)) return false;
  if (m_lock.Held() && !m_lock.m_shared) {
    t_updateHeld.push_back({m_lock.m_dev, m_lock.m_ino});
    m_registered = true;
  }
  return true;
}

void UpdateLock::Release() {
  if (m_registered) {
    for (auto it = t_updateHeld.end(); it != t_updateHeld.begin();) {
      --it;
      if (it->dev == m_lock.m_dev && it->ino == m_lock.m_ino) {
        t_updateHeld.erase(it);
        break;
      }
    }
    m_registered = false;
  }
  m_lock.Release();
}

bool RewriteLock::Unchanged() const {
  if (m_fd < 0) return !FileExists(m_path);
  struct stat now {};
  return ::stat(m_path.c_str(), &now) == 0 && static_cast<unsigned long long>(now.st_dev) == m_dev &&
         static_cast<unsigned long long>(now.st_ino) == m_ino && static_cast<unsigned long long>(now.st_size) == m_size &&
         now.st_mtim.tv_sec == m_mtimeSec && now.st_mtim.tv_nsec == m_mtimeNsec;
}

void SetSyncStep(SyncStep step) { g_syncStep.store(step); }
void SetUnnamedTemporaryFiles(bool allowed) { g_unnamedAllowed.store(allowed); }

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Fail(const std::string& reason) {
  if (!m_failed) m_error = reason;
  m_failed = true;
  Abort();
  return false;
}

bool AtomicFileWriter::FailWrite(int error) {
  return Fail("cannot write '" + m_target + "': " + std::strerror(error));
}

std::string AtomicFileWriter::TemporaryName() const {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    const auto seed = static_cast<unsigned long>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(this);
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name = "." + m_name.substr(0, kNameBytesInTemporary) + ".vexalo-" + std::to_string(::getpid()) + "-";
  for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
  return name;
}

// Removes the named temporary files that writers which no longer run left behind (killed between
// linking and renaming, or on a file system without unnamed files): those of this target at once,
// those of other files of the folder once they are a minute old, each said on standard error.
void AtomicFileWriter::RemoveLeftovers() const {
  const std::string ours = "." + m_name.substr(0, kNameBytesInTemporary) + ".vexalo-";
  const int fd = ::dup(m_dirFd);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::size_t mark = name.rfind(".vexalo-");
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark == 0) continue;
    const bool ofThisTarget = name.compare(0, ours.size(), ours) == 0 && mark + 8 == ours.size();
    const std::size_t rest = mark + 8;
    const std::size_t dash = name.find('-', rest);
    struct stat st {};
    if (::fstatat(m_dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::time_t age = now - st.st_mtime;
    if (dash != std::string::npos && name.size() == dash + 7 && AllCharsAre(name, rest, dash, ::isdigit) &&
        AllCharsAre(name, dash + 1, name.size(), ::isalnum)) {
      const long pid = std::strtol(name.c_str() + rest, nullptr, 10);
      const bool dead = pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
      if (dead && (ofThisTarget || age > kOtherLeftoverSeconds)) abandoned.push_back(name);
    } else if (ofThisTarget && name.size() == rest + 6 && AllCharsAre(name, rest, name.size(), ::isalnum) &&
               age > kOldLeftoverSeconds) {
      abandoned.push_back(name);
    }
  }
  ::closedir(dir);
  for (const auto& name : abandoned)
    if (::unlinkat(m_dirFd, name.c_str(), 0) == 0)
      std::fprintf(stderr, "removed '%s/%s', a temporary file that an interrupted save left behind\n", m_folder.c_str(),
                   name.c_str());
}

bool AtomicFileWriter::Open(const std::string& target) {
  Abort();
  m_target = target;
  m_failed = false;
  m_error.clear();
  const auto slash = target.find_last_of('/');
  m_folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  m_name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (m_name.empty() || m_name == "." || m_name == "..") return Fail("cannot write '" + target + "': " + std::strerror(EISDIR));
  m_dirFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_dirFd < 0) return Fail("cannot create a file in '" + m_folder + "': " + std::strerror(errno));
  RemoveLeftovers();

  if (g_unnamedAllowed.load()) {
    m_fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
      // Linking it into place later goes through /proc; without it a named file is safer.
      if (::access(ProcFdPath(m_fd).c_str(), F_OK) == 0) return true;
      ::close(m_fd);
      m_fd = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return Fail("cannot create a file in '" + m_folder + "': " + std::strerror(errno));
    }
  }
  return OpenNamed();
}

bool AtomicFileWriter::OpenNamed() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    m_fd = ::openat(m_dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
      m_temp = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail("cannot create a file in '" + m_folder + "': " + std::strerror(errno));
}

bool AtomicFileWriter::Write(const void* data, std::size_t bytes) {
  if (m_fd < 0 || m_failed) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t put = ::write(m_fd, p, bytes);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return FailWrite(put < 0 ? errno : ENOSPC);
    p += put;
    bytes -= static_cast<std::size_t>(put);
  }
  return true;
}

bool AtomicFileWriter::CopyFrom(int fd, std::uint64_t offset, std::uint64_t count,
                                const std::string& sourceName) {
  if (m_fd < 0 || m_failed) return false;
  off_t from = static_cast<off_t>(offset);
  bool kernelCopy = true;
  while (count > 0 && kernelCopy) {
    const std::size_t piece = count > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(count);
    const ssize_t done = ::copy_file_range(fd, &from, m_fd, nullptr, piece, 0);
    if (done > 0) {
      count -= static_cast<std::uint64_t>(done);
    } else if (done == 0) {
      return Fail("'" + sourceName + "' became shorter while it was copied");
    } else if (errno == EINTR) {
      continue;
    } else if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
               errno == EBADF) {
      kernelCopy = false;  // not between these two files: through a buffer instead
    } else {
      return FailWrite(errno);
    }
  }
  std::vector<unsigned char> buffer(count > 0 ? 64 * 1024 : 0);
  while (count > 0) {
    const std::size_t piece = count > buffer.size() ? buffer.size() : static_cast<std::size_t>(count);
    const ssize_t got = ::pread(fd, buffer.data(), piece, from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail("cannot read '" + sourceName + "': " + std::strerror(errno));
    if (got == 0) return Fail("'" + sourceName + "' became shorter while it was copied");
    if (!Write(buffer.data(), static_cast<std::size_t>(got))) return false;
    from += got;
    count -= static_cast<std::uint64_t>(got);
  }
  return true;
}

std::string AtomicFileWriter::ReadablePath() const {
  if (m_fd < 0) return {};
  return m_temp.empty() ? ProcFdPath(m_fd) : m_folder + "/" + m_temp;
}

// Puts the finished file under the target's name. An unnamed file is linked straight to a name
// that is still free; an existing target is replaced by linking to a temporary name and renaming
// that over it, the one step that replaces a file whole. A writer killed between those two calls
// leaves the complete new file under the temporary name, which the next writer removes.
bool AtomicFileWriter::LinkIntoPlace(bool replacing) {
  if (!m_temp.empty()) {
    if (::renameat(m_dirFd, m_temp.c_str(), m_dirFd, m_name.c_str()) != 0) return FailWrite(errno);
    m_temp.clear();
    return true;
  }
  auto link = [&](const std::string& name) {
    if (::linkat(AT_FDCWD, ProcFdPath(m_fd).c_str(), m_dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && ::linkat(m_fd, "", m_dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
  };
  if (!replacing) {
    if (link(m_name)) return true;
    if (errno != EEXIST) return FailWrite(errno);
  }
  std::string temp;
  for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    std::string name = TemporaryName();
    if (link(name)) temp = name;
    else if (errno != EEXIST) return FailWrite(errno);
  }
  if (temp.empty()) return FailWrite(EEXIST);
  if (::renameat(m_dirFd, temp.c_str(), m_dirFd, m_name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(m_dirFd, temp.c_str(), 0);
    return FailWrite(error);
  }
  return true;
}

// Gives the new file the extended attributes of the one it replaces: every user.* attribute, or
// the rewrite fails; the others (ACLs in system.posix_acl_*, security labels, trusted.*) where
// this process may set them.
bool AtomicFileWriter::CopyAttributes() {
  const int old = ::openat(m_dirFd, m_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (old < 0) return true;  // nothing to read them from: the file is gone or unreadable
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(old, nullptr, 0);
    if (size <= 0) break;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(old, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      names.clear();
      break;
    }
  }
  std::string failed;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool user = name.rfind("user.", 0) == 0;
    ssize_t size = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
      size = ::fgetxattr(old, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(old, name.c_str(), value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    const bool copied = size >= 0 && ::fsetxattr(m_fd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) == 0;
    if (!copied && user) {
      failed = "cannot give the new '" + m_target + "' its extended attribute '" + name + "': " + std::strerror(errno);
      break;
    }
  }
  ::close(old);
  return failed.empty() ? true : Fail(failed + "; nothing was written");
}

// Writes the finished content over the file the target names (device `dev`, inode `ino`), so
// that each of its names shows it, and drops the temporary file.
bool AtomicFileWriter::WriteInPlace(unsigned long long dev, unsigned long long ino) {
  const int in = ::open(ReadablePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailWrite(errno);
  const int out = ::openat(m_dirFd, m_name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct stat got {}, now {};
  auto fail = [&](int error) {
    ::close(in);
    if (out >= 0) ::close(out);
    return FailWrite(error);
  };
  if (out < 0) return fail(errno);
  if (::fstat(out, &now) != 0 || ::fstat(in, &got) != 0) return fail(errno);
  if (static_cast<unsigned long long>(now.st_dev) != dev || static_cast<unsigned long long>(now.st_ino) != ino) {
    ::close(in);
    ::close(out);
    return Fail(kFileChangedWhileSaving);
  }
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  while (at < got.st_size) {
    const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    for (ssize_t done = 0; done < n;) {
      const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return fail(put < 0 ? errno : ENOSPC);
      done += put;
    }
    at += n;
  }
  if (::ftruncate(out, got.st_size) != 0 || Sync(out, SyncTarget::kFile) != 0) return fail(errno);
  ::close(in);
  ::close(out);
  Abort();
  return true;
}

bool AtomicFileWriter::Commit() {
  if (m_fd < 0 || m_failed) {
    Abort();
    return false;
  }
  struct stat old {};
  const bool replacing = ::fstatat(m_dirFd, m_name.c_str(), &old, 0) == 0;
  mode_t mode;
  if (replacing) {
    mode = old.st_mode & 07777;
    // The file stays its owner's when root rewrites it, and keeps its group where we may set it.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(m_fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(m_fd, static_cast<uid_t>(-1), old.st_gid);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // After the change of owner, which clears the set-id bits.
  if (::fchmod(m_fd, mode) != 0) return FailWrite(errno);
  if (replacing && !CopyAttributes()) return false;
  // A file that replaces another may replace the user's only copy: its content is on disk
  // before the rename can show it.
  const bool durable = replacing || m_durable;
  if (durable && Sync(m_fd, SyncTarget::kFile) != 0) return FailWrite(errno);
  if (m_guard && !m_guard->Unchanged()) return Fail(kFileChangedWhileSaving);
  const bool otherNames = replacing && S_ISREG(old.st_mode) && old.st_nlink > 1;
  if (otherNames && g_inPlaceLinks.load()) return WriteInPlace(old.st_dev, old.st_ino);
  if (!LinkIntoPlace(replacing)) return false;
  if (otherNames)
    Notice("'" + m_target + "' has " + std::to_string(old.st_nlink) + " names: " + kOtherNamesKeepOldContent);
  // Makes the new name last; the content is in place whatever this reports.
  if (durable) (void)Sync(m_dirFd, SyncTarget::kFolder);
  ::close(m_fd);
  m_fd = -1;
  ::close(m_dirFd);
  m_dirFd = -1;
  return true;
}

void AtomicFileWriter::Abort() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlinkat(m_dirFd, m_temp.c_str(), 0);
    m_temp.clear();
  }
  if (m_dirFd >= 0) {
    ::close(m_dirFd);
    m_dirFd = -1;
  }
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace vexalo
