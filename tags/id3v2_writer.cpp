#include "tags/id3v2_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "common/text_codec.h"
#include "tags/genre_names.h"
#include "tags/mpeg_song_tags.h"
#include "tags/song_tags.h"

namespace vexalo {

const char kTagFrameIds[kTagItemCount][5] = {"TRCK", "TIT2", "TPE1", "TALB", "TYER", "TCON", "COMM"};

const char* TagFrameId(int item, int majorVersion) {
  if (item == kTagYear && majorVersion == 4) return "TDRC";
  return kTagFrameIds[item];
}

const char* TagWriteMessage(TagWriteResult result) {
  switch (result) {
    case TagWriteResult::kWritten:
      return nullptr;
    case TagWriteResult::kCannotOpen:
    case TagWriteResult::kReadOnly:
      return kReadOnlyErrorText;
    case TagWriteResult::kCannotCreate:
    case TagWriteResult::kReadBackFailed:
    case TagWriteResult::kBadTag:
    case TagWriteResult::kUnsupportedTag:
    case TagWriteResult::kWriteFailed:
      return kTagWriteErrorText;
  }
  return kTagWriteErrorText;
}

namespace {

constexpr std::uint32_t kMaxSyncsafe = 0x0FFFFFFF;
// Frames added at the end of the tag, in this order.
constexpr int kAddOrder[kTagItemCount] = {kTagTrack, kTagTitle,   kTagArtist, kTagAlbum,
                                          kTagYear,  kTagComment, kTagGenre};

std::uint32_t ReadBigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool IsSyncsafe(const unsigned char* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

std::uint32_t ReadSyncsafe(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 21) | (std::uint32_t{p[1]} << 14) | (std::uint32_t{p[2]} << 7) | p[3];
}

void AppendBigEndian(std::string& out, std::uint32_t v) {
  char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
  out.append(b, 4);
}

void AppendSyncsafe(std::string& out, std::uint32_t v) {
  char b[4] = {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
               static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
  out.append(b, 4);
}

void AppendFrameSize(std::string& out, std::uint32_t size, int majorVersion) {
  if (majorVersion == 4)
    AppendSyncsafe(out, size);
  else
    AppendBigEndian(out, size);
}

const unsigned char* Bytes(std::string_view s, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// The size field of the frame header at `p`; false when a v2.4 size is not syncsafe.
bool FrameSize(const unsigned char* p, int majorVersion, std::uint32_t& size) {
  if (majorVersion == 4) {
    if (!IsSyncsafe(p + 4)) return false;
    size = ReadSyncsafe(p + 4);
  } else {
    size = ReadBigEndian(p + 4);
  }
  return true;
}

// Format flags (second flag byte) that change how the frame's body is read: compression,
// encryption, grouping, and in v2.4 also unsynchronisation and the data length indicator.
// A frame with any of them keeps its flag bytes, or its body would be misread.
unsigned char LayoutFlags(int majorVersion) { return majorVersion == 4 ? 0x4F : 0xE0; }

// Where a frame's own data starts after its header, or -1 when the data is compressed,
// encrypted or unsynchronised and so cannot be read in place.
int PlainDataOffset(unsigned char formatFlags, int majorVersion) {
  int offset = 0;
  if (majorVersion == 4) {
    if (formatFlags & 0x0E) return -1;
    if (formatFlags & 0x40) offset += 1;
    if (formatFlags & 0x01) offset += 4;
  } else {
    if (formatFlags & 0xC0) return -1;
    if (formatFlags & 0x20) offset += 1;
  }
  return offset;
}

// True when the COMM frame at `frame` (header and body) has an empty short description. Only
// such a frame is the editor's comment: the reader shows the first of them, and frames with a
// description (players' private data such as gapless timing) are carried over untouched.
bool CommHasEmptyDescription(std::string_view frame, int majorVersion) {
  const unsigned char* header = Bytes(frame);
  int offset = PlainDataOffset(header[9], majorVersion);
  if (offset < 0) return false;
  std::string_view data = frame.substr(std::min<std::size_t>(frame.size(), 10 + offset));
  if (data.size() < 5) return false;
  std::string_view description = data.substr(4);
  switch (static_cast<unsigned char>(data[0])) {
    case 0:
    case 3:
      return description[0] == '\0';
    case 1:
      if (description.size() >= 4 && (description.substr(0, 2) == "\xFF\xFE" || description.substr(0, 2) == "\xFE\xFF"))
        description.remove_prefix(2);
      [[fallthrough]];
    case 2:
      return description.size() >= 2 && description[0] == '\0' && description[1] == '\0';
    default:
      return false;
  }
}


}  // namespace

void PutTagFrame(TagFrameMode mode, int item, const TagFields& fields, int majorVersion,
                 std::string_view oldFrames, std::size_t& readPos, std::string& out, const TagTextOptions& options) {
  const std::size_t n = std::min(static_cast<std::size_t>(std::max<std::int32_t>(fields.length[item], 0)), TagTextCapacity(item));
  // A slot's n bytes as they stand; the comment is held apart, whole.
  const std::string_view text =
      item == kTagComment ? std::string_view(fields.comment).substr(0, n) : std::string_view(fields.text[item], n);

  char language[3] = {'e', 'n', 'g'};
  if (mode == TagFrameMode::kReplace) {
    const unsigned char* header = Bytes(oldFrames, readPos);
    std::uint32_t oldSize = 0;
    FrameSize(header, majorVersion, oldSize);
    if (item == kTagComment) {
      // The language code follows the encoding byte; unreadable in a compressed or encrypted
      // body, in which case the added frame's code stands in.
      int offset = PlainDataOffset(header[9], majorVersion);
      if (offset >= 0 && oldSize >= static_cast<std::uint32_t>(offset) + 4)
        std::memcpy(language, oldFrames.data() + readPos + 10 + offset + 1, 3);
    }
    readPos += 10 + static_cast<std::size_t>(oldSize);
  }

  const TagFrameText encoded = EncodeTagText(text, options);
  // An empty short description: its terminator, after its own byte-order mark in UTF-16.
  const std::string_view description = encoded.encoding == 1 ? std::string_view("\xFF\xFE\0\0", 4) : std::string_view("\0", 1);
  const std::size_t body = 1 + (item == kTagComment ? 3 + description.size() : 0) + encoded.bytes.size();
  out.append(TagFrameId(item, majorVersion), 4);
  AppendFrameSize(out, static_cast<std::uint32_t>(body), majorVersion);
  out.append(2, '\0');
  out.push_back(static_cast<char>(encoded.encoding));
  if (item == kTagComment) {
    out.append(language, 3);
    out.append(description);
  }
  out.append(encoded.bytes);
}

namespace {

TagWriteResult Refuse(TagWriteResult result, std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return result;
}

const char* const kItemNames[kTagItemCount] = {"Track", "Title", "Artist", "Album", "Year", "Genre", "Comment"};

// A text in quotes, line breaks and other control characters spelt out so they show.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      static const char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string_view SlotText(const TagFields& fields, int item) {
  const std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(fields.length[item], 0));
  return fields.Text(item).substr(0, std::min(n, TagTextCapacity(item)));
}

// The frames of a v2.4 tag body with syncsafe sizes, as they stand; false when one of them does not
// walk so (a plain size, a frame past the tag's end, bytes that begin no frame).
bool RawV24Frames(std::string_view body, std::vector<std::string>& frames, std::vector<std::string>& notes) {
  std::size_t pos = 0;
  while (pos < body.size() && body[pos] != '\0') {
    if (body.size() - pos < 10) return false;
    const unsigned char* header = Bytes(body, pos);
    for (int i = 0; i < 4; ++i)
      if (!((header[i] >= 'A' && header[i] <= 'Z') || (header[i] >= '0' && header[i] <= '9'))) return false;
    if (!IsSyncsafe(header + 4)) return false;
    const std::uint32_t size = ReadSyncsafe(header + 4);
    if (size > body.size() - pos - 10) return false;
    if (size == 0)
      notes.push_back("the empty " + std::string(body.substr(pos, 4)) + " frame at byte " + std::to_string(10 + pos) + " is left out");
    else
      frames.emplace_back(body.substr(pos, 10 + size));
    pos += 10 + size;
  }
  return true;
}

// A text as ISO-8859-1 bytes, or false when a character has no ISO-8859-1 form.
bool Latin1Of(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t n = NextUtf8(utf8, i, c);
    if (n == 0 || c > 0xFF) return false;
    out.push_back(static_cast<char>(c));
    i += n;
  }
  return true;
}

// The ID3v1 genre number a Genre slot names: "(17)Rock", a name of the list or one Winamp added;
// 255 for no genre; -1 for a text that is no ID3v1 genre.
int Id3v1GenreOf(std::string_view slot) {
  if (slot.empty()) return 255;
  if (slot[0] == '(') {
    const std::size_t close = slot.find(')');
    int number = 0;
    bool digits = close != std::string_view::npos && close > 1 && close < 5;
    for (std::size_t i = 1; digits && i < close; ++i) {
      digits = slot[i] >= '0' && slot[i] <= '9';
      number = number * 10 + (slot[i] - '0');
    }
    if (digits && GenreNameOfNumber(number)) return number;
  }
  for (int number = 0; number < 256; ++number)
    if (const char* name = GenreNameOfNumber(number); name && slot == name) return number;
  return -1;
}

// The fields the user changed, written into the ID3v1 tag `v1` where they fit: ISO-8859-1 texts of
// at most 30 bytes (4 for the year, 28 for a comment beside an ID3v1.1 track), a track number from
// 1 to 255 where the comment leaves room for it, a genre of the ID3v1 list. A field that cannot
// take its text keeps its old one, and a note says so.
void UpdateId3v1(std::array<unsigned char, 128>& v1, const TagFields& fields, const bool edited[],
                 std::vector<std::string>& notes) {
  auto leave = [&](const char* what, std::string_view text, const std::string& why) {
    notes.push_back(std::string("the ID3v1 tag's ") + what + " is left as it was: " + Quoted(text) + " " + why);
  };
  auto put = [&](int item, const char* what, std::size_t at, std::size_t room) {
    if (!edited[item]) return;
    const std::string_view text = SlotText(fields, item);
    std::string bytes;
    if (!Latin1Of(text, bytes)) return leave(what, text, "has no ISO-8859-1 form");
    if (bytes.size() > room) return leave(what, text, "does not fit its " + std::to_string(room) + " bytes");
    std::fill(v1.begin() + at, v1.begin() + at + room, 0);
    std::memcpy(v1.data() + at, bytes.data(), bytes.size());
  };
  put(kTagTitle, "title", 3, 30);
  put(kTagArtist, "artist", 33, 30);
  put(kTagAlbum, "album", 63, 30);
  put(kTagYear, "year", 93, 4);
  // An ID3v1.1 tag keeps its track in the comment's last byte, after a zero.
  const bool hasTrack = v1[125] == 0 && v1[126] != 0;
  put(kTagComment, "comment", 97, hasTrack ? 28 : 30);
  if (edited[kTagTrack]) {
    const std::string_view text = SlotText(fields, kTagTrack);
    std::size_t digits = 0;
    int number = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
      number = number * 10 + (text[digits++] - '0');
    const bool plain = digits == text.size() || (digits > 0 && text[digits] == '/');
    if (!text.empty() && (!plain || number < 1 || number > 255)) {
      leave("track", text, "is no number from 1 to 255");
    } else if (v1[125] != 0 || (v1[126] != 0 && !hasTrack)) {
      leave("track", text, "finds no room beside its 30-byte comment");
    } else {
      v1[125] = 0;
      v1[126] = static_cast<unsigned char>(text.empty() ? 0 : number);
    }
  }
  if (edited[kTagGenre]) {
    const int genre = Id3v1GenreOf(SlotText(fields, kTagGenre));
    if (genre < 0)
      leave("genre", SlotText(fields, kTagGenre), "is no ID3v1 genre");
    else
      v1[127] = static_cast<unsigned char>(genre);
  }
}

// A frame carried into the new tag: its bytes, the flag bytes cleared unless they say how its data
// is laid out.
void Carry(std::string_view frame, int version, std::string& out) {
  out.append(frame.substr(0, 8));
  if (static_cast<unsigned char>(frame[9]) & LayoutFlags(version))
    out.append(frame.substr(8, 2));
  else
    out.append(2, '\0');
  out.append(frame.substr(10));
}

}  // namespace

