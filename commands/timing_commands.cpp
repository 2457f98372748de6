/*
 * Finds a lyrics line's group tag (the nearest long tag at or above it), reads its time, nudges it
 * or the caret's word tag by a delta, and replays the song from such a time less a pre-roll. A
 * replay asked for while a playback runs is kept in g_pendingReplay and the running playback is
 * told to stop. ReplayTick must then be called until WorkerBusy clears, and it starts the kept
 * replay. StartReplay shares PlayerState, WorkerBusy, TransportCommand, PlayPosBytes and
 * CursorOffset with the playback worker.
 */
#include "commands/timing_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/lyrics_undo.h"
#include "commands/time_adjust.h"
#include "commands/word_commands.h"
#include "common/control_ids.h"
#include "common/text_chars.h"
#include "common/repaint.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "playback/transport.h"
#include "playback/waveform.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

// A replay that waits for the running playback to end: its start, or none.
std::optional<std::uint64_t> g_pendingReplay;

// Start of the line before the one starting at lineStart (lineStart itself at the text's start).
std::size_t PreviousLineStart(std::string_view text, std::size_t lineStart) {
  if (lineStart == 0) return 0;
  // A CR LF pair counts as one break: for "ab\r\ncd" and lineStart 4, i steps from the '\n' to the
  // '\r' at 2, then back to 0.
  std::size_t i = lineStart - 1;  // the last byte of the line break before lineStart
  if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') --i;
  while (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') --i;
  return i;
}

// Start of the line that holds byte `at`.
std::size_t LineStartOf(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') --at;
  return at;
}

void StartReplay(std::uint64_t pos) {
  // A replay always plays in the whole view, whatever view was showing.
  if (PlayerState.load() != kStateWholeView) {
    PlayerState.store(kStateWholeView);
  }
  const Rect r = WaveRect;
  const int channels = std::max(1, SongInfo.channels.load());
  const std::uint64_t columnBytes =
      static_cast<std::uint64_t>(channels) * ComputeColumnStep(storedBytes.load(), channels, r.Width());
  // The command is cleared and WorkerBusy set before the worker starts, so a ReplayFrom made
  // meanwhile defers instead of starting a second worker.
  TransportCommand.store(kCmdNone);
  WorkerBusy.store(1);
  PlayPosBytes.store(pos);
  // The cursor column is the start byte divided by the bytes one waveform column covers across all
  // channels.
  CursorOffset.store(static_cast<int>(pos / columnBytes));
  RepaintView();
  StartWholePlayWorker();
}

void ReplayFrom(ViewPort& view, std::optional<int> ms) {
  // Nothing happens without a shown song or while decoding, not even the no-group report.
  if (!SongShown() || Decoding.load() != 0) return;
  if (!ms) {
    view.SetStatusText(kPanePrompt, kNoGroupText);
    return;
  }
  const std::uint64_t pos = ReplayStartBytes(*ms, UserSettings().Int(kSettingReplayPreRollMs));
  if (WorkerBusy.load() != 0) {
    // The playback ends on Stop; the replay starts once it has.
    g_pendingReplay = pos;
    TransportCommand.store(kCmdStop);
    return;
  }
  StartReplay(pos);
}

void Replay(ViewPort& view, std::optional<std::size_t> tag) {
  ReplayFrom(view, tag ? LongTagMillis(LyricsTextBuffer, *tag) : std::nullopt);
}

}  // namespace

// Only line starts are tested: lineStart itself, then each earlier line start up to the text's
// start, where none found gives nullopt.
std::optional<std::size_t> GroupTagBefore(std::string_view text, std::size_t lineStart) {
  std::size_t s = std::min(lineStart, text.size());
  for (;;) {
    if (EditorLongTagAt(text, s) != 0) return s;
    if (s == 0) return std::nullopt;
    s = PreviousLineStart(text, s);
  }
}

std::optional<int> LongTagMillis(std::string_view text, std::size_t at) {
  // A long tag whose eight digits are not all digits has no time, even though EditorLongTagAt
  // finds it.
  if (EditorLongTagAt(text, at) == 0) return std::nullopt;
  int v[8];
  for (int k = 0; k < 8; ++k) {
    const char c = text[at + kEditorTagDigitsAt + static_cast<std::size_t>(k)];
    if (c < '0' || c > '9') return std::nullopt;
    v[k] = c - '0';
  }
  // Digits 01 02 03 45 give (3600 + 120 + 3) * 1000 + 450 = 3,723,450 ms.
  return ((v[0] * 10 + v[1]) * 3600 + (v[2] * 10 + v[3]) * 60 + (v[4] * 10 + v[5])) * 1000 + (v[6] * 10 + v[7]) * 10;
}

