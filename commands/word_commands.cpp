#include "commands/word_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/editor_commands.h"
#include "commands/lyrics_undo.h"
#include "common/control_ids.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "sync/timed_lyrics.h"

namespace vexalo {

namespace {

bool g_wordMode = false;

std::string TimeText(const char* format, std::uint32_t ms) {
  char text[64];
  std::snprintf(text, sizeof text, format, ms / 60'000, ms / 1000 % 60, ms % 1000 / 10);
  return text;
}

// Runs a word edit at the caret with the stamp time; tells in status pane 0 what came of it.
template <typename Edit>
void RunWordEdit(ViewPort& view, LyricsHistory& history, bool needsTime, const char* format, Edit edit) {
  std::uint32_t millis = 0;
  if (needsTime) {
    const std::optional<StampTime> time = ChooseStampTime();
    if (!time) return;
    const int ms = time->mark.minutes * 60'000 + time->mark.seconds * 1000 + time->mark.millis;
    millis = static_cast<std::uint32_t>(std::max(0, ms));
  }
  const bool whole = CaptureEditorText();
  const EditorPlace place = CurrentEditorPlace(view);
  const std::string text = LyricsTextBuffer;
  std::string why;
  const std::optional<WordEdit> done = edit(text, static_cast<std::size_t>(std::max(0, place.from)), millis, why);
  if (!done) {
    view.SetStatusText(kPanePrompt, " " + why + " ");
    return;
  }
  if (!whole || done->text.size() > kMaxEditorTextBytes) {
    view.MessageBox(kTextSizeOver, kProductTitle, MessageStyle::Ok);
    return;
  }
  EditorPlace after = place;
  after.from = after.to = static_cast<int>(done->caret);
  ReplaceLyrics(view, history, done->text, after);
  if (format) view.SetStatusText(kPanePrompt, TimeText(format, RoundToHundredths(millis)));
}

}  // namespace

bool WordModeOn() { return g_wordMode; }
void SetWordMode(bool on) { g_wordMode = on; }

WordUnits CurrentWordUnits() {
  return UserSettings().Bool(kSettingWordSyllables) ? WordUnits::kSyllables : WordUnits::kWords;
}

void StampNextWordCommand(ViewPort& view, LyricsHistory& history) {
  const WordUnits units = CurrentWordUnits();
  RunWordEdit(view, history, true, kWordStampedFormat,
              [units](std::string_view text, std::size_t at, std::uint32_t ms, std::string& why) {
                return StampNextWord(text, at, ms, units, why);
              });
}

void StampLineEndCommand(ViewPort& view, LyricsHistory& history) {
  RunWordEdit(view, history, true, kLineEndStampedFormat,
              [](std::string_view text, std::size_t at, std::uint32_t ms, std::string& why) {
                return StampLineEnd(text, at, ms, why);
              });
}

void UnstampLastCommand(ViewPort& view, LyricsHistory& history) {
  RunWordEdit(view, history, false, nullptr,
              [](std::string_view text, std::size_t at, std::uint32_t, std::string& why) {
                return UnstampLast(text, at, why);
              });
}

}  // namespace vexalo
