// The recovery files: the lyrics under edit, the song they belong to and the caret, kept in the
// user's state folder so that a killed program, a crash or a power cut loses nothing. Each window
// (each running program) has its own file, recovery-PID-START.txt, beside recovery-PID-START.lock,
// which the window holds locked (flock) while it lives; a file whose lock is free was left by a
// window that is gone, and is offered at the next start. A file is always a whole old or a whole
// new one, readable by its owner only (0600).
//
// Where: $VEXALO_STATE_DIR when that variable is set (tests point it at a scratch folder), else
// $XDG_STATE_HOME/vexalo-caption, else ~/.local/state/vexalo-caption. The single recovery.txt of
// earlier versions is read there too, as a file left by a window that is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/shared_state.h"

namespace vexalo {

struct RecoveryRecord {
  std::string songPath;   // the platform's bytes; empty without a song
  int caret = 0;          // byte offset into the lyrics
  std::int64_t savedAt = 0;  // seconds since the epoch
  int declined = 0;       // times the restore question was answered No
  std::string lyrics;     // the editor's lyrics as the core holds them
};

// The most bytes a recovery file is read up to: the most the editor holds, and room for the
// lines before the lyrics (the song's path among them).
constexpr std::size_t kMostRecoveryBytes = kEditorCapacity + (64u << 10);

// A file of the program's state folder, where the recovery files live (the window's place too).
std::string StateFilePath(const std::string& name);
// Writes `text` whole to `path` in the state folder (made if missing, 0700) through a hidden
// temporary file; false with the reason in `error` when it cannot. `what` names the file in that
// reason.
bool WriteStateFile(const std::string& path, const std::string& text, const std::string& what, std::string* error);
// The record as text, and back (nothing when the text is no recovery record).
std::string FormatRecovery(const RecoveryRecord& record);
std::optional<RecoveryRecord> ParseRecovery(const std::string& text);

// This window's recovery file: recovery-PID-START.txt in the state folder, START the time this
// program first asked for it.
std::string RecoveryFilePath();
// The one file of earlier versions, recovery.txt.
std::string LegacyRecoveryFilePath();
// Writes the record to this window's file (0600; the folder 0700 when made), taking the window's
// lock first; false with `error` set when it cannot.
bool WriteRecoveryFile(const RecoveryRecord& record, std::string* error = nullptr);
// Writes the record whole to `path` (0600) through a hidden temporary file.
bool WriteRecoveryFileAt(const std::string& path, const RecoveryRecord& record, std::string* error = nullptr);
// This window's file, if there is one it can read.
std::optional<RecoveryRecord> ReadRecoveryFile();
// One recovery file: nothing when it does not exist, or, with `problem` set ("the recovery file
// 'P' is damaged: ..." / "cannot read 'P': ..."), when it cannot be read or holds no record.
std::optional<RecoveryRecord> ReadRecoveryFileAt(const std::string& path, std::string* problem);
// This window's file goes; its lock stays while the window lives.
void RemoveRecoveryFile();
// The window closes: its lock file goes too (call after RemoveRecoveryFile when the lyrics are
// settled; a file left behind is then offered at the next start).
void ReleaseRecoveryLock();

// A lock on another window's recovery file (its .lock file, flock): held while that file is
// offered, so that no two windows offer it at once. Released on destruction.
class RecoveryLock {
 public:
  RecoveryLock() = default;
  ~RecoveryLock() { Release(); }
  RecoveryLock(RecoveryLock&& other) noexcept;
  RecoveryLock& operator=(RecoveryLock&& other) noexcept;
  RecoveryLock(const RecoveryLock&) = delete;
  RecoveryLock& operator=(const RecoveryLock&) = delete;

  // Takes the lock at `lockPath` without waiting: false when another program holds it.
  bool TryTake(const std::string& lockPath);
  // Lets go; the lock file goes first, while still held (a file whose window is gone needs none,
  // and the next taker makes it again).
  void Release();
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
  std::string m_path;
};

// A recovery file whose window is gone.
struct OrphanRecovery {
  std::string path;
  RecoveryRecord record;
  RecoveryLock lock;  // held until the offer is answered
};

struct OrphanScan {
  std::vector<OrphanRecovery> orphans;  // newest first
  std::vector<std::string> problems;   // files that are damaged or cannot be read, and why
};

// Every recovery file whose lock is free (this window's own and other live windows' are not),
// newest first, each locked for this program until released. A damaged or unreadable one is
// kept as it is and named in `problems`.
OrphanScan FindOrphanRecoveries();
// An orphan's file and its lock file go.
void RemoveOrphanRecovery(OrphanRecovery& orphan);
// After `songPath` was saved: every orphan that was declined before and belongs to that song
// goes (its lyrics were not wanted, and the song now holds what the user kept). The count gone.
int RemoveDeclinedRecoveries(const std::string& songPath);

}  // namespace vexalo
