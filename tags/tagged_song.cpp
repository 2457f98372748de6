/*
 * Reads and rewrites the tags of FLAC, Ogg Vorbis, Opus, Ogg FLAC, M4A, WAV and AIFF songs as the
 * seven tag fields, plus lyrics and a WAV or AIFF ID3 chunk. TaggedKindOf picks the kind from the
 * first bytes. Vorbis comments and MP4 items go through TagLib over a PieceStream, and WAV and
 * AIFF chunks are walked here. A write runs Apply on the stream, renders the result, reads it back
 * and compares it with Mismatch. WriteTaggedSong also requires an equal sample count before it
 * commits.
 */
#include "tags/tagged_song.h"

#include <flacfile.h>
#include <id3v2framefactory.h>
#include <mp4atom.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <oggflacfile.h>
#include <opusfile.h>
#include <tstringlist.h>
#include <vorbisfile.h>
#include <xiphcomment.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "common/input_file.h"
#include "common/safe_file.h"
#include "common/text_codec.h"
#include "tags/mpeg_song_tags.h"
#include "tags/piece_stream.h"
#include "tags/riff_chunks.h"

namespace vexalo {

namespace {

using TagLib::ByteVector;
using TagLib::String;
using TagLib::StringList;

// Every table here is indexed by TagItem in slot order (Track, Title, Artist, Album, Year, Genre,
// Comment): kVorbisKeys[kTagYear] is DATE.
const char* const kVorbisKeys[kTagItemCount] = {"TRACKNUMBER", "TITLE", "ARTIST", "ALBUM", "DATE", "GENRE", "COMMENT"};
// MP4 item names in ISO-8859-1 (0xA9 is the copyright sign); the track is trkn's numbers.
const char* const kMp4Keys[kTagItemCount] = {"trkn", "\251nam", "\251ART", "\251alb", "\251day", "\251gen", "\251cmt"};
// The lyrics keys lie outside the seven slots: reading puts them into `lyrics` and `plainLyrics`,
// not into the fields.
const char kMp4Lyrics[] = "\251lyr";
const char kVorbisLyrics[] = "LYRICS";
const char kVorbisPlainLyrics[] = "UNSYNCEDLYRICS";
// INFO list items by field, the first found counting.
const char* const kInfoIds[kTagItemCount][2] = {{"ITRK", "IPRT"}, {"INAM", nullptr}, {"IART", nullptr}, {"IPRD", nullptr},
                                                {"ICRD", nullptr}, {"IGNR", nullptr}, {"ICMT", nullptr}};

// The names are built as Latin1, so the byte 0xA9 stands for one character instead of being
// decoded as UTF-8.
String Mp4Key(const char* key) { return String(key, String::Latin1); }
String Utf8String(std::string_view text) { return String(std::string(text), String::UTF8); }
// to8Bit(true) gives the string as UTF-8.
std::string Utf8Of(const String& text) { return text.to8Bit(true); }
ByteVector VectorOf(std::string_view s) { return ByteVector(s.data(), static_cast<unsigned int>(s.size())); }

// stat follows links, so a link to a regular file counts as regular, while a folder or a missing
// path does not.
bool IsRegularPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// `why` may be null. The result is returned either way, so a caller can refuse in a single return
// statement.
TagWriteResult Refuse(TagWriteResult result, std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return result;
}

const char* const kId3ChunkNames[] = {"id3 ", "ID3 "};

// An INFO list's items, in order: identifier and text (bytes up to the first zero).
struct InfoItem {
  std::string id;
  std::string text;
};
// Each item is a four-byte identifier, a little-endian 32-bit size, the data, and a pad byte when
// the size is odd. Example: "INAM", size 5, "Song\0" and one pad byte, so the next item starts 8 +
// 5 + 1 = 14 bytes later. An item whose size runs past the list stops the walk, keeping the items
// before it.
std::vector<InfoItem> InfoItems(std::string_view list) {
  std::vector<InfoItem> items;
  std::size_t pos = 4;  // after "INFO"
  while (pos + 8 <= list.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(list.data() + pos);
    const std::uint32_t n = p[4] | p[5] << 8 | p[6] << 16 | static_cast<std::uint32_t>(p[7]) << 24;
    // Written as a subtraction so that a huge size cannot wrap around; pos + 8 <= size is already
    // known here.
    if (n > list.size() - pos - 8) break;
    std::string_view text = list.substr(pos + 8, n);
    text = text.substr(0, text.find('\0'));
    items.push_back({std::string(list.substr(pos, 4)), std::string(text)});
    pos += 8 + n + (n & 1);
  }
  return items;
}
// Each text gets a terminating zero that is counted in its size, so "Song" gets size 5 and one pad
// byte. Identifiers and order stay as read.
std::string InfoListOf(const std::vector<InfoItem>& items) {
  std::string out = "INFO";
  for (const InfoItem& item : items) {
    const std::uint32_t n = static_cast<std::uint32_t>(item.text.size() + 1);
    out += item.id;
    for (int shift : {0, 8, 16, 24}) out.push_back(static_cast<char>(n >> shift & 0xFF));
    out += item.text;
    out.push_back('\0');
    if (n & 1) out.push_back('\0');
  }
  return out;
}

// An INFO text as UTF-8: UTF-8 when it is, else ISO-8859-1 (or CP949 Hangul, by the options).
std::string InfoText(std::string_view bytes, const TagTextOptions& options) {
  std::u32string characters;
  bool utf8 = true;
  // A single sequence that NextUtf8 rejects (returning 0) sends the whole text to the byte path.
  // Empty bytes count as UTF-8 and return empty.
  for (std::size_t i = 0; i < bytes.size() && utf8;) {
    char32_t c = 0;
    const std::size_t n = NextUtf8(bytes, i, c);
    if (n == 0) utf8 = false;
    i += n;
  }
  if (utf8) return std::string(bytes);
  for (char b : bytes) characters.push_back(static_cast<unsigned char>(b));
  return TagTextToUtf8(characters, 0, options);
}

void ReadVorbis(const TagLib::Ogg::XiphComment* comment, TaggedSongReading& out) {
  if (!comment) return;
  const TagLib::Ogg::FieldListMap& map = comment->fieldListMap();
  // Only the first value of a key counts. A key with an empty value list counts as absent, while a
  // first value that is empty text counts as present.
  auto first = [&](const char* key) -> std::optional<std::string> {
    const auto it = map.find(key);
    if (it == map.end() || it->second.isEmpty()) return std::nullopt;
    return Utf8Of(it->second.front());
  };
  for (int item = 0; item < kTagItemCount; ++item)
    if (std::optional<std::string> text = first(kVorbisKeys[item])) {
      out.tags.fields.SetText(item, *text);
      out.tags.hasFrame[item] = true;
    }
  out.lyrics = first(kVorbisLyrics);
  out.plainLyrics = first(kVorbisPlainLyrics);
}

// trkn (3, 12) gives "3/12", (3, 0) gives "3", and (0, 0) gives empty text.
std::string TrackText(const TagLib::MP4::Item::IntPair& pair) {
  if (pair.first == 0 && pair.second == 0) return {};
  return std::to_string(pair.first) + (pair.second > 0 ? "/" + std::to_string(pair.second) : std::string());
}

void ReadMp4(const TagLib::MP4::Tag* tag, TaggedSongReading& out) {
  if (!tag) return;
  const TagLib::MP4::ItemMap& map = tag->itemMap();
  for (int item = 0; item < kTagItemCount; ++item) {
    const auto it = map.find(Mp4Key(kMp4Keys[item]));
    if (it == map.end()) continue;
    // The item counts as present even when it holds no strings, because hasFrame is set before its
    // value is looked at.
    out.tags.hasFrame[item] = true;
    if (item == kTagTrack) {
      out.tags.fields.SetText(item, TrackText(it->second.toIntPair()));
    } else {
      const StringList values = it->second.toStringList();
      if (!values.isEmpty()) out.tags.fields.SetText(item, Utf8Of(values.front()));
    }
  }
  const auto lyrics = map.find(Mp4Key(kMp4Lyrics));
  if (lyrics != map.end() && !lyrics->second.toStringList().isEmpty()) out.lyrics = Utf8Of(lyrics->second.toStringList().front());
}

// A reader over the stream as it now stands.
SourceReader StreamReader(const PieceStream& stream) {
  // The reader holds a reference to `stream`, so it must not be used after the stream is gone. Any
  // short read fails it.
  return [&stream](std::uint64_t offset, unsigned char* out, std::size_t n) {
    std::string bytes;
    if (!stream.Read(offset, n, bytes) || bytes.size() != n) return false;
    std::memcpy(out, bytes.data(), n);
    return true;
  };
}

// The ID3 chunk and INFO list of a WAV or AIFF file, walked by this program, not TagLib, which
// leaves out a chunk cut short and then writes a container size that ends before it.
bool ReadChunks(const PieceStream& stream, TaggedSongReading& out, const TagTextOptions& options, std::string& why) {
  const SourceReader read = StreamReader(stream);
  RiffLayout layout;
  // A layout the walker rejects fails the read, with the walker's reason left in `why`.
  if (!WalkRiffChunks(read, stream.Length(), layout, why)) return false;
  const int at = layout.Find(kId3ChunkNames[0], kId3ChunkNames[1]);
  if (at >= 0) {
    std::string data;
    if (!ReadRiffChunk(read, layout.chunks[static_cast<std::size_t>(at)], data)) {
      why = "the file cannot be read";
      return false;
    }
    out.id3Tag = std::move(data);
    Id3Tag tag;
    std::string problem;
    // The chunk's bytes are kept whole in id3Tag even when they hold no readable tag, so a later
    // edit can start from them. An unreadable tag becomes a note, not a failure.
    if (ReadId3Tag(MemoryReader(*out.id3Tag), 0, out.id3Tag->size(), tag, problem)) {
      ReadId3v2Fields(tag, out.tags, options);
      out.tags.notes.insert(out.tags.notes.end(), tag.skipped.begin(), tag.skipped.end());
    } else {
      out.tags.notes.push_back("the ID3 chunk holds no readable ID3v2 tag: " + problem);
    }
  }
  // INFO only fills fields the ID3 chunk left both absent and empty. For the track, ITRK is tried
  // before IPRT, and the first one found wins.
  const int info = layout.FindInfoList(read);
  if (info < 0) return true;
  std::string list;
  if (!ReadRiffChunk(read, layout.chunks[static_cast<std::size_t>(info)], list)) {
    why = "the file cannot be read";
    return false;
  }
  const std::vector<InfoItem> items = InfoItems(list);
  for (int item = 0; item < kTagItemCount; ++item) {
    // A field the ID3 chunk has as a frame stays as that frame reads, even when its text is empty.
    if (out.tags.hasFrame[item] || !out.tags.fields.Text(item).empty()) continue;
    for (const char* id : kInfoIds[item]) {
      if (!id) continue;
      const auto found = std::find_if(items.begin(), items.end(), [&](const InfoItem& i) { return i.id == id; });
      if (found == items.end()) continue;
      out.tags.fields.SetText(item, InfoText(found->text, options));
      break;
    }
  }
  return true;
}

// Opens the TagLib file of `kind` over the stream; nothing when TagLib does not take it.
struct OpenSong {
  // `comment` and `mp4` point into the object `file` owns, so they are valid only while `file`
  // lives.
  std::unique_ptr<TagLib::File> file;
  TagLib::Ogg::XiphComment* comment = nullptr;
  TagLib::MP4::Tag* mp4 = nullptr;
};
// TagLib gets the stream without owning it, and audio properties are not read. The FLAC file asks
// for a Xiph comment, created when the file has none, only once it opened validly.
OpenSong Open(TaggedKind kind, PieceStream& stream) {
  OpenSong song;
  switch (kind) {
    case TaggedKind::kFlac: {
      auto f = std::make_unique<TagLib::FLAC::File>(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      if (f->isValid()) song.comment = f->xiphComment(true);
      song.file = std::move(f);
      break;
    }
    case TaggedKind::kOggVorbis: {
      auto f = std::make_unique<TagLib::Ogg::Vorbis::File>(&stream, false);
      song.comment = f->tag();
      song.file = std::move(f);
      break;
    }
    case TaggedKind::kOpus: {
      auto f = std::make_unique<TagLib::Ogg::Opus::File>(&stream, false);
      song.comment = f->tag();
      song.file = std::move(f);
      break;
    }
    case TaggedKind::kOggFlac: {
      auto f = std::make_unique<TagLib::Ogg::FLAC::File>(&stream, false);
      song.comment = f->tag();
      song.file = std::move(f);
      break;
    }
    case TaggedKind::kMp4: {
      auto f = std::make_unique<TagLib::MP4::File>(&stream, false);
      song.mp4 = f->tag();
      song.file = std::move(f);
      break;
    }
    case TaggedKind::kWav:
    case TaggedKind::kAiff:
      // WAV and AIFF come back with no file, and callers take the chunk path for those kinds
      // before they get here.
      return song;  // walked by ReadChunks and EditChunks
  }
  // A file TagLib found invalid, or one without the tag object its kind needs, is dropped, so
  // every caller sees a null file for it.
  if (!song.file->isValid() || (IsVorbisKind(kind) && !song.comment) || (kind == TaggedKind::kMp4 && !song.mp4))
    song.file.reset();
  return song;
}

std::string NotReadable(TaggedKind kind) {
  return std::string("its ") + TaggedKindName(kind) + " tags cannot be read: the file's structure is damaged";
}

bool ReadStream(TaggedKind kind, PieceStream& stream, TaggedSongReading& out, const TagTextOptions& options,
                std::string& why) {
  // `out` is reset first, so a failed read never leaves fields from an earlier reading.
  out = TaggedSongReading{};
  out.kind = kind;
  if (IsChunkKind(kind)) return ReadChunks(stream, out, options, why);
  OpenSong song = Open(kind, stream);
  if (!song.file || stream.Failed()) {
    // A read failure of the stream takes precedence over the damaged-structure message.
    why = stream.Failed() ? "the file cannot be read" : NotReadable(kind);
    return false;
  }
  if (song.comment) ReadVorbis(song.comment, out);
  if (song.mp4) ReadMp4(song.mp4, out);
  // Checked again after the tag's values were read, since a read failure then also fails the whole
  // read.
  if (stream.Failed()) {
    why = "the file cannot be read";
    return false;
  }
  return true;
}

// A field given holds that one value afterwards: the other values a comment had for it go too (a
// reader that shows them all showed the new title beside the old second one).
void SetVorbisAll(TagLib::Ogg::XiphComment& comment, const char* key, const std::string& text) {
  // Removing before adding replaces every value of the key; empty text leaves the key absent.
  comment.removeFields(key);
  if (!text.empty()) comment.addField(key, Utf8String(text), false);
}

// Empty text removes the item. A track must parse as a number or number/total; otherwise the tag
// is left as it was and kUnsupportedTag comes back with the reason.
TagWriteResult SetMp4(TagLib::MP4::Tag& tag, const char* key, const std::string& text, bool numbers, std::string& why) {
  if (text.empty()) {
    tag.removeItem(Mp4Key(key));
    return TagWriteResult::kWritten;
  }
  if (numbers) {
    int number = 0, total = 0;
    if (!ParseTrackNumbers(text, number, total)) {
      why = "an M4A file keeps the track as a number or number/total, not '" + text + "'";
      return TagWriteResult::kUnsupportedTag;
    }
    tag.setItem(Mp4Key(key), TagLib::MP4::Item(number, total));
  } else {
    tag.setItem(Mp4Key(key), TagLib::MP4::Item(StringList(Utf8String(text))));
  }
  return TagWriteResult::kWritten;
}

// The edit of a WAV's or AIFF's ID3 chunk and INFO list: those chunks replaced, removed or added
// (before a chunk cut short, which stays last), every other byte kept, and the container's size
// written to cover the whole new file.
TagWriteResult EditChunks(PieceStream& stream, TaggedKind kind, const TaggedSongEdit& edit, std::string& why) {
  const SourceReader read = StreamReader(stream);
  RiffLayout layout;
  if (!WalkRiffChunks(read, stream.Length(), layout, why)) return TagWriteResult::kBadTag;
  RiffEdit plan;
  if (edit.id3Tag) {
    // A cut-short ID3 chunk at the end is refused: replacing it would mean splicing bytes the file
    // does not hold.
    if (!layout.chunks.empty() && layout.chunks.back().cut &&
        (layout.chunks.back().id == kId3ChunkNames[0] || layout.chunks.back().id == kId3ChunkNames[1])) {
      why = "its ID3 chunk runs past the end of the file (cut short)";
      return TagWriteResult::kBadTag;
    }
    const int at = layout.Find(kId3ChunkNames[0], kId3ChunkNames[1]);
    std::string old;
    if (at >= 0 && !ReadRiffChunk(read, layout.chunks[static_cast<std::size_t>(at)], old)) {
      why = "the file cannot be read";
      return TagWriteResult::kCannotOpen;
    }
    std::string fresh;
    // The edit builds the new chunk body from the old one, which is empty when the file has no ID3
    // chunk.
    const TagWriteResult made = edit.id3Tag(old, fresh, why);
    if (made != TagWriteResult::kWritten) return made;
    // There are four outcomes. An existing chunk made empty is removed, a changed one is replaced,
    // and a new non-empty one is added under the kind's spelling ("id3 " for WAV, "ID3 " for
    // AIFF). An unchanged one, or an empty one with no old chunk, is left out of the plan.
    if (at >= 0 && fresh.empty())
      plan.replace.push_back({at, std::nullopt});
    else if (at >= 0 && fresh != old)
      plan.replace.push_back({at, fresh});
    else if (at < 0 && !fresh.empty())
      plan.add = std::make_pair(std::string(kind == TaggedKind::kWav ? "id3 " : "ID3 "), fresh);
  }
  // INFO items are only changed, never added: a field with no matching item, or a file without an
  // INFO list, is not written there.
  const int info = layout.FindInfoList(read);
  if (info >= 0) {
    std::string list;
    if (!ReadRiffChunk(read, layout.chunks[static_cast<std::size_t>(info)], list)) {
      why = "the file cannot be read";
      return TagWriteResult::kCannotOpen;
    }
    std::vector<InfoItem> items = InfoItems(list);
    bool changed = false;
    for (int item = 0; item < kTagItemCount; ++item) {
      if (!edit.fields[item]) continue;
      // Every item with either of the field's identifiers gets the new text; `changed` becomes
      // true only when a text actually differs.
      for (InfoItem& i : items)
        if ((kInfoIds[item][0] && i.id == kInfoIds[item][0]) || (kInfoIds[item][1] && i.id == kInfoIds[item][1])) {
          changed = changed || i.text != *edit.fields[item];
          i.text = *edit.fields[item];
        }
    }
    if (changed) plan.replace.push_back({info, InfoListOf(items)});
  }
  // With nothing planned, nothing is spliced, so the stream stays unchanged.
  if (plan.replace.empty() && !plan.add) return TagWriteResult::kWritten;
  const std::vector<RiffSplice> splices = PlanRiffEdit(layout, plan);
  // From the end back, so that each splice's offsets still hold.
  for (auto it = splices.rbegin(); it != splices.rend(); ++it)
    stream.insert(VectorOf(it->bytes), static_cast<unsigned long>(it->from), static_cast<unsigned long>(it->count));
  return TagWriteResult::kWritten;
}

// Whether TagLib can rewrite the chunk offset tables safely when the tags change size. It rewrites
// as many entries as a table's count states, reading the count again after the tags moved, so
// every table must hold the entries it states, lie inside the file, apart from every other table
// and from the bytes the save replaces (the tag list with the free atoms beside it, the headers
// of the atoms around it, the place a new tag list goes). Otherwise a damaged count, or a count
// read from the new tags, would have it write gigabytes, four bytes at a time.
bool Mp4OffsetTablesSound(TagLib::MP4::File& file, const PieceStream& stream, std::string& why) {
  // A file without moov has no chunk offset tables to protect.
  TagLib::MP4::Atoms atoms(&file);
  TagLib::MP4::Atom* moov = atoms.find("moov");
  if (!moov) return true;
  struct Span {
    std::uint64_t from, to;  // [from, to)
    bool Meets(const Span& o) const { return from < o.to && o.from < to; }
  };
  auto spanOf = [](const TagLib::MP4::Atom* atom) {
    // Negative offsets and lengths count as 0, so the span arithmetic stays unsigned.
    const auto from = static_cast<std::uint64_t>(std::max(0L, atom->offset));
    return Span{from, from + static_cast<std::uint64_t>(std::max(0L, atom->length))};
  };
  // What the save replaces or writes into, as TagLib's MP4 tag saving does it.
  std::vector<Span> rewritten;
  const TagLib::MP4::AtomList path = atoms.path("moov", "udta", "meta", "ilst");
  // Each atom around the tag list gets its new size: four bytes, or eight after them when it has a
  // 64-bit size.
  for (const TagLib::MP4::Atom* atom : path) {
    std::string size;
    // A size field of 1 marks a 64-bit size after the type, so 16 bytes (size, type and wide size)
    // are rewritten; otherwise only the 4 size bytes are.
    const bool wide = stream.Read(spanOf(atom).from, 4, size) && size == std::string("\0\0\0\1", 4);
    rewritten.push_back({spanOf(atom).from, spanOf(atom).from + (wide ? 16 : 4)});
  }
  // With the full path, the tag list and the free atoms beside it under meta are replaced.
  // Otherwise a new list goes 8 bytes into the deepest atom found, which is marked here by a
  // one-byte span.
  if (path.size() == 4) {
    TagLib::MP4::Atom* meta = path[2];
    for (const TagLib::MP4::Atom* child : meta->children)
      if (child == path[3] || child->name == "free") rewritten.push_back(spanOf(child));
  } else if (!path.isEmpty()) {
    const std::uint64_t at = spanOf(path.back()).from + 8;
    rewritten.push_back({at, at + 1});
  }
  std::vector<Span> tables;
  for (const char* name : {"stco", "co64"}) {
    for (TagLib::MP4::Atom* atom : moov->findall(name, true)) {
      std::string count;
      // The entry count sits at offset 12, after the 8-byte atom header and 4 bytes of version and
      // flags, so a table shorter than 16 bytes cannot hold one.
      if (atom->length < 16 || !stream.Read(static_cast<std::uint64_t>(atom->offset) + 12, 4, count) || count.size() < 4) {
        why = std::string("the M4A's ") + name + " table is cut short";
        return false;
      }
      const auto* p = reinterpret_cast<const unsigned char*>(count.data());
      // Example: an stco of length 40 that states 6 entries needs 16 + 6 * 4 = 40 bytes and
      // passes, while one stating 7 needs 44 and is refused. A co64 entry takes 8 bytes.
      const std::uint64_t entries = std::uint64_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
      if (16 + entries * (name[0] == 's' ? 4 : 8) > static_cast<std::uint64_t>(atom->length)) {
        why = std::string("the M4A's ") + name + " table states more entries than it holds";
        return false;
      }
      const Span table = spanOf(atom);
      if (table.to > stream.Length()) {
        why = std::string("the M4A's ") + name + " table runs past the end of the file";
        return false;
      }
      const auto meets = [&](const Span& other) { return table.Meets(other); };
      // `tables` grows table by table, so each table is checked against every earlier one as well
      // as every rewritten span.
      if (std::any_of(tables.begin(), tables.end(), meets) || std::any_of(rewritten.begin(), rewritten.end(), meets)) {
        why = std::string("the M4A's ") + name + " table overlaps another table or its tags";
        return false;
      }
      tables.push_back(table);
    }
  }
  return true;
}

// The items of an M4A's tag list as they stand in the file, each by its name ("----" items by
// their mean and name too, zero bytes left out) and its bytes.
struct Mp4RawItem {
  std::string key;
  std::string bytes;
};

// Big-endian; the caller guarantees four bytes at `at`.
std::uint32_t Be32(std::string_view s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string PutBe32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
          static_cast<char>(v & 0xFF)};
}

// The key is the item's type at bytes 4 to 8. For "----", the text of each mean and name atom is
// appended after a colon, giving "----:meantext:nametext", so two such items with different names
// get different keys.
std::string Mp4ItemKey(std::string_view item) {
  std::string key(item.substr(4, 4));
  if (key != "----") return key;
  // The mean and name atoms inside: their text after the version and flags.
  for (std::size_t at = 8; at + 12 <= item.size();) {
    const std::uint32_t size = Be32(item, at);
    // The walk stops at a child atom whose size is below 12 or that runs past the item.
    if (size < 12 || at + size > item.size()) break;
    const std::string_view name = item.substr(at + 4, 4);
    if (name == "mean" || name == "name") {
      std::string text(item.substr(at + 12, size - 12));
      text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
      key += ":" + text;
    }
    at += size;
  }
  return key;
}

// The tag list's items, read from `stream` by the atoms parsed from it (which own the atoms of
// `found`); nothing without a list.
std::vector<Mp4RawItem> Mp4RawItems(TagLib::MP4::Atoms& atoms, const PieceStream& stream, TagLib::MP4::AtomList& found) {
  std::vector<Mp4RawItem> items;
  found = atoms.path("moov", "udta", "meta", "ilst");
  // Without the full moov/udta/meta/ilst path there is no list, and `found` is left holding the
  // shorter path.
  if (found.size() != 4) return items;
  for (const TagLib::MP4::Atom* child : found[3]->children) {
    std::string bytes;
    // A child that cannot be read whole empties the whole result, so nothing is put back from a
    // partial list.
    if (child->length < 8 || !stream.Read(static_cast<std::uint64_t>(child->offset), static_cast<std::size_t>(child->length), bytes) ||
        bytes.size() != static_cast<std::size_t>(child->length))
      return {};
    items.push_back(Mp4RawItem{Mp4ItemKey(bytes), std::move(bytes)});
  }
  return items;
}

// TagLib writes every item of an M4A's tag list again from what it read: a "----" item's name
// loses its last zero byte, a text item the bytes after its text, and an item it cannot read is
// dropped. After its save, every item the edit does not change is put back as it stood before
// (in the list's new order; one TagLib dropped at the list's end), and the atoms around the list
// and the chunk offsets that point past it are moved by the difference.
bool RestoreMp4Items(TagLib::MP4::File& file, PieceStream& stream, const std::vector<Mp4RawItem>& before,
                     const std::vector<std::string>& edited, std::string& why) {
  // The atoms are parsed again because the save has moved them.
  TagLib::MP4::Atoms parsed(&file);
  TagLib::MP4::AtomList path;
  const std::vector<Mp4RawItem> after = Mp4RawItems(parsed, stream, path);
  // With no tag list after the save, there is nothing to restore, and that counts as success.
  if (path.size() != 4) return true;
  auto isEdited = [&](const std::string& key) { return std::find(edited.begin(), edited.end(), key) != edited.end(); };
  std::vector<bool> used(before.size(), false);
  // Each earlier item is handed out only once, in order: two items with the same key map to the
  // first and then to the second unused one.
  auto original = [&](const std::string& key) -> const Mp4RawItem* {
    for (std::size_t k = 0; k < before.size(); ++k)
      if (!used[k] && before[k].key == key) {
        used[k] = true;
        return &before[k];
      }
    return nullptr;
  };
  std::string items;
  // The new list follows TagLib's order. An unedited item with an earlier match takes its old
  // bytes, and an edited or unmatched one keeps the bytes TagLib wrote.
  for (const Mp4RawItem& item : after) {
    const Mp4RawItem* old = isEdited(item.key) ? nullptr : original(item.key);
    items += old ? old->bytes : item.bytes;
  }
  // An unedited earlier item whose key no longer appears (TagLib dropped it) goes back at the end
  // of the list.
  for (std::size_t k = 0; k < before.size(); ++k)
    if (!used[k] && !isEdited(before[k].key) &&
        std::none_of(after.begin(), after.end(), [&](const Mp4RawItem& a) { return a.key == before[k].key; }))
      items += before[k].bytes;
  const TagLib::MP4::Atom* ilst = path[3];
  const auto ilstAt = static_cast<std::uint64_t>(ilst->offset);
  const auto ilstLength = static_cast<std::uint64_t>(ilst->length);
  // headerBytes is whatever the list holds beyond its items. Only the plain 8-byte header (32-bit
  // size and "ilst") is rebuilt here.
  const std::uint64_t headerBytes = ilstLength - std::accumulate(after.begin(), after.end(), std::uint64_t{0},
                                                                  [](std::uint64_t n, const Mp4RawItem& i) { return n + i.bytes.size(); });
  if (headerBytes != 8) return true;  // a list with a 64-bit size or bytes between its items: left as TagLib wrote it
  const std::string list = PutBe32(static_cast<std::uint32_t>(8 + items.size())) + "ilst" + items;
  const std::int64_t delta = static_cast<std::int64_t>(list.size()) - static_cast<std::int64_t>(ilstLength);
  // When the same size holds the same bytes, nothing is written.
  if (delta == 0) {
    std::string now;
    if (stream.Read(ilstAt, static_cast<std::size_t>(ilstLength), now) && now == list) return true;
  }
  auto write = [&](std::uint64_t at, const std::string& bytes) {
    stream.seek(static_cast<long>(at));
    stream.writeBlock(TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size())));
  };
  if (delta != 0) {
    // The atoms around the list grow with it: a 32-bit size, or the 64-bit one after the mark 1.
    for (std::size_t k = 0; k < 3; ++k) {
      const auto at = static_cast<std::uint64_t>(path[k]->offset);
      std::string head;
      if (!stream.Read(at, 16, head) || head.size() < 16) {
        why = "the M4A's tags cannot be read back";
        return false;
      }
      const std::uint32_t size = Be32(head, 0);
      if (size == 1) {
        const std::uint64_t wide = std::uint64_t{Be32(head, 8)} << 32 | Be32(head, 12);
        const std::uint64_t grown = wide + static_cast<std::uint64_t>(delta);
        write(at + 8, PutBe32(static_cast<std::uint32_t>(grown >> 32)) + PutBe32(static_cast<std::uint32_t>(grown)));
      } else {
        write(at, PutBe32(static_cast<std::uint32_t>(size + delta)));
      }
    }
    // Chunks that lie after the list move with it.
    TagLib::MP4::Atoms atoms(&file);
    TagLib::MP4::Atom* moov = atoms.find("moov");
    for (const char* name : {"stco", "co64"}) {
      const bool wide = name[0] == 'c';
      for (TagLib::MP4::Atom* table : moov ? moov->findall(name, true) : TagLib::MP4::AtomList()) {
        std::string bytes;
        const auto at = static_cast<std::uint64_t>(table->offset);
        if (!stream.Read(at, static_cast<std::size_t>(table->length), bytes) || bytes.size() < 16) {
          why = std::string("the M4A's ") + name + " table cannot be read back";
          return false;
        }
        const std::uint32_t count = Be32(bytes, 12);
        std::string out = bytes.substr(0, 16);
        // The loop stops at the stated count or at the table's last whole entry, whichever comes
        // first.
        for (std::uint64_t e = 0; e < count && 16 + (e + 1) * (wide ? 8 : 4) <= bytes.size(); ++e) {
          const std::size_t p = 16 + static_cast<std::size_t>(e) * (wide ? 8 : 4);
          std::uint64_t offset = wide ? (std::uint64_t{Be32(bytes, p)} << 32 | Be32(bytes, p + 4)) : Be32(bytes, p);
          // Only offsets at or past the old list's end move. With delta 20, an offset 100 bytes
          // past the list's end becomes 120 bytes past it; offsets before the list stay.
          if (offset >= ilstAt + ilstLength) offset += static_cast<std::uint64_t>(delta);
          out += wide ? PutBe32(static_cast<std::uint32_t>(offset >> 32)) + PutBe32(static_cast<std::uint32_t>(offset))
                      : PutBe32(static_cast<std::uint32_t>(offset));
        }
        // Bytes after the rewritten entries are copied back unchanged, so the table keeps its
        // length.
        out += bytes.substr(out.size());
        write(at, out);
      }
    }
  }
  // The list is replaced last, after the size and table writes above, which used the offsets as
  // the save left them.
  stream.insert(TagLib::ByteVector(list.data(), static_cast<unsigned int>(list.size())), static_cast<unsigned long>(ilstAt),
                static_cast<unsigned long>(ilstLength));
  return true;
}

