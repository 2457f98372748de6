// Tools > Check for players… and File > Export for player…: the player check of the open song,
// and an export of the editor's lyrics into what the chosen players read of it.
#pragma once

#include <string>

#include "players/player_profiles.h"

namespace vexalo {

// The check's report of the open song for `players`; "No song is open." without one.
std::string CheckOpenSongText(PlayerSet players);

// Writes the editor's lyrics (as they stand, with the ID tags of the LRC file they came from)
// into what `players` read of the open song, each place only when it changes. The report of what
// was written where goes to `report`. False when nothing could be written: no song, no lyrics,
// lyrics past the editor's size, or a place that failed (named in the report).
bool ExportOpenSong(PlayerSet players, std::string& report);

}  // namespace vexalo
