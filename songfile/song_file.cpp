/*
 * Keeps the list of song file families, picks a family for a file by its first bytes, and turns
 * results into texts, frames and dialog filters. SongFileFamilies builds five function-local
 * statics on its first call and returns them in asking order: four FFmpeg families, matched by the
 * container found in a file's head, then MP3, which claims anything. OpenSongFile reads up to
 * kSongHeadBytes from the file's start and gives the path to the first family that claims it.
 * SongFileForWriting and SongOpenFilter depend on MP3 being the last entry.
 */
#include "songfile/song_file.h"

#include "common/input_file.h"
#include "decode/av_decode_job.h"
#include "songfile/song_families.h"
#include "sync/ass_format.h"
#include "sync/ttml_format.h"

namespace vexalo {

namespace {

class Mp3Family final : public SongFileFamily {
 public:
  const char* Name() const override { return "MP3"; }
  std::vector<std::string> Extensions() const override { return {"mp3"}; }
  // It accepts any head, so it must stay last or the families after it would never be asked.
  bool Claims(std::string_view) const override { return true; }
  std::unique_ptr<SongFile> Make(const std::string& path) const override { return MakeMp3SongFile(path); }
};

// A family of the files FFmpeg decodes, by the containers it takes.
class AvFamily final : public SongFileFamily {
 public:
  AvFamily(const char* name, const char* songName, std::vector<AvContainer> containers, std::vector<std::string> extensions)
      : m_name(name), m_songName(songName), m_containers(std::move(containers)), m_extensions(std::move(extensions)) {}
  const char* Name() const override { return m_name; }
  std::vector<std::string> Extensions() const override { return m_extensions; }
  // The container is judged from the bytes alone; the WAV family lists two containers, so either a
  // WAV or an AIFF head is claimed.
  bool Claims(std::string_view head) const override {
    const AvContainer c = AvContainerOf(head);
    for (AvContainer mine : m_containers)
      if (c == mine) return true;
    return false;
  }
  std::unique_ptr<SongFile> Make(const std::string& path) const override {
    // m_songName is passed, not m_name: files of "Ogg Vorbis / Opus" report FamilyName "Ogg",
    // which is what TextsOf and SaveExtension compare against.
    return MakeTaggedSongFile(path, m_songName);
  }

