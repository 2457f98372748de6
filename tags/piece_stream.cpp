/*
 * Keeps a TagLib stream's contents as an ordered list of pieces, each either bytes the stream owns
 * or a range of the source, whose counts add up to m_length. Reads walk the list, copying owned
 * bytes from memory and fetching source ranges through the reader. Every write, insert, removal
 * and truncation goes through Replace, which splits pieces at the edges of the range with SplitAt,
 * drops the pieces between and puts the new bytes in. WriteTo then emits the pieces in order. A
 * refused write or failed read sets m_failed, which nothing clears, and Replace ignores every
 * write after it.
 */
#include "tags/piece_stream.h"

#include <algorithm>

#include "common/safe_file.h"

namespace vexalo {

namespace {

// Zeros a write past the end may add, and how much a stream may grow beyond its source: tags and
// lyrics need far less, and only a damaged file sends TagLib on past them.
constexpr std::uint64_t kMostZeroFill = 1u << 20;
constexpr std::uint64_t kMostGrowth = 64u << 20;

}  // namespace

PieceStream::PieceStream(SourceReader read, std::uint64_t size, std::string name)
    : m_read(std::move(read)), m_name(std::move(name)), m_sourceSize(size), m_length(size) {
  // An empty source gets no piece, so the list stays empty and every read gives nothing.
  if (size > 0) m_pieces.push_back({size, false, 0, {}});
}

// Sums piece counts into `start` while walking. An offset at a piece's start returns that index
// unsplit; one inside a piece cuts it into head and tail. Example: a single 100-byte source piece
// from 0, offset 30: it becomes 30 bytes, a 70-byte tail from source 30 is inserted, and 1 is
// returned.
std::size_t PieceStream::SplitAt(std::uint64_t offset) {
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < m_pieces.size(); ++i) {
    Piece& piece = m_pieces[i];
    if (offset == start) return i;
    if (offset < start + piece.count) {
      const std::uint64_t head = offset - start;
      Piece tail;
      tail.count = piece.count - head;
      tail.own = piece.own;
      if (piece.own) {
        tail.bytes = piece.bytes.substr(static_cast<std::size_t>(head));
        piece.bytes.resize(static_cast<std::size_t>(head));
      } else {
        tail.from = piece.from + head;
      }
      piece.count = head;
      m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
      return i + 1;
    }
    start += piece.count;
  }
  return m_pieces.size();
}

void PieceStream::Replace(std::uint64_t start, std::uint64_t count, std::string_view bytes) {
  // Set even for a refused write, so Changed reports the attempt.
  m_changed = true;
  if (m_failed) return;
  // The length after the replace may exceed the source's by at most kMostGrowth: a 10 MB source
  // lets the stream reach 74 MB.
  if (m_length - std::min(count, m_length) + bytes.size() > m_sourceSize + kMostGrowth) {
    m_failed = true;
    return;
  }
  if (start > m_length + kMostZeroFill) {
    // Only a damaged file sends TagLib that far past the end; the save fails rather than fill it.
    m_failed = true;
    return;
  }
  if (start > m_length) {
    // Past the end, as a file grows when written beyond it: zeros in between.
    m_pieces.push_back({start - m_length, true, 0, std::string(static_cast<std::size_t>(start - m_length), '\0')});
    m_length = start;
  }
  // Here start is at most m_length, so a range running past the end is cut at the end.
  count = std::min(count, m_length - start);
  const std::size_t first = SplitAt(start);
  // Split at the start first: the second split then counts past it, and [first, last) holds
  // exactly the pieces inside the range.
  const std::size_t last = SplitAt(start + count);
  m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(first), m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
  if (!bytes.empty()) {
    // The piece before `first` ends exactly at `start`, so owned bytes there can simply be
    // extended; a run of small writes stays one piece.
    if (first > 0 && m_pieces[first - 1].own) {
      m_pieces[first - 1].bytes.append(bytes);
      m_pieces[first - 1].count += bytes.size();
    } else {
      m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(first), Piece{bytes.size(), true, 0, std::string(bytes)});
    }
  }
  m_length = m_length - count + bytes.size();
}

