// The song-tag reader (the frame walk and TagLib's frame classes) over any file in memory: it
// always reads, reads the same twice, and reads the same fields from the file whose tag is
// replaced by the v2.3 tag of its frames that this program writes (a tag after the audio moved to
// the front): what it shows does not hang on the tag's version or where it stood.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tags/id3v2_source.h"
#include "tags/mpeg_song_tags.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

namespace {

std::string Shown(const SongTagReading& r) {
  std::string all;
  for (int item = 0; item < kTagItemCount; ++item) all += std::string(r.fields.Text(item)) + "|";
  return all + Hex(r.syncSign);
}

SongTagReading Read(const std::string& bytes) {
  SongTagReading reading;
  std::string why;
  FUZZ_CHECK(ReadMpegSongTags(MemoryReader(bytes), bytes.size(), reading, TagTextOptions{}, why), why);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const SongTagReading first = Read(bytes);
  FUZZ_CHECK(Shown(Read(bytes)) == Shown(first), "read twice");

  const Id3Layout layout = LocateTags(MemoryReader(bytes), size);
  if (layout.frontBytes == 0 && layout.trailingBytes == 0) return 0;
  const bool front = layout.frontBytes != 0;
  Id3Tag tag;
  std::string why;
  const std::uint64_t at = front ? 0 : layout.trailingStart;
  if (!ReadId3Tag(MemoryReader(bytes), at, front ? size : at + layout.trailingBytes, tag, why)) return 0;
  std::string frames;
  for (const Id3Frame& frame : tag.frames) frames += frame.Bytes();
  if (frames.size() > 0x0FFFFFFF) return 0;
  std::string rebuilt = std::string("ID3\x03\x00\x00", 6) + vexalo::fuzz::SyncsafeBytes(frames.size()) + frames;
  if (front)
    rebuilt += bytes.substr(static_cast<std::size_t>(layout.frontBytes));
  else
    rebuilt += bytes.substr(0, static_cast<std::size_t>(layout.trailingStart)) +
               bytes.substr(static_cast<std::size_t>(layout.trailingStart + layout.trailingBytes));
  // An ID3v1 tag counts only where the tag in front leaves its 128 bytes to it: compare where both
  // files have one or neither.
  if (LocateTags(MemoryReader(rebuilt), rebuilt.size()).hasV1 != layout.hasV1) return 0;
  const SongTagReading second = Read(rebuilt);
  FUZZ_CHECK(Shown(second) == Shown(first), "\nsource  " + Shown(first) + "\nrebuilt " + Shown(second));
  return 0;
}
