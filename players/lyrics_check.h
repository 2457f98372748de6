// What each player will show of a song's lyrics, and what stands in its way: every sidecar and
// every embedded lyrics field is read back, and the traps players fall into are named with their
// fix. LRC, enhanced LRC, TTML and SRT sidecars are read as the players read them; word marks
// are counted, and checked for the blank after a mark.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_profiles.h"
#include "sync/lyrics_document.h"

namespace vexalo {

// An LRC text's stamps as a player meets them, in file order.
struct LrcScan {
  std::vector<std::uint32_t> stamps;  // milliseconds, every stamp of every line, in file order
  std::vector<std::uint32_t> textStamps;  // the stamps of lines with text, in file order
  std::size_t wordMarkCount = 0;      // <mm:ss.xx> word marks
  std::size_t textLines = 0;          // lines with text, stamped or not
  int offsetMillis = 0;               // the [offset:] tag's value; 0 without one
  std::size_t orderLine = 0;          // first line (from 1) whose stamp is earlier than the line's before
  bool wordMarks = false;             // <mm:ss.xx> word marks
  // First line (from 1) with a blank right after a word mark: with the marks taken out its words
  // stand two blanks apart (or the line begins with one). Enhanced LRC puts a word's blank before
  // the next mark.
  std::size_t wordSpaceLine = 0;
};
LrcScan ScanLrc(std::string_view text);

// An LRC text (UTF-8) as players agree on it: the [offset:] put into the stamps (a stamp shows
// at its time less the offset, never before 0:00.00) and its tag left out, one line per stamp in
// time order (lines of one time keep their order), the lines without a stamp before the first
// stamped one kept at the top, other ID tags kept, LF line breaks. Characters stay as they are.
std::string BakeLrc(std::string_view text);

// One copy of the lyrics: a sidecar file or an embedded field.
struct LyricsCopy {
  LyricsPlace place = LyricsPlace::kLrc;
  std::string path;   // the sidecar's path; the song's for an embedded field
  std::string label;  // "song.lrc", "SYLT", "LYRICS", ...
  bool lookedInto = true;  // false: a sidecar too large to be lyrics, not read
  std::string text;   // the lyrics as UTF-8 (for a SYLT: one line per entry)
  std::vector<std::uint32_t> stamps;  // in the order the copy holds them
  std::vector<std::uint32_t> textStamps;  // the stamps of lines with text: what copies are compared by
  std::size_t words = 0;  // word times: words with a time of their own, counted alike in every place
  std::string badCues;    // .ttml/.srt: what a player cannot read of it ("" when it reads all)
  LyricsDocumentKind document = LyricsDocumentKind::kLrc;  // an embedded field's text: LRC, TTML or ASS
  std::size_t lines = 0;  // lines a player shows: one per stamp with text, or the text's lines when untimed
  int offsetMillis = 0;
  std::size_t orderLine = 0;
  bool wordMarks = false;
  std::size_t wordSpaceLine = 0;
  bool utf8Bom = false, utf16 = false, notUtf8 = false;  // a sidecar's bytes
  std::size_t frameBytes = 0;  // a SYLT or USLT frame's data
  std::string frameHead;       // its first bytes (encoding, language, description)
  bool Timed() const { return !stamps.empty(); }
};

enum class ProblemKind {
  kBom,         // a sidecar begins with a UTF-8 byte-order mark
  kUtf16,       // an .lrc (.lrc8, .elrc) file in UTF-16
  kNotUtf8,     // a sidecar read as UTF-8 holds other bytes
  kSyltTooLong, // a SYLT a player cuts short (Rockbox: 4 KiB)
  kSyltOnly,    // a SYLT and no USLT, for a player that reads no SYLT and finds nothing else
  kDisagree,    // two copies whose times differ
  kOffset,      // a nonzero [offset:]
  kOrder,       // stamps out of order
  kPastEnd,     // a stamp past the song's end
  kWordSpaces,  // word marks with a blank after them
  kBadCues,     // a .ttml that is no TTML document, an .srt block without cue times
  kMarkup,      // an embedded field holds a TTML document or ASS script, for a player that shows it as text
};
// "bom", "utf16", "not-utf8", "sylt-too-long", "sylt-only", "disagree", "offset", "order", "past-end",
// "word-spaces", "bad-cues", "markup".
const char* ProblemCode(ProblemKind kind);

struct CheckProblem {
  ProblemKind kind;
  int copy = -1;         // the copy it is in (-1: the song)
  PlayerSet players = 0; // the players it troubles
  std::string what;      // what is wrong, for the user
  std::string fix;       // what mends it
  bool fixable = false;  // `check --fix` mends it
};

struct SongCheck {
  std::string path;
  std::string family;    // "MP3", "FLAC", ...
  std::string error;     // the song could not be checked: why (nothing else is filled then)
  std::optional<std::uint32_t> lengthMillis;
  std::vector<LyricsCopy> copies;
  std::array<int, kPlayerCount> shows{};  // per player the copy it shows, -1 for none
  std::vector<CheckProblem> problems;
  PlayerSet players = 0;  // the players checked for
  bool HasLyrics() const { return !copies.empty(); }
  bool LineSynced() const;
  bool WordSynced() const;
};

// Reads the song at `path` and every lyrics copy it has, and works out what `players` will show.
SongCheck CheckSong(const std::string& path, PlayerSet players);

// "m:ss.xx".
std::string StampText(std::uint32_t millis);

// The length of the MPEG audio between `audioStart` and `audioEnd` of the file whose first bytes
// from `audioStart` are `head`: from a Xing, Info or VBRI header, else from the first frame's bit
// rate. Nothing when no Layer III frame is found there.
std::optional<std::uint32_t> Mp3LengthMillis(std::string_view head, std::uint64_t audioBytes);

}  // namespace vexalo
