#include "players/player_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "common/input_file.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "common/text_codec.h"
#include "songfile/song_file.h"
#include "sync/lrc_file.h"
#include "sync/lyrics_document.h"
#include "sync/sync_text.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"
#include "syncmp3/lyrics_frames.h"
#include "tags/id3v2_source.h"
#include "tags/tagged_song.h"

namespace vexalo {

namespace {

using P = LyricsPlace;

// Lyrics files and fields are read whole up to the lyrics input limit, whatever the editor or a
// lyrics table could hold of them.
constexpr std::size_t kMostLyricsFileBytes = 64u << 20;

// An MP3's lyrics go through the process-wide SyncTable when they are read or saved: one song at
// a time, whatever the number of jobs.
std::mutex& Mp3Lock() {
  static std::mutex lock;
  return lock;
}

std::string LrcUtf8(const ExportLyrics& lyrics) {
  return EditorFormToLrc(lyrics.editorText, lyrics.tags, LrcStyle::kPlain, "\n");
}

// A TTML document or ASS script (UTF-8), with its word times.
bool ImportDocument(const std::string& bytes, LyricsDocumentKind kind, ExportLyrics& out, std::string& why) {
  LyricsDocumentImport imported = ImportLyricsDocument(bytes, kind);
  if (!imported.ok) {
    why = std::string("it is no ") + LyricsDocumentName(kind) + " document" +
          (imported.problems.empty() ? "" : ": " + imported.problems.front().text);
    return false;
  }
  if (imported.editorText.size() > kMostLyricsFileBytes) {
    why = "its lyrics pass the size of a lyrics file";
    return false;
  }
  out.editorText = std::move(imported.editorText);
  out.tags = LrcTags{};
  return true;
}

bool ImportLrc(const std::string& bytes, ExportLyrics& out, std::string& why) {
  LrcFileImport imported = ImportLrcFile(bytes, kMostLyricsFileBytes);
  if (!imported.fits) {
    why = imported.message;
    return false;
  }
  out.editorText = std::move(imported.lrc.editorText);
  out.tags = std::move(imported.lrc.tags);
  return true;
}

// The lyrics of a place's text (a sidecar's bytes, a field's text) in editor form: a TTML
// document or ASS script by its reader, anything else as LRC. False when none can be read.
bool PlaceLyrics(const std::string& text, std::string& editor) {
  ExportLyrics read;
  std::string why;
  const LyricsDocumentKind kind = LyricsDocumentKindOf(text);
  if (!(kind != LyricsDocumentKind::kLrc ? ImportDocument(text, kind, read, why) : ImportLrc(text, read, why))) return false;
  editor = std::move(read.editorText);
  return true;
}

// True when a place holds nothing but blanks (and a byte-order mark).
bool Blank(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Writes `bytes` into a new file: `first`, or when that exists the first free of numbered(1),
// numbered(2), ...; never over a file. Its name in `kept`.
bool KeepBeside(const std::string& first, const std::function<std::string(int)>& numbered, const std::string& bytes,
                std::string& kept, std::string& why) {
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? first : numbered(n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      why = "cannot keep the old lyrics in '" + name + "': " + std::strerror(errno) + "; nothing was written";
      return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      if (ok) done += static_cast<std::size_t>(put);
    }
    const int error = ok ? 0 : (errno != 0 ? errno : ENOSPC);
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
      ::unlink(name.c_str());
      why = "cannot keep the old lyrics in '" + name + "': " + std::strerror(error != 0 ? error : errno) +
            "; nothing was written";
      return false;
    }
    kept = name;
    return true;
  }
  why = "cannot keep the old lyrics beside '" + first + "': every numbered name is taken; nothing was written";
  return false;
}

// What a place holding `old` (its text, already known to differ from what is written) lets a
// write do: true to go on (the old lyrics say the same, or were kept in `keep` as `step.kept`);
// false with `step` telling why not. `expected`: the lyrics the place must still say (a fix of
// what a check read). `restamped`: the write moves the stamps (an offset put into them), which
// players read with opposite signs: the old content is kept whatever it says.
bool MayReplace(const std::string& old, const std::string& editor, OtherLyrics other, const std::string& from,
                const std::optional<std::string>& expected, const std::function<bool(std::string&, std::string&)>& keep,
                ExportStep& step, bool restamped = false) {
  std::string oldEditor;
  const bool readable = !Blank(old) && PlaceLyrics(old, oldEditor);
  if (expected && !(Blank(old) ? Blank(*expected) : readable && SameLyrics(oldEditor, *expected))) {
    step.result = ExportStep::Result::kFailed;
    step.why = "it changed since it was checked; nothing was written";
    return false;
  }
  if (Blank(old) || (!restamped && readable && SameLyrics(oldEditor, editor))) return true;
  if (other == OtherLyrics::kLeave) {
    step.result = ExportStep::Result::kByHand;
    step.why = "it holds other lyrics than " + (from.empty() ? std::string("those exported") : from) +
               "; choose the right copy and export it to every place (export --lyrics RIGHT.lrc)";
    return false;
  }
  std::string why;
  if (!keep(step.kept, why)) {
    step.result = ExportStep::Result::kFailed;
    step.why = why;
    return false;
  }
  return true;
}

// Writes a sidecar's new bytes unless it holds them already; under the file's lock, through a
// symbolic link to the file it names. A sidecar of other lyrics is left, or kept as NAME.bak.
ExportStep WriteSidecar(const std::string& path, const std::string& place, const std::string& bytes,
                        const std::string& editor, OtherLyrics other, const std::string& from,
                        const std::optional<std::string>& expected = std::nullopt, bool restamped = false) {
  ExportStep step{path, place, ExportStep::Result::kUnchanged, {}, {}};
  // A symbolic link stays: the file it names gets the new content.
  std::string target, problem;
  if (!ResolveOutputPath(path, target, problem)) {
    step.result = ExportStep::Result::kFailed;
    step.why = problem;
    return step;
  }
  RewriteLock lock;
  if (!lock.Acquire(target)) {
    step.result = ExportStep::Result::kFailed;
    step.why = lock.Why();
    return step;
  }
  std::string old;
  if (FileExists(target)) {
    std::uint64_t size = 0;
    std::string why;
    if (!ReadInputFile(target, kMostLyricsFileBytes, old, size, why) || size > old.size()) {
      step.result = ExportStep::Result::kFailed;
      step.why = why.empty() ? "it is larger than a lyrics file; nothing was written" : why;
      return step;
    }
    auto keep = [&](std::string& kept, std::string& why) {
      return KeepBeside(path + ".bak", [&](int n) { return path + ".bak." + std::to_string(n); }, old, kept, why);
    };
    if (old == bytes) return step;
    if (!MayReplace(old, editor, other, from, expected, keep, step, restamped)) return step;
  } else if (expected) {
    step.result = ExportStep::Result::kFailed;
    step.why = "it changed since it was checked; nothing was written";
    return step;
  }
  AtomicFileWriter out;
  out.Guard(lock);
  if (!out.Open(target) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
    step.result = ExportStep::Result::kFailed;
    step.why = out.Error();
    return step;
  }
  step.result = ExportStep::Result::kWritten;
  return step;
}

// The frames of the ID3v2 tag an MP3 keeps in front (or after its audio), or a WAV or AIFF in its
// chunk.
bool SongId3Tag(const std::string& path, bool mp3, Id3Tag& tag) {
  std::string why;
  if (!mp3) {
    TaggedSongReading reading;
    return ReadTaggedSong(path, reading, TagTextOptions{}, why) && reading.id3Tag &&
           ReadId3Tag(MemoryReader(*reading.id3Tag), 0, reading.id3Tag->size(), tag, why);
  }
  InputFile in;
  if (!in.Open(path)) return false;
  const SourceReader read = DescriptorReader(in.Fd());
  const Id3Layout layout = LocateTags(read, in.Size());
  if (layout.frontBytes != 0) return ReadId3Tag(read, 0, in.Size(), tag, why);
  if (layout.trailingBytes != 0)
    return ReadId3Tag(read, layout.trailingStart, layout.trailingStart + layout.trailingBytes, tag, why);
  return false;
}

bool TagHoldsFrame(const Id3Tag& tag, std::string_view id, const std::string& body) {
  return std::any_of(tag.frames.begin(), tag.frames.end(), [&](const Id3Frame& frame) {
    std::string data;
    return frame.id == id && frame.PlainData(data) && data == body;
  });
}

// Saves lyrics into the song's own fields through the song file port.
ExportStep SaveIntoSong(const SongFile& song, const ExportLyrics& lyrics, const LyricsFramesChoice& frames,
                        const std::string& place) {
  ExportStep step{song.Path(), place, ExportStep::Result::kWritten, {}, {}};
  SongLyricsSave save;
  save.editorText = lyrics.editorText;
  save.tags = lyrics.tags;
  save.frames = frames;
  static thread_local std::array<unsigned char, kSyncBlockBytes> block;
  const bool mp3 = std::string_view(song.FamilyName()) == "MP3";
  std::unique_lock<std::mutex> hold(Mp3Lock(), std::defer_lock);
  if (mp3) {
    hold.lock();
    // The MP3's lyrics table holds the SyncText form (CP949): lyrics it cannot hold are refused
    // whole, never written with characters dropped.
    const SyncTextBytes stored = EncodeSyncText(lyrics.editorText);
    if (!stored.Ok()) {
      step.result = ExportStep::Result::kFailed;
      step.why = stored.unencodable != 0 ? NoCp949FormText(stored) : std::string("the lyrics pass the 30,719 bytes the lyrics table holds");
      return step;
    }
    std::string error;
    if (!stored.bytes.empty() && !BuildSyncBlock(stored.bytes, block, error)) {
      step.result = ExportStep::Result::kFailed;
      step.why = "the lyrics do not make a lyrics table: " + error;
      return step;
    }
    if (stored.bytes.empty()) block.fill(0);
    save.table = block;
  }
  std::vector<std::string> notes;
  std::string why;
  if (song.SaveLyrics(save, song.Path(), true, &why, &notes) != SongSaveResult::kSaved) {
    step.result = ExportStep::Result::kFailed;
    step.why = why.empty() ? "the song could not be written" : why;
  }
  return step;
}

// The old content of an embedded place kept beside the song as SONG.FIELD.bak.lrc.
bool KeepField(const std::string& songPath, const std::string& field, const std::string& text, std::string& kept,
               std::string& why) {
  const std::string base = songPath + "." + field + ".bak";
  return KeepBeside(base + ".lrc", [&](int n) { return base + "." + std::to_string(n) + ".lrc"; }, text, kept, why);
}

// Writes the song's LYRICS comment or ©lyr item, read again and written under one hold of the
// song. `expected`: the lyrics the field must still say (a fix of what a check read).
ExportStep WriteField(const SongFile& song, const ExportLyrics& lyrics, LyricsPlace place, OtherLyrics other,
                      const std::optional<std::string>& expected) {
  ExportStep step{song.Path(), PlaceName(place), ExportStep::Result::kUnchanged, {}, {}};
  UpdateLock hold;
  if (!hold.Acquire(song.Path())) {
    step.result = ExportStep::Result::kFailed;
    step.why = hold.Why();
    return step;
  }
  TaggedSongReading reading;
  std::string why;
  if (!ReadTaggedSong(song.Path(), reading, TagTextOptions{}, why)) {
    step.result = ExportStep::Result::kFailed;
    step.why = why;
    return step;
  }
  if (!expected && reading.lyrics && *reading.lyrics == LrcUtf8(lyrics)) return step;
  const bool synced = reading.lyrics && !reading.lyrics->empty();
  const std::string old = synced ? *reading.lyrics : reading.plainLyrics.value_or(std::string());
  const std::string field = place == P::kMp4 ? PlaceName(place) : synced ? "LYRICS" : "UNSYNCEDLYRICS";
  auto keep = [&](std::string& kept, std::string& reason) { return KeepField(song.Path(), field, old, kept, reason); };
  if (!MayReplace(old, lyrics.editorText, other, lyrics.from, expected, keep, step)) {
    step.place = field;
    return step;
  }
  ExportStep written = SaveIntoSong(song, lyrics, LyricsFramesChoice{}, step.place);
  written.kept = step.kept;
  return written;
}

// The text of the song's SYLT or USLT frame of `key`'s description (and language, when
// `language`), as LRC; "" without one.
std::string FrameText(const Id3Tag& tag, LyricsPlace place, const LyricsFrameKey& key, bool language) {
  for (const Id3Frame& frame : tag.frames) {
    if (frame.id != PlaceName(place)) continue;
    std::string body, why;
    if (!frame.PlainData(body)) continue;
    const std::optional<LyricsFrameKey> found = LyricsFrameKeyOf(frame.id, body);
    if (!found || found->description != key.description || (language && found->language != key.language)) continue;
    ParsedLyricsFrame parsed;
    if (!(place == P::kSylt ? ParseSyltBody(body, parsed, why) : ParseUsltBody(body, parsed, why))) return "\x01";
    return EditorFormToLrc(parsed.editorText, parsed.tags, LrcStyle::kEnhanced, "\n");
  }
  return {};
}

// Writes this program's SYLT and USLT frames of `places` (an MP3 also gets its lyrics table),
// each read again and written under one hold of the song: a frame of other lyrics is left (or
// kept beside the song first), the others written in one save.
std::vector<ExportStep> WriteFrames(const SongFile& song, bool mp3, const ExportLyrics& lyrics,
                                    const std::vector<LyricsPlace>& places, OtherLyrics other) {
  std::vector<ExportStep> steps;
  UpdateLock hold;
  if (!hold.Acquire(song.Path())) {
    steps.push_back({song.Path(), "SYLT and USLT", ExportStep::Result::kFailed, hold.Why(), {}});
    return steps;
  }
  Id3Tag tag;
  const bool tagRead = SongId3Tag(song.Path(), mp3, tag);
  LyricsFramesChoice frames;
  frames.sylt = frames.uslt = false;
  std::string names, kept;
  bool same = true;
  auto allow = [&](const std::string& field, const std::string& old) {
    ExportStep step{song.Path(), field, ExportStep::Result::kWritten, {}, {}};
    auto keep = [&](std::string& into, std::string& why) { return KeepField(song.Path(), field, old, into, why); };
    if (!MayReplace(old, lyrics.editorText, other, lyrics.from, std::nullopt, keep, step)) {
      steps.push_back(std::move(step));
      return false;
    }
    if (!step.kept.empty()) kept += (kept.empty() ? "" : ", ") + step.kept;
    return true;
  };
  // The lyrics table goes with every save of an MP3's lyrics. It is read through the shared
  // table, which in the window is the editor's own: there the editor's lyrics are the user's
  // choice, as a SyncMP3 save writes them, and the table is not looked at.
  if (mp3 && !ActiveView.load()) {
    SongLyrics table;
    {
      std::lock_guard<std::mutex> mp3Hold(Mp3Lock());
      table = song.ReadLyrics();
    }
    if (table.state == SongLyrics::State::kFound && table.from == "lyrics table" &&
        !allow("TXXX", EditorFormToLrc(table.editorText, table.tags, LrcStyle::kEnhanced, "\n")))
      return steps;
  }
  for (LyricsPlace place : places) {
    const bool sylt = place == P::kSylt;
    const std::string body = sylt ? BuildSyltBody(lyrics.editorText) : BuildUsltBody(lyrics.editorText, lyrics.tags);
    if (tagRead && TagHoldsFrame(tag, PlaceName(place), body)) {
      (sylt ? frames.sylt : frames.uslt) = true;
      names += (names.empty() ? "" : " and ") + std::string(PlaceName(place));
      continue;
    }
    if (!allow(PlaceName(place), tagRead ? FrameText(tag, place, LyricsFrameKey{}, false) : std::string())) continue;
    (sylt ? frames.sylt : frames.uslt) = true;
    names += (names.empty() ? "" : " and ") + std::string(PlaceName(place));
    same = false;
  }
  if (names.empty()) return steps;
  if (same) {
    steps.push_back({song.Path(), names, ExportStep::Result::kUnchanged, {}, {}});
  } else {
    steps.push_back(SaveIntoSong(song, lyrics, frames, names));
    steps.back().kept = kept;
  }
  return steps;
}

// A check's fix of a SYLT or USLT frame of another description: read again and written under one
// hold of the song, the frame's old content kept beside the song when its lyrics change.
ExportStep FixFrame(const SongFile& song, const ExportLyrics& lyrics, LyricsPlace place, const LyricsFramesChoice& frames,
                    const std::string& label, const std::optional<std::string>& expected) {
  ExportStep step{song.Path(), label, ExportStep::Result::kWritten, {}, {}};
  UpdateLock hold;
  if (!hold.Acquire(song.Path())) {
    step.result = ExportStep::Result::kFailed;
    step.why = hold.Why();
    return step;
  }
  Id3Tag tag;
  const bool mp3 = std::string_view(song.FamilyName()) == "MP3";
  const std::string old = SongId3Tag(song.Path(), mp3, tag) ? FrameText(tag, place, frames.key, true) : std::string();
  auto keep = [&](std::string& kept, std::string& why) { return KeepField(song.Path(), PlaceName(place), old, kept, why); };
  if (!MayReplace(old, lyrics.editorText, OtherLyrics::kKeepAndWrite, lyrics.from, expected, keep, step)) return step;
  ExportStep written = SaveIntoSong(song, lyrics, frames, label);
  written.kept = step.kept;
  return written;
}

}  // namespace

