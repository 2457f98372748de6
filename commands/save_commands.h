// The SyncMP3 save commands: the lyrics in the editor written into a copy of the open song (SyncMP3
// File Save, which reads "Save Lyrics into Song" for songs of other formats than MP3) or of any
// other song (MP3 File + Text File), where the song's format keeps them, with the same-file and
// overwrite questions. Neither touches the song's audio. UI thread only.
#pragma once

#include <string>

#include "sync/sync_text.h"

namespace vexalo {

inline constexpr char kMp3NotOpenText[] = " MP3 File Open Error !!! ";
inline constexpr char kSameMp3Text[] = " Same MP3 File Save ? ";
inline constexpr char kMp3OverwriteText[] = " MP3 File OverWrite ? ";

// The two questions for a song of `format` ("MP3", "FLAC", "Opus", ...): the texts above for
// MP3, the same naming the format for the others (" Same FLAC File Save ? ").
std::string SameSongFileText(const std::string& format);
std::string SongOverwriteText(const std::string& format);
// What the status bar says after the lyrics were saved into `name`.
std::string LyricsSavedText(const std::string& name, const char* place);
// The question an MP3 save asks, before any dialog, when the lyrics have characters the lyrics
// table (CP949) cannot hold: whether to save SYLT and USLT without the table.
std::string NoLyricsTableQuestion(const SyncTextBytes& encoded);

// Command 57603: saves the editor's lyrics into a copy of SyncSourcePath (normally the open song)
// with them where its format keeps them (an MP3: a SyncMP3 copy); a destination that is the
// source file itself is rewritten in place after asking.
void OnSyncMp3FileSave();
// Command 32777: asks for another song, runs SyncMP3 File Save with it as the source, then puts
// the four remembered names back as they were.
void OnMp3PlusTextFile();

}  // namespace vexalo
