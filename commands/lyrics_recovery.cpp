#include "commands/lyrics_recovery.h"

#include <ctime>

#include "commands/text_commands.h"
#include "common/shared_state.h"
#include "common/view_port.h"

namespace vexalo {

void LyricsRecovery::Tick(ViewPort& view, Clock::time_point now) {
  const std::string text = view.GetEditorText();
  if (text != m_seen) {
    m_seen = text;
    m_changedAt = now;
    m_pending = true;
    return;
  }
  // A save changes no text: while the file is ours, whether the lyrics are saved is looked at
  // again every pause.
  const bool recheck = m_owned && now - m_checkedAt >= kRecoveryPause;
  if ((m_pending && now - m_changedAt >= kRecoveryPause) || recheck) {
    m_pending = false;
    m_checkedAt = now;
    Sync(view, true);
  }
}

void LyricsRecovery::WriteNow(ViewPort& view) { Sync(view, false); }

void LyricsRecovery::Sync(ViewPort& view, bool mayRemove) {
  const std::string lyrics = view.GetEditorText();
  const bool unsaved = !lyrics.empty() && !LyricsMatchTextFile();
  if (unsaved) {
    RecoveryRecord record;
    record.songPath = CurrentMp3Path;
    int from = 0, to = 0;
    view.EditorGetSelection(from, to);
    record.caret = from;
    record.savedAt = static_cast<std::int64_t>(std::time(nullptr));
    record.lyrics = lyrics;
    if (WriteRecoveryFile(record)) m_owned = true;
  } else if (m_owned && mayRemove) {
    RemoveRecoveryFile();
    m_owned = false;
  }
}

void LyricsRecovery::CleanExit() {
  if (m_owned) RemoveRecoveryFile();
  m_owned = false;
}

std::optional<RecoveryRecord> LyricsRecovery::Offer() const { return ReadRecoveryFile(); }

std::string LyricsRecovery::OfferText(const RecoveryRecord& record) {
  std::string song = record.songPath;
  if (const std::size_t slash = song.find_last_of('/'); slash != std::string::npos) song = song.substr(slash + 1);
  if (song.empty()) song = "no song";
  char when[64] = "an unknown time";
  const std::time_t t = static_cast<std::time_t>(record.savedAt);
  std::tm local{};
  if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  return " Restore the unsaved lyrics of " + song + " from " + when + "? ";
}

void LyricsRecovery::Restored() { m_owned = true; }

void LyricsRecovery::Declined(RecoveryRecord record) {
  if (record.declined >= 1) {
    RemoveRecoveryFile();
    return;
  }
  record.declined += 1;
  WriteRecoveryFile(record);
}

LyricsRecovery& TheLyricsRecovery() {
  static LyricsRecovery recovery;
  return recovery;
}

}  // namespace vexalo
