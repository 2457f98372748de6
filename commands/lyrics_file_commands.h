// The lyrics file types beside SyncText that Text Open reads and Text Save writes: LRC (plain or
// enhanced word marks, UTF-8 or CP949) and SRT. The ID tags of the last LRC read are kept for the
// next LRC written. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_encoding.h"
#include "songfile/song_file.h"
#include "sync/lrc_format.h"
#include "syncmp3/syncmp3_file.h"

namespace vexalo {

enum class LyricsSaveType { kSyncText, kLrc, kEnhancedLrc, kLrcCp949, kEnhancedLrcCp949, kSrt, kTtml, kAss };

// The kTextSaveFilter entry of each type, in filter order; "Text Files (*.*)" comes last and
// goes by the name's extension.
LyricsSaveType SaveTypeOfChoice(int filterIndex, std::string_view path);
// The filter entry Text Save proposes for the last text file's name (an .lrc or .srt one).
int SaveFilterIndexFor(std::string_view name);
const char* SaveTypeExtension(LyricsSaveType type);

// The ID tags of the last LRC text read (a file, or an MP3 file's USLT frame), written again at
// the head of every LRC saved.
extern LrcTags LastLrcTags;

// True for a file to be read as LRC: an .lrc name, or text without stored time tags that holds
// LRC line stamps.
bool IsLrcText(std::string_view path, std::string_view bytes);
// Reads an LRC file (bytes already read, or read here when `bytes` is empty) into the editor.
// Odd lines are told in status pane 0 with the first one's line number, bytes not in the
// encoding read in a message box; lyrics too long for the editor are refused whole and the
// editor keeps its text. `choice` is the encoding the user chose in the dialog. False when the
// editor kept its text; `loaded`, when given, runs once the lyrics are in, before any message
// about them.
bool OpenLrcFile(const std::string& path, std::optional<std::string> bytes,
                 EncodingChoice choice = EncodingChoice::Automatic, const std::function<void()>& loaded = {});
// Reads an SRT file into the editor, as OpenLrcFile does: every cue a group, a pause between
// cues a group without lyric.
bool OpenSrtFile(const std::string& path, EncodingChoice choice = EncodingChoice::Automatic,
                 const std::function<void()>& loaded = {});
// Reads a TTML or ASS file into the editor with its word times, as OpenSrtFile does; a file that is
// no such document is refused with why, and the editor keeps its text.
enum class CueFileKind { kTtml, kAss };
bool OpenCueFile(const std::string& path, CueFileKind kind, EncodingChoice choice = EncodingChoice::Automatic,
                 const std::function<void()>& loaded = {});
// Writes the editor's lyrics to `path` as `type` (not kSyncText), after the overwrite question,
// and rebuilds the sync table from them. The UTF-8 types hold every character; the CP949 ones
// refuse lyrics with a character CP949 does not hold, as SyncText does, and write nothing.
void SaveLyricsFile(const std::string& path, LyricsSaveType type);
// True when `path` is the LRC or SRT file the editor's lyrics were last read from or saved to,
// and they have not changed since.
bool LyricsFileUnchanged(const std::string& path, const std::string& editorLyrics);

// Song open: the lyrics the song file holds go into the editor. Those of the editor's own table
// (an MP3's SyncTable block, already parsed) as they are; any others
// (ID3 frames, Vorbis comments, MP4 items) with the status bar saying where they were read and
// the lyric panel following them, refused whole when too long for the editor. False when none
// went in.
bool LoadSongLyrics(const SongLyrics& lyrics);
// Song open of a song that holds no lyrics: the LRC file beside it of the same name (SONG.lrc),
// when there is one, read as Text Open reads it, with the status bar saying so and the lyric
// panel following it. False when none went in.
bool LoadSidecarLyrics(const std::string& songPath);

// Which SYLT and USLT frames a lyrics save writes, and their language, as the settings choose.
LyricsFramesChoice SettingsLyricsFrames();
// The SYLT and USLT frames SyncMP3 save writes for the editor's lyrics, as the settings choose.
SyncMp3ExtraFrames SyncMp3LyricsFrames(const std::string& editorLyrics);
// After a SyncMP3 save to `mp3Path`: when the setting asks for it, the lyrics as plain LRC in
// UTF-8 beside it (SONG.lrc), after asking before replacing a different file of that name.
void WriteSidecarLrc(const std::string& mp3Path, const std::string& editorLyrics);

inline constexpr char kLrcOverwriteText[] = " LRC File OverWrite ? ";
inline constexpr char kLrcSaveErrorText[] = " LRC File Save Error !!! ";

// Rebuilds SharedSyncTable from editor-form lyrics (the panel's block, any script) so that the
// lyric panel follows them. The block builder's error text, or "" when the table now describes
// them or is absent for lyrics without a time tag.
std::string FollowLyrics(const std::string& editorLyrics);

// The song's length when one is decoded.
std::optional<std::uint32_t> SongMillis();

}  // namespace vexalo
