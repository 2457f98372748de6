// MP3 File Open: how a song enters the editor, whatever format holds it (songfile/song_file.h).
// Asks for a file, checks that it will open, offers to save the lyrics, remembers its names,
// resets the view, read-outs and lyrics, reads its tags and the lyrics kept in it (or in an LRC
// file of its name beside it), and starts the decode worker. UI thread only.
#pragma once

#include <functional>

namespace vexalo {

inline constexpr char kMp3OpenTitle[] = "MP3 File Open";
inline constexpr char kNotMp3FileText[] = " Not MP3 File ";
inline constexpr char kTitleSeparator[] = " - ";

class ViewPort;
struct SongFileTexts;

// The texts of the open song's family (its lyrics save's menu text, title and filter, its
// messages); the MP3 family's before any song was opened.
const SongFileTexts& OpenSongTexts();

// What the read-outs and status pane 1 told of the previous song goes: the read-out texts and
// times are emptied, pane 1 cleared until the new song's first frame is known.
void ClearSongReadouts(ViewPort& view);

// Command 57601 (menu, Ctrl+O, the MP3 Open button). The chosen file is looked at first: one
// that will not open is refused (" Not MP3 File !!! ", which file and why) with the song and
// lyrics as they were; then the save prompt, whose Cancel also leaves everything as it was.
void OnMp3FileOpen();

// The window's event dispatch. Before a new file's job starts, the command waits for a worker
// that is still ending and runs this meanwhile, so the drawing the worker queued is carried out.
void SetOpenWaitPump(std::function<void()> pump);

}  // namespace vexalo
