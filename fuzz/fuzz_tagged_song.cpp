// Any bytes as a FLAC, Ogg, M4A, WAV or AIFF file's tags, through TagLib and the piece stream it
// saves into. Reading never crashes, reads the same twice and the same from a file; an edit of the
// title and the lyrics fields (a WAV's or AIFF's ID3 chunk: a lyrics tag built from the old one)
// either is refused or reads back as written with the fields it did not name as they were, and
// the same edit on the result changes nothing more.
#include <string>

#include "fuzz/fuzz_support.h"
#include "sync/timed_lyrics.h"
#include "syncmp3/lyrics_frames.h"
#include "syncmp3/syncmp3_file.h"
#include "tags/riff_chunks.h"
#include "tags/tagged_song.h"

using namespace vexalo;
using namespace vexalo::fuzz;

namespace {

std::string Describe(const TaggedSongReading& r) {
  std::string out = TaggedKindName(r.kind);
  for (int item = 0; item < kTagItemCount; ++item) out += "|" + std::string(r.tags.fields.Text(item)) + (r.tags.hasFrame[item] ? "+" : "");
  out += "|" + r.lyrics.value_or("-") + "|" + r.plainLyrics.value_or("-") + "|" + Hex(r.id3Tag.value_or("-"), 64);
  return out;
}

// A word of letters from the input's last bytes, so that the lyrics differ from input to input.
std::string WordOf(std::string_view bytes) {
  std::string word;
  for (std::size_t i = bytes.size() > 16 ? bytes.size() - 16 : 0; i < bytes.size(); ++i)
    word.push_back(static_cast<char>('a' + static_cast<unsigned char>(bytes[i]) % 26));
  return word.empty() ? "la" : word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NoSync();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TaggedSongReading first, second, fromFile;
  std::string why, whySecond, whyFile;
  const bool read = ReadTaggedSong(MemoryReader(bytes), size, first, TagTextOptions{}, why);
  const bool again = ReadTaggedSong(MemoryReader(bytes), size, second, TagTextOptions{}, whySecond);
  FUZZ_CHECK(read == again && why == whySecond, why + " / " + whySecond);
  const std::string path = ScratchPath("song");
  WriteFile(path, bytes);
  const bool file = ReadTaggedSong(path, fromFile, TagTextOptions{}, whyFile);
  FUZZ_CHECK(file == read, whyFile);
  if (!read) return 0;
  FUZZ_CHECK(Describe(first) == Describe(second), Describe(first) + "\n" + Describe(second));
  FUZZ_CHECK(Describe(first) == Describe(fromFile), Describe(first) + "\n" + Describe(fromFile));

  const std::string word = WordOf(bytes);
  const std::string lrc = "[00:01.00]" + word + "\n[00:02.50]second line\n";
  TaggedSongEdit edit;
  std::string madeTag;
  const std::string editor = EditorLongTag(1000) + "\r\n" + word + "\r\n";
  if (IsChunkKind(first.kind)) {
    edit.id3Tag = [&](const std::string& old, std::string& fresh, std::string& reason) {
      const SyncMp3ExtraFrames extra = LyricsFramesForSave(editor, {}, LyricsFramesChoice{});
      if (!BuildLyricsTag(old, extra, fresh, reason)) return TagWriteResult::kBadTag;
      madeTag = fresh;
      return TagWriteResult::kWritten;
    };
  } else {
    edit.fields[kTagTitle] = "Fuzz " + word;
    edit.lyrics = lrc;
    if (IsVorbisKind(first.kind)) edit.plainLyrics = word + "\nsecond line";
  }
  std::string out;
  if (EditTaggedSong(bytes, edit, out, &why) != TagWriteResult::kWritten) return 0;

  TaggedSongReading after;
  FUZZ_CHECK(ReadTaggedSong(MemoryReader(out), out.size(), after, TagTextOptions{}, why), why + "\n" + Describe(first));
  FUZZ_CHECK(after.kind == first.kind, Describe(after));
  if (IsChunkKind(first.kind)) {
    FUZZ_CHECK(after.id3Tag == madeTag, Hex(after.id3Tag.value_or("-")) + "\n" + Hex(madeTag));
    // The container's size covers the whole new file (an RF64's in its ds64 chunk), and every
    // chunk of the old file but the ID3 chunk is still there, in order.
    RiffLayout was, now;
    FUZZ_CHECK(WalkRiffChunks(MemoryReader(bytes), size, was, why) && WalkRiffChunks(MemoryReader(out), out.size(), now, why), why);
    std::uint64_t stated = 0;
    const std::size_t at = now.ds64 ? static_cast<std::size_t>(*now.ds64) : 4;
    for (int i = now.ds64 ? 7 : 3; i >= 0; --i) {
      const auto b = static_cast<unsigned char>(out[at + static_cast<std::size_t>(now.form == RiffLayout::Form::kAiff ? 3 - i : i)]);
      stated = stated << 8 | b;
    }
    FUZZ_CHECK(stated == out.size() - 8, std::to_string(stated) + " for " + std::to_string(out.size()));
    auto others = [](const RiffLayout& l) {
      std::string ids;
      for (const RiffChunk& c : l.chunks)
        if (c.id != "id3 " && c.id != "ID3 ") ids += c.id + (c.cut ? "(cut)" : "") + " " + std::to_string(c.size) + ",";
      return ids;
    };
    FUZZ_CHECK(others(was) == others(now), others(was) + "\n" + others(now));
  } else {
    FUZZ_CHECK(after.tags.fields.Text(kTagTitle) == *edit.fields[kTagTitle], Describe(after));
    FUZZ_CHECK(after.lyrics == edit.lyrics, Describe(after));
    FUZZ_CHECK(after.plainLyrics == (IsVorbisKind(first.kind) ? edit.plainLyrics : first.plainLyrics), Describe(after));
    for (int item : {kTagArtist, kTagAlbum, kTagYear, kTagGenre, kTagComment}) {
      FUZZ_CHECK(after.tags.fields.Text(item) == first.tags.fields.Text(item), Describe(first) + "\n" + Describe(after));
    }
    FUZZ_CHECK(after.tags.fields.Text(kTagTrack) == first.tags.fields.Text(kTagTrack), Describe(first) + "\n" + Describe(after));
  }

  // The same edit once more reads the same.
  std::string twice;
  FUZZ_CHECK(EditTaggedSong(out, edit, twice, &why) == TagWriteResult::kWritten, why);
  TaggedSongReading third;
  FUZZ_CHECK(ReadTaggedSong(MemoryReader(twice), twice.size(), third, TagTextOptions{}, why), why);
  FUZZ_CHECK(Describe(third) == Describe(after), Describe(after) + "\n" + Describe(third));
  return 0;
}