bool LyricsFromFile(const std::string& path, ExportLyrics& out, std::string& why) {
  std::string bytes;
  std::uint64_t size = 0;
  if (!ReadInputFile(path, kMostLyricsFileBytes, bytes, size, why)) return false;
  if (size > bytes.size()) {
    why = "it holds " + std::to_string(size) + " bytes, more than lyrics ever need";
    return false;
  }
  out.from = path;
  if (const LyricsDocumentKind kind = LyricsDocumentKindOf(bytes); kind != LyricsDocumentKind::kLrc)
    return ImportDocument(bytes, kind, out, why);
  // SyncText by its name, unless it holds LRC stamps; any other file is LRC (or plain text).
  const bool snc = path.size() > 4 && path.compare(path.size() - 4, 4, ".snc") == 0;
  if (!snc || HasLrcStamps(ReadLyricsFileText(bytes).utf8)) return ImportLrc(bytes, out, why);
  LoadedSyncText loaded = LoadSyncText(bytes);
  if (!loaded.fits) {
    why = "its lyrics pass the editor's size";
    return false;
  }
  out.editorText = std::move(loaded.text);
  out.tags = LrcTags{};
  return true;
}

bool LyricsOfSong(const std::string& songPath, ExportLyrics& out, std::string& why) {
  std::unique_ptr<SongFile> song = OpenSongFile(songPath, why);
  if (!song) return false;
  SongLyrics lyrics;
  {
    std::unique_lock<std::mutex> hold(Mp3Lock(), std::defer_lock);
    if (std::string_view(song->FamilyName()) == "MP3") hold.lock();
    lyrics = song->ReadLyrics();
  }
  if (lyrics.state == SongLyrics::State::kFound && !lyrics.editorText.empty()) {
    out.editorText = std::move(lyrics.editorText);
    out.tags = std::move(lyrics.tags);
    out.from = lyrics.from;
    return true;
  }
  for (P place : {P::kLrc, P::kLrc8, P::kElrc, P::kTtml}) {
    const std::string path = SidecarPath(songPath, place);
    if (!FileExists(path)) continue;
    std::string bytes;
    std::uint64_t size = 0;
    if (!ReadInputFile(path, kMostLyricsFileBytes, bytes, size, why) || size > bytes.size()) continue;
    if (place == P::kTtml ? ImportDocument(bytes, LyricsDocumentKind::kTtml, out, why) : ImportLrc(bytes, out, why)) {
      out.from = path;
      return true;
    }
  }
  why = lyrics.state == SongLyrics::State::kUnreadable ? lyrics.why : "it has no lyrics, in it or beside it";
  return false;
}