TagWriteResult BuildId3v2Tag(const SourceReader& read, std::uint64_t fileSize, const TagFields& fields,
                             TagRewrite& rewrite, std::string* why, const TagTextOptions& options,
                             std::vector<std::string>* notes) {
  rewrite = TagRewrite{};
  std::vector<std::string> said;
  // A field counts as changed when the file reads otherwise now.
  SongTagReading before;
  std::string problem;
  if (!ReadMpegSongTags(read, fileSize, before, options, problem))
    return Refuse(TagWriteResult::kCannotOpen, why, "cannot read the tag: " + problem);
  bool edited[kTagItemCount] = {};
  bool any = false;
  for (int item = 0; item < kTagItemCount; ++item) {
    edited[item] = SlotText(fields, item) != before.fields.Text(item);
    any = any || edited[item];
  }
  if (!any) {
    rewrite.unchanged = true;
    return TagWriteResult::kWritten;
  }

  const std::string damaged = "the ID3v2 tag is damaged: ";
  const Id3Layout layout = LocateTags(read, fileSize);
  unsigned char start[10] = {};
  const std::size_t startBytes = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 10));
  if (!read(0, start, startBytes)) return Refuse(TagWriteResult::kCannotOpen, why, "cannot read the file");
  if (layout.frontBytes == 0 && startBytes >= 3 && std::memcmp(start, "ID3", 3) == 0) {
    if (startBytes < 10) return Refuse(TagWriteResult::kBadTag, why, damaged + "its header is cut short");
    if (start[3] < 2 || start[3] > 4)
      return Refuse(TagWriteResult::kUnsupportedTag, why,
                    "ID3v2." + std::to_string(start[3]) + " tags are not known; versions 2.2 to 2.4 are");
    return Refuse(TagWriteResult::kBadTag, why, damaged + "its size is not syncsafe");
  }

  Id3Tag tag;
  const bool trailing = layout.frontBytes == 0 && layout.trailingBytes != 0;
  if (layout.frontBytes != 0 || trailing) {
    const std::uint64_t at = trailing ? layout.trailingStart : 0;
    const std::uint64_t limit = trailing ? layout.trailingStart + layout.trailingBytes : fileSize;
    if (!ReadId3Tag(read, at, limit, tag, problem)) return Refuse(TagWriteResult::kBadTag, why, problem);
    if (tag.cut) return Refuse(TagWriteResult::kBadTag, why, damaged + "it reaches past the file's end");
    if (!tag.damaged.empty()) return Refuse(TagWriteResult::kBadTag, why, damaged + tag.damaged);
    // What the tag's size takes in past its frames may be the audio's start: a rewrite in place
    // would lose it.
    if (!tag.stray.empty()) return Refuse(TagWriteResult::kBadTag, why, damaged + tag.stray);
    if (!tag.uncarriable.empty())
      return Refuse(TagWriteResult::kUnsupportedTag, why, tag.uncarriable + ", and would be lost");
  }

  // The old frames as they go into the new tag, in the new tag's version.
  int version = 3;
  std::string headerStart("ID3\x03\x00\x00", 6);
  std::vector<std::string> frames;
  bool footer = false;
  bool inPlace = false;
  if (!trailing && tag.version == 3 && tag.asWritten) {
    inPlace = true;
    headerStart.assign(reinterpret_cast<const char*>(start), 6);
  } else if (!trailing && tag.version == 4 && !(tag.flags & 0xC0)) {
    std::string body(static_cast<std::size_t>(tag.bytes - 10 - ((tag.flags & 0x10) ? 10 : 0)), '\0');
    std::vector<std::string> raw, rawNotes;
    if (read(10, reinterpret_cast<unsigned char*>(body.data()), body.size()) && RawV24Frames(body, raw, rawNotes)) {
      inPlace = true;
      version = 4;
      headerStart.assign(reinterpret_cast<const char*>(start), 6);
      frames = std::move(raw);
      said.insert(said.end(), rawNotes.begin(), rawNotes.end());
      footer = tag.flags & 0x10;
    }
  }
  if (version == 3) {
    for (const Id3Frame& frame : tag.frames) frames.push_back(frame.Bytes());
    for (const std::string& s : tag.skipped) said.push_back("left out " + s);
    if (!inPlace && tag.version != 0) {
      said.push_back(trailing ? std::string("the ID3v2 tag after the audio is written as an ID3v2.3 tag in front")
                     : tag.version == 3 ? std::string("the ID3v2.3 tag is written without unsynchronisation and extended header")
                                        : "the ID3v2." + std::to_string(tag.version) + " tag is written as ID3v2.3");
      headerStart[5] = static_cast<char>(tag.flags & 0x20);
    }
  }
  // The reader passes a tag of revision 255 by as no tag at all.
  if (static_cast<unsigned char>(headerStart[4]) == 0xFF) headerStart[4] = '\0';

  // The frame of each item the reader showed: the first of its kind (for the year the first
  // TDRC, else the first TYER; for the comment the first COMM without a short description).
  int target[kTagItemCount];
  std::fill(std::begin(target), std::end(target), -1);
  for (int k = 0; k < static_cast<int>(frames.size()); ++k) {
    const std::string_view id = std::string_view(frames[k]).substr(0, 4);
    int item = -1;
    for (int i : {kTagTrack, kTagTitle, kTagArtist, kTagAlbum, kTagGenre})
      if (id == kTagFrameIds[i]) item = i;
    if (id == "COMM" && CommHasEmptyDescription(frames[k], version)) item = kTagComment;
    if (item >= 0 && target[item] < 0) target[item] = k;
  }
  for (const char* id : {"TDRC", "TYER"}) {
    for (int k = 0; k < static_cast<int>(frames.size()) && target[kTagYear] < 0; ++k)
      if (std::string_view(frames[k]).substr(0, 4) == id) target[kTagYear] = k;
  }

  std::string out;
  for (int k = 0; k < static_cast<int>(frames.size()); ++k) {
    const int item = static_cast<int>(std::find(std::begin(target), std::end(target), k) - std::begin(target));
    if (item < kTagItemCount && edited[item]) {
      std::size_t pos = 0;
      PutTagFrame(TagFrameMode::kReplace, item, fields, version, frames[k], pos, out, options);
    } else {
      Carry(frames[k], version, out);
    }
  }
  std::size_t unused = 0;
  for (int item : kAddOrder)
    if (edited[item] && target[item] < 0) PutTagFrame(TagFrameMode::kAdd, item, fields, version, {}, unused, out, options);
  if (out.size() > kMaxSyncsafe) return Refuse(TagWriteResult::kUnsupportedTag, why, "the new ID3v2 tag is too large");

  rewrite.tag = headerStart;
  AppendSyncsafe(rewrite.tag, static_cast<std::uint32_t>(out.size()));
  rewrite.tag += out;
  if (footer) {
    rewrite.tag.append("3DI");
    rewrite.tag.append(headerStart.substr(3, 3));
    AppendSyncsafe(rewrite.tag, static_cast<std::uint32_t>(out.size()));
  }

  // The rest of the file: the audio and what follows it, without a tag that moved to the front,
  // and the ID3v1 tag with the changed fields.
  rewrite.keepFrom = layout.frontBytes;
  const std::uint64_t end = layout.hasV1 ? fileSize - 128 : fileSize;
  if (trailing) {
    rewrite.rest.push_back({{}, 0, layout.trailingStart});
    rewrite.rest.push_back({{}, layout.trailingStart + layout.trailingBytes, end - layout.trailingStart - layout.trailingBytes});
  } else {
    rewrite.rest.push_back({{}, rewrite.keepFrom, end - rewrite.keepFrom});
  }
  if (layout.hasV1) {
    std::array<unsigned char, 128> v1{};
    if (!read(fileSize - 128, v1.data(), v1.size())) return Refuse(TagWriteResult::kCannotOpen, why, "cannot read the ID3v1 tag");
    UpdateId3v1(v1, fields, edited, said);
    rewrite.rest.push_back({std::string(reinterpret_cast<const char*>(v1.data()), v1.size()), 0, 0});
  }
  if (notes) notes->insert(notes->end(), said.begin(), said.end());
  return TagWriteResult::kWritten;
}

