// The source-tag walk over any bytes: where a file's tags stand stays within the file, and the
// frames a tag gives as ID3v2.3 frames (a v2.2 or v2.4 tag converted, unsynchronisation undone, an
// extended header dropped) are a clean v2.3 tag: written as one and walked again, they come back
// byte for byte with nothing skipped, so a second conversion changes nothing. The text conversions
// a frame's data goes through change nothing the second time, and unsynchronisation undone gives
// back what it was made from.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tags/id3v2_source.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

namespace {

// Unsynchronisation as a writer makes it: a zero byte after every 0xFF that a reader could take
// for the start of a frame sync or of such a zero (a byte of 0xE0 or more, a zero byte, the end).
std::string Unsynchronised(std::string_view plain) {
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    out.push_back(plain[i]);
    if (static_cast<unsigned char>(plain[i]) == 0xFF &&
        (i + 1 == plain.size() || static_cast<unsigned char>(plain[i + 1]) >= 0xE0 || plain[i + 1] == '\0'))
      out.push_back('\0');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(UndoUnsynchronisation(Unsynchronised(bytes)) == bytes, "unsynchronisation undone: " + Hex(bytes));

  const Id3Layout layout = LocateTags(MemoryReader(bytes), size);
  FUZZ_CHECK(layout.frontBytes <= size && layout.audioStart == layout.frontBytes);
  FUZZ_CHECK(layout.audioStart <= layout.audioEnd && layout.audioEnd <= size);
  FUZZ_CHECK(layout.trailingBytes == 0 ||
             (layout.trailingStart >= layout.audioEnd && layout.trailingStart + layout.trailingBytes <= size));

  Id3Tag tag;
  std::string why;
  const std::uint64_t at = layout.frontBytes != 0 || layout.trailingBytes == 0 ? 0 : layout.trailingStart;
  const std::uint64_t limit = at == 0 ? size : layout.trailingStart + layout.trailingBytes;
  if (!ReadId3Tag(MemoryReader(bytes), at, limit, tag, why)) return 0;

  std::string frames;
  for (const Id3Frame& frame : tag.frames) {
    FUZZ_CHECK(frame.id.size() == 4 && !frame.data.empty(), frame.id);
    frames += frame.Bytes();
    std::string plain;
    if (frame.format == 0 && frame.PlainData(plain)) {
      // A v2.3 tag's frames stay as they were (v2.4 encodings too); a converted v2.4 frame's text is
      // in v2.3's encodings already.
      const std::string once = Id3v23FrameData(frame.id, plain);
      FUZZ_CHECK(Id3v23FrameData(frame.id, once) == once, "converted twice: " + frame.id + " " + Hex(plain));
      if (tag.version == 4) FUZZ_CHECK(once == plain, "converted again: " + frame.id + " " + Hex(plain));
      const std::string marked = WithByteOrderMarks(frame.id, plain);
      FUZZ_CHECK(WithByteOrderMarks(frame.id, marked) == marked, frame.id + " " + Hex(plain));
    }
  }
  const std::string padding(tag.padding.size(), '\0');
  if (frames.size() + padding.size() > 0x0FFFFFFF) return 0;
  const std::string rebuilt = std::string("ID3\x03\x00\x00", 6) + vexalo::fuzz::SyncsafeBytes(frames.size() + padding.size()) + frames + padding;
  Id3Tag again;
  FUZZ_CHECK(ReadId3Tag(MemoryReader(rebuilt), 0, rebuilt.size(), again, why), why);
  FUZZ_CHECK(again.asWritten && again.skipped.empty() && again.uncarriable.empty() && again.damaged.empty(),
             (again.skipped.empty() ? again.uncarriable : again.skipped.front()) + "\nfrom " + Hex(bytes));
  FUZZ_CHECK(again.frames.size() == tag.frames.size());
  for (std::size_t k = 0; k < again.frames.size(); ++k)
    FUZZ_CHECK(again.frames[k].Bytes() == tag.frames[k].Bytes(), tag.frames[k].id);
  return 0;
}
