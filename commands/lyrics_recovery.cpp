#include "commands/lyrics_recovery.h"

#include <cstdio>
#include <ctime>

#include "commands/text_commands.h"
#include "common/control_ids.h"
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
  // again every pause; a write that failed is tried again too.
  const bool recheck = (m_owned || m_writeFailed) && now - m_checkedAt >= kRecoveryPause;
  if ((m_pending && now - m_changedAt >= kRecoveryPause) || recheck) {
    m_pending = false;
    m_checkedAt = now;
    Sync(view, true);
  }
}

void LyricsRecovery::WriteNow(ViewPort& view) { Sync(view, false); }

bool LyricsRecovery::Sync(ViewPort& view, bool mayRemove) {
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
    std::string error;
    if (WriteRecoveryFile(record, &error)) {
      m_owned = true;
      m_writeFailed = false;
      return true;
    }
    // Said once while the writes keep failing; a later failure after a success is said again.
    if (!m_writeFailed) {
      const std::string text = "Unsaved lyrics are not kept against a crash: " + error;
      m_said.erase(text);
      Tell(view, text);
    }
    m_writeFailed = true;
    return false;
  }
  m_writeFailed = false;
  if (m_owned && mayRemove) {
    RemoveRecoveryFile();
    m_owned = false;
  }
  return true;
}

void LyricsRecovery::Tell(ViewPort& view, const std::string& text) {
  if (!m_said.insert(text).second) return;
  std::fprintf(stderr, "vexalo-caption: %s\n", text.c_str());
  std::string shown = text;
  if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  view.SetStatusNameText(kPanePrompt, " " + shown + " ");
}

void LyricsRecovery::CleanExit() {
  if (m_owned) RemoveRecoveryFile();
  m_owned = false;
  ReleaseRecoveryLock();
}

void LyricsRecovery::OfferAll(ViewPort& view, const std::function<bool(const RecoveryRecord&)>& ask,
                              const std::function<void(const RecoveryRecord&)>& restore) {
  OrphanScan scan = FindOrphanRecoveries();
  std::string said;
  if (!scan.problems.empty()) {
    said = scan.problems.front() + "; it is kept as it is";
    if (scan.problems.size() > 1) said += " (and " + std::to_string(scan.problems.size() - 1) + " more)";
    for (std::size_t i = 1; i < scan.problems.size(); ++i) std::fprintf(stderr, "vexalo-caption: %s\n", scan.problems[i].c_str());
    Tell(view, said);
  }
  for (std::size_t i = 0; i < scan.orphans.size(); ++i) {
    OrphanRecovery& orphan = scan.orphans[i];
    if (!ask(orphan.record)) {
      Declined(orphan);
      continue;
    }
    restore(orphan.record);
    Restored(view, orphan);
    const std::size_t left = scan.orphans.size() - i - 1;
    if (left > 0) {
      std::string more = std::to_string(left) + (left == 1 ? " more unsaved lyrics text is" : " more unsaved lyrics texts are") +
                         " kept for the next start";
      Tell(view, said.empty() ? more : said + "; " + more);
    }
    break;  // the others' locks go with `scan`: the next start offers them
  }
}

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

void LyricsRecovery::Restored(ViewPort& view, OrphanRecovery& orphan) {
  // The lyrics that reached the editor are what this window keeps from now on; a restore that
  // did not put them there (or a write that fails) leaves the orphan as it was.
  m_seen = view.GetEditorText();
  m_pending = false;
  if (m_seen != orphan.record.lyrics) return;
  if (Sync(view, false)) RemoveOrphanRecovery(orphan);
}

void LyricsRecovery::Declined(OrphanRecovery& orphan) {
  if (orphan.record.declined >= 1) return;
  RecoveryRecord record = orphan.record;
  record.declined = 1;
  if (WriteRecoveryFileAt(orphan.path, record)) orphan.record = record;
}

void LyricsRecovery::Saved(const std::string& songPath) { RemoveDeclinedRecoveries(songPath); }

LyricsRecovery& TheLyricsRecovery() {
  static LyricsRecovery recovery;
  return recovery;
}

}  // namespace vexalo