TagWriteResult BuildId3v2Tag(std::string_view file, const TagFields& fields, TagRewrite& rewrite, std::string* why,
                             const TagTextOptions& options, std::vector<std::string>* notes) {
  return BuildId3v2Tag(MemoryReader(file), file.size(), fields, rewrite, why, options, notes);
}

std::string ReadBackMismatch(const TagReading& expected, const std::string& signBefore,
                             const TagReading& got) {
  for (int item = 0; item < kTagItemCount; ++item) {
    const std::string_view want = expected.fields.Text(item);
    const std::string_view have = got.fields.Text(item);
    bool same = have == want;
    // A v2.4 year reads as a time stamp ("1999-5" as "1999-05").
    if (item == kTagYear && !same) same = have == TimeStampText(want) && !have.empty();
    // A genre reads by its name ("Rock" for "(17)Rock"): what counts is the genre the editor's
    // list selects from it.
    if (item == kTagGenre && !same) same = GenreForSlot(have) == GenreForSlot(want);
    if (!same) return std::string(kItemNames[item]) + " reads " + Quoted(have) + " instead of " + Quoted(want);
  }
  if (got.sign != signBefore) return "the lyrics frame (TXXX) no longer reads";
  return {};
}

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool ReadTag(const std::string& path, TagReading& reading, const TagTextOptions& options) {
  SongTagReading read;
  if (!ReadSongTags(path, read, options)) return false;
  reading.fields = read.fields;
  reading.sign = read.syncSign;
  return true;
}

}  // namespace

