#include "syncmp3/syncmp3_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/safe_file.h"
#include "syncmp3/lyrics_frames.h"
#include "tags/id3v2_source.h"
#include "tags/song_tags.h"

namespace vexalo {

namespace {

constexpr std::size_t kId3HeaderBytes = 10;
constexpr std::size_t kId3v1Bytes = 128;
constexpr std::uint64_t kMaxSyncsafe = (1u << 28) - 1;

void Say(std::string* why, const std::string& text) {
  if (why) *why = text;
}

std::string ErrnoText() { return std::strerror(errno); }

std::uint32_t ReadBe32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}

void PutBe32(unsigned char* p, std::uint32_t v) {
  p[0] = (v >> 24) & 0xFF;
  p[1] = (v >> 16) & 0xFF;
  p[2] = (v >> 8) & 0xFF;
  p[3] = v & 0xFF;
}

void PutSyncsafe(unsigned char* p, std::uint32_t v) {
  p[0] = (v >> 21) & 0x7F;
  p[1] = (v >> 14) & 0x7F;
  p[2] = (v >> 7) & 0x7F;
  p[3] = v & 0x7F;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads up to n bytes at offset into a zeroed buffer; missing bytes stay zero.
bool ReadAt(std::FILE* f, std::uint64_t offset, unsigned char* out, std::size_t n) {
  std::memset(out, 0, n);
  if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  std::fread(out, 1, n, f);
  return !std::ferror(f);
}

// Appends a text frame built from an ID3v1 field: its non-zero bytes, in order.
void AppendTextFrame(std::vector<unsigned char>& out, const char* id, const unsigned char* field,
                     std::size_t fieldBytes, bool comment) {
  std::vector<unsigned char> text;
  for (std::size_t k = 0; k < fieldBytes; ++k)
    if (field[k] != 0) text.push_back(field[k]);
  const std::size_t head = comment ? 5 : 1;
  unsigned char frame[10];
  std::memcpy(frame, id, 4);
  PutBe32(frame + 4, static_cast<std::uint32_t>(text.size() + head));
  frame[8] = 0x00;
  frame[9] = 0x00;
  out.insert(out.end(), frame, frame + 10);
  out.push_back(0x00);  // ISO-8859-1
  if (comment) {
    out.insert(out.end(), {'e', 'n', 'g', 0x00});
  }
  out.insert(out.end(), text.begin(), text.end());
}

// Whether a frame of the source's tag is one this program writes and a save replaces: the table's
// TXXX frame, known by its data (the SyncTable's letters and number, or an empty table) or by the
// flags only this writer gives it, and the lyrics frames `extra` claims.
bool OurTable(const Id3Frame& frame) {
  if (frame.id == "TXXX" && !frame.data.empty() && frame.data[0] == '\0' && (frame.format & 0xE0) == 0) {
    if (frame.data.size() == 1 || frame.data.compare(1, 6, std::string_view("SO\x87\xD6\x12\0", 6)) == 0) return true;
    if (frame.sourceFlags[0] == 0x20 && frame.sourceFlags[1] == 0x00) return true;
  }
  return false;
}

bool OursToReplace(const Id3Frame& frame, const SyncMp3ExtraFrames* extra, bool earlierSave) {
  if (OurTable(frame)) return true;
  if (!extra || !extra->replaces) return false;
  std::string plain;
  if (!frame.PlainData(plain)) return false;
  return extra->replaces(frame.id, std::string_view(plain).substr(0, std::min(plain.size(), kFrameProbeBytes)),
                         earlierSave);
}

// The frames of a tag read from the source that go into the new tag, and notes on what was left out.
// False, with `why`, for a tag that cannot be carried without loss.
bool CarriedFrames(const Id3Tag& tag, const SyncMp3ExtraFrames* extra, std::string& frames, std::string& why,
                   std::vector<std::string>* notes) {
  if (tag.cut) {
    why = "the source's ID3v2 tag is damaged (it reaches past the file's end)";
    return false;
  }
  if (!tag.damaged.empty()) {
    why = "the source's ID3v2 tag is damaged (" + tag.damaged + ")";
    return false;
  }
  if (!tag.uncarriable.empty()) {
    why = "the source's ID3v2 tag cannot be carried: " + tag.uncarriable + ", and would be lost";
    return false;
  }
  // Saves of earlier versions put their lyrics frames, without a description, right after the
  // table: frames of that kind in that place are one of those saves.
  bool afterTable = false;
  for (const Id3Frame& frame : tag.frames) {
    bool earlierSave = false;
    if (afterTable && (frame.id == "SYLT" || frame.id == "USLT")) {
      std::string plain;
      const std::optional<LyricsFrameKey> key =
          frame.PlainData(plain) ? LyricsFrameKeyOf(frame.id, std::string_view(plain).substr(0, kFrameProbeBytes))
                                 : std::nullopt;
      earlierSave = key && key->description.empty();
    }
    afterTable = OurTable(frame) || earlierSave;
    if (!OursToReplace(frame, extra, earlierSave)) frames += frame.Bytes();
  }
  if (notes)
    for (const std::string& skipped : tag.skipped) notes->push_back("left out " + skipped);
  return true;
}

}  // namespace

int WriteSyncMp3Tag(std::FILE* source, const std::string& destination,
                    std::span<const unsigned char> frame, bool inPlace, std::string* why,
                    const std::string& sourceName, const SyncMp3ExtraFrames* extra, const RewriteLock* guard,
                    std::vector<std::string>* notes) {
  const std::string_view extraFrames = extra ? std::string_view(extra->frames) : std::string_view();
  const int fd = ::fileno(source);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Say(why, "cannot read '" + sourceName + "': " + ErrnoText());
    return kSyncMp3OpenError;
  }
  const std::uint64_t n = static_cast<std::uint64_t>(st.st_size);
  const SourceReader read = DescriptorReader(fd);
  // The first 20 bytes; a shorter source leaves the rest zero.
  unsigned char head[20] = {};
  if (!read(0, head, static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof head)))) {
    Say(why, "cannot read '" + sourceName + "': " + ErrnoText());
    return kSyncMp3OpenError;
  }

  // The new file, decided whole before the destination is opened: the new tag's header and the
  // lyrics frame, then the frames the source's tag carries (and lyrics frames of other kinds may
  // follow the leading TXXX here), then the audio and whatever follows it.
  std::string start;
  std::vector<TagPiece> carried;
  std::array<unsigned char, kId3v1Bytes> v1{};
  bool keepV1 = false;
  const Id3Layout layout = LocateTags(read, n);
  if (std::memcmp(head, "ID3", 3) == 0 || layout.trailingBytes != 0) {
    // The source's tag, in front or after the audio, becomes a v2.3 tag in front: its frames follow
    // the lyrics frame, the table's earlier frame and lyrics frames of this program left out. A
    // clean v2.3 tag keeps its frames' bytes and its padding; a tag after the audio stays where it
    // is, as every byte after the new tag does.
    const bool front = std::memcmp(head, "ID3", 3) == 0;
    if (front && layout.frontBytes == 0) {
      Say(why, head[3] < 2 || head[3] > 4 ? "the source's ID3v2." + std::to_string(head[3]) + " tag is of no version this writer knows"
                                          : std::string("the source's ID3v2 tag is damaged (its size is not syncsafe)"));
      return kSyncMp3OpenError;
    }
    Id3Tag tag;
    std::string reason;
    const std::uint64_t at = front ? 0 : layout.trailingStart;
    const std::uint64_t limit = front ? n : layout.trailingStart + layout.trailingBytes;
    if (!ReadId3Tag(read, at, limit, tag, reason)) {
      Say(why, "the source's " + reason);
      return kSyncMp3OpenError;
    }
    std::string frames;
    if (!CarriedFrames(tag, extra, frames, reason, notes)) {
      Say(why, reason);
      return kSyncMp3OpenError;
    }
    const std::string padding = front ? tag.padding : std::string(10, '\0');
    if (front && tag.asWritten) {
      // A revision of 255 makes readers pass the tag by; flags v2.3 does not define mean
      // nothing and go.
      start.assign(reinterpret_cast<const char*>(head), 6);
      if (head[4] == 0xFF) start[4] = 0;
      start[5] = static_cast<char>(head[5] & 0x20);
    } else {
      start = {'I', 'D', '3', 0x03, 0x00, static_cast<char>(front ? head[5] & 0x20 : 0)};
      if (notes)
        notes->push_back(!front ? std::string("the frames of the source's ID3v2 tag after the audio are written into the new tag in front")
                         : tag.version == 3 ? std::string("the source's ID3v2.3 tag is written without unsynchronisation and extended header")
                                            : "the source's ID3v2." + std::to_string(tag.version) + " tag is written as ID3v2.3");
    }
    const std::uint64_t newSize = frame.size() + extraFrames.size() + frames.size() + padding.size();
    if (newSize > kMaxSyncsafe) {
      Say(why, "the source's ID3v2 tag is too large");
      return kSyncMp3OpenError;
    }
    start.resize(10);
    PutSyncsafe(reinterpret_cast<unsigned char*>(start.data()) + 6, static_cast<std::uint32_t>(newSize));
    start.append(reinterpret_cast<const char*>(frame.data()), frame.size());
    start.append(extraFrames);
    start += frames;
    start += padding;
    const std::uint64_t from = front ? std::min(tag.bytes, n) : 0;
    carried.push_back({{}, from, n - from});
  } else {
    bool hasV1 = false;
    if (n >= kId3v1Bytes) {
      if (!read(n - kId3v1Bytes, v1.data(), v1.size())) {
        Say(why, "cannot read '" + sourceName + "': " + ErrnoText());
        return kSyncMp3OpenError;
      }
      hasV1 = std::memcmp(v1.data(), "TAG", 3) == 0;
    }
    std::vector<unsigned char> frames;
    if (hasV1) {
      AppendTextFrame(frames, "TIT2", v1.data() + 3, 30, false);
      AppendTextFrame(frames, "TPE1", v1.data() + 33, 30, false);
      AppendTextFrame(frames, "TALB", v1.data() + 63, 30, false);
      AppendTextFrame(frames, "TYER", v1.data() + 93, 4, false);
      AppendTextFrame(frames, "COMM", v1.data() + 97, 30, true);
      keepV1 = true;
    }
    const std::uint64_t size = frame.size() + extraFrames.size() + frames.size() + 10;
    unsigned char header[10] = {'I', 'D', '3', 0x03, 0x00, 0x00};
    PutSyncsafe(header + 6, static_cast<std::uint32_t>(size));
    start.assign(reinterpret_cast<const char*>(header), sizeof header);
    start.append(reinterpret_cast<const char*>(frame.data()), frame.size());
    start.append(extraFrames);
    start.append(reinterpret_cast<const char*>(frames.data()), frames.size());
    start.append(10, '\0');
    carried.push_back({{}, 0, keepV1 ? n - kId3v1Bytes : n});
  }

  // Every destination is written beside itself and put into place whole. When it replaces an
  // existing file (in place, or an overwrite the user confirmed) that file may be the user's only
  // copy, so the new content is on disk before it shows; a brand-new destination leaves every
  // existing file untouched whatever happens, and is flushed like a copy.
  AtomicFileWriter out;
  if (guard) out.Guard(*guard);
  out.SetDurable(inPlace || FileExists(destination));
  bool written = out.Open(destination) && out.Write(start.data(), start.size());
  for (const TagPiece& piece : carried)
    written = written && out.Write(piece.bytes.data(), piece.bytes.size()) &&
              out.CopyFrom(fd, piece.from, piece.count, sourceName);
  written = written && (!keepV1 || out.Write(v1.data(), v1.size()));
  if (!written) {
    Say(why, out.Error());
    return kSyncMp3WriteError;
  }
  // MP3 open finds the lyrics through the tag reader: a tag in which it would not see the lyrics
  // frame is not put in place.
  if (frame.size() >= 11 && std::memcmp(frame.data(), "TXXX", 4) == 0) {
    const auto* text = reinterpret_cast<const char*>(frame.data()) + 11;
    const std::string_view description(text, ::strnlen(text, frame.size() - 11));
    SongTagReading reading;
    if (!ReadSongTags(out.ReadablePath(), reading, TagTextOptions{}) || reading.syncSign != description) {
      Say(why, "the source's ID3v2 tag cannot take the lyrics frame: the tag reader would not see it in the new tag");
      return kSyncMp3OpenError;
    }
  }
  if (!out.Commit()) {
    Say(why, out.Error());
    return kSyncMp3WriteError;
  }
  return kSyncMp3Saved;
}

