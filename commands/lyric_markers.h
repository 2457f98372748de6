// The stamped lyric lines as markers over the waveform: every group's long tag at its time,
// labelled with the group's first line of lyric, and a short tick at every stamped word. Follows
// the lyrics with the lyric panel.
#pragma once

#include <string_view>
#include <vector>

#include "playback/markers.h"

namespace vexalo {

// The line markers of editor-form lyrics, in text order.
std::vector<Marker> LineMarkersOf(std::string_view editorLyrics);
// The word marks of editor-form lyrics (word mode's short tags) as word markers, in text order.
std::vector<Marker> WordMarkersOf(std::string_view editorLyrics);
// Makes them and the word marks the view's line and word markers; the view is drawn again when they changed.
void FollowLyricMarkers(std::string_view editorLyrics);

}  // namespace vexalo