bool ExportReport::Failed() const {
  return std::any_of(steps.begin(), steps.end(), [](const ExportStep& s) { return s.result == ExportStep::Result::kFailed; });
}

bool ExportReport::LeftByHand() const {
  return std::any_of(steps.begin(), steps.end(), [](const ExportStep& s) { return s.result == ExportStep::Result::kByHand; });
}

std::string ExportReport::Text() const {
  std::string out;
  for (const ExportStep& s : steps) {
    switch (s.result) {
      case ExportStep::Result::kWritten:
        if (!s.kept.empty()) out += "kept the old lyrics of " + s.path + " (" + s.place + ") in " + s.kept + "\n";
        out += "wrote " + s.path + " (" + s.place + ")\n";
        break;
      case ExportStep::Result::kUnchanged: out += "unchanged " + s.path + " (" + s.place + ")\n"; break;
      case ExportStep::Result::kFailed: out += "failed " + s.path + " (" + s.place + "): " + s.why + "\n"; break;
      case ExportStep::Result::kByHand: out += "left " + s.path + " (" + s.place + "): " + s.why + " (by hand)\n"; break;
    }
  }
  return out;
}

namespace {

// What lyrics say, for comparing copies: the lines with text (trimmed) with their times and their
// words' times in hundredths of a second.
struct SaidLyrics {
  std::vector<std::string> texts;
  std::vector<std::uint32_t> times;
  std::vector<std::vector<std::uint32_t>> words;
  bool timed = false, wordTimed = false;
};

std::uint32_t Hundredths(std::uint32_t millis) { return static_cast<std::uint32_t>((millis + 5ULL) / 10); }

std::string Trimmed(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string_view::npos) return {};
  const std::size_t to = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(from, to + 1 - from));
}

