// The recovery file: the lyrics under edit, the song they belong to and the caret, kept in the
// user's state folder so that a killed program, a crash or a power cut loses nothing. Written
// through the safe rewrite (the file is always a whole old or a whole new one).
//
// Where: $VEXALO_STATE_DIR/recovery.txt when that variable is set (tests point it at a scratch
// folder), else $XDG_STATE_HOME/vexalo-caption/recovery.txt, else
// ~/.local/state/vexalo-caption/recovery.txt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexalo {

struct RecoveryRecord {
  std::string songPath;   // the platform's bytes; empty without a song
  int caret = 0;          // byte offset into the lyrics
  std::int64_t savedAt = 0;  // seconds since the epoch
  int declined = 0;       // times the restore question was answered No
  std::string lyrics;     // the editor's lyrics as the core holds them
};

std::string RecoveryFilePath();
// A file of the program's state folder, where the recovery file lives (the window's place too).
std::string StateFilePath(const std::string& name);
// Writes `text` whole to `path` in the state folder (made if missing) through a hidden temporary
// file; false with the reason in `error` when it cannot. `what` names the file in that reason.
bool WriteStateFile(const std::string& path, const std::string& text, const std::string& what, std::string* error);
// The record as text, and back (nothing when the text is no recovery record).
std::string FormatRecovery(const RecoveryRecord& record);
std::optional<RecoveryRecord> ParseRecovery(const std::string& text);
// Writes the record (creating the folder); false with `error` set when it cannot.
bool WriteRecoveryFile(const RecoveryRecord& record, std::string* error = nullptr);
std::optional<RecoveryRecord> ReadRecoveryFile();
void RemoveRecoveryFile();

}  // namespace vexalo