// Applies the edit to the song open over `stream`, saving through TagLib.
TagWriteResult Apply(TaggedKind kind, PieceStream& stream, const TaggedSongEdit& edit, std::string& why) {
  // Fields the kind cannot hold are refused before the stream is touched: lyrics for WAV or AIFF,
  // plain lyrics outside the Vorbis kinds, and an ID3 chunk outside WAV and AIFF.
  if ((edit.lyrics && IsChunkKind(kind)) || (edit.plainLyrics && !IsVorbisKind(kind)) || (edit.id3Tag && !IsChunkKind(kind))) {
    why = std::string("a ") + TaggedKindName(kind) + " file has no such lyrics field";
    return TagWriteResult::kUnsupportedTag;
  }
  if (IsChunkKind(kind)) {
    const TagWriteResult result = EditChunks(stream, kind, edit, why);
    // A chunk edit that succeeded but left the stream failed turns into kCannotOpen.
    if (result == TagWriteResult::kWritten && stream.Failed()) {
      why = "the file cannot be read";
      return TagWriteResult::kCannotOpen;
    }
    return result;
  }
  OpenSong song = Open(kind, stream);
  if (!song.file || stream.Failed()) {
    why = stream.Failed() ? "the file cannot be read" : NotReadable(kind);
    return TagWriteResult::kBadTag;
  }
  // `save` stays false when the edit sets nothing TagLib holds, so an empty edit writes nothing.
  bool save = false;
  if (song.comment) {
    for (int item = 0; item < kTagItemCount; ++item)
      if (edit.fields[item]) {
        SetVorbisAll(*song.comment, kVorbisKeys[item], *edit.fields[item]);
        save = true;
      }
    if (edit.lyrics) SetVorbisAll(*song.comment, kVorbisLyrics, *edit.lyrics);
    if (edit.plainLyrics) SetVorbisAll(*song.comment, kVorbisPlainLyrics, *edit.plainLyrics);
    save = save || edit.lyrics || edit.plainLyrics;
  }
  if (song.mp4) {
    for (int item = 0; item < kTagItemCount; ++item)
      if (edit.fields[item]) {
        const TagWriteResult set = SetMp4(*song.mp4, kMp4Keys[item], *edit.fields[item], item == kTagTrack, why);
        if (set != TagWriteResult::kWritten) return set;
        save = true;
      }
    // Lyrics are set as a single text item.
    if (edit.lyrics) {
      SetMp4(*song.mp4, kMp4Lyrics, *edit.lyrics, false, why);
      save = true;
    }
  }
  // The offset tables are checked before TagLib saves, so a file that fails the check is refused
  // with nothing written.
  if (save && kind == TaggedKind::kMp4 && !Mp4OffsetTablesSound(static_cast<TagLib::MP4::File&>(*song.file), stream, why))
    return TagWriteResult::kBadTag;
  std::vector<Mp4RawItem> mp4Items;
  std::vector<std::string> mp4Edited;
  // The raw items and the keys the edit changes are taken before the save, because RestoreMp4Items
  // needs the list as it stood in the file.
  if (save && kind == TaggedKind::kMp4) {
    TagLib::MP4::Atoms parsed(static_cast<TagLib::MP4::File*>(song.file.get()));
    TagLib::MP4::AtomList path;
    mp4Items = Mp4RawItems(parsed, stream, path);
    for (int item = 0; item < kTagItemCount; ++item)
      if (edit.fields[item]) mp4Edited.push_back(kMp4Keys[item]);
    if (edit.lyrics) mp4Edited.push_back(kMp4Lyrics);
  }
  if (save && !song.file->save()) {
    why = std::string("TagLib could not save the ") + TaggedKindName(kind) + " tags";
    return TagWriteResult::kUnsupportedTag;
  }
  if (save && kind == TaggedKind::kMp4 && !stream.Failed() &&
      !RestoreMp4Items(static_cast<TagLib::MP4::File&>(*song.file), stream, mp4Items, mp4Edited, why))
    return TagWriteResult::kBadTag;
  // This check runs last, so a stream failure at any step above refuses the result.
  if (stream.Failed()) {
    why = "the file's structure is damaged: TagLib wrote far past its end";
    return TagWriteResult::kBadTag;
  }
  return TagWriteResult::kWritten;
}

