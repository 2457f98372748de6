/*
 * Walks a WAV or AIFF file's chunk headers into a RiffLayout and turns an edit of that layout into
 * splices of the old file. WalkRiffChunks reads the 12-byte container head to pick the form and
 * byte order, then follows eight-byte headers from offset 12, stopping at bytes that are no chunk
 * ID or at a chunk whose size runs past the end. In RF64 the data chunk's size comes from a ds64
 * chunk seen earlier. PlanRiffEdit rewrites replaced chunks whole, adds a chunk at wholeEnd and
 * rewrites the container size from the summed growth.
 */
#include "tags/riff_chunks.h"

#include <algorithm>
#include <cstring>

namespace vexalo {

namespace {

// An RF64 data chunk whose 32-bit size is all ones takes its size from the ds64 chunk.
constexpr std::uint32_t kSizeFromDs64 = 0xFFFFFFFFu;

// All four bytes must be printable ASCII, 32 to 126.
bool IsChunkId(const unsigned char* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 32 || id[i] > 126) return false;
  return true;
}

// AIFF sizes are big-endian, RIFF and RF64 sizes little-endian.
std::uint32_t Size32(const unsigned char* p, bool bigEndian) {
  return bigEndian ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                   : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Sizes above 32 bits are clamped to 0xFFFFFFFF rather than wrapped; byte i holds bits 8i to 8i+7,
// put last-first for big-endian.
std::string Bytes32(std::uint64_t value, bool bigEndian) {
  const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(bigEndian ? 3 - i : i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  return out;
}

std::string Bytes64Le(std::uint64_t value) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

bool BigEndian(const RiffLayout& layout) { return layout.form == RiffLayout::Form::kAiff; }

// A chunk as it is written: header, data, and a pad byte after odd data.
std::string ChunkBytes(const RiffLayout& layout, const std::string& id, const std::string& data) {
  // The size field counts the data only, not the pad: 5 bytes of data make a 14-byte chunk.
  std::string out = id.substr(0, 4) + Bytes32(data.size(), BigEndian(layout)) + data;
  if (data.size() & 1) out.push_back('\0');
  return out;
}

}  // namespace

// Cut chunks are never found, so an edit never targets them.
int RiffLayout::Find(const char* id, const char* other) const {
  for (std::size_t i = 0; i < chunks.size(); ++i)
    if (!chunks[i].cut && (chunks[i].id == id || (other && chunks[i].id == other))) return static_cast<int>(i);
  return -1;
}

// Reads the four-byte list type at the start of each LIST's data; a chunk whose type cannot be
// read is skipped, not an error.
int RiffLayout::FindInfoList(const SourceReader& read) const {
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const RiffChunk& c = chunks[i];
    unsigned char type[4] = {};
    if (c.cut || c.id != "LIST" || c.size < 4 || !read(c.Data(), type, 4)) continue;
    if (std::memcmp(type, "INFO", 4) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool WalkRiffChunks(const SourceReader& read, std::uint64_t size, RiffLayout& out, std::string& why) {
  out = RiffLayout{};
  out.fileSize = size;
  unsigned char head[12] = {};
  if (size < 12 || !read(0, head, 12)) {
    why = "it is too short to be a WAV or AIFF file";
    return false;
  }
  if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) && std::memcmp(head + 8, "WAVE", 4) == 0) {
    // The second byte tells "RIFF" from "RF64".
    out.form = head[1] == 'I' ? RiffLayout::Form::kRiff : RiffLayout::Form::kRf64;
  } else if (std::memcmp(head, "FORM", 4) == 0 && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    out.form = RiffLayout::Form::kAiff;
  } else {
    why = "it is no WAV or AIFF file";
    return false;
  }
  const bool big = BigEndian(out);
  std::uint64_t rf64Data = 0;
  std::uint64_t pos = 12;
  while (pos + 8 <= size) {
    unsigned char h[8];
    if (!read(pos, h, 8)) {
      why = "it cannot be read";
      return false;
    }
    // What follows the last chunk and is none (junk some writers leave) is kept as it is.
    if (!IsChunkId(h)) break;
    RiffChunk chunk;
    chunk.id.assign(reinterpret_cast<const char*>(h), 4);
    chunk.header = pos;
    chunk.size = Size32(h + 4, big);
    // Only a data chunk after the ds64 chunk gets the 64-bit size.
    if (out.form == RiffLayout::Form::kRf64 && chunk.id == "data" && chunk.size == kSizeFromDs64 && out.ds64)
      chunk.size = rf64Data;
    // The walk stops at a cut chunk, which therefore stays last; its end is the file's end, and
    // wholeEnd is not moved.
    if (chunk.size > size - chunk.Data()) {
      chunk.cut = true;
      chunk.end = size;
      out.chunks.push_back(chunk);
      break;
    }
    chunk.end = chunk.Data() + chunk.size;
    if ((chunk.size & 1) && chunk.end < size) {
      // The pad byte: a zero, or any byte when a chunk follows it (a writer that put junk there).
      unsigned char after[5] = {};
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(5, size - chunk.end));
      if (!read(chunk.end, after, n)) {
        why = "it cannot be read";
        return false;
      }
      // Up to five bytes are read: the pad and the next chunk's ID. If neither test holds, the
      // chunk counts as unpadded and the next header is looked for right after its data.
      chunk.padded = after[0] == 0 || (n == 5 && IsChunkId(after + 1));
      if (chunk.padded) ++chunk.end;
    }
    if (out.form == RiffLayout::Form::kRf64 && chunk.id == "ds64" && !out.ds64 && chunk.size >= 16) {
      unsigned char d[16];
      if (!read(chunk.Data(), d, 16)) {
        why = "it cannot be read";
        return false;
      }
      out.ds64 = chunk.Data();
      // Bytes 8 to 15 of the ds64 data are built little-endian, from byte 15 down.
      for (int i = 7; i >= 0; --i) rf64Data = rf64Data << 8 | d[8 + i];
    }
    out.chunks.push_back(chunk);
    out.wholeEnd = chunk.end;
    pos = chunk.end;
  }
  if (out.form == RiffLayout::Form::kRf64 && !out.ds64) {
    why = "its RF64 header has no ds64 chunk";
    return false;
  }
  return true;
}

// A cut chunk gives what the file holds up to its end; zero bytes skip the reader.
bool ReadRiffChunk(const SourceReader& read, const RiffChunk& chunk, std::string& out) {
  const std::uint64_t n = chunk.cut ? chunk.end - chunk.Data() : chunk.size;
  out.assign(static_cast<std::size_t>(n), '\0');
  return n == 0 || read(chunk.Data(), reinterpret_cast<unsigned char*>(out.data()), out.size());
}

// Indexes must be valid chunk indexes; none is checked. Each replace covers header to end, pad
// included, and nullopt puts no bytes there, removing the chunk.
std::vector<RiffSplice> PlanRiffEdit(const RiffLayout& layout, const RiffEdit& edit) {
  std::vector<RiffSplice> splices;
  for (const auto& [index, data] : edit.replace) {
    const RiffChunk& chunk = layout.chunks[static_cast<std::size_t>(index)];
    splices.push_back({chunk.header, chunk.end - chunk.header, data ? ChunkBytes(layout, chunk.id, *data) : std::string()});
  }
  if (edit.add) {
    RiffSplice s{layout.wholeEnd, 0, ChunkBytes(layout, edit.add->first, edit.add->second)};
    // After an odd last chunk that has no pad byte, the new chunk starts at an even offset.
    for (const RiffChunk& chunk : layout.chunks)
      if (!chunk.cut && chunk.end == layout.wholeEnd && (chunk.size & 1) && !chunk.padded) s.bytes.insert(0, 1, '\0');
    splices.push_back(std::move(s));
  }
  // Example: a 1000-byte file, a 100-byte chunk rewritten as 150 bytes: growth 50, new size 1050,
  // size field 1042.
  std::int64_t growth = 0;
  for (const RiffSplice& s : splices) growth += static_cast<std::int64_t>(s.bytes.size()) - static_cast<std::int64_t>(s.count);
  const std::uint64_t newSize = static_cast<std::uint64_t>(static_cast<std::int64_t>(layout.fileSize) + growth);
  // The container covers the whole new file.
  if (layout.form == RiffLayout::Form::kRf64)
    splices.push_back({*layout.ds64, 8, Bytes64Le(newSize - 8)});
  else
    splices.push_back({4, 4, Bytes32(newSize - 8, BigEndian(layout))});
  // At equal offsets a zero-count insert sorts before a replace starting there, so added bytes
  // precede that chunk.
  std::sort(splices.begin(), splices.end(), [](const RiffSplice& a, const RiffSplice& b) {
    return a.from != b.from ? a.from < b.from : a.count < b.count;
  });
  return splices;
}

}  // namespace vexalo