SaidLyrics SaidOf(std::string_view editor) {
  SaidLyrics said;
  const WordLyrics read = ReadWordLyrics(editor);
  for (const std::string& line : read.leading) {
    // Leading lines: untimed text, ID tags left out.
    const std::string text = Trimmed(line);
    if (text.empty() || (text.front() == '[' && text.back() == ']' && text.find(':') != std::string::npos)) continue;
    said.texts.push_back(text);
    said.times.push_back(UINT32_MAX);
    said.words.emplace_back();
  }
  for (const WordLine& line : read.lines) {
    const std::string text = Trimmed(line.Text());
    if (text.empty()) continue;
    said.timed = true;
    said.texts.push_back(text);
    said.times.push_back(Hundredths(line.start));
    std::vector<std::uint32_t> words;
    for (const WordSpan& span : line.spans)
      if (span.millis) words.push_back(Hundredths(*span.millis));
    said.wordTimed = said.wordTimed || line.HasWordTimes();
    said.words.push_back(std::move(words));
  }
  return said;
}

}  // namespace

bool SameLyrics(std::string_view a, std::string_view b) {
  const SaidLyrics x = SaidOf(a), y = SaidOf(b);
  if (x.texts != y.texts) return false;
  if (x.timed && y.timed && x.times != y.times) return false;
  return !(x.wordTimed && y.wordTimed) || x.words == y.words;
}