// What differs between what the edit set and what the new file reads; empty when nothing.
std::string Mismatch(const TaggedSongEdit& edit, const std::string* id3Tag, const TaggedSongReading& got) {
  static const char* const kNames[kTagItemCount] = {"Track", "Title", "Artist", "Album", "Year", "Genre", "Comment"};
  if (!IsChunkKind(got.kind)) {
    for (int item = 0; item < kTagItemCount; ++item) {
      if (!edit.fields[item]) continue;
      std::string wanted = *edit.fields[item];
      // An M4A keeps the track as numbers, so the wanted text is turned into what reads back: " 03
      // / 12" is expected as "3/12".
      if (got.kind == TaggedKind::kMp4 && item == kTagTrack && !wanted.empty()) {
        int number = 0, total = 0;
        ParseTrackNumbers(wanted, number, total);
        wanted = TrackText({number, total});
      }
      // The wanted text is cut at the field's capacity, as the field read back is.
      if (got.tags.fields.Text(item) != std::string_view(wanted).substr(0, TagTextCapacity(item)))
        return std::string(kNames[item]) + " reads '" + std::string(got.tags.fields.Text(item)) + "'";
    }
  }
  // No wanted value always passes. A wanted empty value requires the value to be absent; otherwise
  // it must be present and equal.
  auto same = [](const std::optional<std::string>& want, const std::optional<std::string>& have) {
    return !want || (want->empty() ? !have : have && *have == *want);
  };
  if (!same(edit.lyrics, got.lyrics)) return "the lyrics do not read back as written";
  if (!same(edit.plainLyrics, got.plainLyrics)) return "the plain lyrics do not read back as written";
  // For WAV and AIFF, the ID3 chunk's bytes must read back exactly as the edit built them.
  if (id3Tag && got.id3Tag.value_or(std::string()) != *id3Tag) return "the ID3 chunk does not read back as written";
  return {};
}