 private:
  const char* m_name;
  const char* m_songName;
  std::vector<AvContainer> m_containers;
  std::vector<std::string> m_extensions;
};

// {"ogg", "opus"} gives "*.ogg;*.opus", and an empty list gives an empty string.
std::string Patterns(const std::vector<std::string>& extensions) {
  std::string out;
  for (const std::string& e : extensions) out += (out.empty() ? "*." : ";*.") + e;
  return out;
}

}  // namespace

const std::vector<const SongFileFamily*>& SongFileFamilies() {
  static const AvFamily flac("FLAC", "FLAC", {AvContainer::Flac}, {"flac"});
  static const AvFamily ogg("Ogg Vorbis / Opus", "Ogg", {AvContainer::Ogg}, {"ogg", "opus"});
  static const AvFamily mp4("M4A", "M4A", {AvContainer::Mp4}, {"m4a"});
  static const AvFamily wav("WAV / AIFF", "WAV", {AvContainer::Wav, AvContainer::Aiff}, {"wav", "aif", "aiff"});
  static const Mp3Family mp3;
  // back() is MP3, and SongFileForWriting and SongOpenFilter rely on that.
  static const std::vector<const SongFileFamily*> families{&flac, &ogg, &mp4, &wav, &mp3};
  return families;
}

std::unique_ptr<SongFile> OpenSongFile(const std::string& path, std::string& why) {
  InputFile in;
  if (!in.Open(path)) {
    why = in.Why();
    return nullptr;
  }
  // The size is capped before narrowing to size_t: a 100-byte file gives a 100-byte head, and any
  // file of 64 KiB or more gives 65536.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(in.Size(), kSongHeadBytes)), '\0');
  const ssize_t got = in.ReadAt(head.data(), head.size(), 0);
  if (got < 0) {
    why = in.Why();
    return nullptr;
  }
  // Shrinks the head to the bytes actually read, so a short read leaves no zero bytes for Claims
  // to see.
  head.resize(static_cast<std::size_t>(got));
  for (const SongFileFamily* family : SongFileFamilies())
    if (family->Claims(head)) return family->Make(path);
  why = "no song format takes it";
  return nullptr;
}

std::unique_ptr<SongFile> SongFileForWriting(const std::string& path) {
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  // An unopenable path still gets a SongFile, the MP3 one, whose writers then report the failure.
  return song ? std::move(song) : SongFileFamilies().back()->Make(path);
}

const char* TagWriteMessageOf(const SongFileTexts& texts, TagWriteResult result) {
  switch (result) {
    case TagWriteResult::kWritten: return nullptr;
    case TagWriteResult::kCannotOpen:
    // A file that cannot be opened gets the same read-only text.
    case TagWriteResult::kReadOnly: return texts.readOnly;
    default: return texts.tagWriteError;
  }
}

std::string LyricsDocumentText(const SongLyricsSave& lyrics) {
  switch (lyrics.document) {
    case LyricsDocumentKind::kTtml: return EditorFormToTtml(lyrics.editorText);
    case LyricsDocumentKind::kAss: return EditorFormToAss(lyrics.editorText);
    default: return {};
  }
}

LyricsFramesChoice FramesOfSave(const SongLyricsSave& lyrics) {
  LyricsFramesChoice frames = lyrics.frames;
  // A USLT text the caller set is kept; only an empty one is filled with the TTML or ASS document,
  // which is itself empty for LRC.
  if (frames.usltText.empty()) frames.usltText = LyricsDocumentText(lyrics);
  return frames;
}

SongLyrics FoundFrameLyrics(FrameLyrics frames) {
  SongLyrics out;
  out.state = SongLyrics::State::kFound;
  out.editorText = std::move(frames.frame.editorText);
  out.tags = std::move(frames.frame.tags);
  // SYLT wins; otherwise a USLT holding TTML or ASS is named by its document kind, then LRC text,
  // then a plain USLT.
  out.from = frames.source == FrameLyricsSource::kSylt ? "SYLT frame"
             : frames.frame.document != LyricsDocumentKind::kLrc
                 ? std::string("USLT frame (") + LyricsDocumentName(frames.frame.document) + ")"
             : frames.frame.lrc ? "USLT frame (LRC text)"
                                : "USLT frame";
  out.notes = std::move(frames.notes);
  return out;
}

std::string SongOpenFilter() {
  std::vector<std::string> all;
  // MP3 first in the list of every song, as the product always opened MP3 files.
  const auto& families = SongFileFamilies();
  // With the families shown, the combined pattern is
  // "*.mp3;*.flac;*.ogg;*.opus;*.m4a;*.wav;*.aif;*.aiff".
  for (std::string e : families.back()->Extensions()) all.push_back(e);
  for (const SongFileFamily* f : families)
    if (f != families.back())
      for (const std::string& e : f->Extensions()) all.push_back(e);
  // Each entry is "label (patterns)|patterns|", in this order: every song, MP3, the other families
  // in list order, then every file.
  std::string filter = "Songs (" + Patterns(all) + ")|" + Patterns(all) + "|";
  filter += std::string(families.back()->Name()) + " (" + Patterns(families.back()->Extensions()) + ")|" +
            Patterns(families.back()->Extensions()) + "|";
  for (const SongFileFamily* f : families)
    if (f != families.back()) filter += std::string(f->Name()) + " (" + Patterns(f->Extensions()) + ")|" + Patterns(f->Extensions()) + "|";
  return filter + "All files (*.*)|*.*|";
}

}  // namespace vexalo
