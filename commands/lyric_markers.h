// The stamped lyric lines as markers over the waveform: every group's long tag at its time,
// labelled with the group's first line of lyric. Follows the lyrics with the lyric panel.
#pragma once

#include <string_view>
#include <vector>

#include "playback/markers.h"

namespace vexalo {

// The line markers of editor-form lyrics, in text order.
std::vector<Marker> LineMarkersOf(std::string_view editorLyrics);
// Makes them the view's line markers; the view is drawn again when they changed.
void FollowLyricMarkers(std::string_view editorLyrics);

}  // namespace vexalo