// The edit with the chunk's new tag remembered, so that the read-back can compare it.
TaggedSongEdit Remembering(const TaggedSongEdit& edit, std::optional<std::string>& made) {
  // The wrapper holds references to `edit` and `made`, so the copy may only be used while both
  // live, as both callers do within a single call.
  TaggedSongEdit copy = edit;
  if (edit.id3Tag)
    copy.id3Tag = [&edit, &made](const std::string& old, std::string& fresh, std::string& why) {
      const TagWriteResult r = edit.id3Tag(old, fresh, why);
      if (r == TagWriteResult::kWritten) made = fresh;
      return r;
    };
  return copy;
}

}  // namespace

const char* TaggedKindName(TaggedKind kind) {
  switch (kind) {
    case TaggedKind::kFlac: return "FLAC";
    case TaggedKind::kOggVorbis: return "Ogg Vorbis";
    case TaggedKind::kOpus: return "Opus";
    case TaggedKind::kOggFlac: return "Ogg FLAC";
    case TaggedKind::kMp4: return "M4A";
    case TaggedKind::kWav: return "WAV";
    case TaggedKind::kAiff: return "AIFF";
  }
  return "";
}

bool IsVorbisKind(TaggedKind kind) {
  return kind == TaggedKind::kFlac || kind == TaggedKind::kOggVorbis || kind == TaggedKind::kOpus ||
         kind == TaggedKind::kOggFlac;
}

