#include "players/player_export.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "common/input_file.h"
#include "common/safe_file.h"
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

constexpr std::size_t kMostLyricsFileBytes = 1 << 20;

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
  if (imported.editorText.size() > kMaxLyricsTextBytes) {
    why = "its lyrics pass the editor's size";
    return false;
  }
  out.editorText = std::move(imported.editorText);
  out.tags = LrcTags{};
  return true;
}

bool ImportLrc(const std::string& bytes, ExportLyrics& out, std::string& why) {
  LrcFileImport imported = ImportLrcFile(bytes, kMaxLyricsTextBytes);
  if (!imported.fits) {
    why = imported.message;
    return false;
  }
  out.editorText = std::move(imported.lrc.editorText);
  out.tags = std::move(imported.lrc.tags);
  return true;
}

// Writes a file's new bytes unless it holds them already; under the file's lock.
ExportStep WriteFileIfChanged(const std::string& path, const std::string& place, const std::string& bytes) {
  ExportStep step{path, place, ExportStep::Result::kUnchanged, {}};
  RewriteLock lock;
  if (!lock.Acquire(path)) {
    step.result = ExportStep::Result::kFailed;
    step.why = lock.Why();
    return step;
  }
  std::string old;
  if (FileExists(path) && ReadWholeFile(path, old) && old == bytes) return step;
  AtomicFileWriter out;
  out.Guard(lock);
  if (!out.Open(path) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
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
  ExportStep step{song.Path(), place, ExportStep::Result::kWritten, {}};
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

std::string ExportReport::Text() const {
  std::string out;
  for (const ExportStep& s : steps) {
    switch (s.result) {
      case ExportStep::Result::kWritten: out += "wrote " + s.path + " (" + s.place + ")\n"; break;
      case ExportStep::Result::kUnchanged: out += "unchanged " + s.path + " (" + s.place + ")\n"; break;
      case ExportStep::Result::kFailed: out += "failed " + s.path + " (" + s.place + "): " + s.why + "\n"; break;
    }
  }
  return out;
}

std::string SidecarBytes(const ExportLyrics& lyrics, LyricsPlace place, PlayerSet players) {
  if (place == P::kTtml) return EditorFormToTtml(lyrics.editorText);
  if (SidecarKeepsWordMarks(place, players))
    return EditorFormToLrc(lyrics.editorText, lyrics.tags, LrcStyle::kEnhanced, "\n");
  return LrcUtf8(lyrics);
}

ExportReport ExportPlaces(const std::string& songPath, const ExportLyrics& lyrics, const std::vector<LyricsPlace>& places,
                          PlayerSet players) {
  ExportReport report;
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(songPath, why);
  if (!song) {
    report.steps.push_back({songPath, "song", ExportStep::Result::kFailed, why});
    return report;
  }
  const bool mp3 = std::string_view(song->FamilyName()) == "MP3";
  LyricsFramesChoice frames;
  frames.sylt = frames.uslt = false;
  std::string framePlaces;
  bool framesSame = true;
  Id3Tag tag;
  bool tagRead = false;
  for (LyricsPlace place : places) {
    if (const char* ext = SidecarExtension(place)) {
      report.steps.push_back(WriteFileIfChanged(SidecarPath(songPath, place), ext, SidecarBytes(lyrics, place, players)));
      continue;
    }
    if (place == P::kSylt || place == P::kUslt) {
      if (!tagRead) tagRead = SongId3Tag(songPath, mp3, tag);
      const bool sylt = place == P::kSylt;
      (sylt ? frames.sylt : frames.uslt) = true;
      framePlaces += (framePlaces.empty() ? "" : " and ") + std::string(PlaceName(place));
      const std::string body = sylt ? BuildSyltBody(lyrics.editorText) : BuildUsltBody(lyrics.editorText, lyrics.tags);
      framesSame = framesSame && tagRead && TagHoldsFrame(tag, PlaceName(place), body);
      continue;
    }
    TaggedSongReading reading;
    if (ReadTaggedSong(songPath, reading, TagTextOptions{}, why) && reading.lyrics && *reading.lyrics == LrcUtf8(lyrics)) {
      report.steps.push_back({songPath, PlaceName(place), ExportStep::Result::kUnchanged, {}});
      continue;
    }
    report.steps.push_back(SaveIntoSong(*song, lyrics, LyricsFramesChoice{}, PlaceName(place)));
  }
  if (!framePlaces.empty()) {
    if (framesSame) {
      report.steps.push_back({songPath, framePlaces, ExportStep::Result::kUnchanged, {}});
    } else {
      report.steps.push_back(SaveIntoSong(*song, lyrics, frames, framePlaces));
    }
  }
  return report;
}

ExportReport ExportForPlayers(const std::string& songPath, const ExportLyrics& lyrics, PlayerSet players) {
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(songPath, why);
  const std::optional<SongKind> kind = song ? SongKindOfFamily(song->FamilyName()) : std::nullopt;
  if (!kind) {
    ExportReport report;
    report.steps.push_back({songPath, "song", ExportStep::Result::kFailed, song ? "not a song format" : why});
    return report;
  }
  return ExportPlaces(songPath, lyrics, PlacesToWrite(players, *kind, ReadWordLyrics(lyrics.editorText).HasWordTimes()),
                      players);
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
    if (SidecarExtension(copy.place)) {
      report.steps.push_back(WriteFileIfChanged(copy.path, SidecarExtension(copy.place), text));
      continue;
    }
    // An embedded copy: written again in its own field (a frame keeps its language and description).
    ExportLyrics lyrics;
    std::string why;
    if (!ImportLrc(text, lyrics, why)) {
      report.steps.push_back({song.path, copy.label, ExportStep::Result::kFailed, why});
      continue;
    }
    std::unique_ptr<SongFile> file = OpenSongFile(song.path, why);
    if (!file) {
      report.steps.push_back({song.path, copy.label, ExportStep::Result::kFailed, why});
      continue;
    }
    LyricsFramesChoice frames;
    frames.sylt = copy.place == P::kSylt;
    frames.uslt = copy.place == P::kUslt;
    if (auto key = LyricsFrameKeyOf(PlaceName(copy.place), copy.frameHead)) frames.key = *key;
    report.steps.push_back(SaveIntoSong(*file, lyrics, frames, copy.label));
  }
  if (exportFor != 0) {
    ExportLyrics lyrics;
    std::string why;
    if (!LyricsOfSong(song.path, lyrics, why)) {
      report.steps.push_back({song.path, PlayerTitles(exportFor), ExportStep::Result::kFailed, why});
    } else {
      for (ExportStep& step : ExportForPlayers(song.path, lyrics, exportFor).steps) report.steps.push_back(std::move(step));
    }
  }
  return report;
}

}  // namespace vexalo
