// The word ticks over the waveform under the mouse: a press on a tick picks its word up, moving
// the mouse with the button held moves the tick (kept between the word before and the word
// after, as nudging keeps it), and letting go moves the word's mark in the editor as one undoable
// step; a press and release on one spot replays from the word instead. UI thread only.
#pragma once

namespace vexalo {

class ViewPort;
class LyricsHistory;

// Each returns true when it took the event (a tick is held, or was just picked up).
bool WordTickPress(ViewPort& view, int x, int y);
bool WordTickDrag(ViewPort& view, int x, int y);
bool WordTickRelease(ViewPort& view, LyricsHistory& history, int x, int y);
bool WordTickHeld();
// Forgets a held tick and shows the ticks as they were when it was picked up.
void DropWordTick();

}  // namespace vexalo
