// vexalo-sync tags: the seven tag fields as the editor reads them when a file is opened.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/shared_state.h"
#include "tags/song_tags.h"

namespace {

// Runs the tags subcommand: Run takes one song path and an optional --latin1-tags, opens the song
// with RequireSongFile and reads its tags with ReadTags. Each field is then printed under the
// label at its index in kLabels. The labels are indexed by tag item, so their order must follow
// the item numbering of TagFields.
const char* const kLabels[vexalo::kTagItemCount] = {"Track", "Title", "Artist", "Album",
                                                     "Year",  "Genre", "Comment"};

extern const vexalo::cli::Subcommand kTags;

int Run(const std::vector<std::string>& args) {
  using namespace vexalo::cli;
  vexalo::TagTextOptions options;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--latin1-tags") {
      // Turns off reading ISO-8859-1 frames as CP949; giving it more than once changes nothing.
      options.readLatin1AsCp949 = false;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError(kTags, "unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  // No file, or more than one, is a usage error.
  if (files.size() != 1) return UsageError(kTags, "expects one SONG");
  const std::string& path = files[0];
  const std::unique_ptr<vexalo::SongFile> song = RequireSongFile(path);
  // A null song exits 1.
  if (!song) return kExitError;
  vexalo::SongTagReading reading;
  std::string why;
  if (!song->ReadTags(reading, options, why)) return FailWith(song->Texts().openError, path + ": " + why);
  const vexalo::TagFields& fields = reading.fields;
  for (int item = 0; item < vexalo::kTagItemCount; ++item)
    std::printf("%s: %.*s\n", kLabels[item], static_cast<int>(fields.Text(item).size()), fields.Text(item).data());
  return vexalo::cli::kExitOk;
}

const vexalo::cli::Subcommand kTags{
    "tags", "print the tag fields the editor reads from a song",
    "Usage: vexalo-sync tags SONG [--latin1-tags]\n"
    "Prints Track, Title, Artist, Album, Year, Genre and Comment, one a line, in UTF-8, as the\n"
    "editor reads them. A FLAC or Ogg file (Vorbis, Opus) gives its Vorbis comments TRACKNUMBER,\n"
    "TITLE, ARTIST, ALBUM, DATE, GENRE and COMMENT; an M4A file its items trkn, ©nam, ©ART,\n"
    "©alb, ©day, ©gen and ©cmt; a WAV or AIFF file the ID3v2 tag in its ID3 chunk (a\n"
    "WAV's fields the tag lacks from its INFO list). An MP3 file gives its ID3 tags: an ID3v2.2,\n"
    "2.3 or 2.4 tag in front (or, without\n"
    "one, appended after the audio), with unsynchronisation, extended headers and compressed\n"
    "frames, broken frames skipped; fields it lacks from an ID3v1 tag. Frames in UTF-16 and UTF-8\n"
    "read in full (UTF-16 without a byte order mark as little-endian), and frames marked\n"
    "ISO-8859-1 whose bytes are CP949 Hangul (as older Korean players wrote them) as that Hangul,\n"
    "unless --latin1-tags asks for ISO-8859-1 throughout. The kind of SONG is told by its content;\n"
    "an MP3 file must hold MPEG audio.\n",
    Run};
const vexalo::cli::Registrar kRegistrar(kTags);

}  // namespace
