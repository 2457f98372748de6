// The families FFmpeg decodes and TagLib tags: FLAC, Ogg, M4A, WAV and AIFF. Their lyrics:
//   FLAC, Ogg Vorbis, Opus  the LYRICS comment (LRC text, or a TTML document or ASS script) and
//                           UNSYNCEDLYRICS (the plain text)
//   M4A                     the ©lyr item (LRC text, or a TTML document or ASS script)
//   WAV, AIFF               SYLT and USLT frames in the ID3v2 tag of the file's ID3 chunk, as an
//                           MP3 keeps them
#include <string_view>

#include "common/input_file.h"
#include "common/shared_state.h"
#include "decode/av_decode_job.h"
#include "songfile/song_families.h"
#include "sync/lrc_file.h"
#include "sync/sync_text.h"
#include "sync/timed_lyrics.h"
#include "syncmp3/frame_lyrics.h"
#include "syncmp3/syncmp3_file.h"
#include "tags/tagged_song.h"

namespace vexalo {

namespace {

// Used both as the notSong text and as RefusalText.
inline constexpr char kSongOpenErrorText[] = " Song File Open Error !!! ";
// The family's texts; the lyrics save's dialog lists the family's files.
SongFileTexts TextsWithFilter(const char* filter) {
  // The families share every text but the save dialog's filter.
  return {kSongOpenErrorText,
          "Song file open Error !!!",
          "Song file Read-Only Error !!!",
          " Song File Write Error !!! ",
          " Tag Write Error !!! ",
          " Song Lyrics Size Over !!! ",
          "Save Lyrics into Song(&S)",
          "Save Lyrics into Song",
          filter,
          "Vexalo Caption Tag Editor"};
}
// Keyed by FamilyName values; "WAV", and any name not listed, gets the WAV / AIFF texts.
const SongFileTexts& TextsOf(std::string_view family) {
  static const SongFileTexts flac = TextsWithFilter("FLAC Files (*.flac)|*.flac|");
  static const SongFileTexts ogg = TextsWithFilter("Ogg Vorbis / Opus Files (*.ogg;*.opus)|*.ogg;*.opus|");
  static const SongFileTexts m4a = TextsWithFilter("M4A Files (*.m4a)|*.m4a|");
  static const SongFileTexts wav = TextsWithFilter("WAV / AIFF Files (*.wav;*.aif;*.aiff)|*.wav;*.aif;*.aiff|");
  return family == "FLAC" ? flac : family == "Ogg" ? ogg : family == "M4A" ? m4a : wav;
}

// The lyrics as LRC text with LF line breaks.
std::string LrcText(const SongLyricsSave& lyrics) {
  return EditorFormToLrc(lyrics.editorText, lyrics.tags, lyrics.enhanced ? LrcStyle::kEnhanced : LrcStyle::kPlain,
                         "\n");
}

// The lyrics without any time: every lyric line in order, word marks left out, LF line breaks, no
// blank lines at the end.
std::string PlainText(std::string_view editor) {
  // Leading lines come first, then each group's lines, with short tags removed by
  // WithoutShortTags; trailing breaks are trimmed, so "a\nb\n\n" ends as "a\nb".
  const TimedLyrics timed = ReadTimedLyrics(editor);
  std::string text;
  auto add = [&text](std::string_view line) {
    text += WithoutShortTags(line);
    text += '\n';
  };
  for (std::string_view line : timed.leading) add(line);
  for (const TimedGroup& group : timed.groups)
    for (std::string_view line : group.lines) add(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// LRC (or plain) text in UTF-8 taken into the editor as Text Open takes an LRC file; a TTML
// document or ASS script as Text Open takes one, with its word times.
void TakeLrc(const std::string& utf8, const char* from, SongLyrics& out) {
  // A TTML or ASS text that fails to import, or imports as nothing, falls through to the LRC
  // import of the same text below.
  if (const LyricsDocumentKind kind = LyricsDocumentKindOf(utf8); kind != LyricsDocumentKind::kLrc) {
    LyricsDocumentImport document = ImportLyricsDocument(utf8, kind);
    if (document.ok && !document.editorText.empty()) {
      out.from = std::string(from) + " (" + LyricsDocumentName(kind) + ")";
      // An oversized document leaves state at kNone with only why and from set.
      if (document.editorText.size() > kMaxEditorTextBytes) {
        out.why = "the lyrics of its " + out.from + " do not fit the editor";
        return;
      }
      out.state = SongLyrics::State::kFound;
      out.editorText = std::move(document.editorText);
      for (const LrcProblem& problem : document.problems) out.notes.push_back("its " + out.from + ": " + problem.text);
      return;
    }
  }
  // The byte limit is passed to the import, so text that does not fit comes back with fits false
  // and a message.
  LrcFileImport imported = ImportLrcFile(utf8, kMaxEditorTextBytes, EncodingChoice::Utf8);
  out.from = from;
  if (!imported.fits) {
    out.why = std::string("the lyrics of its ") + from + " do not fit the editor: " + imported.message;
    return;
  }
  out.state = SongLyrics::State::kFound;
  out.editorText = std::move(imported.lrc.editorText);
  out.tags = std::move(imported.lrc.tags);
  // Both the import's warnings and its message become notes.
  if (!imported.warnings.empty()) out.notes.push_back(std::string("its ") + from + ": " + imported.warnings);
  if (!imported.message.empty()) out.notes.push_back(imported.message);
}

// Failures in opening or understanding the tag count as open errors; any other failure counts as a
// write error.
SongSaveResult SaveResultOf(TagWriteResult result) {
  switch (result) {
    case TagWriteResult::kWritten: return SongSaveResult::kSaved;
    case TagWriteResult::kReadOnly: return SongSaveResult::kReadOnly;
    case TagWriteResult::kCannotOpen:
    case TagWriteResult::kBadTag:
    case TagWriteResult::kUnsupportedTag: return SongSaveResult::kOpenError;
    default: return SongSaveResult::kWriteError;
  }
}

class TaggedSongFile final : public SongFile {
 public:
  TaggedSongFile(const std::string& path, const char* family) : SongFile(path), m_family(family) {}
  const char* FamilyName() const override { return m_family; }
  // The file is reopened on every call; when it cannot be opened or its kind is not known, the
  // family name is used.
  std::string FormatName() const override {
    InputFile in;
    if (!in.Open(Path())) return m_family;
    const std::optional<TaggedKind> kind = TaggedKindOf(DescriptorReader(in.Fd()), in.Size());
    return kind ? TaggedKindName(*kind) : m_family;
  }
  const char* RefusalText() const override { return kSongOpenErrorText; }
  bool Check(std::string& why) const override {
    AvSongDecoder decoder;
    // The decoder is opened only to test the file and is dropped on return; no decode job is
    // started.
    return decoder.OpenFile(Path(), why);
  }
  bool StartDecode(std::string& why) const override { return StartAvDecodeJob(Path(), &why) == 1; }
  const SongFileTexts& Texts() const override { return TextsOf(m_family); }
  bool KeepsLyricsTable() const override { return false; }
  std::string SaveExtension() const override {
    // The file's own extension is kept when the last dot comes after the last slash and is not the
    // name's first character: "a/b.FLAC" gives ".FLAC", while "a/.hidden" and "dir.x/song" get the
    // family's default.
    const std::size_t dot = Path().find_last_of('.');
    const std::size_t slash = Path().find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return Path().substr(dot);
    const std::string_view family = m_family;
    // "WAV", and any name not listed, gets ".wav".
    return family == "FLAC" ? ".flac" : family == "Ogg" ? ".ogg" : family == "M4A" ? ".m4a" : ".wav";
  }

  bool HoldsSong(std::string& why) const override {
    InputFile in;
    if (!in.Open(Path())) {
      why = in.Why();
      return false;
    }
    // Any kind TaggedKindOf recognises counts; the tags are not read here.
    if (TaggedKindOf(DescriptorReader(in.Fd()), in.Size())) return true;
    why = std::string("its tags cannot be read or written: it is a ") + m_family +
          " file of a kind whose tags are not kept (FLAC, Ogg Vorbis, Opus, Ogg FLAC, M4A, RIFF WAV and AIFF are)";
    return false;
  }

  bool ReadTags(SongTagReading& out, const TagTextOptions& options, std::string& why) const override {
    TaggedSongReading reading;
    if (!ReadTaggedSong(Path(), reading, options, why)) return false;
    out = std::move(reading.tags);
    return true;
  }

  TagWriteResult WriteTags(const TagFields& fields, const TagTextOptions& options, std::string* why,
                           std::vector<std::string>* notes) const override {
    return WriteTaggedSongFields(Path(), fields, options, CountAvSongSamples, why, notes);
  }

  SongLyrics ReadLyrics(bool plainFrames) const override {
    SongLyrics out;
    TaggedSongReading reading;
    // Default tag options are used, and the reader writes its reason straight into out.why.
    if (!ReadTaggedSong(Path(), reading, TagTextOptions{}, out.why)) {
      out.state = SongLyrics::State::kUnreadable;
      return out;
    }
    // Chunk kinds keep their lyrics as frames in an ID3v2 tag; the chunk's bytes are parsed from
    // offset 0 through their full size.
    if (IsChunkKind(reading.kind)) {
      Id3Tag tag;
      std::string problem;
      if (!reading.id3Tag || !ReadId3Tag(MemoryReader(*reading.id3Tag), 0, reading.id3Tag->size(), tag, problem)) {
        out.why = reading.id3Tag ? "its ID3 chunk holds no readable ID3v2 tag: " + problem : "it has no ID3 chunk";
        return out;
      }
      // The same frame rules as MP3: plainFrames lets a USLT frame without times count.
      FrameLyrics frames = FrameLyricsOfTag(tag, {}, plainFrames);
      if (frames.source == FrameLyricsSource::kNone) {
        out.why = "its ID3 chunk has no SYLT or USLT lyrics" + (frames.why.empty() ? "" : " (" + frames.why + ")");
        return out;
      }
      return FoundFrameLyrics(std::move(frames));
    }
    const bool mp4 = reading.kind == TaggedKind::kMp4;
    // LYRICS or ©lyr is preferred; UNSYNCEDLYRICS is used only when that field is missing or
    // empty, and it goes through the same import.
    if (reading.lyrics && !reading.lyrics->empty()) {
      TakeLrc(*reading.lyrics, mp4 ? "©lyr item" : "LYRICS comment", out);
    } else if (reading.plainLyrics && !reading.plainLyrics->empty()) {
      TakeLrc(*reading.plainLyrics, "UNSYNCEDLYRICS comment", out);
    } else {
      out.why = mp4 ? "it has no ©lyr item" : "it has no LYRICS or UNSYNCEDLYRICS comment";
    }
    return out;
  }

  SongSaveResult SaveLyrics(const SongLyricsSave& lyrics, const std::string& destination, bool inPlace,
                            std::string* why, std::vector<std::string>* notes) const override {
    (void)inPlace;  // the rewrite tells the same file by what it is
    InputFile in;
    std::optional<TaggedKind> kind;
    // The kind is found again from the file's content at save time, and the file is closed before
    // the rewrite opens the path again.
    if (in.Open(Path())) kind = TaggedKindOf(DescriptorReader(in.Fd()), in.Size());
    in.Close();
    if (!kind) {
      std::string problem;
      // Called only for its reason text; the result is already known to be false.
      HoldsSong(problem);
      if (why) *why = Path() + ": " + problem;
      return SongSaveResult::kOpenError;
    }
    TaggedSongEdit edit;
    if (IsChunkKind(*kind)) {
      // lyrics is captured by reference; edit, which holds the lambda, is local to this call. A
      // tag that cannot be built becomes kBadTag.
      edit.id3Tag = [&lyrics, notes](const std::string& old, std::string& fresh, std::string& reason) {
        const SyncMp3ExtraFrames extra = LyricsFramesForSave(lyrics.editorText, lyrics.tags, FramesOfSave(lyrics));
        if (!BuildLyricsTag(old, extra, fresh, reason, notes)) return TagWriteResult::kBadTag;
        // A tag of no frames is no tag: the chunk goes.
        if (fresh.size() <= 10) fresh.clear();
        return TagWriteResult::kWritten;
      };
    } else {
      const std::string document = LyricsDocumentText(lyrics);
      // Empty editor text clears the field; otherwise the TTML or ASS document when one is chosen,
      // else LRC text.
      edit.lyrics = lyrics.editorText.empty() ? std::string() : !document.empty() ? document : LrcText(lyrics);
      // Only Vorbis-comment kinds also get UNSYNCEDLYRICS; for M4A, edit.plainLyrics keeps its
      // default.
      if (IsVorbisKind(*kind)) edit.plainLyrics = lyrics.editorText.empty() ? std::string() : PlainText(lyrics.editorText);
    }
    return SaveResultOf(WriteTaggedSong(Path(), destination, edit, TagTextOptions{}, CountAvSongSamples, why));
  }

  const char* LyricsPlace() const override {
    const std::string_view family = m_family;
    // FLAC and Ogg, and any other name, share the comments' wording.
    if (family == "M4A") return "the ©lyr item (LRC text)";
    if (family == "WAV") return "the SYLT and USLT frames of its ID3 chunk";
    return "the LYRICS (LRC text) and UNSYNCEDLYRICS (plain text) comments";
  }

 private:
  // Only the pointer is kept, so the string must outlive the file; the families shown pass string
  // literals.
  const char* m_family;
};

}  // namespace

std::unique_ptr<SongFile> MakeTaggedSongFile(const std::string& path, const char* family) {
  return std::make_unique<TaggedSongFile>(path, family);
}

}  // namespace vexalo
