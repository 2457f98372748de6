// Keeping unsaved lyrics safe between saves: a few seconds after each change the lyrics, the
// song's path and the caret go to the recovery file (common/recovery_file.h); once they are
// saved (or emptied) the file goes. At a termination signal they are written at once. On the
// next start after a crash the user is offered them back. UI thread only.
#pragma once

#include <chrono>
#include <optional>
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
  // when they are unsaved, or takes back this session's file when they are saved or empty.
  void Tick(ViewPort& view, Clock::time_point now = Clock::now());
  // A termination signal: unsaved lyrics are written now.
  void WriteNow(ViewPort& view);
  // A clean exit (the lyrics saved or given up by the user): this session's file goes.
  void CleanExit();

  // At start: the file a crash left, if any.
  std::optional<RecoveryRecord> Offer() const;
  // "Restore the unsaved lyrics of SONG from TIME?" (TIME in local time).
  static std::string OfferText(const RecoveryRecord& record);
  // The user took the lyrics back: the file is this session's from now on.
  void Restored();
  // The user said No: the file is kept for one more start, then it goes.
  void Declined(RecoveryRecord record);

  bool Owned() const { return m_owned; }

 private:
  void Sync(ViewPort& view, bool mayRemove);

  bool m_owned = false;     // the file holds this session's lyrics
  bool m_pending = false;   // a change waits for its pause
  std::string m_seen;       // the lyrics at the last tick
  Clock::time_point m_changedAt{};
  Clock::time_point m_checkedAt{};
};

LyricsRecovery& TheLyricsRecovery();

}  // namespace vexalo
