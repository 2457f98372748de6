#include "commands/live_lyric_panel.h"

#include <vector>

#include "commands/lyric_markers.h"
#include "commands/text_commands.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/text_chars.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

bool HoldsLongTag(std::string_view text) {
  // The mark's bytes begin a character wherever they stand in well-formed UTF-8.
  for (std::size_t i = text.find(kEditorLongMark); i != std::string_view::npos; i = text.find(kEditorLongMark, i + 1)) {
    if (EditorLongTagAt(text, i) != 0) return true;
  }
  return false;
}

}  // namespace

PanelRebuild RebuildPanelTable(std::string_view editorLyrics) {
  PanelRebuild r;
  if (!HoldsLongTag(editorLyrics)) {
    // Nothing is timed: no lyric is due, and none of an earlier text may linger, on the panel
    // either.
    ResetSyncTable(1);
    SharedPanelWords.Set({});
    LyricPanelFresh.store(0);
    if (!LyricPanelText.Get().empty()) {
      LyricPanelText.Clear();
      RepaintView();
    }
    r.result = PanelTableResult::Emptied;
    return r;
  }
  // Built aside: a text that cannot become a block leaves the published table as it was.
  std::vector<unsigned char> block;
  if (!BuildPanelBlock(editorLyrics, block, r.error)) {
    if (r.error.empty()) r.error = kTextDataError000;
    return r;
  }
  if (SharedSyncTable.Parse(kSyncMagic, block, SyncTextCoding::kUtf8) != 1) {
    r.error = kTextDataError000;
    return r;
  }
  // The word marks go with the table: the panel marks the word being sung.
  SharedPanelWords.Set(ReadWordLyrics(editorLyrics));
  r.result = PanelTableResult::Built;
  return r;
}

void LivePanel::LyricsChanged(ViewPort& view, LyricsChangeKind kind, Clock::time_point now) {
  if (kind == LyricsChangeKind::Typing) {
    m_pending = true;
    m_changed = now;
    return;
  }
  Rebuild(view);
}

void LivePanel::Tick(ViewPort& view, Clock::time_point now) {
  if (m_pending && now - m_changed >= kPanelTypingPause) Rebuild(view);
}

void LivePanel::Reset() {
  m_pending = false;
  m_toldError.clear();
}

void LivePanel::Rebuild(ViewPort& view) {
  m_pending = false;
  const std::string lyrics = view.GetEditorText();
  FollowLyricMarkers(lyrics);
  const PanelRebuild r = RebuildPanelTable(lyrics);
  if (r.result != PanelTableResult::Kept) {
    // The lyrics are a table again: the warning goes, the prompt pane shows its idle text.
    if (!m_toldError.empty()) view.SetStatusText(kPanePrompt, std::string());
    m_toldError.clear();
    return;
  }
  if (r.error == m_toldError) return;
  m_toldError = r.error;
  view.SetStatusText(kPanePrompt, " " + PanelWillNotFollowText(r.error) + " ");
}

LivePanel& TheLivePanel() {
  static LivePanel panel;
  return panel;
}

}  // namespace vexalo