void NudgeCaretGroup(ViewPort& view, LyricsHistory& history, int deltaMillis) {
  const bool whole = CaptureEditorText();
  const EditorPlace place = CurrentEditorPlace(view);
  std::string text = LyricsTextBuffer;
  // A word tag at the caret wins over the line's group tag.
  if (const auto word = WordTagAtCaret(text, static_cast<std::size_t>(std::max(0, place.from)))) {
    // A capture cut at the buffer's size is refused, since putting it back would lose the text's
    // end.
    if (!whole) {
      view.MessageBox(kTextSizeOver, kProductTitle, MessageStyle::Ok);
      return;
    }
    std::uint32_t ms = 0;
    text = NudgeWordTag(text, *word, deltaMillis, ms);
    // Presses on one word merge into one step, as on one group (a short tag's place is its key).
    if (text != LyricsTextBuffer) ReplaceLyrics(view, history, text, place, LyricsChangeKind::Nudge, static_cast<int>(*word) + 1);
    view.SetStatusText(kPanePrompt, WordTimeText(kWordStampedFormat, ms));
    return;
  }
  const std::optional<std::size_t> tag =
      GroupTagBefore(text, LineStartOf(text, static_cast<std::size_t>(std::max(0, place.from))));
  if (!tag || !LongTagMillis(text, *tag)) {
    view.SetStatusText(kPanePrompt, kNoGroupText);
    return;
  }
  if (!whole) {
    view.MessageBox(kTextSizeOver, kProductTitle, MessageStyle::Ok);
    return;
  }
  // Only the tag's own bytes go through ShiftLongTags, so no other tag in the text moves.
  std::string one = text.substr(*tag, kEditorLongTagBytes - 2);
  ShiftLongTags(one, deltaMillis);
  text.replace(*tag, one.size(), one);
  // The dereference holds because ShiftLongTags writes digits back into every digit place.
  const int ms = *LongTagMillis(text, *tag);
  // Presses on one group merge into one step; the key tells groups apart by the tag's place.
  if (text != LyricsTextBuffer) ReplaceLyrics(view, history, text, place, LyricsChangeKind::Nudge, static_cast<int>(*tag) + 1);
  view.SetStatusText(kPanePrompt, NudgedTimeText(ms));
}

std::string NudgedTimeText(int ms) {
  char shown[64];
  // 3,723,450 ms shows as 1 hour, 2 minutes, 3 seconds and 45 hundredths.
  std::snprintf(shown, sizeof shown, kNudgedFormat, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 / 10);
  return shown;
}

std::uint64_t ReplayStartBytes(int groupMillis, int preRollMillis) {
  const double frameMs = SongInfo.frameSeconds.load() * 1000.0;
  // A negative pre-roll counts as none, and a start before the song's beginning becomes 0.
  const int ms = std::max(0, groupMillis - std::max(0, preRollMillis));
  if (frameMs <= 0.0) return 0;
  // The frame index is rounded down: 4,000 ms at 26 ms frames gives frame 153.
  const auto frame = static_cast<std::uint64_t>(ms / frameMs);
  std::uint64_t pos = frame * static_cast<std::uint64_t>(SongBytesPerFrame());
  const std::uint64_t stored = storedBytes.load();
  // A start past the stored audio falls back to two bytes before its end.
  if (pos >= stored) pos = stored >= 2 ? stored - 2 : 0;
  // The low bit is cleared, so the start is always an even byte.
  return pos & ~std::uint64_t{1};
}

void ReplayFromMillis(ViewPort& view, int ms) { ReplayFrom(view, ms); }

void ReplayGroup(ViewPort& view, int back) {
  CaptureEditorText();
  const std::string& text = LyricsTextBuffer;
  int from = 0, to = 0;
  view.EditorGetSelection(from, to);
  if (back == 0) {
    if (const auto word = WordTagAtCaret(text, static_cast<std::size_t>(std::max(0, from)))) {
      ReplayFrom(view, static_cast<int>(EditorUnitAt(text, *word).millis));
      return;
    }
  }
  std::optional<std::size_t> tag = GroupTagBefore(text, LineStartOf(text, static_cast<std::size_t>(std::max(0, from))));
  // Each step back looks above the current tag's line; a tag at the text's start has nothing
  // earlier, and the replay then reports no group.
  for (int i = 0; i < back && tag; ++i) tag = *tag == 0 ? std::nullopt : GroupTagBefore(text, PreviousLineStart(text, *tag));
  Replay(view, tag);
}

void ReplayGroupAtLine(ViewPort& view, std::size_t lineStart) {
  CaptureEditorText();
  // Only a line that begins with a long tag replays.
  if (EditorLongTagAt(LyricsTextBuffer, lineStart) == 0) return;
  Replay(view, lineStart);
}

void ReplayTick() {
  if (!g_pendingReplay || WorkerBusy.load() != 0) return;
  const std::uint64_t pos = *g_pendingReplay;
  g_pendingReplay.reset();
  // A kept replay is dropped, not started, when the song has gone or decoding began while it
  // waited.
  if (!SongShown() || Decoding.load() != 0) return;
  StartReplay(std::min(pos, storedBytes.load()));
}

bool ReplayPending() { return g_pendingReplay.has_value(); }
std::optional<std::uint64_t> PendingReplayStart() { return g_pendingReplay; }

}  // namespace vexalo