bool IsChunkKind(TaggedKind kind) { return kind == TaggedKind::kWav || kind == TaggedKind::kAiff; }

// A file shorter than 12 bytes, or one whose head cannot be read, has no kind.
std::optional<TaggedKind> TaggedKindOf(const SourceReader& read, std::uint64_t size) {
  unsigned char head[12] = {};
  if (size < sizeof head || !read(0, head, sizeof head)) return std::nullopt;
  auto at = [&](std::size_t offset, const char* text) { return std::memcmp(head + offset, text, std::strlen(text)) == 0; };
  if (at(0, "fLaC")) return TaggedKind::kFlac;
  // An ID3v2 header (major version 2 to 4, each size byte below 0x80) is skipped: its synchsafe
  // size plus the 10-byte header, plus 10 more for a v2.4 footer (flag 0x10). Example: size bytes
  // 00 00 02 01 give 2 * 128 + 1 = 257, so fLaC is looked for at 267.
  if (at(0, "ID3") && head[3] >= 2 && head[3] <= 4 && !((head[6] | head[7] | head[8] | head[9]) & 0x80)) {
    // A FLAC stream behind an ID3v2 tag, as some programs leave it.
    const std::uint64_t tag = 10 + (std::uint64_t{head[6]} << 21 | head[7] << 14 | head[8] << 7 | head[9]) +
                              ((head[3] == 4 && (head[5] & 0x10)) ? 10 : 0);
    unsigned char magic[4] = {};
    if (tag + 4 <= size && read(tag, magic, 4) && std::memcmp(magic, "fLaC", 4) == 0) return TaggedKind::kFlac;
    return std::nullopt;
  }
  if (at(0, "OggS")) {
    // The buffer holds the 27-byte page header, up to 255 lacing values and 8 bytes of the first
    // packet. That packet starts after the segment table, whose length is page[26].
    unsigned char page[27 + 255 + 8] = {};
    if (size < 27 || !read(0, page, 27)) return std::nullopt;
    const std::size_t packet = 27 + page[26];
    if (packet + 8 > size || !read(packet, page + packet, 8)) return std::nullopt;
    const unsigned char* p = page + packet;
    if (std::memcmp(p, "\x01vorbis", 7) == 0) return TaggedKind::kOggVorbis;
    if (std::memcmp(p, "OpusHead", 8) == 0) return TaggedKind::kOpus;
    if (std::memcmp(p, "\x7F" "FLAC", 5) == 0) return TaggedKind::kOggFlac;
    return std::nullopt;
  }
  // A RIFF or FORM file's two marks come first: its size field can spell an MP4 atom's ("moov").
  if ((at(0, "RIFF") || at(0, "RF64")) && at(8, "WAVE")) return TaggedKind::kWav;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return TaggedKind::kAiff;
  // An MP4 file starts with an atom whose type sits at bytes 4 to 8.
  if (at(4, "ftyp") || at(4, "moov") || at(4, "mdat") || at(4, "wide")) return TaggedKind::kMp4;
  return std::nullopt;
}

