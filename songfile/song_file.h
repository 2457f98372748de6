// A song file as the commands, the tag editor and the command line see it, whatever format holds
// the song: open it (by what its bytes are, never by its name), decode it into SongBuffer, and say
// what it is. One family per kind of file implements it: MP3 on libmad as it always was, and FLAC,
// Ogg (Vorbis, Opus), M4A (AAC, ALAC), WAV and AIFF on FFmpeg. The families are asked in turn;
// the MP3 family comes last and takes whatever no other claims.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sync/lrc_format.h"
#include "syncmp3/lyrics_frames.h"
#include "tags/id3v2_writer.h"
#include "tags/song_tags.h"

namespace vexalo {

// The messages a family's failures are shown under (the reason below them).
struct SongFileTexts {
  const char* notSong;     // the file holds no song of the family
  const char* openError;   // the file cannot be read, or its tags cannot be taken
  const char* readOnly;    // it is to be rewritten and is read-only
  const char* writeError;  // the new file could not be written
  const char* tagWriteError;  // the tag fields could not be written
  const char* tooLarge;       // the lyrics do not fit where the family keeps them
  // The lyrics save: its menu text, its dialog's title and filter.
  const char* saveLabel;
  const char* saveTitle;
  const char* saveFilter;
  // The tag editor's title.
  const char* tagEditorTitle;
};

// Lyrics as a song file keeps them.
struct SongLyrics {
  enum class State {
    kNone,   // none (or none that could be read: `why`)
    kFound,  // editorText (and tags) hold them
    kEmpty,  // the file says it holds no lyrics (an empty table)
    kUnreadable,  // the file cannot be read: `why`
  };
  State state = State::kNone;
  std::string editorText;  // editor form (UTF-8)
  LrcTags tags;            // the ID tags of lyrics kept as LRC text
  // The SyncText (CP949) as a lyrics table stores it, when the lyrics came from one.
  std::optional<std::string> storedText;
  // Where they were, as "Lyrics read from the ..." ends: "lyrics table", "SYLT frame", "USLT
  // frame (LRC text)", "LYRICS comment", "©lyr item", ...
  std::string from;
  std::string why;
  std::vector<std::string> notes;  // what the user should know of the lyrics taken
};

// What a lyrics save writes.
struct SongLyricsSave {
  std::string editorText;  // editor form (UTF-8); empty takes the lyrics away
  LrcTags tags;            // ID tags for the LRC text
  bool enhanced = false;   // the LRC text keeps the word marks
  // The form of the text in the song's lyrics field (FLAC/Ogg LYRICS, M4A ©lyr, the USLT frame of
  // an MP3, WAV or AIFF): LRC, or a TTML document or ASS script with the word times.
  LyricsDocumentKind document = LyricsDocumentKind::kLrc;
  LyricsFramesChoice frames;  // the SYLT and USLT frames, where the family writes them
  // The SyncTable block of the lyrics, for a family that keeps the editor's table (MP3).
  std::span<const unsigned char> table;
  // An MP3 saved without the table (its lyrics have characters CP949 cannot hold): SYLT and USLT
  // only.
  bool withoutTable = false;
};

// The TTML document or ASS script a save writes into the lyrics field; empty for LRC.
std::string LyricsDocumentText(const SongLyricsSave& lyrics);
// The frames a save writes: `lyrics.frames`, the USLT frame holding the TTML or ASS text.
LyricsFramesChoice FramesOfSave(const SongLyricsSave& lyrics);

enum class SongSaveResult {
  kSaved,
  kReadOnly,    // in place, and the file is read-only
  kOpenError,   // the source cannot be read, or its tags cannot be carried
  kWriteError,  // the destination could not be written; it is untouched
  kTooLarge,    // the lyrics do not fit the family's field
};

class SongFile {
 public:
  virtual ~SongFile() = default;
  const std::string& Path() const { return m_path; }
  // The family's name: "MP3", "FLAC", "Ogg", "M4A", "WAV", "AIFF".
  virtual const char* FamilyName() const = 0;
  // The format of this very file, as the user knows it: the family's name, or within a family
  // "Opus", "Ogg Vorbis", "AIFF", ...
  virtual std::string FormatName() const { return FamilyName(); }
  // The message a refusal of this file is shown under (its reason below it).
  virtual const char* RefusalText() const = 0;

