// The commands that move lyrics between the editor and text files: Text Open, Text Save and the
// save prompt that Text Open, MP3 File Open and Exit run first. They set TextFilePath and
// TextFileName and talk to the user only through the active view. UI thread only.
#pragma once

#include <string>

#include "common/text_encoding.h"

namespace vexalo {

inline constexpr char kTextOpenTitle[] = "Text File Open";
inline constexpr char kTextOpenFilter[] =
    "Lyrics files (*.snc;*.lrc;*.srt;*.ttml;*.ass;*.txt)|*.snc;*.lrc;*.srt;*.ttml;*.ass;*.txt|"
    "SyncText Files (*.snc)|*.snc|LRC Files (*.lrc)|*.lrc|SRT Subtitles (*.srt)|*.srt|TTML Lyrics (*.ttml)|*.ttml|"
    "ASS Subtitles (*.ass)|*.ass|Text Files (*.txt)|*.txt|All files (*.*)|*.*|";
inline constexpr char kTextSaveTitle[] = "SyncText File Save";
// The entries' order is the one SaveTypeOfChoice (lyrics_file_commands.h) reads.
inline constexpr char kTextSaveFilter[] =
    "SyncText Files (*.snc)|*.snc|LRC Files (*.lrc)|*.lrc|Enhanced LRC Files (*.lrc)|*.lrc|"
    "LRC Files, CP949 (*.lrc)|*.lrc|Enhanced LRC Files, CP949 (*.lrc)|*.lrc|SRT Subtitles (*.srt)|*.srt|"
    "TTML Lyrics (*.ttml)|*.ttml|ASS Subtitles (*.ass)|*.ass|Text Files (*.*)|*.*|";

inline constexpr char kTextErrorText[] = " Text Error !!! ";
inline constexpr char kTextOverwriteText[] = " Text File OverWrite ? ";
inline constexpr char kTextSavePromptText[] = " Text File Save ? ";
inline constexpr char kTextOpenErrorText[] = " Text File Open Error !!! ";
inline constexpr char kTextSaveErrorText[] = " Text File Save Error !!! ";
inline constexpr char kTextSizeOverText[] = " Text Size Over 30719 bytes !!! ";

// Text Open's encoding list, in the order of EncodingChoice.
inline constexpr char kTextEncodingLabel[] = "Encoding:";
inline constexpr const char* kTextEncodingChoices[] = {"Automatic", "CP949", "UTF-8", "UTF-16"};

// Command 32771: offers to save the lyrics, asks for a SyncText, LRC, SRT or text file and its
// encoding (Automatic detects it) and loads it into the editor (six-digit tags expanded, tags
// in editor form; LRC stamps and SRT cues become long tags). Status pane 0 tells the encoding
// read, or what was odd in an LRC or SRT file; a message tells of bytes not in the encoding.
void OnTextOpen();
// A file dropped onto the window or the editor: true when it is to be read as lyrics (text that
// no song family takes), false when it is to open as a song (or be refused as one, with why).
bool DroppedFileIsLyrics(const std::string& path);
// Opens `path` as Text Open opens a chosen file: the save prompt first, then the file's lyrics
// into the editor.
void OpenLyricsFile(const std::string& path);

// The name Text Save proposes: the last lyrics file's (else the song's) name with the extension
// of the type the dialog starts on (`filterIndex`), so the name and the type agree.
std::string ProposedTextName(const std::string& textName, const std::string& songName, int filterIndex);

// Command 32772: asks for a file name and type, writes the lyrics safely (temporary file and
// rename) and rebuilds the sync table from them. SyncText gets ".snc" appended unless present and
// holds the stored form in CP949: lyrics with characters CP949 does not hold are refused with
// NoCp949FormText and nothing is written. LRC and SRT files get their own extension.
void OnTextSave();
// Asks " Text File Save ? " (Yes, No, Cancel) when the editor holds lyrics that differ from the
// last text file. False when the action that asked must be abandoned: Cancel (Esc, the box
// closed), or Yes without the lyrics saved (the save dialog cancelled, the file not written).
bool PromptSaveText();
// True when the last text file opened or saved holds the editor's lyrics as they are.
bool LyricsMatchTextFile();
// The lyrics a song or a file just put into the editor: while the editor holds them unchanged,
// LyricsMatchTextFile is true (no save question, no recovery file).
void NoteLyricsAsLoaded(const std::string& editorText);

// The SyncText and SyncMP3 saves' first step: the editor's lyrics into `editor` and
// LyricsTextBuffer, and their SyncText form (CP949) into `stored`. False, after telling the user,
// when the editor holds more than it takes, when a character has no CP949 form, or when the
// SyncText form passes 30,719 bytes.
bool CaptureSyncTextLyrics(std::string& editor, std::string& stored);

// Text Open's reports: " Read as UTF-8 " (pane 0); bytes not in the encoding read, with how many
// and where the first is.
std::string TextOpenReadAsText(TextEncoding encoding);
std::string TextOpenCodeErrorText(const DecodedText& read);

// The status-bar text (pane 0) that tells why the lyric panel will not follow saved lyrics:
// the block builder's error text and its reason.
std::string PanelWillNotFollowText(const std::string& blockError);

}  // namespace vexalo