bool ReadTaggedSong(const SourceReader& read, std::uint64_t size, TaggedSongReading& out, const TagTextOptions& options,
                    std::string& why) {
  const std::optional<TaggedKind> kind = TaggedKindOf(read, size);
  if (!kind) {
    why = "it is no FLAC, Ogg, M4A, WAV or AIFF file";
    return false;
  }
  PieceStream stream(read, size, "the song");
  return ReadStream(*kind, stream, out, options, why);
}

bool ReadTaggedSong(const std::string& path, TaggedSongReading& out, const TagTextOptions& options, std::string& why) {
  InputFile in;
  if (!in.Open(path)) {
    why = in.Why();
    return false;
  }
  return ReadTaggedSong(DescriptorReader(in.Fd()), in.Size(), out, options, why);
}

namespace {

class TaggedFormat final : public SongTagFormat {
 public:
  const char* Name() const override { return "FLAC, Ogg, M4A, WAV, AIFF"; }
  // Judged from the given bytes alone: a FLAC behind a long ID3 tag, or an Ogg packet past the
  // bytes given, is not claimed here.
  bool Claims(std::string_view head) const override {
    return TaggedKindOf(MemoryReader(head), head.size()).has_value();
  }
  bool ClaimsFile(const SourceReader& read, std::uint64_t size, std::string_view) const override {
    return TaggedKindOf(read, size).has_value();
  }
  bool Read(int fd, std::uint64_t size, SongTagReading& out, const TagTextOptions& options, std::string& why) const override {
    TaggedSongReading reading;
    // Only the seven fields and their notes go out; lyrics and the ID3 chunk's bytes are dropped.
    if (!ReadTaggedSong(DescriptorReader(fd), size, reading, options, why)) return false;
    out = std::move(reading.tags);
    return true;
  }
};

}  // namespace