std::string SidecarBytes(const ExportLyrics& lyrics, LyricsPlace place, PlayerSet players) {
  if (place == P::kTtml) return EditorFormToTtml(lyrics.editorText);
  if (SidecarKeepsWordMarks(place, players))
    return EditorFormToLrc(lyrics.editorText, lyrics.tags, LrcStyle::kEnhanced, "\n");
  return LrcUtf8(lyrics);
}

ExportReport ExportPlaces(const std::string& songPath, const ExportLyrics& lyrics, const std::vector<LyricsPlace>& places,
                          PlayerSet players, OtherLyrics other) {
  ExportReport report;
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(songPath, why);
  if (!song) {
    report.steps.push_back({songPath, "song", ExportStep::Result::kFailed, why, {}});
    return report;
  }
  const bool mp3 = std::string_view(song->FamilyName()) == "MP3";
  std::vector<LyricsPlace> frameList;
  for (LyricsPlace place : places) {
    if (const char* ext = SidecarExtension(place)) {
      report.steps.push_back(WriteSidecar(SidecarPath(songPath, place), ext, SidecarBytes(lyrics, place, players),
                                          lyrics.editorText, other, lyrics.from));
    } else if (place == P::kSylt || place == P::kUslt) {
      frameList.push_back(place);
    } else {
      report.steps.push_back(WriteField(*song, lyrics, place, other, std::nullopt));
    }
  }
  if (!frameList.empty())
    for (ExportStep& step : WriteFrames(*song, mp3, lyrics, frameList, other)) report.steps.push_back(std::move(step));
  return report;
}

