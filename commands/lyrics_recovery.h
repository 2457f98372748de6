// Keeping unsaved lyrics safe between saves: a few seconds after each change the lyrics, the
// song's path and the caret go to this window's recovery file (common/recovery_file.h); once they
// are saved (or emptied) the file goes. At a termination signal they are written at once. On the
// next start the files of windows that are gone are offered back, newest first. A recovery file
// that cannot be written, read or understood is said in the status bar, once. UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "common/recovery_file.h"

namespace vexalo {

class ViewPort;

// How long the lyrics must stand unchanged before they are written.
constexpr std::chrono::milliseconds kRecoveryPause{2000};

class LyricsRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  // Every view tick: notes changes and, once the lyrics have stood kRecoveryPause, writes them
  // when they are unsaved, or takes back this window's file when they are saved or empty.
  void Tick(ViewPort& view, Clock::time_point now = Clock::now());
  // A termination signal: unsaved lyrics are written now.
  void WriteNow(ViewPort& view);
  // A clean exit (the lyrics saved or given up by the user): this window's file and lock go.
  void CleanExit();

  // At start: offers each file a window that is gone left, newest first. `ask` puts the question
  // (true for Yes); `restore` puts the record's song and lyrics into the window. After one is
  // taken back the others wait for the next start. What cannot be read is said in the status bar.
  void OfferAll(ViewPort& view, const std::function<bool(const RecoveryRecord&)>& ask,
                const std::function<void(const RecoveryRecord&)>& restore);
  // "Restore the unsaved lyrics of SONG from TIME?" (TIME in local time).
  static std::string OfferText(const RecoveryRecord& record);
  // The user took the orphan's lyrics back (they are in the editor now): they go to this
  // window's file at once, and only once they are safe there does the orphan's file go.
  void Restored(ViewPort& view, OrphanRecovery& orphan);
  // The user said No: the file is kept, marked declined, until its song is next saved.
  static void Declined(OrphanRecovery& orphan);
  // `songPath` was saved: the declined files of that song go.
  static void Saved(const std::string& songPath);

  bool Owned() const { return m_owned; }

 private:
  // Writes unsaved lyrics or takes the file back; true when the lyrics are safe (written, saved
  // or empty).
  bool Sync(ViewPort& view, bool mayRemove);
  // Says a problem in the status bar (and on standard error), each once.
  void Tell(ViewPort& view, const std::string& text);

  bool m_owned = false;     // the file holds this window's lyrics
  bool m_pending = false;   // a change waits for its pause
  bool m_writeFailed = false;  // the last write failed and was said
  std::string m_seen;       // the lyrics at the last tick
  std::set<std::string> m_said;
  Clock::time_point m_changedAt{};
  Clock::time_point m_checkedAt{};
};

LyricsRecovery& TheLyricsRecovery();

}  // namespace vexalo
