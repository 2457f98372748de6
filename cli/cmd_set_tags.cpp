// vexalo-sync set-tags: what the tag editor does when it opens on a file and OK is pressed.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "common/text_encoding.h"
#include "tags/genre_names.h"
#include "songfile/song_file.h"
#include "tags/id3v2_writer.h"
#include "tags/tag_editor_logic.h"
#include "tags/tag_fields.h"

namespace {

// Runs the set-tags subcommand: Run collects one value per tag option and the song path, turns
// --genre into the genre slot text, and checks that each value is UTF-8 and fits its field. --year
// is normalised through YearFieldValue. Under the file's update lock, it then reads the current
// tags, lays the given values over the editor texts built from them, and passes the result to
// FillTagSlots and WriteTags. Fields not given therefore keep what the file holds. kOptions[k] is
// the option for tag item k, which ties it to the indexes used by given and slots.
extern const vexalo::cli::Subcommand kSetTags;

// A text is UTF-8 when decoding it as UTF-8 finds no invalid sequences.
bool IsUtf8(const std::string& text) { return vexalo::DecodeText(text, vexalo::EncodingChoice::Utf8).invalid == 0; }

// The list genre whose name `text` is, letter case aside; -1 for none.
int FindGenreIgnoringCase(const std::string& text) {
  // The list is scanned in order with ASCII case folding, and the first name of equal length and
  // letters wins.
  for (int genre = 0; genre < vexalo::kGenreCount; ++genre) {
    const std::string_view name = vexalo::GenreNames[genre];
    if (name.size() != text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(text[i]));
    if (same) return genre;
  }
  return -1;
}

int Run(const std::vector<std::string>& args) {
  static const char* const kOptions[] = {"--track", "--title", "--artist", "--album", "--year",
                                         "--genre", "--comment"};
  std::optional<std::string> given[vexalo::kTagItemCount];
  std::string path;
  vexalo::TagTextOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // --cp949-tags may appear anywhere, and repeating it changes nothing.
    if (a == "--cp949-tags") {
      options.writeKoreanAsCp949 = true;
      continue;
    }
    int item = -1;
    for (int k = 0; k < vexalo::kTagItemCount; ++k)
      if (a == kOptions[k]) item = k;
    if (item >= 0) {
      if (i + 1 >= args.size()) return vexalo::cli::UsageError(kSetTags, a + " needs a value");
      // A repeated option replaces its earlier value, so the last one wins.
      given[item] = args[++i];
      continue;
    }
    // A bare "-" is not an option and is taken as the song path.
    if (a.size() > 1 && a[0] == '-') return vexalo::cli::UsageError(kSetTags, "unknown option " + a);
    if (!path.empty()) return vexalo::cli::UsageError(kSetTags, "expects one SONG");
    path = a;
  }
  if (path.empty()) return vexalo::cli::UsageError(kSetTags, "expects SONG");

