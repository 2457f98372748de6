// A song file as the commands, the tag editor and the command line see it, whatever format holds
// the song: open it (by what its bytes are, never by its name), decode it into SongBuffer, and say
// what it is. One family per kind of file implements it: MP3 on libmad as it always was, and FLAC,
// Ogg (Vorbis, Opus), M4A (AAC, ALAC), WAV and AIFF on FFmpeg. The families are asked in turn;
// the MP3 family comes last and takes whatever no other claims.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo {

class SongFile {
 public:
  virtual ~SongFile() = default;
  const std::string& Path() const { return m_path; }
  // The family's name: "MP3", "FLAC", "Ogg", "M4A", "WAV", "AIFF".
  virtual const char* FamilyName() const = 0;
  // The message a refusal of this file is shown under (its reason below it).
  virtual const char* RefusalText() const = 0;

  // Whether the file will decode as a song: read as the decoder reads it, nothing changed, the
  // decoder left idle. False with `why` ("encrypted AAC cannot be played", ...).
  virtual bool Check(std::string& why) const = 0;
  // Starts the decode job the decode worker runs next. False with `why` when the file will not
  // open as this family's song.
  virtual bool StartDecode(std::string& why) const = 0;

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

// The open dialog's filter: every song, each family, then every file, as "text|patterns|" pairs.
std::string SongOpenFilter();

}  // namespace vexalo