TagWriteResult WriteId3v2Tag(const std::string& path, const TagFields& fields, std::string* why,
                             const TagTextOptions& options, std::vector<std::string>* notes) {
  auto refuse = [&](TagWriteResult result, const std::string& reason) { return Refuse(result, why, reason); };
  // Through a symbolic link the real file is rewritten, not the link replaced by a copy.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return refuse(TagWriteResult::kCannotOpen, "cannot open " + Quoted(path) + ": " + std::strerror(errno));
  std::string target(resolved);
  std::free(resolved);

  struct stat st {};
  if (::stat(target.c_str(), &st) != 0)
    return refuse(TagWriteResult::kCannotOpen, "cannot open " + Quoted(path) + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(TagWriteResult::kCannotOpen, Quoted(path) + " is not a regular file");
  if (IsReadOnlyFile(target)) return refuse(TagWriteResult::kReadOnly, Quoted(path) + " is read-only");
  // Held from the read to the rename: another writer of this file waits its turn and then reads
  // what this one wrote.
  RewriteLock lock;
  if (!lock.Acquire(target)) return refuse(TagWriteResult::kWriteFailed, lock.Why());
  FdCloser file{::open(target.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0)
    return refuse(TagWriteResult::kCannotOpen, "cannot open " + Quoted(path) + " for writing: " + std::strerror(errno));
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return refuse(TagWriteResult::kCannotOpen, Quoted(path) + " is not a regular file");
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

  TagRewrite rewrite;
  std::vector<std::string> said;
  const TagWriteResult built = BuildId3v2Tag(DescriptorReader(file.fd), fileSize, fields, rewrite, why, options, &said);
  if (built != TagWriteResult::kWritten) return built;
  if (rewrite.unchanged) return TagWriteResult::kWritten;

  TagReading before, expected;
  if (!ReadTag(target, before, options)) return refuse(TagWriteResult::kCannotOpen, "cannot read " + Quoted(path));
  // The new tag must read as the editor set it, not merely as its own frames read.
  for (int item = 0; item < kTagItemCount; ++item) expected.fields.SetText(item, SlotText(fields, item));

  AtomicFileWriter writer;
  writer.Guard(lock);
  if (!writer.Open(target)) return refuse(TagWriteResult::kCannotCreate, writer.Error());
  bool written = writer.Write(rewrite.tag.data(), rewrite.tag.size());
  for (const TagPiece& piece : rewrite.rest)
    written = written && writer.Write(piece.bytes.data(), piece.bytes.size()) &&
              writer.CopyFrom(file.fd, piece.from, piece.count, target);
  if (!written) return refuse(TagWriteResult::kWriteFailed, writer.Error());
  // The new file is read back as the next opening will read it, before it replaces the old one.
  TagReading got;
  if (!ReadTag(writer.ReadablePath(), got, options))
    return refuse(TagWriteResult::kReadBackFailed, "the new file cannot be read back");
  const std::string mismatch = ReadBackMismatch(expected, before.sign, got);
  if (!mismatch.empty()) return refuse(TagWriteResult::kReadBackFailed, "the new tag would not read back as written: " + mismatch);
  if (!writer.Commit()) return refuse(TagWriteResult::kWriteFailed, writer.Error());
  if (notes) notes->insert(notes->end(), said.begin(), said.end());
  return TagWriteResult::kWritten;
}

}  // namespace vexalo
