// The MP3 family: what the editor always did with MP3 files, behind the song file port.
#include <algorithm>
#include <array>

#include "common/input_file.h"
#include "decode/decode_job.h"
#include "decode/decode_worker.h"
#include "decode/mp3_probe.h"
#include "songfile/song_families.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/frame_lyrics.h"
#include "syncmp3/syncmp3_file.h"
#include "tags/mpeg_audio_probe.h"

namespace vexalo {

namespace {

// Positional, in SongFileTexts field order: notSong, openError, readOnly, writeError,
// tagWriteError, tooLarge, then the save label, title, filter and the tag editor title.
const SongFileTexts kMp3Texts{kNotMp3Message,
                              "MP3 file open Error !!!",
                              "MP3 file Read-Only Error !!!",
                              " MP3 File Write Error !!! ",
                              kTagWriteErrorText,
                              " SyncMP3 Lyrics Size Over !!! ",
                              "SyncMP3 Save(&S)",
                              "SyncMP3 File Save",
                              "SyncMP3 Files (*.mp3)|*.mp3|",
                              "Vexalo Caption ID3V2 Tag Editor"};

class Mp3SongFile final : public SongFile {
 public:
  explicit Mp3SongFile(const std::string& path) : SongFile(path) {}
  const char* FamilyName() const override { return "MP3"; }
  const char* RefusalText() const override { return kNotMp3Message; }
  // why is cleared on success, so no stale reason from the caller survives a true result.
  bool Check(std::string& why) const override {
    const Mp3Probe probe = ProbeMp3File(Path());
    why = probe.opens ? std::string() : probe.why;
    return probe.opens;
  }
  bool KeepsLyricsTable() const override { return true; }
  std::string SaveExtension() const override { return ".mp3"; }
  // Only a return of 1 counts as started.
  bool StartDecode(std::string& why) const override { return StartDecodeJob(Path(), &why) == 1; }
  const SongFileTexts& Texts() const override { return kMp3Texts; }

  // An empty InputProblem result is taken as a readable file; only then are the bytes searched for
  // layer 3 audio frames.
  bool HoldsSong(std::string& why) const override {
    why = InputProblem(Path());
    if (!why.empty()) return false;
    if (FileHasLayer3Audio(Path())) return true;
    why = "no MPEG audio frame found";
    return false;
  }

  bool ReadTags(SongTagReading& out, const TagTextOptions& options, std::string& why) const override {
    return ReadSongTags(Path(), out, options, &why);
  }

  TagWriteResult WriteTags(const TagFields& fields, const TagTextOptions& options, std::string* why,
                           std::vector<std::string>* notes) const override {
    return WriteId3v2Tag(Path(), fields, why, options, notes);
  }

  SongLyrics ReadLyrics(bool plainFrames) const override {
    SongLyrics out;
    // Into the program's block buffer, where the table parsed from it stays.
    const std::span<unsigned char, kSyncBlockBytes> block(SyncBlockBuffer, kSyncBlockBytes);
    bool found = false;
    // found tells whether a lyrics block was present at all; a return other than 1 is a read
    // failure, and its reason is asked of InputProblem again.
    if (ReadSyncMp3Block(Path(), block, &found) != 1) {
      out.state = SongLyrics::State::kUnreadable;
      out.why = InputProblem(Path());
      return out;
    }
    ResetSyncTable(1);
    // A block that parses wins over any frames; storedText is rebuilt from the parsed table, and
    // editorText is derived from that text.
    if (found && ParseSyncBlock(kSyncMagic, block) == 1) {
      out.state = SongLyrics::State::kFound;
      out.storedText = RebuildSyncText();
      out.editorText = EditorFromSyncText(*out.storedText);
      out.from = "lyrics table";
      return out;
    }
    // Without the table: the lyrics other programs embed, SYLT before USLT.
    FrameLyrics frames = ReadFrameLyrics(Path(), {}, plainFrames);
    if (frames.source != FrameLyricsSource::kNone) return FoundFrameLyrics(std::move(frames));
    // A table of no lines, as saving an empty editor writes it, is lyrics too: none.
    if (found && std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; })) {
      out.state = SongLyrics::State::kEmpty;
      out.from = "lyrics table";
      return out;
    }
    // The reason depends on whether a block existed, and the frame reader's own reason is added in
    // parentheses.
    out.why = found ? "its TXXX frame holds no valid SyncTable block"
                    : "its first ID3v2 frame is not a TXXX frame, and it has no SYLT or USLT lyrics";
    if (!frames.why.empty()) out.why += " (" + frames.why + ")";
    return out;
  }

  SongSaveResult SaveLyrics(const SongLyricsSave& lyrics, const std::string& destination, bool inPlace,
                            std::string* why, std::vector<std::string>* notes) const override {
    // This path writes only the frames; any result code not listed becomes a write error.
    if (lyrics.withoutTable) {
      const SyncMp3ExtraFrames extra = LyricsFramesForSave(lyrics.editorText, lyrics.tags, FramesOfSave(lyrics));
      switch (SaveMp3WithoutTable(Path(), destination, inPlace, extra, why, notes)) {
        case kSyncMp3Saved: return SongSaveResult::kSaved;
        case kSyncMp3ReadOnly: return SongSaveResult::kReadOnly;
        case kSyncMp3OpenError: return SongSaveResult::kOpenError;
        default: return SongSaveResult::kWriteError;
      }
    }
    // A table save needs exactly kSyncBlockBytes bytes, so an empty span fails here before any
    // file is touched.
    if (lyrics.table.size() != kSyncBlockBytes) {
      if (why) *why = "no lyrics table was built";
      return SongSaveResult::kOpenError;
    }
    // The fixed-extent span is built only after the size check, so its extent matches the data.
    const std::span<const unsigned char, kSyncBlockBytes> table(lyrics.table.data(), kSyncBlockBytes);
    const SyncMp3ExtraFrames extra = LyricsFramesForSave(lyrics.editorText, lyrics.tags, FramesOfSave(lyrics));
    // The table and the extra frames go to one rewrite, so both land in the same new file.
    switch (SaveSyncMp3File(Path(), destination, inPlace, table, why, &extra, notes)) {
      case kSyncMp3Saved: return SongSaveResult::kSaved;
      case kSyncMp3ReadOnly: return SongSaveResult::kReadOnly;
      case kSyncMp3OpenError: return SongSaveResult::kOpenError;
      case kSyncMp3BlockTooLarge: return SongSaveResult::kTooLarge;
      default: return SongSaveResult::kWriteError;
    }
  }

  const char* LyricsPlace() const override { return "the lyrics table (TXXX), SYLT and USLT frames of its ID3v2 tag"; }
};

}  // namespace

std::unique_ptr<SongFile> MakeMp3SongFile(const std::string& path) { return std::make_unique<Mp3SongFile>(path); }

}  // namespace vexalo