ExportReport ExportForPlayers(const std::string& songPath, const ExportLyrics& lyrics, PlayerSet players,
                              OtherLyrics other) {
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(songPath, why);
  const std::optional<SongKind> kind = song ? SongKindOfFamily(song->FamilyName()) : std::nullopt;
  if (!kind) {
    ExportReport report;
    report.steps.push_back({songPath, "song", ExportStep::Result::kFailed, song ? "not a song format" : why, {}});
    return report;
  }
  return ExportPlaces(songPath, lyrics, PlacesToWrite(players, *kind, ReadWordLyrics(lyrics.editorText).HasWordTimes()),
                      players, other);
}

ExportReport FixSong(const SongCheck& song) {
  ExportReport report;
  PlayerSet exportFor = 0;
  std::vector<bool> rewrite(song.copies.size(), false), bake(song.copies.size(), false);
  for (const CheckProblem& problem : song.problems) {
    if (!problem.fixable) continue;
    switch (problem.kind) {
      case ProblemKind::kSyltTooLong:
      case ProblemKind::kSyltOnly: exportFor |= problem.players; break;
      case ProblemKind::kOffset:
      case ProblemKind::kOrder: bake[static_cast<std::size_t>(problem.copy)] = true; [[fallthrough]];
      default: rewrite[static_cast<std::size_t>(problem.copy)] = true; break;
    }
  }
  for (std::size_t i = 0; i < song.copies.size(); ++i) {
    if (!rewrite[i]) continue;
    const LyricsCopy& copy = song.copies[i];
    const std::string text = bake[i] ? BakeLrc(copy.text) : copy.text;
    // What the check read, which the place must still say when it is written again.
    std::optional<std::string> asChecked;
    if (std::string editor; copy.place != P::kSylt && PlaceLyrics(copy.text, editor)) asChecked = std::move(editor);
    ExportLyrics lyrics;
    std::string why;
    if (!ImportLrc(text, lyrics, why)) {
      report.steps.push_back({SidecarExtension(copy.place) ? copy.path : song.path, copy.label, ExportStep::Result::kFailed, why, {}});
      continue;
    }
    lyrics.from = "the check's fix";
    if (SidecarExtension(copy.place)) {
      report.steps.push_back(WriteSidecar(copy.path, SidecarExtension(copy.place), text, lyrics.editorText,
                                          OtherLyrics::kKeepAndWrite, lyrics.from, asChecked,
                                          bake[i] && ScanLrc(text).stamps != ScanLrc(copy.text).stamps));
      continue;
    }
    // An embedded copy: written again in its own field (a frame keeps its language and description).
    std::unique_ptr<SongFile> file = OpenSongFile(song.path, why);
    if (!file) {
      report.steps.push_back({song.path, copy.label, ExportStep::Result::kFailed, why, {}});
      continue;
    }
    if (copy.place == P::kVorbis || copy.place == P::kMp4) {
      report.steps.push_back(WriteField(*file, lyrics, copy.place, OtherLyrics::kKeepAndWrite, asChecked));
      continue;
    }
    LyricsFramesChoice frames;
    frames.sylt = copy.place == P::kSylt;
    frames.uslt = copy.place == P::kUslt;
    if (auto key = LyricsFrameKeyOf(PlaceName(copy.place), copy.frameHead)) frames.key = *key;
    report.steps.push_back(FixFrame(*file, lyrics, copy.place, frames, copy.label, asChecked));
  }
  if (exportFor != 0) {
    ExportLyrics lyrics;
    std::string why;
    if (!LyricsOfSong(song.path, lyrics, why)) {
      report.steps.push_back({song.path, PlayerTitles(exportFor), ExportStep::Result::kFailed, why, {}});
    } else {
      for (ExportStep& step : ExportForPlayers(song.path, lyrics, exportFor, OtherLyrics::kKeepAndWrite).steps)
        report.steps.push_back(std::move(step));
    }
  }
  return report;
}

}  // namespace vexalo
