/*
 * Tests the side-time command, which formats the window's start time as a short tag and hands it
 * out. OnSideTime writes the tag into the side-time field and the clipboard, moves focus to the
 * field and replaces the editor's selection with it. UpdateSideTime and the installed routine
 * refresh only the field and the clipboard. All of this happens only in the window view and with
 * an active view.
 */
#include <string>

#include "common/control_ids.h"
#include "lyrics/lyrics_fixture.h"
#include "playback/waveform.h"

namespace vexalo::test {
namespace {

using SideTime = LyricsTest;

TEST_F(SideTime, PutsWindowStartAsShortTagIntoFieldClipboardAndEditor) {
  PlayerState.store(kStateWindowView);
  // The 345 milliseconds are cut down to 34 hundredths rather than rounded, so the digits are 00,
  // 12 and 34.
  WindowStart.Store({0, 12, 345});
  Editor("ab\r\ncd", 1);
  // The index counts CR LF as two characters: c sits at 4 and d at 5.
  view.caretIndex = view.selectionEnd = 5;  // between c and d
  OnSideTime();
  // The hundredths the window's Start Time read-out shows (" Start Time = 00:12:34 "), not tenths.
  const std::string tag = "\u00AB" "001234" "\u00BB";
  EXPECT_EQ(view.controlTexts[kIdcSideTime], tag);
  EXPECT_EQ(view.clipboard, tag);
  EXPECT_EQ(view.focus, kIdcSideTime);
  EXPECT_EQ(view.editorText, "ab\r\nc" + tag + "d");
}

TEST_F(SideTime, PasteReplacesTheEditorSelection) {
  PlayerState.store(kStateWindowView);
  WindowStart.Store({3, 7, 999});
  Editor("one two three");
  view.caretIndex = 4;
  // Indices 4 to 7 select "two", which the tag replaces.
  view.selectionEnd = 7;
  OnSideTime();
  EXPECT_EQ(view.editorText, "one " + ShortTag("030799") + " three");
}

TEST_F(SideTime, DoesNothingOutsideTheWindowView) {
  for (int state : {kStateNoSong, kStateOpening, kStateWholeView}) {
    PlayerState.store(state);
    WindowStart.Store({1, 2, 300});
    Editor("text");
    view.clipboard = "kept";
    view.focus = kIdcEditor;
    OnSideTime();
    EXPECT_EQ(view.editorText, "text") << state;
    EXPECT_EQ(view.clipboard, "kept") << state;
    EXPECT_EQ(view.focus, kIdcEditor) << state;
    EXPECT_EQ(view.controlTexts.count(kIdcSideTime), 0u) << state;
  }
}

TEST_F(SideTime, UpdateLeavesTheEditorAlone) {
  PlayerState.store(kStateWindowView);
  // Minutes do not wrap at 60, so 64 stays "64", and 990 ms gives 99.
  WindowStart.Store({64, 59, 990});
  Editor("x");
  UpdateSideTime();
  EXPECT_EQ(view.controlTexts[kIdcSideTime], ShortTag("645999"));
  EXPECT_EQ(view.clipboard, ShortTag("645999"));
  EXPECT_EQ(view.editorText, "x");
}

TEST_F(SideTime, WindowDrawingRefreshesTheFieldThroughTheInstalledRoutine) {
  PlayerState.store(kStateWindowView);
  // 50 ms is 5 hundredths, padded to "05".
  WindowStart.Store({2, 0, 50});
  view.focus = kIdcEditor;
  CallSideTimeRoutine();
  EXPECT_EQ(view.controlTexts[kIdcSideTime], ShortTag("020005"));
  EXPECT_EQ(view.clipboard, ShortTag("020005"));
  EXPECT_EQ(view.focus, kIdcEditor) << "a window playback or drawing keeps the editor's focus";
}

TEST_F(SideTime, NothingHappensWithoutAView) {
  ActiveView.store(nullptr);
  PlayerState.store(kStateWindowView);
  OnSideTime();
  UpdateSideTime();
  // An empty history shows that no control text was written at all.
  EXPECT_TRUE(view.controlTextHistory.empty());
  EXPECT_TRUE(view.clipboard.empty());
}

}  // namespace
}  // namespace vexalo::test