const SongTagFormat& TaggedSongTagFormat() {
  static const TaggedFormat format;
  return format;
}

// Runs the same Apply as WriteTaggedSong, renders into `out`, reads it back with the default
// options and compares. `out` keeps the rendered bytes even when the result is kReadBackFailed.
TagWriteResult EditTaggedSong(std::string_view song, const TaggedSongEdit& edit, std::string& out, std::string* why) {
  const SourceReader read = MemoryReader(song);
  const std::optional<TaggedKind> kind = TaggedKindOf(read, song.size());
  if (!kind) return Refuse(TagWriteResult::kCannotOpen, why, "it is no FLAC, Ogg, M4A, WAV or AIFF file");
  std::optional<std::string> madeTag;
  // Mismatch gets the caller's edit plus the chunk that the wrapped builder made.
  const TaggedSongEdit remembering = Remembering(edit, madeTag);
  PieceStream stream(read, song.size(), "the song");
  std::string reason;
  const TagWriteResult result = Apply(*kind, stream, remembering, reason);
  if (result != TagWriteResult::kWritten) return Refuse(result, why, reason);
  if (!stream.Render(out)) return Refuse(TagWriteResult::kCannotOpen, why, "the song cannot be read");
  TaggedSongReading got;
  if (!ReadTaggedSong(MemoryReader(out), out.size(), got, TagTextOptions{}, reason))
    return Refuse(TagWriteResult::kReadBackFailed, why, "the new file cannot be read back: " + reason);
  const std::string mismatch = Mismatch(edit, madeTag ? &*madeTag : nullptr, got);
  if (!mismatch.empty()) return Refuse(TagWriteResult::kReadBackFailed, why, "the new tags would not read back as written: " + mismatch);
  return TagWriteResult::kWritten;
}

