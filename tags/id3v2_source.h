// Other programs' ID3 tags as this program reads and carries them: where a file's tags stand (an
// ID3v2 tag in front, one appended after the audio, APEv2 and Lyrics3 blocks, an ID3v1 tag), and an
// ID3v2 tag's frames as ID3v2.3 frames whatever version wrote them: v2.2 frames under their v2.3
// names, v2.4 frames with plain sizes, v2.3 flags and text in encodings v2.3 knows, the tag's
// unsynchronisation undone and its extended header left out. A clean v2.3 tag's frames stay the
// bytes they were. Frames no reader can take (size 0, cut short, shorter than their flags say) are
// skipped and named; a frame that has no v2.3 form is named as one that cannot be carried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo {

// Reads `n` bytes of the source at `offset`; false on a read error or when the source ends first.
using SourceReader = std::function<bool(std::uint64_t offset, unsigned char* out, std::size_t n)>;
// A piece of a file being written: `bytes` of its own, then `count` bytes of the source from
// offset `from`, copied as they are.
struct TagPiece {
  std::string bytes;
  std::uint64_t from = 0;
  std::uint64_t count = 0;
};

// A reader over bytes in memory.
SourceReader MemoryReader(std::string_view bytes);
// A reader over an open file descriptor (pread).
SourceReader DescriptorReader(int fd);

// Where a file's tags stand. The audio lies between `audioStart` and `audioEnd`.
struct Id3Layout {
  std::uint64_t fileSize = 0;
  std::uint64_t frontBytes = 0;  // an ID3v2 tag at offset 0 (header to footer); 0 when there is none
  bool frontCut = false;         // that tag claims more bytes than the file has
  std::uint64_t trailingStart = 0;  // an ID3v2 tag appended after the audio; trailingBytes 0: none
  std::uint64_t trailingBytes = 0;
  bool hasV1 = false;  // the last 128 bytes are an ID3v1 tag
  std::uint64_t audioStart = 0;
  std::uint64_t audioEnd = 0;  // where the first block after the audio begins (or the file ends)
};
// Looks at the file's start and, from its end back, at an ID3v1 tag, APEv2 tags, a Lyrics3v2
// block and an ID3v2 tag with a footer (or, without one, a header whose tag ends there).
Id3Layout LocateTags(const SourceReader& read, std::uint64_t fileSize);

// One frame of a tag, as it stands in an ID3v2.3 tag.
struct Id3Frame {
  std::string id;                       // four characters
  unsigned char status = 0;             // first flag byte (v2.3 meaning)
  unsigned char format = 0;             // second flag byte (v2.3: compression, encryption, group)
  std::string data;                     // what follows the frame header
  std::string sourceId;                 // as the source wrote it (three characters in v2.2)
  unsigned char sourceFlags[2] = {};    // the flag bytes as the source wrote them
  std::uint64_t sourceOffset = 0;       // where the source frame begins in the file
  // The header and data, as written into a v2.3 tag.
  std::string Bytes() const;
  // The frame's data with compression undone (a compressed frame's 4-byte length and zlib data);
  // false for an encrypted frame or data that does not inflate.
  bool PlainData(std::string& out) const;
};

struct Id3Tag {
  int version = 0;   // 2, 3 or 4; 0 when there is no tag
  int revision = 0;
  unsigned char flags = 0;  // the header's flags as the source has them
  std::uint64_t offset = 0;  // where the tag begins in the file
  std::uint64_t bytes = 0;   // header, extended header, frames, padding and footer
  bool cut = false;          // the tag claims more bytes than there are
  // The frames are the source's own bytes: a v2.3 tag without unsynchronisation or extended
  // header (each frame's header as it was, flags included).
  bool asWritten = false;
  std::vector<Id3Frame> frames;
  std::string padding;               // what follows the last frame (zeros, as a rule)
  std::vector<std::string> skipped;  // frames and bytes left out, each with its reason
  std::string uncarriable;           // the first frame without a v2.3 form, named; empty: none
  std::string damaged;  // a frame that reaches past the tag's end, named; empty: none
  std::string stray;    // bytes after the last frame that are neither a frame nor padding, named
};

// Reads the ID3v2 tag whose header stands at `offset`; the tag may not reach past `limit`. False,
// with `why`, when the bytes there are no tag header or cannot be read.
bool ReadId3Tag(const SourceReader& read, std::uint64_t offset, std::uint64_t limit, Id3Tag& tag,
                std::string& why);

// The frames and padding of a v2.4 tag (from just after its header and extended header to `end`)
// as v2.3 frames; `tag.frames`, `tag.padding`, `tag.skipped` and `tag.uncarriable` are filled.
void ConvertId3v24Frames(std::string_view frames, bool unsynchronised, std::uint64_t fileOffset, Id3Tag& tag);

// A frame's data (after its v2.4 header and format bytes) with the text in a v2.4-only encoding
// (UTF-8, or UTF-16 big-endian without a byte order mark) written as UTF-16 with one; other data
// unchanged.
std::string Id3v23FrameData(std::string_view id, std::string_view data);
// A frame's data with every UTF-16 text (encoding 1) that lacks a byte order mark given the
// little-endian one, the order such texts are written in in practice.
std::string WithByteOrderMarks(std::string_view id, std::string_view data);

// Characters as UTF-16 little-endian after its byte order mark, the form ID3v2.3 gives every
// UTF-16 text.
std::string Utf16WithByteOrderMark(const std::u32string& text);

// v2.4 unsynchronisation undone: a zero byte after 0xFF goes, every other byte stays.
std::string UndoUnsynchronisation(std::string_view bytes);

// The v2.3 identifier of a v2.2 frame ("TT2" -> "TIT2"), or "" when v2.3 has none.
std::string Id3v23IdOfV22(std::string_view id);

}  // namespace vexalo
