// Word timing over the editor-form lyrics. A stamped line is a long tag with its lyric lines; a
// short tag («MMSSCC») inside the lyric stands before the word it times; a long tag with no lyric
// right after a line (a pause group, which SRT export takes for a cue's end) is that line's end.
// The karaoke formats (TTML, ASS, SYLT syllables, enhanced LRC) read and write this model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/timed_lyrics.h"

namespace vexalo {

// The text from one word mark to the next; the first span of a line may have no time (text
// before the line's first mark). Its text may hold LF where a group has several lyric lines.
struct WordSpan {
  std::optional<std::uint32_t> millis;
  std::string text;
  bool operator==(const WordSpan&) const = default;
};

struct WordLine {
  std::uint32_t start = 0;
  std::optional<std::uint32_t> end;  // the line's end when stamped
  std::vector<WordSpan> spans;       // no spans: a group without lyric that ends no line
  bool operator==(const WordLine&) const = default;
  // The line's text without marks.
  std::string Text() const;
  bool HasWordTimes() const;
};

struct WordLyrics {
  std::vector<std::string> leading;  // lines before the first long tag
  std::vector<WordLine> lines;       // in time order (lines of one time keep their order)
  bool operator==(const WordLyrics&) const = default;
  bool HasWordTimes() const;
  bool HasLineEnds() const;
};

// Reads editor-form lyrics. Blank lyric lines at a group's end are left out.
WordLyrics ReadWordLyrics(std::string_view editorText);
// Writes the model back as editor form: each line a long tag, its lyric (short tags before timed
// spans, LF as CR LF), and a long tag of its own for a stamped end. Lines end in CR LF.
std::string WordLyricsToEditorForm(const WordLyrics& lyrics);

// When a line is shown until: its end, else the next line's start, else `lastMillis` after its
// start. Never before its start.
std::uint32_t LineShownUntil(const WordLyrics& lyrics, std::size_t index, std::uint32_t lastMillis = 5'000);

// A line's text as a reader of a format that lays its lines out gives it: blanks and line
// breaks at the end of its text gone, and the marks of words left without text there too.
void TrimLineEnd(WordLine& line);

// When the word of span `index` ends: the next timed span's time, else `lineUntil`.
std::uint32_t WordEnd(const WordLine& line, std::size_t index, std::uint32_t lineUntil);

// Lines read from cues that each have a start and an end (TTML paragraphs, ASS dialogue): in time
// order, and a cue's end kept as the line's end where it says more than the next line's start (it
// comes before it), or for the last line where it is not `lastMillis` after the start.
struct CueLine {
  WordLine line;
  std::optional<std::uint32_t> end;
};
WordLyrics WordLyricsFromCues(std::vector<CueLine> cues, std::uint32_t lastMillis = 5'000);

// The same lyrics as every format reads them back: times rounded to 10 ms; a first span whose
// time is the line's start loses its mark when nothing stands before it (the line's start times
// that word); empty timed spans merged into the span before; a line's end that is its start or
// earlier than its last word dropped.
WordLyrics NormalizedWordLyrics(WordLyrics lyrics);

// How a line is cut into the units word mode stamps.
enum class WordUnits {
  kWords,      // at spaces
  kSyllables,  // at spaces, and each Hangul syllable, kana or han character a unit of its own
};

// Byte offsets in `text` (plain text, or an editor line with short tags) where the units begin.
// A unit begins at a character that is no blank after a blank or the line's start; in syllable
// mode also at every CJK character (a small kana, a long vowel mark or a combining mark stays with
// the character before). Short tags count as nothing.
std::vector<std::size_t> UnitStarts(std::string_view text, WordUnits units);

// A short tag that ends a lyric line with text before it and only blanks after it (a line's end
// while untimed lyric follows): where it begins.
std::optional<std::size_t> LineEndMarkAt(std::string_view line);

// The editor text with each line's end that stands as a mark at its text's end (LineEndMarkAt on
// a group's last lyric line, its time from the line's start to the next line's in time order) made
// a group without lyric after that line, as a stamped end otherwise stands (unless such a group
// comes next already): for the formats that write line times only (SRT, plain LRC). Everything
// else is kept byte for byte.
std::string LineEndMarksAsGroups(std::string_view editorText);

// True for the characters syllable mode times one by one.
bool IsCjkSyllable(char32_t c);

// Edits for word mode on editor text. Each returns the new text and the byte where the caret
// goes, or nothing when the edit does not apply (and `why` says so in a few words).
struct WordEdit {
  std::string text;
  std::size_t caret = 0;
};
// Stamps the next unit of the line that holds byte `at`: the first unit after the line's last
// short tag that has none before it. A line without a group above it first gets a long tag of the
// same time on a line of its own above it. The caret goes to the unit after the stamped one.
std::optional<WordEdit> StampNextWord(std::string_view text, std::size_t at, std::uint32_t millis, WordUnits units,
                                      std::string& why);
// Stamps the end of the group that holds byte `at`: a long tag without lyric after the group's
// last lyric line, or the time of the one already standing there changed.
std::optional<WordEdit> StampLineEnd(std::string_view text, std::size_t at, std::uint32_t millis, std::string& why);
// Takes back the last stamp of the group that holds byte `at`: its end when stamped, else its last
// short tag.
std::optional<WordEdit> UnstampLast(std::string_view text, std::size_t at, std::string& why);

// The short tag that times the word the caret at byte `at` stands on: the tag the caret is in or
// right before, else the last tag before it on its line with no blank between its end and the
// caret (so the caret right after the word still counts). Nothing on a long tag line.
std::optional<std::size_t> WordTagAtCaret(std::string_view text, std::size_t at);

// The times a word tag may move between: the word before it (or its group's start) and the word
// after it (or the next long tag: the line's end, or the next line).
struct WordTagRoom {
  std::uint32_t earliest = 0;
  std::uint32_t latest = kMaxShortTagMillis;
};
WordTagRoom WordTagNeighbours(std::string_view text, std::size_t tag);

// The short tag at `tag` moved by deltaMillis and kept within its neighbours' times. `millis` is
// its time after the move (the same text when it could not move).
std::string NudgeWordTag(std::string_view text, std::size_t tag, int deltaMillis, std::uint32_t& millis);

// Fill Line Words: times for the unstamped units of the stamped line that holds byte `at` (a
// group's lyric lines count as one line). Between two times the line already has (its start,
// stamped words, its end: a mark at its end, else the next long tag) each unit takes a share of
// the time in proportion to its length (characters that are no blank); each filled unit then
// moves to the voice onset `onset` finds near its time, when there is one within kFillSnapMillis
// that keeps the words in order, and the units after it share what is left. A first unit without
// a mark keeps the line's start as its time.
inline constexpr std::uint32_t kFillSnapMillis = 150;
using OnsetFinder = std::function<std::optional<std::uint32_t>(std::uint32_t)>;
struct FilledWords {
  WordEdit edit;                      // the text with a short tag before each filled unit
  std::vector<std::uint32_t> times;   // the filled units' times, in text order
  std::size_t snapped = 0;            // how many of them moved to an onset
};
std::optional<FilledWords> FillLineWords(std::string_view text, std::size_t at, WordUnits units,
                                         const OnsetFinder& onset, std::string& why);

// The word being sung at a play time: line `line` of the lyrics (in time order), span `span`.
struct WordAt {
  std::size_t line = 0;
  std::size_t span = 0;
  bool operator==(const WordAt&) const = default;
};
// The line whose start came last, when it has word marks, and its word whose time came last (a
// first span without a mark starts with the line), until the next word or the line's end (or
// the next line). Nothing before a line's first mark, after its end, or on blanks alone.
std::optional<WordAt> WordSungAt(const WordLyrics& lyrics, std::uint32_t millis);

// Where a word of `line` stands in a lyric as a panel shows it (the line's text, cut into rows
// and maybe cut short): the bytes from its first to past its last character that is no blank.
// Nothing when the lyric is not that line's text or does not reach the word's end.
struct ByteRange {
  std::size_t from = 0;
  std::size_t to = 0;
  bool operator==(const ByteRange&) const = default;
};
std::optional<ByteRange> WordInLyric(std::string_view lyric, const WordLine& line, std::size_t span);

// The editor's word times as the lyric panel reads them during playback: set on the UI thread
// whenever the panel's table is rebuilt, read by the playback worker; one lock.
class PanelWordTimes {
 public:
  void Set(WordLyrics lyrics);
  // The word sung at `millis` in a lyric the panel shows (WordSungAt, WordInLyric).
  std::optional<ByteRange> WordIn(std::string_view lyric, std::uint32_t millis) const;

 private:
  mutable std::mutex m_lock;
  WordLyrics m_lyrics;
};
extern PanelWordTimes SharedPanelWords;

}  // namespace vexalo