  // A genre of the list (its number or its name) is written as "(17)Rock"; any other text as it is.
  std::optional<std::string> genre;
  if (given[vexalo::kTagGenre]) {
    const std::string& g = *given[vexalo::kTagGenre];
    // A number, signed or not, is meant as one of the list.
    const std::string unsigned_ = !g.empty() && (g[0] == '-' || g[0] == '+') ? g.substr(1) : g;
    const bool digits = !unsigned_.empty() && unsigned_.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
      // Example: "17" and "+17" give 17, while "-1", "00017" (over four characters) and any number
      // past the list are refused.
      const long n = g.size() > 4 || g[0] == '-' ? -1 : std::strtol(g.c_str(), nullptr, 10);
      if (n < 0 || n >= vexalo::kGenreCount)
        return vexalo::cli::UsageError(kSetTags, "--genre takes a number from 0 to 125, a name of the list or any other text");
      genre = vexalo::GenreSlotText(static_cast<int>(n));
    } else if (const int listed = FindGenreIgnoringCase(g); listed >= 0) {
      genre = vexalo::GenreSlotText(listed);
    } else {
      // Any text that is neither a number nor a listed name is written as given.
      genre = g;
    }
  }
  for (int item = 0; item < vexalo::kTagItemCount; ++item) {
    if (!given[item]) continue;
    // The raw --genre text is checked here, not the slot text built from it.
    if (!IsUtf8(*given[item]))
      return vexalo::cli::UsageError(kSetTags, std::string(kOptions[item]) + " is not UTF-8 text");
    // The editor's field holds so many bytes; a longer text would be cut, not written as given.
    const std::size_t capacity = vexalo::TagTextCapacity(item);
    if (given[item]->size() > capacity)
      return vexalo::cli::UsageError(kSetTags, std::string(kOptions[item]) + " has " + std::to_string(given[item]->size()) +
                                                   " bytes; " + (item == vexalo::kTagComment ? "a comment" : "a tag text") +
                                                   " holds at most " + std::to_string(capacity));
  }

  if (given[vexalo::kTagYear]) {
    std::string why;
    const std::optional<std::string> year = vexalo::YearFieldValue(*given[vexalo::kTagYear], why);
    if (!year) return vexalo::cli::FailWith(vexalo::kYearErrorText, "--year " + why);
    // The value YearFieldValue returns replaces the given year, so the normalised form is what
    // gets written.
    given[vexalo::kTagYear] = *year;
  }

  const std::unique_ptr<vexalo::SongFile> song = vexalo::cli::RequireSongFile(path);
  if (!song) return vexalo::cli::kExitError;
  // The fields are read under the lock they are written under: a writer between the two would
  // otherwise have its change replaced by this reading.
  vexalo::UpdateLock hold;
  if (!hold.Acquire(path))
    return vexalo::cli::FailWith(vexalo::TagWriteMessageOf(song->Texts(), vexalo::TagWriteResult::kWriteFailed), hold.Why());
  vexalo::SongTagReading reading;
  std::string why;
  // The same options are used for reading and for writing, so --cp949-tags also applies to the
  // reading.
  if (!song->ReadTags(reading, options, why)) return vexalo::cli::FailWith(song->Texts().openError, path + ": " + why);
  vexalo::TagFields fields = reading.fields;

  vexalo::TagEditorTexts texts = vexalo::TagEditorTextsFromSlots(fields);
  std::string* slots[vexalo::kTagItemCount] = {&texts.track, &texts.title, &texts.artist,
                                               &texts.album, &texts.year,  nullptr,
                                               &texts.comment};
  for (int item = 0; item < vexalo::kTagItemCount; ++item)
    if (slots[item] && given[item]) *slots[item] = *given[item];
  // Without --genre the file's genre stays as it reads.
  const std::string genreSlot = genre ? *genre : std::string(fields.Text(vexalo::kTagGenre));

  // FillTagSlots writes the edited texts and the genre slot back into fields.
  vexalo::FillTagSlots(texts, std::string_view(genreSlot), fields);
  std::vector<std::string> notes;
  const vexalo::TagWriteResult result = song->WriteTags(fields, options, &why, &notes);
  // TagWriteMessageOf gives null for success; any other message fails with the reason WriteTags
  // set.
  if (const char* message = vexalo::TagWriteMessageOf(song->Texts(), result)) return vexalo::cli::FailWith(message, why);
  // Notes, such as ID3v1 fields that did not fit, are printed only after a successful write.
  vexalo::cli::PrintNotes(notes);
  return vexalo::cli::kExitOk;
}

const vexalo::cli::Subcommand kSetTags{
    "set-tags", "write tag fields into a song's tags",
    "Usage: vexalo-sync set-tags SONG [--track T] [--title T] [--artist A] [--album A]\n"
    "                            [--year Y] [--genre N] [--comment C] [--cp949-tags]\n"
    "Does what the tag editor does when it opens on SONG and OK is pressed: the fields start\n"
    "from the file's tags, and only the options given change anything. --genre takes a number of\n"
    "the editor's list (0-125) or its name, written as \"(17)Rock\" into an ID3v2 tag and as\n"
    "\"Rock\" into Vorbis comments and M4A items, or any other text, written as it is. --year\n"
    "takes a year (2001) or a date and time (2001-05, 2001-05-06, 2001-05-06T10, ...T10:20,\n"
    "...T10:20:30); any other text is refused.\n"
    "Texts are UTF-8 on the command line, at most 511 bytes each, a comment 1048576 (longer ones\n"
    "are refused).\n"
    "FLAC and Ogg files get Vorbis comments (TRACKNUMBER TITLE ARTIST ALBUM DATE GENRE COMMENT:\n"
    "the first value replaced, further values and every other comment and picture kept), M4A\n"
    "files items (trkn, a number or number/total, ©nam ©ART ©alb ©day ©gen ©cmt), WAV and AIFF\n"
    "files the ID3v2 tag in their ID3 chunk by the rules below (and a WAV's INFO list the changed\n"
    "fields it has). Such a file is written anew beside itself and renamed over it. For MP3 files:\n"
    "A text ISO-8859-1 can hold is stored so; any other (Hangul) as UTF-16, or with --cp949-tags\n"
    "as CP949 bytes marked ISO-8859-1, the form older Korean players read. Fields not given keep\n"
    "their frames byte for byte, and a field without a frame gets none. Every other frame is kept.\n"
    "An ID3v2.3 or 2.4 tag in front keeps its version; an ID3v2.2 tag, one with unsynchronisation\n"
    "or an extended header, and a tag appended after the audio become an ID3v2.3 tag in front.\n"
    "An ID3v1 tag at the end gets the changed fields where they fit (ISO-8859-1, 30 bytes);\n"
    "where one does not, a note on standard error says so. An MP3 file must hold MPEG audio.\n",
    Run};
const vexalo::cli::Registrar kRegistrar(kSetTags);

}  // namespace
