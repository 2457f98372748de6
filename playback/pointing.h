// Pointing at a place in the song: mouse clicks and moves over the waveform, the position
// slider's release and custom-draw notifications, and the 50 ms editor line read-out.
// All run on the UI thread; they start workers but never wait for one.
#pragma once

namespace vexalo {

// True when (x, y) lies in WaveRect, bounds included.
bool InsideWaveRect(int x, int y);

// Mouse handlers in view client coordinates. Each returns true when the waveform took the event
// (inside WaveRect with a song shown), false when the button bar should handle it.
bool OnLButtonDown(int x, int y);
bool OnLButtonDblClk(int x, int y);
bool OnRButtonDown(int x, int y);
bool OnRButtonDblClk(int x, int y);
bool OnMouseMove(int x, int y);
// The waveform's scale or start changed under a mouse that stands over it (a zoom, a view
// switch): the Cursor Position Time text becomes the time now under the mouse. The drawings
// call it before they show the read-outs.
void FollowPointerAfterRescale();

// Slider (control 1003): the button pressed on it, and notifications that return the
// notification result 0 (default drawing). A release during a playback stops it, and the next
// playback starts where the slider was let go.
void OnSliderPressed();
int OnSliderReleased();
int OnSliderCustomDraw();

// View timer: id 0 puts "Line : %d Col : %d" for the editor's caret (its line and column, both
// from 1) in status pane 2.
void OnTimer(int timerId);
// The column count the line read-out shows: the line's columns as its CP949 form counts them
// (a wide character two), without editor short tags.
int CountLineColumns(const unsigned char* line, int length);

}  // namespace vexalo
