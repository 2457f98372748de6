// Safe rewriting of a user's file: the new content is built in a temporary file in the same
// folder and only then put in place, so a crash, a kill or a full disk never leaves the target
// half-written or a stray copy behind. Also file identity, so "the same file" does not depend on
// how a path is spelt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexalo {

// True when both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
bool FileExists(const std::string& path);
// True when the file exists and is marked read-only (no owner write bit) or cannot be written.
bool IsReadOnlyFile(const std::string& path);

// What a commit syncs.
enum class SyncTarget { kFile, kFolder };
// The step that puts a file or folder on disk; ::fsync unless replaced. Tests put in a step of
// their own to watch what is synced and when; nullptr restores ::fsync.
using SyncStep = int (*)(int fd, SyncTarget what);
void SetSyncStep(SyncStep step);
// Unnamed temporary files are used wherever the file system has them; turning them off makes
// every writer use a named one, as on a file system without them.
void SetUnnamedTemporaryFiles(bool allowed);

// What a rewrite says when another program changed its file between the read and the rename.
extern const char* const kFileChangedWhileSaving;

// What a rewrite says of a file that has other names (hard links) besides the one it replaced.
extern const char* const kOtherNamesKeepOldContent;
// Where a rewrite's notices go ("'a.mp3' has 2 names: the file's other names keep the old
// content"): standard error unless replaced (the window shows them in its status bar); nullptr
// restores standard error.
using RewriteNotice = void (*)(const std::string& text);
void SetRewriteNotice(RewriteNotice notice);
// A file with more than one name is replaced by a new file under the name written (the other
// names keep the old content, which the notice says), unless this is set: then its content is
// written over in place, so that every name shows it. That write is not one step: a crash while
// it runs can leave the file half-written.
void SetInPlaceLinks(bool inPlace);

// Holds a file that is read and then rewritten: an exclusive advisory lock (flock) on it from
// before the read until the new content is in place, so that two writers of one file take turns
// instead of one losing the other's change, and the file's identity as it was read (device,
// inode, size, modification time), which the rewrite checks again before it puts its new content
// in place, for a program that changes the file without asking for the lock.
class RewriteLock {
 public:
  RewriteLock() = default;
  ~RewriteLock() { Release(); }
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;

  // Waits up to `waitMillis` for the lock on the file `path` names, taking it again when the
  // file was replaced while it waited (the previous writer's new content is then the one read).
  // True when held, and also when no file exists under `path` (nothing to keep). False, with
  // Why() set, when the file cannot be opened or another writer keeps it past the wait.
  bool Acquire(const std::string& path, int waitMillis = 30000);
  void Release();
  bool Held() const { return m_fd >= 0; }
  // True when the file under the path is still the one that was locked, unchanged since.
  bool Unchanged() const;
  const std::string& Why() const { return m_why; }

 private:
  friend class UpdateLock;
  std::string m_path;
  int m_fd = -1;
  bool m_shared = false;  // the thread's UpdateLock holds the file; this one only shares it
  unsigned long long m_dev = 0, m_ino = 0, m_size = 0;
  long long m_mtimeSec = 0, m_mtimeNsec = 0;
  std::string m_why;
};

// Holds a file for a read–modify–write made of calls that each take the file's RewriteLock: the
// fields are read and written back under one hold, so a writer that comes between cannot have its
// change overwritten by an old reading. While it is held, a RewriteLock this thread takes on the
// same file shares the hold instead of waiting for it; other threads and programs wait.
class UpdateLock {
 public:
  UpdateLock() = default;
  ~UpdateLock() { Release(); }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  // As RewriteLock::Acquire; a symbolic link is followed to the file it names.
  bool Acquire(const std::string& path, int waitMillis = 30000);
  void Release();
  bool Held() const { return m_lock.Held(); }
  const std::string& Why() const { return m_lock.Why(); }

 private:
  RewriteLock m_lock;
  bool m_registered = false;
};

// Writes a file's new content beside it and puts it in place on Commit. The content goes to an
// unnamed file (O_TMPFILE) that appears under the target's name only when it is complete, so a
// killed writer leaves nothing; where the file system lacks unnamed files a hidden named file
// ".NAME.vexalo-PID-XXXXXX" stands in, and the next writer into that folder removes those of
// writers that no longer run.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted writer leaves the target as it was and nothing else
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside `target`. False when the folder takes no new file.
  bool Open(const std::string& target);
  // Appends bytes; false (and the writer is spoilt) when the write fails.
  bool Write(const void* data, std::size_t bytes);
  // Appends `count` bytes of the open file `fd` from `offset`, in the kernel where it can.
  // `sourceName` names the file in a failure's reason.
  bool CopyFrom(int fd, std::uint64_t offset, std::uint64_t count, const std::string& sourceName);
  // A path under which the content written so far can be opened for reading, until the commit.
  std::string ReadablePath() const;
  // Gives the new file the target's owner, group, mode and extended attributes (a new target:
  // 0666 less the umask), syncs it, puts it in place of the target in one step and syncs the folder. A file that
  // replaces an existing one is always synced; a new file unless SetDurable(false). False on any
  // failure before the new content is in place, in which case the target is untouched.
  bool Commit();
  void Abort();
  // Makes Commit refuse, with kFileChangedWhileSaving, when the file `lock` holds has changed
  // since it was locked. The lock must outlive the commit.
  void Guard(const RewriteLock& lock) { m_guard = &lock; }
  // Whether a new file (one that replaces nothing) is synced to disk on commit.
  void SetDurable(bool durable) { m_durable = durable; }
  bool Failed() const { return m_failed; }
  // Why the writer failed: what and why, e.g. "cannot write 'X': No space left on device".
  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const std::string& reason);
  bool FailWrite(int error);
  bool OpenNamed();
  bool LinkIntoPlace(bool replacing);
  bool CopyAttributes();
  bool WriteInPlace(unsigned long long dev, unsigned long long ino);
  std::string TemporaryName() const;
  void RemoveLeftovers() const;

  std::string m_target;
  std::string m_folder;
  std::string m_name;
  std::string m_temp;  // the named temporary file's name in the folder; empty when unnamed
  int m_dirFd = -1;
  int m_fd = -1;
  bool m_failed = false;
  bool m_durable = true;
  const RewriteLock* m_guard = nullptr;
  std::string m_error;
};

// Reads a whole file; false when it cannot be opened or read (or is not a regular file).
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace vexalo