// The count is clamped to what lies before the end, so a read at or past the end gives an empty
// text and true. Pieces ending before the position are passed over. A failed source read clears
// `out` and sets m_failed, which is mutable so this const read can.
bool PieceStream::Read(std::uint64_t offset, std::size_t count, std::string& out) const {
  out.clear();
  if (offset >= m_length) return true;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_length - offset));
  out.resize(count);
  std::size_t done = 0;
  std::uint64_t start = 0;
  for (const Piece& piece : m_pieces) {
    if (done == count) break;
    const std::uint64_t end = start + piece.count;
    if (offset + done < end) {
      const std::uint64_t within = offset + done - start;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, piece.count - within));
      if (piece.own) {
        std::copy_n(piece.bytes.data() + within, n, out.data() + done);
      } else if (!m_read(piece.from + within, reinterpret_cast<unsigned char*>(out.data() + done), n)) {
        m_failed = true;
        out.clear();
        return false;
      }
      done += n;
    }
    start = end;
  }
  return true;
}

bool PieceStream::Render(std::string& out) const {
  return Read(0, static_cast<std::size_t>(m_length), out);
}

// Owned pieces are written from memory and source pieces copied from `sourceFd` at their offsets;
// the first failure stops the write.
bool PieceStream::WriteTo(AtomicFileWriter& out, int sourceFd) const {
  for (const Piece& piece : m_pieces) {
    const bool written = piece.own ? out.Write(piece.bytes.data(), piece.bytes.size())
                                   : out.CopyFrom(sourceFd, piece.from, piece.count, m_name);
    if (!written) return false;
  }
  return true;
}

// At or past the end, or when the read fails, TagLib gets an empty vector and the position stays.
TagLib::ByteVector PieceStream::readBlock(unsigned long length) {
  std::string bytes;
  if (m_pos >= m_length || !Read(m_pos, static_cast<std::size_t>(std::min<std::uint64_t>(length, m_length - m_pos)), bytes))
    return TagLib::ByteVector();
  m_pos += bytes.size();
  return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// Overwrites from the position as far as the stream reaches and extends it with the rest: length
// 100, position 90, 20 bytes gives over 10 and length 110. Past the end, over is 0 and Replace
// fills zeros. The position advances even when Replace refuses.
void PieceStream::writeBlock(const TagLib::ByteVector& data) {
  const std::string_view bytes(data.data(), data.size());
  const std::uint64_t over = m_pos < m_length ? std::min<std::uint64_t>(bytes.size(), m_length - m_pos) : 0;
  Replace(m_pos, over, bytes);
  m_pos += bytes.size();
}

void PieceStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
  Replace(start, replace, std::string_view(data.data(), data.size()));
  m_pos = start + data.size();
}

void PieceStream::removeBlock(unsigned long start, unsigned long length) {
  // Replace clamps the length to the end, so only start and zero need checking here.
  if (start >= m_length || length == 0) return;
  Replace(start, length, {});
}

// A seek past the end is allowed; a write there then fills zeros up to it.
void PieceStream::seek(long offset, Position p) {
  const long base = p == Beginning ? 0 : p == Current ? static_cast<long>(m_pos) : static_cast<long>(m_length);
  const long target = base + offset;
  // A seek before the start fails and leaves the position, as a file's does.
  if (target >= 0) m_pos = static_cast<std::uint64_t>(target);
}

// A negative length is ignored and the position is left as it is. Growing appends zeros, refused
// beyond kMostZeroFill.
void PieceStream::truncate(long length) {
  if (length < 0) return;
  const auto wanted = static_cast<std::uint64_t>(length);
  if (wanted < m_length) {
    Replace(wanted, m_length - wanted, {});
  } else if (wanted > m_length) {
    if (wanted - m_length > kMostZeroFill) {
      m_failed = true;
      return;
    }
    Replace(m_length, 0, std::string(static_cast<std::size_t>(wanted - m_length), '\0'));
  }
}

}  // namespace vexalo
