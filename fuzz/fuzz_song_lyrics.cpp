// Any bytes as a song file of another format than MP3, through the song file port as embed,
// extract, tags and set-tags use it: its tags and lyrics are read without a crash; lyrics saved
// into a copy are read back as they were saved (LRC comments and items through the LRC reader,
// the ID3 chunk's SYLT), and a changed title reads back changed, the other fields as they were.
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "songfile/song_file.h"
#include "sync/timed_lyrics.h"

using namespace vexalo;
using namespace vexalo::fuzz;

namespace {

std::string Fields(const SongTagReading& r) {
  std::string out;
  for (int item = 0; item < kTagItemCount; ++item) out += std::string(r.fields.Text(item)) + "|";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NoSync();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = ScratchPath("song");
  const std::string copy = ScratchPath("copy");
  WriteFile(path, bytes);
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  FUZZ_CHECK(song != nullptr, why);
  if (song->FamilyName() == std::string("MP3")) return 0;  // the SyncMP3 harnesses have those
  if (!song->HoldsSong(why)) return 0;

  SongTagReading tags;
  const bool tagsRead = song->ReadTags(tags, TagTextOptions{}, why);
  const SongLyrics held = song->ReadLyrics();
  FUZZ_CHECK(held.state != SongLyrics::State::kEmpty);
  FUZZ_CHECK(tagsRead == (held.state != SongLyrics::State::kUnreadable), why + " / " + held.why);
  if (!tagsRead) return 0;

  // Lyrics with a word of the input's own, timed, with a word mark.
  std::string word;
  for (std::size_t i = size > 12 ? size - 12 : 0; i < size; ++i) word.push_back(static_cast<char>('a' + data[i] % 26));
  SongLyricsSave save;
  save.editorText = EditorLongTag(1000) + "\r\n" + word + " " + EditorShortTag(1500) + "end\r\n" + EditorLongTag(2500) +
                    "\r\nsecond line\r\n";
  save.enhanced = size % 2 == 0;
  std::vector<std::string> notes;
  const SongSaveResult saved = song->SaveLyrics(save, copy, false, &why, &notes);
  FUZZ_CHECK(saved != SongSaveResult::kTooLarge && saved != SongSaveResult::kReadOnly, why);
  FUZZ_CHECK(ReadFile(path) == bytes);
  if (saved != SongSaveResult::kSaved) {
    FUZZ_CHECK(!Exists(copy), why);
    return 0;
  }
  std::unique_ptr<SongFile> saveds = OpenSongFile(copy, why);
  FUZZ_CHECK(saveds != nullptr && saveds->FamilyName() == std::string(song->FamilyName()), why);
  const SongLyrics back = saveds->ReadLyrics();
  FUZZ_CHECK(back.state == SongLyrics::State::kFound, back.why);
  // The ID3 chunk's SYLT keeps the word marks (an entry per word); an LRC field keeps them when
  // enhanced.
  const bool marks = save.enhanced || back.from == "SYLT frame";
  const std::string expected =
      marks ? save.editorText
            : EditorLongTag(1000) + "\r\n" + word + " end\r\n" + EditorLongTag(2500) + "\r\nsecond line\r\n";
  FUZZ_CHECK(back.editorText == expected, Hex(back.editorText) + "\n" + Hex(expected) + "\n" + back.from);

  TagFields fields = tags.fields;
  fields.SetText(kTagTitle, "Title " + word);
  const TagWriteResult written = saveds->WriteTags(fields, TagTextOptions{}, &why, &notes);
  if (written != TagWriteResult::kWritten) return 0;
  SongTagReading after;
  FUZZ_CHECK(saveds->ReadTags(after, TagTextOptions{}, why), why);
  FUZZ_CHECK(Fields(after) == Fields([&] {
               SongTagReading want = tags;
               want.fields.SetText(kTagTitle, "Title " + word);
               return want;
             }()),
             Fields(tags) + "\n" + Fields(after));
  const SongLyrics still = saveds->ReadLyrics();
  FUZZ_CHECK(still.state == SongLyrics::State::kFound && still.editorText == back.editorText, still.why);
  ::unlink(copy.c_str());
  return 0;
}
