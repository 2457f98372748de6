// The chunks of a WAV (RIFF or RF64) or AIFF (FORM AIFF or AIFC) file as they lie, and the edit
// of the few this program owns: the ID3 chunk and the text of a WAV's INFO list. Every other
// chunk keeps its bytes, and the container's size is written to cover the whole new file. A chunk
// whose stated size runs past the end of the file (a download cut short) is kept as it is, its
// size field too; it stays last, so a new ID3 chunk goes in front of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tags/id3v2_source.h"

namespace vexalo {

struct RiffChunk {
  std::string id;            // four bytes
  std::uint64_t header = 0;  // where its eight-byte header starts
  std::uint64_t size = 0;    // its data's size (an RF64 data chunk's from the ds64 chunk)
  bool cut = false;          // its data runs past the end of the file
  bool padded = false;       // an odd size and the pad byte after it is in the file
  std::uint64_t Data() const { return header + 8; }
  // Where what follows it starts (the file's end for a cut chunk, as Walk sets it).
  std::uint64_t end = 0;
};

struct RiffLayout {
  enum class Form { kRiff, kRf64, kAiff };
  Form form = Form::kRiff;
  std::vector<RiffChunk> chunks;  // in order; only the last may be cut
  // Where the whole chunks end: a new chunk goes here, before a cut chunk or bytes that are no
  // chunk (kept after it).
  std::uint64_t wholeEnd = 12;
  std::uint64_t fileSize = 0;
  // The RF64 ds64 chunk's data offset (its first eight bytes are the RIFF size).
  std::optional<std::uint64_t> ds64;

  // The first whole chunk of the id (either of two spellings); -1 for none.
  int Find(const char* id, const char* other = nullptr) const;
  // The first whole LIST chunk of type INFO; -1 for none.
  int FindInfoList(const SourceReader& read) const;
};

// Walks the chunks of the WAV or AIFF file of `size` bytes behind `read`. False, with `why`, when
// it is neither or cannot be read.
bool WalkRiffChunks(const SourceReader& read, std::uint64_t size, RiffLayout& out, std::string& why);

// A chunk's data, read whole.
bool ReadRiffChunk(const SourceReader& read, const RiffChunk& chunk, std::string& out);

// What to change: a chunk's new data by its index (nullopt: leave it; "" for the ID3 chunk: take it
// away), and a new chunk to add.
struct RiffEdit {
  std::vector<std::pair<int, std::optional<std::string>>> replace;  // index, new data or nullopt to remove
  std::optional<std::pair<std::string, std::string>> add;           // id and data
};

// Where the new file differs from the old: [from, from + count) of the old file becomes `bytes`,
// in ascending order, apart from each other. The container's size fields are among them.
struct RiffSplice {
  std::uint64_t from = 0;
  std::uint64_t count = 0;
  std::string bytes;
};
std::vector<RiffSplice> PlanRiffEdit(const RiffLayout& layout, const RiffEdit& edit);

}  // namespace vexalo