TagWriteResult WriteTaggedSong(const std::string& source, const std::string& destination, const TaggedSongEdit& edit,
                               const TagTextOptions& options, const SongSampleCounter& countSamples,
                               std::string* why) {
  // Without a sample counter, the new file's sound cannot be checked, so nothing is written.
  if (!countSamples) return Refuse(TagWriteResult::kWriteFailed, why, "no way to check the new file's sound was given");
  struct stat st {};
  if (!IsRegularPath(source, st)) return Refuse(TagWriteResult::kCannotOpen, why, "cannot open " + Quoted(source) + ": " + InputProblem(source));
  const bool inPlace = SameFile(source, destination);
  if (inPlace && IsReadOnlyFile(source)) return Refuse(TagWriteResult::kReadOnly, why, Quoted(source) + " is read-only");
  // An existing destination is held from before the source is read until the new file is in place.
  std::string target, problem;
  if (!ResolveOutputPath(destination, target, problem))
    return Refuse(TagWriteResult::kCannotCreate, why, destination + ": " + problem);
  RewriteLock lock;
  if (!lock.Acquire(target)) return Refuse(TagWriteResult::kWriteFailed, why, lock.Why());
  InputFile in;
  if (!in.Open(source)) return Refuse(TagWriteResult::kCannotOpen, why, "cannot open " + Quoted(source) + ": " + in.Why());
  const SourceReader read = DescriptorReader(in.Fd());
  const std::optional<TaggedKind> kind = TaggedKindOf(read, in.Size());
  if (!kind) return Refuse(TagWriteResult::kCannotOpen, why, Quoted(source) + " is no FLAC, Ogg, M4A, WAV or AIFF file");

  std::optional<std::string> madeTag;
  const TaggedSongEdit remembering = Remembering(edit, madeTag);
  PieceStream stream(read, in.Size(), source);
  std::string reason;
  const TagWriteResult applied = Apply(*kind, stream, remembering, reason);
  if (applied != TagWriteResult::kWritten) return Refuse(applied, why, reason);
  // In place with nothing changed, the file is left alone and no sample count runs.
  if (inPlace && !stream.Changed()) return TagWriteResult::kWritten;
  // The song as `decode` decodes it, counted while the new file is written: the new file must give
  // as many samples.
  std::int64_t samplesBefore = 0;
  std::string beforeWhy;
  bool beforeOpens = false;
  // The source's samples are counted on another thread while the new file is written and read
  // back. The jthread joins in its destructor on every early return, and `beforeOpens` is read
  // only after join.
  std::jthread counting([&] { beforeOpens = countSamples(source, samplesBefore, beforeWhy); });

  AtomicFileWriter writer;
  writer.Guard(lock);
  // Replacing an existing file asks for a durable write.
  writer.SetDurable(inPlace || FileExists(target));
  if (!writer.Open(target)) return Refuse(TagWriteResult::kCannotCreate, why, writer.Error());
  if (!stream.WriteTo(writer, in.Fd())) return Refuse(TagWriteResult::kWriteFailed, why, writer.Error());
  if (stream.Failed()) return Refuse(TagWriteResult::kCannotOpen, why, "cannot read " + Quoted(source));
  // The new file is read back as the next opening will read it, before it replaces the old one.
  TaggedSongReading got;
  // The new file is read back with the user's options, not the defaults EditTaggedSong uses.
  if (!ReadTaggedSong(writer.ReadablePath(), got, options, reason))
    return Refuse(TagWriteResult::kReadBackFailed, why, "the new file cannot be read back: " + reason);
  const std::string mismatch = Mismatch(edit, madeTag ? &*madeTag : nullptr, got);
  if (!mismatch.empty()) return Refuse(TagWriteResult::kReadBackFailed, why, "the new tags would not read back as written: " + mismatch);
  std::int64_t samplesAfter = 0;
  const bool afterOpens = countSamples(writer.ReadablePath(), samplesAfter, reason);
  counting.join();
  // A source that does not open as a song is reported before any failure of the new file.
  if (!beforeOpens) return Refuse(TagWriteResult::kCannotOpen, why, Quoted(source) + " does not open as a song: " + beforeWhy);
  if (!afterOpens)
    return Refuse(TagWriteResult::kReadBackFailed, why,
                  "the new file would not open as a song (" + reason + "); nothing was written");
  // Example: 441000 samples before and 440999 after is refused and nothing is committed.
  if (samplesAfter != samplesBefore)
    return Refuse(TagWriteResult::kReadBackFailed, why,
                  "the new file would play " + std::to_string(samplesAfter) + " samples where " + Quoted(source) + " plays " +
                      std::to_string(samplesBefore) + "; nothing was written");
  // Commit is reached only after the read-back, the comparison and the sample count have all
  // passed.
  if (!writer.Commit()) return Refuse(TagWriteResult::kWriteFailed, why, writer.Error());
  return TagWriteResult::kWritten;
}

// Each part is trimmed of spaces and must be 1 to 5 digits worth at most 32767. " 3 / 12 " gives 3
// and 12, "3/" fails on its empty total, "40000" fails, and text without a slash leaves total at
// 0.
bool ParseTrackNumbers(std::string_view text, int& number, int& total) {
  auto digits = [](std::string_view s, int& value) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    value = std::atoi(std::string(s).c_str());
    return value <= 32767;
  };
  total = 0;
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return digits(text, number);
  return digits(text.substr(0, slash), number) && digits(text.substr(slash + 1), total);
}

TagWriteResult WriteTaggedSongFields(const std::string& path, const TagFields& fields, const TagTextOptions& options,
                                     const SongSampleCounter& countSamples, std::string* why,
                                     std::vector<std::string>* notes) {
  // The file is read first, so only fields that differ from it become part of the edit.
  TaggedSongReading before;
  std::string reason;
  if (!ReadTaggedSong(path, before, options, reason)) return Refuse(TagWriteResult::kCannotOpen, why, Quoted(path) + ": " + reason);
  TaggedSongEdit edit;
  bool any = false;
  for (int item = 0; item < kTagItemCount; ++item) {
    const std::string_view now = before.tags.fields.Text(item);
    std::string text(fields.Text(item));
    // Genre counts as changed only when GenreNameOf gives different names for the two texts, so
    // two texts with the same genre name are no edit.
    const bool changed = item == kTagGenre ? GenreNameOf(text) != GenreNameOf(now) : text != now;
    if (!changed) continue;
    // Vorbis comments and MP4 items name a list genre; an ID3v2 tag keeps the editor's form.
    if (item == kTagGenre && !IsChunkKind(before.kind)) text = GenreNameOf(text);
    // An M4A track that does not parse is refused here, before anything is written.
    if (before.kind == TaggedKind::kMp4 && item == kTagTrack && !text.empty()) {
      int number = 0, total = 0;
      if (!ParseTrackNumbers(text, number, total))
        return Refuse(TagWriteResult::kUnsupportedTag, why, "an M4A file keeps the track as a number or number/total, not '" + text + "'");
    }
    edit.fields[item] = text;
    any = true;
  }
  // With no field changed, nothing is opened for writing and the result is kWritten.
  if (!any) return TagWriteResult::kWritten;
  if (IsChunkKind(before.kind)) {
    // The chunk's tag by the MP3 tag writer's rules: the changed fields, the others as the tag reads them.
    edit.id3Tag = [&edit, &options, notes](const std::string& old, std::string& fresh, std::string& why) {
      SongTagReading chunk;
      Id3Tag tag;
      std::string problem;
      if (!old.empty() && ReadId3Tag(MemoryReader(old), 0, old.size(), tag, problem)) ReadId3v2Fields(tag, chunk, options);
      TagFields wanted;
      for (int item = 0; item < kTagItemCount; ++item)
        wanted.SetText(item, edit.fields[item] ? std::string_view(*edit.fields[item]) : chunk.fields.Text(item));
      wanted.SetLengthsFromTexts();
      TagRewrite rewrite;
      const TagWriteResult built = BuildId3v2Tag(std::string_view(old), wanted, rewrite, &why, options, notes);
      if (built != TagWriteResult::kWritten) return built;
      // An unchanged tag returns the old bytes, so EditChunks plans nothing for the chunk.
      if (rewrite.unchanged) {
        fresh = old;
        return TagWriteResult::kWritten;
      }
      fresh = rewrite.tag;
      // Each kept piece adds its own bytes and then `count` bytes copied from the old chunk at
      // `from`, after the new tag.
      for (const TagPiece& piece : rewrite.rest)
        fresh += piece.bytes + old.substr(static_cast<std::size_t>(piece.from), static_cast<std::size_t>(piece.count));
      return TagWriteResult::kWritten;
    };
  }
  // Source and destination are the same path, so the write happens in place.
  const TagWriteResult result = WriteTaggedSong(path, path, edit, options, countSamples, why);
  return result;
}

}  // namespace vexalo
