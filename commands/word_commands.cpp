/*
 * Word-mode commands send each stamp, unstamp and fill through two templates. RunWordEdit takes
 * the chosen stamp time, when the edit needs one, converts it to milliseconds and passes it to the
 * edit. ApplyWordEdit captures the editor text, runs the edit at the caret's start, and refuses a
 * failed or oversized result. Otherwise it replaces the lyrics as one undo step, with the caret
 * put where the edit says. The word-mode flag is file-level state shared by WordModeOn and
 * SetWordMode. Status pane 0 shows the reason on failure, and a time or counts on success.
 */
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
#include "playback/voice_onset.h"
#include "sync/timed_lyrics.h"

namespace vexalo {

namespace {

bool g_wordMode = false;

// Runs an edit of the editor text at the caret as one undo step; false (and why in status pane 0)
// when it does not apply.
template <typename Edit>
bool ApplyWordEdit(ViewPort& view, LyricsHistory& history, Edit edit) {
  // CaptureEditorText refreshes LyricsTextBuffer. Its result is checked only after the edit runs,
  // so an edit that does not apply reports its own reason first.
  const bool whole = CaptureEditorText();
  const EditorPlace place = CurrentEditorPlace(view);
  const std::string text = LyricsTextBuffer;
  std::string why;
  // A negative selection start is clamped to 0 before it becomes the byte offset the edit works
  // at.
  const std::optional<WordEdit> done = edit(text, static_cast<std::size_t>(std::max(0, place.from)), why);
  if (!done) {
    view.SetStatusText(kPanePrompt, " " + why + " ");
    return false;
  }
  if (!whole || done->text.size() > kMaxEditorTextBytes) {
    view.MessageBox(kTextSizeOver, kProductTitle, MessageStyle::Ok);
    return false;
  }
  // The selection collapses to the caret the edit returned, so the caret lands where the edit puts
  // it rather than at its old place.
  EditorPlace after = place;
  after.from = after.to = static_cast<int>(done->caret);
  ReplaceLyrics(view, history, done->text, after);
  return true;
}

// Runs a word edit at the caret with the stamp time; tells in status pane 0 what came of it.
template <typename Edit>
void RunWordEdit(ViewPort& view, LyricsHistory& history, bool needsTime, const char* format, Edit edit) {
  std::uint32_t millis = 0;
  if (needsTime) {
    const std::optional<StampTime> time = ChooseStampTime();
    // With no stamp time chosen, nothing changes and the status pane is left as it was.
    if (!time) return;
    // Example: 1 minute, 2 seconds and 340 ms gives 62,340 ms; a negative total is stored as 0.
    const int ms = time->mark.minutes * 60'000 + time->mark.seconds * 1000 + time->mark.millis;
    millis = static_cast<std::uint32_t>(std::max(0, ms));
  }
  if (ApplyWordEdit(view, history, [&](std::string_view text, std::size_t at, std::string& why) {
        return edit(text, at, millis, why);
      }) && format) {
    // Unstamp passes no format, so a successful unstamp leaves the status pane alone.
    view.SetStatusText(kPanePrompt, WordTimeText(format, RoundToHundredths(millis)));
  }
}

}  // namespace

std::string WordTimeText(const char* format, std::uint32_t ms) {
  char text[64];
  // Example: 62,340 ms gives 1 minute, 2 seconds and 34 hundredths, shown as " Word Time =
  // 01:02.34 ".
  std::snprintf(text, sizeof text, format, ms / 60'000, ms / 1000 % 60, ms % 1000 / 10);
  return text;
}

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

void FillLineWordsCommand(ViewPort& view, LyricsHistory& history) {
  const WordUnits units = CurrentWordUnits();
  std::size_t filled = 0, snapped = 0;
  // Adapts FindVoiceOnset to unsigned milliseconds; no result, or a negative one, counts as no
  // onset.
  const OnsetFinder onset = [](std::uint32_t ms) -> std::optional<std::uint32_t> {
    const std::optional<int> found = FindVoiceOnset(static_cast<int>(ms));
    if (!found || *found < 0) return std::nullopt;
    return static_cast<std::uint32_t>(*found);
  };
  // The counts are copied out before the edit is moved out of the result. When the fill fails they
  // stay 0 and no count status is shown.
  const bool done = ApplyWordEdit(view, history, [&](std::string_view text, std::size_t at, std::string& why) {
    std::optional<FilledWords> result = FillLineWords(text, at, units, onset, why);
    if (!result) return std::optional<WordEdit>();
    filled = result->times.size();
    snapped = result->snapped;
    return std::optional<WordEdit>(std::move(result->edit));
  });
  if (!done) return;
  char status[96];
  std::snprintf(status, sizeof status, kWordsFilledFormat, filled, snapped);
  view.SetStatusText(kPanePrompt, status);
}

}  // namespace vexalo
