// A TagLib stream over a song file that is never written: TagLib reads the file through it and
// "saves" into it, and the stream keeps only what changed, as a list of pieces (bytes of its own,
// or a range of the source). The new file is then written from those pieces beside the old one
// and put in its place whole, the source's unchanged ranges copied in the kernel. So TagLib, which
// saves in place and moves the rest of a file along when a tag grows, never touches the user's
// file, and a growing tag costs no more than a copy.
#pragma once

#include <tiostream.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tags/id3v2_source.h"

namespace vexalo {

class AtomicFileWriter;

class PieceStream final : public TagLib::IOStream {
 public:
  // The source: `size` bytes behind `read`, named `name` in messages.
  PieceStream(SourceReader read, std::uint64_t size, std::string name);

  TagLib::FileName name() const override { return m_name.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector& data) override;
  void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
  void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
  bool readOnly() const override { return false; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return static_cast<long>(m_pos); }
  long length() override { return static_cast<long>(m_length); }
  void truncate(long length) override;

  // Whether anything was written since the stream was made.
  bool Changed() const { return m_changed; }
  // Whether a read failed (the source could not be read, or ended before its size) or a write
  // was refused: one aimed far past the end, one that would grow the stream by more than 64 MB
  // beyond its source, and every write after such a refusal.
  bool Failed() const { return m_failed; }
  std::uint64_t Length() const { return m_length; }
  // `count` bytes from `offset` of the stream as it now stands; false when the source cannot be read.
  bool Read(std::uint64_t offset, std::size_t count, std::string& out) const;
  // The whole stream as it now stands (for streams over memory).
  bool Render(std::string& out) const;
  // Appends the stream as it now stands to `out`, the source's ranges copied from `sourceFd`.
  bool WriteTo(AtomicFileWriter& out, int sourceFd) const;

 private:
  struct Piece {
    std::uint64_t count = 0;
    bool own = false;
    std::uint64_t from = 0;  // source offset, when not own
    std::string bytes;       // own bytes
  };
  // Splits the piece holding `offset` there and returns the index of the piece starting at it
  // (the list's size at the end).
  std::size_t SplitAt(std::uint64_t offset);
  // Replaces [start, start + count) by `bytes` (nothing for an empty text).
  void Replace(std::uint64_t start, std::uint64_t count, std::string_view bytes);

  SourceReader m_read;
  std::string m_name;
  std::vector<Piece> m_pieces;
  std::uint64_t m_sourceSize = 0;
  std::uint64_t m_length = 0;
  std::uint64_t m_pos = 0;
  bool m_changed = false;
  mutable bool m_failed = false;
};

}  // namespace vexalo