bool BuildLyricsTag(std::string_view oldTag, const SyncMp3ExtraFrames& extra, std::string& out, std::string& why,
                    std::vector<std::string>* notes) {
  std::string frames;
  if (!oldTag.empty()) {
    Id3Tag tag;
    if (!ReadId3Tag(MemoryReader(oldTag), 0, oldTag.size(), tag, why)) {
      why = "the " + why;
      return false;
    }
    if (!CarriedFrames(tag, &extra, frames, why, notes)) return false;
    if (notes && !(tag.version == 3 && tag.asWritten))
      notes->push_back(tag.version == 3 ? std::string("the ID3v2.3 tag is written without unsynchronisation and extended header")
                                        : "the ID3v2." + std::to_string(tag.version) + " tag is written as ID3v2.3");
  }
  const std::uint64_t size = extra.frames.size() + frames.size();
  if (size > kMaxSyncsafe) {
    why = "the ID3v2 tag is too large";
    return false;
  }
  out.assign("ID3\x03\x00\x00", 6);
  out.resize(10);
  PutSyncsafe(reinterpret_cast<unsigned char*>(out.data()) + 6, static_cast<std::uint32_t>(size));
  out += extra.frames;
  out += frames;
  return true;
}

namespace {

// The save with the block in a leading TXXX frame, or with no such frame when `block` is null.
int SaveTaggedMp3(const std::string& source, const std::string& destination, bool inPlace,
                  const unsigned char* block, std::string* why, const SyncMp3ExtraFrames* extra,
                  std::vector<std::string>* notes) {
  if (!IsRegularFile(source)) {
    Say(why, source + ": " + (FileExists(source) ? "not a regular file" : "no such file"));
    return kSyncMp3OpenError;
  }
  // The same file under another spelling is a save in place all the same.
  inPlace = inPlace || SameFile(source, destination);
  if (inPlace && IsReadOnlyFile(source)) {
    Say(why, source + ": the file is read-only");
    return kSyncMp3ReadOnly;
  }
  // The rename below would replace a read-only destination: refuse it as a failed open would.
  if (!inPlace && FileExists(destination) &&
      (!IsRegularFile(destination) || IsReadOnlyFile(destination))) {
    Say(why, destination + (IsRegularFile(destination) ? ": the file is read-only"
                                                       : ": not a regular file"));
    return kSyncMp3WriteError;
  }
  const std::uint32_t length = block ? ReadLe32(block + 6) : 0;
  if (length > kMaxSyncMp3BlockBytes) {
    Say(why, "the lyrics block is larger than " + std::to_string(kMaxSyncMp3BlockBytes) + " bytes");
    return kSyncMp3BlockTooLarge;
  }
  // Writing through a link replaces the file it names, not the link.
  std::string target = destination;
  if (char* real = ::realpath(destination.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }

  // From before the source is read until the new file is in place: a writer of the same file
  // waits its turn, and reads what this one wrote.
  RewriteLock lock;
  if (!lock.Acquire(target)) {
    Say(why, lock.Why());
    return kSyncMp3WriteError;
  }
  std::FILE* src = std::fopen(source.c_str(), "rb");
  if (!src) {
    Say(why, source + ": " + ErrnoText());
    return kSyncMp3OpenError;
  }
  static std::array<unsigned char, kSyncMp3FrameBytes> frame;
  frame.fill(0);
  std::memcpy(frame.data(), "TXXX", 4);
  PutBe32(frame.data() + 4, length + 1);
  frame[8] = 0x20;
  frame[9] = 0x00;
  frame[10] = 0x00;
  if (block) std::memcpy(frame.data() + 11, block, length);
  const int result =
      WriteSyncMp3Tag(src, target, std::span<const unsigned char>(frame.data(), block ? length + 11 : 0),
                      inPlace, why, source, extra, &lock, notes);
  std::fclose(src);
  return result;
}

}  // namespace

int SaveSyncMp3File(const std::string& source, const std::string& destination, bool inPlace,
                    std::span<const unsigned char, kSyncBlockBytes> block, std::string* why,
                    const SyncMp3ExtraFrames* extra, std::vector<std::string>* notes) {
  return SaveTaggedMp3(source, destination, inPlace, block.data(), why, extra, notes);
}

int SaveMp3WithoutTable(const std::string& source, const std::string& destination, bool inPlace,
                        const SyncMp3ExtraFrames& extra, std::string* why, std::vector<std::string>* notes) {
  return SaveTaggedMp3(source, destination, inPlace, nullptr, why, &extra, notes);
}

int SaveSyncMp3File(const std::string& source, const std::string& destination, bool inPlace,
                    std::string* why, const SyncMp3ExtraFrames* extra, std::vector<std::string>* notes) {
  return SaveSyncMp3File(source, destination, inPlace, SyncBlockBuffer, why, extra, notes);
}

int ReadSyncMp3Block(const std::string& path, std::span<unsigned char, kSyncBlockBytes> block,
                     bool* foundFrame) {
  if (foundFrame) *foundFrame = false;
  if (!IsRegularFile(path)) return 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  unsigned char head[21];
  struct stat st {};
  if (ReadAt(f, 0, head, sizeof head) && std::memcmp(head + 10, "TXXX", 4) == 0) {
    const std::uint32_t m = ReadBe32(head + 14);
    // A frame the file ends inside is refused rather than filled up with zeros.
    if (::fstat(::fileno(f), &st) != 0 || 20 + std::uint64_t{m} > static_cast<std::uint64_t>(st.st_size)) {
      std::fill(block.begin(), block.end(), 0);
      std::fclose(f);
      return -1;
    }
    // The frame's data goes straight from the file into the block buffer, so every block the
    // writer accepts reads back whole; a longer frame is cut at the buffer's end and its block
    // is then refused by the parser if its tables reach further.
    const std::size_t data = m <= 1 ? 0 : std::min<std::size_t>(m - 1, kSyncBlockBytes);
    std::fill(block.begin(), block.end(), 0);
    if (data != 0) ReadAt(f, 21, block.data(), data);
    if (foundFrame) *foundFrame = true;
  }
  std::fclose(f);
  return 1;
}

int ReadSyncMp3Block(const std::string& path, bool* foundFrame) {
  return ReadSyncMp3Block(path, SyncBlockBuffer, foundFrame);
}

}  // namespace vexalo