  // Whether the file will decode as a song: read as the decoder reads it, nothing changed, the
  // decoder left idle. False with `why` ("encrypted AAC cannot be played", ...).
  virtual bool Check(std::string& why) const = 0;
  // Starts the decode job the decode worker runs next. False with `why` when the file will not
  // open as this family's song.
  virtual bool StartDecode(std::string& why) const = 0;

  virtual const SongFileTexts& Texts() const = 0;
  // Whether the file holds what its tags and lyrics are kept with, looked at without decoding (an
  // MP3's audio frames, the structure TagLib reads). False with `why`.
  virtual bool HoldsSong(std::string& why) const = 0;
  // The seven tag fields as the tag editor shows them.
  virtual bool ReadTags(SongTagReading& out, const TagTextOptions& options, std::string& why) const = 0;
  // Writes the fields the user changed (those that read otherwise now) and nothing else.
  virtual TagWriteResult WriteTags(const TagFields& fields, const TagTextOptions& options, std::string* why,
                                   std::vector<std::string>* notes) const = 0;
  // The lyrics kept in the file. `plainFrames`: a USLT frame of another program's that holds no
  // times counts too (as extract takes it; MP3 open takes only LRC text).
  virtual SongLyrics ReadLyrics(bool plainFrames = true) const = 0;
  // Whether the family keeps the editor's lyrics table (SongLyricsSave::table), which a save
  // must then be given.
  virtual bool KeepsLyricsTable() const = 0;
  // The extension a saved copy's name is given when the user typed none (".mp3").
  virtual std::string SaveExtension() const = 0;
  // Writes `destination` as this file with the lyrics (in place when it is this file). An existing
  // destination is replaced whole or left untouched.
  virtual SongSaveResult SaveLyrics(const SongLyricsSave& lyrics, const std::string& destination, bool inPlace,
                                    std::string* why, std::vector<std::string>* notes) const = 0;
  // Where the family keeps the lyrics, for the user: "LYRICS and UNSYNCEDLYRICS comments", ...
  virtual const char* LyricsPlace() const = 0;

 protected:
  explicit SongFile(std::string path) : m_path(std::move(path)) {}

 private:
  std::string m_path;
};

class SongFileFamily {
 public:
  virtual ~SongFileFamily() = default;
  // "MP3", "FLAC", "Ogg Vorbis / Opus", "M4A", "WAV / AIFF": what the open dialog lists.
  virtual const char* Name() const = 0;
  // The extensions its files usually carry, without the dot ("flac"); for dialogs and desktop
  // entries only, never to decide what a file is.
  virtual std::vector<std::string> Extensions() const = 0;
  // Whether the file whose first bytes are `head` is this family's.
  virtual bool Claims(std::string_view head) const = 0;
  virtual std::unique_ptr<SongFile> Make(const std::string& path) const = 0;
};

// The families in the order they are asked; the last (MP3) claims any file.
const std::vector<const SongFileFamily*>& SongFileFamilies();

// Bytes of a file's start that Claims looks at.
inline constexpr std::size_t kSongHeadBytes = 64 * 1024;

// The song file at `path`, of the first family that claims its content. Nothing when it is no
// regular file or cannot be read, with `why`.
std::unique_ptr<SongFile> OpenSongFile(const std::string& path, std::string& why);

// The song file at `path` as OpenSongFile finds it, or, for a file that cannot be looked at (gone,
// unreadable), as the family of last resort takes it, whose writers then say why.
std::unique_ptr<SongFile> SongFileForWriting(const std::string& path);

// The message a tag write's failure is shown under: the read-only text for a file that cannot
// be opened for writing or is read-only, the tag write text otherwise; nullptr for kWritten.
const char* TagWriteMessageOf(const SongFileTexts& texts, TagWriteResult result);

// The open dialog's filter: every song, each family, then every file, as "text|patterns|" pairs.
std::string SongOpenFilter();

}  // namespace vexalo
