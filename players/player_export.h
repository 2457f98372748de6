// Writing what players read: the sidecars and embedded fields of the chosen profiles, each place
// written only when it would read otherwise than it does (a second export changes nothing, file
// times included), through the safe rewrite (sidecars: a temporary file renamed over the old one
// under its lock; songs: the song file port's save). A place that holds other lyrics is never
// lost: it is left for the user, or its old content is kept beside the song before it is
// written. Also the check's fixes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "players/lyrics_check.h"
#include "players/player_profiles.h"
#include "sync/lrc_format.h"

namespace vexalo {

// Lyrics to export, in editor form (CP949) with their LRC ID tags.
struct ExportLyrics {
  std::string editorText;
  LrcTags tags;
  std::string from;  // where they came from, for the user
};

// A lyrics file (LRC of any encoding, or SyncText). False with `why`.
bool LyricsFromFile(const std::string& path, ExportLyrics& out, std::string& why);
// The song's own lyrics: embedded, as opening it takes them, else its .lrc, .lrc8 or .elrc file.
// False with `why` when it has none or they cannot be read.
bool LyricsOfSong(const std::string& songPath, ExportLyrics& out, std::string& why);

struct ExportStep {
  std::string path;   // the file written (a sidecar, or the song)
  std::string place;  // ".lrc", "USLT", "LYRICS", "©lyr", ...
  // kByHand: the place holds other lyrics than those exported and was left as it is.
  enum class Result { kWritten, kUnchanged, kFailed, kByHand } result = Result::kUnchanged;
  std::string why;    // kFailed, kByHand: what and why
  std::string kept;   // kWritten: the file the place's old, other lyrics were kept in ("" none)
};

// What an export does with a place that holds other lyrics than it writes (after both are
// normalised to 10 ms): leaves it to the user, or keeps its old content beside the song (a
// sidecar NAME as NAME.bak, a field as SONG.FIELD.bak.lrc, numbered when that exists) and then
// writes it.
enum class OtherLyrics { kLeave, kKeepAndWrite };

// Whether two editor-form texts say the same lyrics: the same lines with text in the same order,
// at the same times to 10 ms (when both are timed), and their word times too (when both have
// them). ID tags, blank lines and the form of the file do not count.
bool SameLyrics(std::string_view a, std::string_view b);

struct ExportReport {
  std::vector<ExportStep> steps;
  bool Failed() const;
  // A place held other lyrics and was left for the user.
  bool LeftByHand() const;
  // "wrote a.lrc (.lrc)" lines, one per step.
  std::string Text() const;
};

// The bytes of the sidecar `place` written for `players`, UTF-8 without a byte-order mark: LRC
// with LF breaks (enhanced, with the word marks, where SidecarKeepsWordMarks says so), or for
// .ttml the TTML document.
std::string SidecarBytes(const ExportLyrics& lyrics, LyricsPlace place = LyricsPlace::kLrc,
                         PlayerSet players = kEveryPlayer);

// Writes `places` of the song at `songPath` from `lyrics`, the sidecars' forms as for `players`.
ExportReport ExportPlaces(const std::string& songPath, const ExportLyrics& lyrics, const std::vector<LyricsPlace>& places,
                          PlayerSet players = kEveryPlayer, OtherLyrics other = OtherLyrics::kLeave);
// Writes what `players` read, for the song's kind.
ExportReport ExportForPlayers(const std::string& songPath, const ExportLyrics& lyrics, PlayerSet players,
                              OtherLyrics other = OtherLyrics::kLeave);

// Mends the check's fixable problems of a song: sidecars written again in UTF-8 without a mark,
// offsets put into the stamps and lines put in time order (in the copy that has them), and an
// export from the song's own lyrics for players that need another place. Nothing is written for a
// song without fixable problems; a copy that changed since the check is left as it is, and a
// place whose lyrics change has its old content kept beside the song first.
ExportReport FixSong(const SongCheck& song);

}  // namespace vexalo
