/*
 * Works out, for one song, which lyrics copies it carries, what each checked player shows and what
 * will go wrong. CheckSong opens the song and reads the embedded copies (ID3 frames for MP3, tag
 * fields or a held ID3 tag otherwise), then the sidecar files beside it; each copy is read into
 * stamps, line and word counts and flags. WorkOutShows then picks an index into copies per player,
 * and FindProblems turns the flags into problems naming only the players shown that copy, so
 * copies must be complete before either runs.
 */
#include "players/lyrics_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/input_file.h"
#include "common/text_codec.h"
#include "common/text_encoding.h"
#include "decode/av_decode_job.h"
#include "songfile/song_file.h"
#include "sync/lyrics_document.h"
#include "sync/lyrics_file_text.h"
#include "sync/srt_format.h"
#include "sync/timed_lyrics.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"
#include "syncmp3/lyrics_frames.h"
#include "tags/id3v2_source.h"
#include "tags/mpeg_audio_probe.h"
#include "tags/tagged_song.h"

namespace vexalo {

namespace {

using P = LyricsPlace;

// Sidecars larger than the lyrics input limit are no lyrics; they are named, not read.
constexpr std::uint64_t kMostSidecarBytes = 64u << 20;
// Times two copies may differ by and still agree: LRC keeps hundredths, SYLT milliseconds.
constexpr std::uint32_t kAgreeMillis = 10;
// Bytes after the ID3v2 tag in which the first MPEG audio frame is looked for.
constexpr std::size_t kMp3HeadBytes = 64 * 1024;
// An [offset:] past a day is taken as a day.
constexpr long long kMostOffsetMillis = 86'400'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "[mm:ss]", "[mm:ss.x]", "[mm:ss.xx]", "[mm:ss.xxx]" (also ':' before the fraction) at `i`: its
// time and length, or 0.
std::size_t StampAt(std::string_view s, std::size_t i, char open, char close, std::uint32_t& millis) {
  // For "[01:02.5]" the minutes are 1, the seconds 2 and the fraction 5 x 100, giving 62,500 ms
  // and a length of 9; "[01:02.05]" gives 62,050. Any malformed part returns 0 and leaves millis
  // untouched.
  std::size_t j = i;
  if (j >= s.size() || s[j] != open) return 0;
  ++j;
  std::uint64_t minutes = 0;
  const std::size_t minuteStart = j;
  while (j < s.size() && IsDigit(s[j]) && j - minuteStart < 5) minutes = minutes * 10 + (s[j++] - '0');
  // At most five minute digits are read; a sixth leaves a digit where ':' must be, so the stamp is
  // rejected.
  if (j == minuteStart || j >= s.size() || s[j] != ':') return 0;
  ++j;
  if (j + 2 > s.size() || !IsDigit(s[j]) || !IsDigit(s[j + 1])) return 0;
  const unsigned seconds = (s[j] - '0') * 10 + (s[j + 1] - '0');
  j += 2;
  if (seconds >= 60) return 0;
  unsigned fraction = 0, scale = 1000;
  if (j < s.size() && (s[j] == '.' || s[j] == ':')) {
    ++j;
    const std::size_t start = j;
    // Each fraction digit is worth a tenth of the one before; a fourth digit stops the loop and
    // then fails the closing check.
    while (j < s.size() && IsDigit(s[j]) && j - start < 3) {
      scale /= 10;
      fraction += (s[j++] - '0') * scale;
    }
    if (j == start) return 0;
  }
  if (j >= s.size() || s[j] != close) return 0;
  // 99,999 minutes is about 6.0e9 ms, past the 32-bit range, so the time is capped at UINT32_MAX.
  millis = static_cast<std::uint32_t>(std::min<std::uint64_t>(minutes * 60'000 + seconds * 1000 + fraction, UINT32_MAX));
  return j + 1 - i;
}

// n is how many continuation bytes the lead byte calls for; stray continuation bytes, C0, C1 and
// leads above F4 get 4 and fail.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 4;
    if (n == 4 || s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Words with a time of their own in lyrics of editor form, counted alike for every place: the
// timed words of each line with text (a line's end mark and a blank line-end group are none). A
// line's first word starts at the line's time: a SYLT entry or TTML span gives it a mark of its
// own, the editor's form none, so in a line with word times it counts as timed either way.
std::size_t TimedWords(std::string_view editor) {
  std::size_t words = 0;
  for (const WordLine& line : ReadWordLyrics(editor).lines) {
    if (line.Text().find_first_not_of(" \t\r\n") == std::string::npos) continue;
    std::size_t timed = 0;
    for (const WordSpan& span : line.spans)
      if (span.millis) ++timed;
    const WordSpan* first = line.spans.empty() ? nullptr : &line.spans.front();
    // A line whose spans are an untimed "Hello" and then a timed "world" counts 2; a line with no
    // timed span counts 0 even when its first word has text.
    if (timed != 0 && first && !first->millis && first->text.find_first_not_of(" \t") != std::string::npos) ++timed;
    words += timed;
  }
  return words;
}

void TakeScan(LyricsCopy& copy) {
  const LrcScan scan = ScanLrc(copy.text);
  copy.stamps = scan.stamps;
  copy.textStamps = scan.textStamps;
  // Plain LRC without <mm:ss> word marks is never converted and counts zero words.
  copy.words = scan.wordMarkCount ? TimedWords(LrcToEditorForm(copy.text).editorText) : 0;
  // A stamp without text (a line's end) is no line.
  copy.lines = scan.stamps.empty() ? scan.textLines : scan.textStamps.size();
  copy.offsetMillis = scan.offsetMillis;
  copy.orderLine = scan.orderLine;
  copy.wordMarks = scan.wordMarks;
  copy.wordSpaceLine = scan.wordSpaceLine;
}

enum class CueForm { kTtml, kAss, kSrt };

// A TTML document, ASS script or SRT file read as the editor's readers take it: each line with
// text a stamp, each timed word counted; what a player cannot read of it in badCues.
void TakeCues(LyricsCopy& copy, CueForm form) {
  std::string editor;
  if (form != CueForm::kSrt) {
    const LyricsDocumentKind kind = form == CueForm::kTtml ? LyricsDocumentKind::kTtml : LyricsDocumentKind::kAss;
    LyricsDocumentImport imported = ImportLyricsDocument(copy.text, kind);
    // On a failed import only badCues is set: stamps, lines and words stay as the copy had them.
    if (!imported.ok) {
      copy.badCues = std::string("it is no ") + LyricsDocumentName(kind) + " document" +
                     (imported.problems.empty() ? "" : ": " + imported.problems.front().text);
      return;
    }
    editor = std::move(imported.editorText);
  } else {
    SrtImport imported = SrtToEditorForm(copy.text);
    // SRT problems do not stop the reading: the first one is kept in badCues and the editor text
    // is still counted.
    if (!imported.problems.empty())
      copy.badCues = "line " + std::to_string(imported.problems.front().line) + ": " + imported.problems.front().text;
    editor = std::move(imported.editorText);
  }
  for (const WordLine& line : ReadWordLyrics(editor).lines) {
    if (line.Text().find_first_not_of(" \t\r\n") == std::string::npos) continue;
    // Each line with text gives its start as a stamp, and blank lines give none, so textStamps can
    // simply copy stamps.
    copy.stamps.push_back(line.start);
  }
  copy.words = TimedWords(editor);
  copy.textStamps = copy.stamps;
  copy.wordMarks = copy.words != 0;
  copy.lines = copy.stamps.size();
}

// An embedded field's text: LRC, or a TTML document or ASS script kept there.
void TakeFieldText(LyricsCopy& copy) {
  // Anything not recognised as TTML or ASS, plain text included, goes through the LRC scan.
  copy.document = LyricsDocumentKindOf(copy.text);
  switch (copy.document) {
    case LyricsDocumentKind::kTtml: TakeCues(copy, CueForm::kTtml); break;
    case LyricsDocumentKind::kAss: TakeCues(copy, CueForm::kAss); break;
    default: TakeScan(copy); break;
  }
}

// A sidecar's bytes: its encoding as players meet it, and its text.
void ReadSidecar(LyricsCopy& copy, const std::string& bytes) {
  std::string_view body = bytes;
  // A UTF-8 mark is flagged and stripped; a UTF-16 mark is flagged and the rest is decoded at
  // once, with the byte order taken from the mark's first byte.
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
    copy.utf8Bom = true;
    body.remove_prefix(3);
  } else if (body.size() >= 2 && (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF")) {
    copy.utf16 = true;
    copy.text = Utf16ToUtf8(body.substr(2), body[0] == '\xFE');
  } else {
    const EncodingGuess guess = DetectTextEncoding(body);
    // Without a mark, UTF-16 is only guessed, and the text is left for DecodeText below.
    if (guess.encoding == TextEncoding::Utf16Le || guess.encoding == TextEncoding::Utf16Be) copy.utf16 = true;
  }
  // Text is empty here unless the UTF-16 branch filled it; valid UTF-8 is kept byte for byte, and
  // anything else is flagged notUtf8 and decoded with an automatic guess.
  if (copy.text.empty()) {
    if (copy.utf16) {
      copy.text = DecodeText(body, EncodingChoice::Automatic).utf8;
    } else if (ValidUtf8(body)) {
      copy.text = std::string(body);
    } else {
      copy.notUtf8 = true;
      copy.text = DecodeText(body, EncodingChoice::Automatic).utf8;
    }
  }
  // TTML and SRT sidecars go to the cue readers; every other place, kTxt included, goes through
  // the LRC scan.
  if (copy.place == P::kTtml || copy.place == P::kSrt) {
    TakeCues(copy, copy.place == P::kTtml ? CueForm::kTtml : CueForm::kSrt);
    return;
  }
  TakeScan(copy);
}

// A USLT body's text as UTF-8: encoding, language, description, text.
std::string UsltText(std::string_view body) {
  // The body is one encoding byte, three language bytes, a terminated description and then the
  // text; fewer than four bytes give no text.
  if (body.size() < 4) return {};
  const unsigned char encoding = static_cast<unsigned char>(body[0]);
  std::string_view rest = body.substr(4);
  const bool wide = encoding == kId3Utf16 || encoding == kId3Utf16Be;
  std::size_t end = 0;
  // A wide description ends at a zero pair on an even offset, so a zero byte inside a character
  // does not end it; with no terminator, narrow or wide, nothing is left as text.
  if (wide) {
    while (end + 1 < rest.size() && !(rest[end] == 0 && rest[end + 1] == 0)) end += 2;
    rest.remove_prefix(std::min(rest.size(), end + 2));
  } else {
    end = rest.find('\0');
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // kId3Utf16 text follows its own byte-order mark and gets the order flag false without one,
  // while kId3Utf16Be always gets true.
  if (encoding == kId3Utf16) {
    if (rest.size() >= 2 && (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF"))
      return Utf16ToUtf8(rest.substr(2), rest[0] == '\xFE');
    return Utf16ToUtf8(rest, false);
  }
  if (encoding == kId3Utf16Be) return Utf16ToUtf8(rest, true);
  // Any other encoding byte is taken as UTF-8 when the bytes are valid UTF-8, else as Latin-1.
  if (encoding == kId3Utf8 || ValidUtf8(rest)) return std::string(rest);
  return Latin1ToUtf8(rest);
}

// The SYLT and USLT frames of an ID3v2 tag, the first of each.
void TakeLyricsFrames(const Id3Tag& tag, const std::string& songPath, double millisPerMpegFrame,
                      std::vector<LyricsCopy>& copies) {
  bool sylt = false, uslt = false;
  for (const Id3Frame& frame : tag.frames) {
    const bool isSylt = frame.id == "SYLT";
    // Frames other than SYLT and USLT, and any after the first one taken of each kind, are
    // skipped.
    if ((!isSylt && frame.id != "USLT") || (isSylt ? sylt : uslt)) continue;
    std::string body;
    if (!frame.PlainData(body)) continue;
    LyricsCopy copy;
    copy.place = isSylt ? P::kSylt : P::kUslt;
    copy.path = songPath;
    copy.label = PlaceName(copy.place);
    copy.frameBytes = frame.data.size();
    copy.frameHead = body.substr(0, 256);
    if (isSylt) {
      ParsedLyricsFrame parsed;
      std::string why;
      // A frame whose data or SYLT body cannot be read is dropped without setting sylt, so a later
      // SYLT frame still gets its turn.
      if (!ParseSyltBody(body, parsed, why, millisPerMpegFrame)) continue;
      const TimedLyrics timed = ReadTimedLyrics(parsed.editorText);
      for (const TimedGroup& group : timed.groups) {
        copy.stamps.push_back(group.millis);
        std::string line;
        for (std::string_view l : group.lines) {
          // Short tags in an entry's text mark word times; they are stripped from the line kept as
          // the copy's text.
          if (WithoutShortTags(l) != l) copy.wordMarks = true;
          line += WithoutShortTags(l);
        }
        // Every entry's time goes into stamps, but only entries with visible text go into
        // textStamps and the line count.
        if (line.find_first_not_of(" \t\r") != std::string::npos) copy.textStamps.push_back(group.millis);
        copy.text += line + "\n";
      }
      if (copy.wordMarks) copy.words = TimedWords(parsed.editorText);
      // orderLine is the 1-based entry number: stamps 1,000, 3,000, 2,000 give 3.
      for (std::size_t i = 1; i < copy.stamps.size() && copy.orderLine == 0; ++i)
        if (copy.stamps[i] < copy.stamps[i - 1]) copy.orderLine = i + 1;
      copy.lines = copy.textStamps.size();
      sylt = true;
    } else {
      copy.text = UsltText(body);
      TakeFieldText(copy);
      uslt = true;
    }
    copies.push_back(std::move(copy));
  }
}

void ReadMp3(SongCheck& out) {
  InputFile in;
  if (!in.Open(out.path)) {
    out.error = in.Why();
    return;
  }
  const SourceReader read = DescriptorReader(in.Fd());
  const Id3Layout layout = LocateTags(read, in.Size());
  // The head is at most 64 KiB after the tag, and empty when audioStart is not below audioEnd; the
  // inner min keeps the subtraction from wrapping.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(kMp3HeadBytes, layout.audioEnd - std::min(layout.audioEnd, layout.audioStart))), '\0');
  if (!head.empty() && in.ReadAt(head.data(), head.size(), layout.audioStart) != static_cast<ssize_t>(head.size())) {
    out.error = in.Why().empty() ? "it cannot be read" : in.Why();
    return;
  }
  out.lengthMillis = Mp3LengthMillis(head, layout.audioEnd - layout.audioStart);
  Id3Tag tag;
  std::string why;
  bool haveTag = false;
  // A front tag is read from offset 0; a trailing tag is read only when there is none in front, so
  // at most one tag is read.
  if (layout.frontBytes != 0) {
    haveTag = ReadId3Tag(read, 0, in.Size(), tag, why);
  } else if (layout.trailingBytes != 0) {
    haveTag = ReadId3Tag(read, layout.trailingStart, layout.trailingStart + layout.trailingBytes, tag, why);
  }
  if (haveTag) TakeLyricsFrames(tag, out.path, MillisPerMpegFrame(out.path), out.copies);
}

void ReadTagged(SongCheck& out) {
  TaggedSongReading reading;
  std::string why;
  if (!ReadTaggedSong(out.path, reading, TagTextOptions{}, why)) {
    out.error = why;
    return;
  }
  {
    AvSongDecoder decoder;
    // The length is stated samples x 1000 / rate, so 441,000 samples at 44,100 Hz give 10,000 ms;
    // a decoder that fails to open only leaves the length unset.
    if (decoder.OpenFile(out.path, why) && decoder.Facts().statedSamples >= 0 && decoder.Facts().songRate > 0)
      out.lengthMillis = static_cast<std::uint32_t>(decoder.Facts().statedSamples * 1000 / decoder.Facts().songRate);
  }
  // Chunk-based songs carry lyrics only in a held ID3 tag, whose SYLT gets 0 as
  // millisPerMpegFrame.
  if (IsChunkKind(reading.kind)) {
    Id3Tag tag;
    if (reading.id3Tag && ReadId3Tag(MemoryReader(*reading.id3Tag), 0, reading.id3Tag->size(), tag, why))
      TakeLyricsFrames(tag, out.path, 0, out.copies);
    return;
  }
  const bool mp4 = reading.kind == TaggedKind::kMp4;
  // reading.lyrics is preferred when it is non-empty, else plainLyrics; only one field becomes a
  // copy.
  const std::optional<std::string>& field =
      reading.lyrics && !reading.lyrics->empty() ? reading.lyrics : reading.plainLyrics;
  if (!field || field->empty()) return;
  LyricsCopy copy;
  copy.place = mp4 ? P::kMp4 : P::kVorbis;
  copy.path = out.path;
  copy.label = mp4 ? PlaceName(P::kMp4) : (field == reading.lyrics ? "LYRICS" : "UNSYNCEDLYRICS");
  copy.text = *field;
  TakeFieldText(copy);
  out.copies.push_back(std::move(copy));
}

void ReadSidecars(SongCheck& out) {
    // This list fixes the order in which sidecar copies follow the embedded ones in copies.
    for (LyricsPlace place : {P::kLrc, P::kLrc8, P::kElrc, P::kTtml, P::kSrt, P::kTxt}) {
    const std::string path = SidecarPath(out.path, place);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    LyricsCopy copy;
    copy.place = place;
    copy.path = path;
    copy.label = BaseName(path);
    std::string bytes, why;
    std::uint64_t size = 0;
    // An oversized or unreadable sidecar still becomes a copy, with lookedInto false, so the
    // report can name it.
    if (!ReadInputFile(path, kMostSidecarBytes, bytes, size, why) || size > kMostSidecarBytes) {
      copy.lookedInto = false;
    } else {
      ReadSidecar(copy, bytes);
    }
    out.copies.push_back(std::move(copy));
  }
}

// Who shows what: per player, the first place in its order that the song has.
void WorkOutShows(SongCheck& out, SongKind kind) {
  // Players not in out.players keep -1. PlayerReads can rule a place out for this song kind, and
  // find_if takes the earliest copy at a place, so a player never shows a later copy from the same
  // place.
  out.shows.fill(-1);
  for (const PlayerProfile& profile : PlayerProfiles()) {
    if (!(out.players & PlayerBit(profile.player))) continue;
    for (LyricsPlace place : profile.reads) {
      if (!PlayerReads(profile, place, kind)) continue;
      const auto it = std::find_if(out.copies.begin(), out.copies.end(), [place](const LyricsCopy& c) { return c.place == place; });
      if (it == out.copies.end()) continue;
      out.shows[static_cast<std::size_t>(profile.player)] = static_cast<int>(it - out.copies.begin());
      break;
    }
  }
}

PlayerSet ShownBy(const SongCheck& song, int copy) {
  PlayerSet set = 0;
  for (int p = 0; p < kPlayerCount; ++p)
    if (song.shows[p] == copy) set |= PlayerBit(static_cast<Player>(p));
  return set;
}

// Players among `set` that read sidecars as UTF-8 only.
PlayerSet Utf8OnlyReaders(PlayerSet set) {
  PlayerSet out = 0;
  for (const PlayerProfile& profile : PlayerProfiles())
    if ((set & PlayerBit(profile.player)) && profile.utf8Only) out |= PlayerBit(profile.player);
  return out;
}

// A problem naming no player is dropped, so callers pass 0 or a narrowed set to keep it out.
void Add(SongCheck& song, ProblemKind kind, int copy, PlayerSet players, std::string what, std::string fix, bool fixable) {
  if (players == 0) return;
  song.problems.push_back({kind, copy, players, std::move(what), std::move(fix), fixable});
}

void FindProblems(SongCheck& song, SongKind kind) {
  for (int i = 0; i < static_cast<int>(song.copies.size()); ++i) {
    const LyricsCopy& c = song.copies[static_cast<std::size_t>(i)];
    const PlayerSet shownBy = ShownBy(song, i);
    if (c.utf8Bom)
      Add(song, ProblemKind::kBom, i, shownBy,
          c.label + " begins with a UTF-8 byte-order mark: the first line can lose its time",
          "write it again without the mark", true);
    if (c.utf16)
      Add(song, ProblemKind::kUtf16, i, shownBy, c.label + " is UTF-16: players read lyrics files as UTF-8",
          "write it again as UTF-8", true);
    if (c.notUtf8) {
      // An .lrc8 file troubles every player showing it; other places trouble only the UTF-8-only
      // readers.
      const PlayerSet troubled = c.place == P::kLrc8 ? shownBy : Utf8OnlyReaders(shownBy);
      Add(song, ProblemKind::kNotUtf8, i, troubled,
          c.label + " is not UTF-8" + (c.place == P::kLrc8 ? " (an .lrc8 file must be)" : ": it shows garbled"),
          "write it again as UTF-8", true);
    }
    if (c.place == P::kSylt && kind == SongKind::kMp3) {
      const PlayerSet cutters = shownBy & PlayerBit(Player::kRockbox);
      // The set is passed only at or above that player's frameLimit; otherwise 0 goes in and Add
      // drops the problem.
      Add(song, ProblemKind::kSyltTooLong, i, c.frameBytes >= ProfileOf(Player::kRockbox).frameLimit ? cutters : 0,
          "the SYLT frame holds " + std::to_string(c.frameBytes) + " bytes: Rockbox reads its first 4 KiB only",
          "export for Rockbox (an .lrc8 file, read before the frame)", true);
    }
    if (c.offsetMillis != 0)
      Add(song, ProblemKind::kOffset, i, shownBy,
          c.label + " has [offset:" + std::to_string(c.offsetMillis) + "]: players apply it with opposite signs",
          "put the offset into the stamps", true);
    if (c.orderLine != 0)
      Add(song, ProblemKind::kOrder, i, shownBy,
          c.label + ": the stamp of " + (c.place == P::kSylt ? "entry " : "line ") + std::to_string(c.orderLine) +
              " is earlier than the one before",
          "put the lines in time order", true);
    if (!c.badCues.empty())
      Add(song, ProblemKind::kBadCues, i, shownBy, c.label + ": " + c.badCues + ": players skip it or show it wrong",
          "export it again from the editor", false);
    if (c.document != LyricsDocumentKind::kLrc) {
      // Navidrome (v0.63 README: "embedded TTML, Enhanced LRC, LRC, SRT") and Gramophone
      // (LrcUtils.kt: USLT parsed as LRC, TTML or SRT) read a TTML document in a lyrics field; no
      // player here reads an ASS script there.
      const PlayerSet readers =
          c.document == LyricsDocumentKind::kTtml ? PlayerBit(Player::kNavidrome) | PlayerBit(Player::kGramophone) : 0;
      // When every player showing the copy reads that kind, the set is 0 and nothing is reported.
      Add(song, ProblemKind::kMarkup, i, shownBy & ~readers,
          c.label + " holds " + (c.document == LyricsDocumentKind::kTtml ? "a TTML document" : "an ASS script") +
              ": it shows as markup",
          "save the lyrics into the song as LRC text (embed without --ttml or --ass)", false);
    }
    if (c.wordSpaceLine != 0)
      Add(song, ProblemKind::kWordSpaces, i, shownBy & PlayerBit(Player::kJellyfin),
          c.label + ": line " + std::to_string(c.wordSpaceLine) +
              " has a blank after a word mark: its words show two blanks apart",
          "put each word's blank before the next mark, not after it", false);
    if (song.lengthMillis && c.Timed()) {
      // Only the latest stamp is compared with the song's length: a length of 185,200 ms flags a
      // stamp at 185,210.
      const std::uint32_t last = *std::max_element(c.stamps.begin(), c.stamps.end());
      if (last > *song.lengthMillis)
        Add(song, ProblemKind::kPastEnd, i, shownBy,
            c.label + ": a stamp at " + StampText(last) + " is past the song's end (" + StampText(*song.lengthMillis) + ")",
            "mend the stamps in the editor, or check that the lyrics belong to this song", false);
    }
  }
  // A SYLT alone, for players that read none and find nothing else.
  const bool hasSylt = std::any_of(song.copies.begin(), song.copies.end(), [](const LyricsCopy& c) { return c.place == P::kSylt; });
  const bool hasUslt = std::any_of(song.copies.begin(), song.copies.end(), [](const LyricsCopy& c) { return c.place == P::kUslt; });
  // Only the two listed players are looked at, and only when they are among the players checked
  // and show no copy at all.
  if (hasSylt && !hasUslt)
    for (Player p : {Player::kFoobar2000, Player::kJellyfin})
      if ((song.players & PlayerBit(p)) && song.shows[static_cast<std::size_t>(p)] < 0)
        Add(song, ProblemKind::kSyltOnly, -1, PlayerBit(p),
            std::string("a SYLT frame and no USLT: ") + ProfileOf(p).title + " reads no SYLT",
            std::string("export for ") + ProfileOf(p).title, true);
  // Copies the players show, each against the first timed one.
  int reference = -1;
  // The first timed copy that some player shows becomes the reference; each later such copy is
  // compared with it, never with one another.
  for (int i = 0; i < static_cast<int>(song.copies.size()); ++i) {
    const LyricsCopy& c = song.copies[static_cast<std::size_t>(i)];
    if (!c.Timed() || ShownBy(song, i) == 0) continue;
    if (reference < 0) {
      reference = i;
      continue;
    }
    const LyricsCopy& r = song.copies[static_cast<std::size_t>(reference)];
    // Text stamps are compared sorted, so order alone never counts; differing counts are reported,
    // else the first pair more than kAgreeMillis apart, such as 62,500 against 62,520 but not
    // against 62,505.
    std::vector<std::uint32_t> a = r.textStamps, b = c.textStamps;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::string what;
    if (a.size() != b.size()) {
      what = r.label + " has " + std::to_string(a.size()) + " stamps, " + c.label + " " + std::to_string(b.size());
    } else {
      for (std::size_t k = 0; k < a.size() && what.empty(); ++k)
        if ((a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]) > kAgreeMillis)
          what = r.label + " says " + StampText(a[k]) + ", " + c.label + " says " + StampText(b[k]) + " (stamp " +
                 std::to_string(k + 1) + ")";
    }
    if (!what.empty())
      Add(song, ProblemKind::kDisagree, i, ShownBy(song, i) | ShownBy(song, reference), "copies disagree: " + what,
          "choose the right copy and export it to every place (export --lyrics RIGHT.lrc)", false);
  }
}

}  // namespace

// Reads LRC text line by line: leading [mm:ss] stamps go to stamps, the first stamp of each line
// is checked for order, the first [offset:] is taken, other ID tags are skipped and <mm:ss> word
// marks are counted. orderLine and wordSpaceLine hold the 1-based line number of the first case.
LrcScan ScanLrc(std::string_view text) {
  LrcScan scan;
  std::size_t lineNumber = 0;
  std::uint32_t previous = 0;
  bool havePrevious = false, haveOffset = false;
  std::size_t pos = 0;
  // The break below ends the loop at the last line; text ending in '\n' makes one empty last line,
  // which adds nothing.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    bool first = true;
    std::uint32_t millis = 0;
    const std::size_t lineStamps = scan.stamps.size();
    while (std::size_t n = StampAt(line, i, '[', ']', millis)) {
      scan.stamps.push_back(millis);
      if (first) {
        // Only a line's first stamp is compared, with the first stamp of the previous stamped
        // line: "[00:05]" after "[00:10]" sets orderLine to that line.
        if (havePrevious && millis < previous && scan.orderLine == 0) scan.orderLine = lineNumber;
        previous = millis;
        havePrevious = true;
        first = false;
      }
      i += n;
    }
    const std::string_view rest = line.substr(i);
    // An [offset:] counts only on a line with no stamps: "[offset:+500]" gives 500, while
    // "[offset:]" or a non-number gives none yet still stops later offsets.
    if (first && rest.size() > 8 && rest.front() == '[' && rest.back() == ']' &&
        (rest.substr(1, 7) == "offset:" || rest.substr(1, 7) == "OFFSET:")) {
      // The first offset counts, as the editor's LRC reading takes it; a value that is no number
      // counts as none.
      if (!haveOffset) {
        const std::string value(rest.substr(8, rest.size() - 9));
        char* end = nullptr;
        const long long millis = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0')
          scan.offsetMillis = static_cast<int>(std::clamp<long long>(millis, -kMostOffsetMillis, kMostOffsetMillis));
        haveOffset = true;
      }
      continue;
    }
    if (first && !rest.empty() && rest.front() == '[' && rest.back() == ']' && rest.find(':') != std::string_view::npos)
      continue;  // another ID tag
    // Lines with text count even without stamps, which is what lines uses when a copy has no
    // stamps; "[00:10.00][01:20.00]Chorus" adds two text stamps.
    if (rest.find_first_not_of(" \t") != std::string_view::npos) {
      ++scan.textLines;
      scan.textStamps.insert(scan.textStamps.end(), scan.stamps.begin() + static_cast<std::ptrdiff_t>(lineStamps),
                             scan.stamps.end());
    }
    for (std::size_t k = rest.find('<'); k != std::string_view::npos; k = rest.find('<', k + 1)) {
      const std::size_t n = StampAt(rest, k, '<', '>', millis);
      if (n == 0) continue;
      scan.wordMarks = true;
      ++scan.wordMarkCount;
      const std::size_t after = k + n;
      // wordSpaceLine flags a blank right after a word mark with more text after it, as in
      // "<00:01.00> word".
      if (scan.wordSpaceLine == 0 && after < rest.size() && (rest[after] == ' ' || rest[after] == '\t') &&
          rest.find_first_not_of(" \t", after) != std::string_view::npos)
        scan.wordSpaceLine = lineNumber;
    }
    if (end == text.size()) break;
  }
  return scan;
}

// Rewrites LRC text with its offset folded into the stamps and one line per stamp, sorted by time.
// ID tags, and untimed lines before the first stamped line, stay in the head; untimed lines after
// a stamped line join its entries; stampless [offset:] lines and a final empty line are dropped.
std::string BakeLrc(std::string_view text) {
  const LrcScan scan = ScanLrc(text);
  struct Entry {
    std::uint32_t millis;
    std::string text;
  };
  std::vector<Entry> entries;
  std::string head;
  std::vector<std::size_t> lastLine;  // entries of the latest stamped line
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    const bool last = end == text.size();
    pos = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    std::uint32_t millis = 0;
    std::vector<std::uint32_t> stamps;
    while (std::size_t n = StampAt(line, i, '[', ']', millis)) {
      stamps.push_back(millis);
      i += n;
    }
    const std::string_view rest = line.substr(i);
    if (stamps.empty()) {
      const bool idTag = !rest.empty() && rest.front() == '[' && rest.back() == ']' && rest.find(':') != std::string_view::npos;
      const bool offset = idTag && rest.size() > 8 && (rest.substr(1, 7) == "offset:" || rest.substr(1, 7) == "OFFSET:");
      const bool keep = !offset && !(last && line.empty());
      if (keep && (idTag || lastLine.empty())) {
        head += std::string(line) + "\n";
      } else if (keep) {
        // An untimed line after a stamped one joins every entry that line made, so a two-stamp
        // line carries it twice.
        for (std::size_t e : lastLine) entries[e].text += "\n" + std::string(line);
      }
    } else {
      lastLine.clear();
      for (std::uint32_t s : stamps) {
        // The scan's offset is subtracted and the result clamped at 0: 10,000 with [offset:500]
        // gives 9,500, and 300 with it gives 0.
        const std::int64_t shown = static_cast<std::int64_t>(s) - scan.offsetMillis;
        lastLine.push_back(entries.size());
        entries.push_back({static_cast<std::uint32_t>(std::max<std::int64_t>(0, shown)), std::string(rest)});
      }
    }
    if (last) break;
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.millis < b.millis; });
  std::string out = head;
  for (const Entry& e : entries) {
    // Times round to hundredths: 62,505 ms gives 6,251 and "[01:02.51]"; stable_sort above keeps
    // file order among equal times.
    const unsigned long long hundredths = (e.millis + 5ULL) / 10;
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "[%02llu:%02llu.%02llu]", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    out += stamp + e.text + "\n";
  }
  return out;
}

const char* ProblemCode(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kBom: return "bom";
    case ProblemKind::kUtf16: return "utf16";
    case ProblemKind::kNotUtf8: return "not-utf8";
    case ProblemKind::kSyltTooLong: return "sylt-too-long";
    case ProblemKind::kSyltOnly: return "sylt-only";
    case ProblemKind::kDisagree: return "disagree";
    case ProblemKind::kOffset: return "offset";
    case ProblemKind::kOrder: return "order";
    case ProblemKind::kWordSpaces: return "word-spaces";
    case ProblemKind::kBadCues: return "bad-cues";
    case ProblemKind::kMarkup: return "markup";
    // Every kind not listed, kPastEnd included, is "past-end".
    default: return "past-end";
  }
}

// Rounds to hundredths as BakeLrc does but leaves minutes unpadded: 185,200 ms gives "3:05.20".
std::string StampText(std::uint32_t millis) {
  char text[40];
  const unsigned long long hundredths = (millis + 5ULL) / 10;
  std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

bool SongCheck::LineSynced() const {
  return std::any_of(copies.begin(), copies.end(), [](const LyricsCopy& c) { return c.Timed(); });
}

bool SongCheck::WordSynced() const {
  return std::any_of(copies.begin(), copies.end(), [](const LyricsCopy& c) { return c.wordMarks; });
}

// Takes the first Layer III frame in head that is followed by another header Layer3FrameBytes
// accepts, or that ends too close to head's end to check. The length comes from a Xing/Info or
// VBRI frame count when present, else from the bitrate over the audio bytes after the frame.
std::optional<std::uint32_t> Mp3LengthMillis(std::string_view head, std::uint64_t audioBytes) {
  static const int kMpeg1Rates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kMpeg2Rates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int kSampleRates[3] = {44100, 48000, 32000};
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
  for (std::size_t at = 0; at + 4 <= head.size(); ++at) {
    const std::uint32_t length = Layer3FrameBytes(bytes + at);
    if (length == 0) continue;
    if (at + length + 4 <= head.size() && Layer3FrameBytes(bytes + at + length) == 0) continue;
    const unsigned char* h = bytes + at;
    const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const bool mpeg1 = version == 3;
    const int rate = kSampleRates[(h[2] >> 2) & 3] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    const int kbps = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[h[2] >> 4];
    const bool mono = (h[3] >> 6) == 3;
    const int samplesPerFrame = mpeg1 ? 1152 : 576;
    const std::size_t side = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    auto be32 = [&](std::size_t i) {
      return static_cast<std::uint32_t>(h[i]) << 24 | static_cast<std::uint32_t>(h[i + 1]) << 16 |
             static_cast<std::uint32_t>(h[i + 2]) << 8 | h[i + 3];
    };
    std::uint64_t frames = 0;
    // The frames field is used only when flag bit 0 says it is present.
    if (at + side + 12 <= head.size() && length >= side + 12 &&
        (head.substr(at + side, 4) == "Xing" || head.substr(at + side, 4) == "Info") && (be32(side + 4) & 1))
      frames = be32(side + 8);
    else if (at + 36 + 18 <= head.size() && length >= 36 + 18 && head.substr(at + 36, 4) == "VBRI")
      frames = be32(36 + 14);
    // 7,000 MPEG-1 frames at 44,100 Hz give 7,000 x 1,152 x 1,000 / 44,100 = 182,857 ms.
    if (frames != 0) return static_cast<std::uint32_t>(frames * samplesPerFrame * 1000 / rate);
    // Bitrate index 0, or a frame at or past the audio's byte count, gives no length.
    if (kbps == 0 || audioBytes <= at) return std::nullopt;
    // kbps is bits per millisecond: 5,000,000 bytes at 128 give 40,000,000 / 128 = 312,500 ms.
    return static_cast<std::uint32_t>((audioBytes - at) * 8 / kbps);
  }
  // No confirmed frame in head gives no length.
  return std::nullopt;
}

SongCheck CheckSong(const std::string& path, PlayerSet players) {
  SongCheck out;
  out.path = path;
  out.players = players;
  // shows is filled before any early return, so an unread song shows nothing for every player.
  out.shows.fill(-1);
  std::string why;
  const std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  if (!song) {
    out.error = why;
    return out;
  }
  out.family = song->FamilyName();
  const std::optional<SongKind> kind = SongKindOfFamily(out.family);
  // An unknown family and a file that holds no song are both errors, with different messages.
  if (!kind || !song->HoldsSong(why)) {
    out.error = kind ? "not a song: " + why : "not a song format this check knows";
    return out;
  }
  if (*kind == SongKind::kMp3) {
    ReadMp3(out);
  } else {
    ReadTagged(out);
  }
  // A failed embedded read clears any copies and skips sidecars, shows and problems.
  if (!out.error.empty()) {
    out.copies.clear();
    return out;
  }
  // Sidecars follow the embedded copies, and both come before WorkOutShows, whose indices
  // FindProblems relies on.
  ReadSidecars(out);
  WorkOutShows(out, *kind);
  FindProblems(out, *kind);
  return out;
}

}  // namespace vexalo
