#include "tags/tagged_song.h"

#include <aifffile.h>
#include <flacfile.h>
#include <mp4atom.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <oggflacfile.h>
#include <opusfile.h>
#include <tstringlist.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/input_file.h"
#include "common/safe_file.h"
#include "common/text_codec.h"
#include "tags/mpeg_song_tags.h"
#include "tags/piece_stream.h"

namespace vexalo {

namespace {

using TagLib::ByteVector;
using TagLib::String;
using TagLib::StringList;

const char* const kVorbisKeys[kTagItemCount] = {"TRACKNUMBER", "TITLE", "ARTIST", "ALBUM", "DATE", "GENRE", "COMMENT"};
// MP4 item names in ISO-8859-1 (0xA9 is the copyright sign); the track is trkn's numbers.
const char* const kMp4Keys[kTagItemCount] = {"trkn", "\251nam", "\251ART", "\251alb", "\251day", "\251gen", "\251cmt"};
const char kMp4Lyrics[] = "\251lyr";
const char kVorbisLyrics[] = "LYRICS";
const char kVorbisPlainLyrics[] = "UNSYNCEDLYRICS";
// INFO list items by field, the first found counting.
const char* const kInfoIds[kTagItemCount][2] = {{"ITRK", "IPRT"}, {"INAM", nullptr}, {"IART", nullptr}, {"IPRD", nullptr},
                                                {"ICRD", nullptr}, {"IGNR", nullptr}, {"ICMT", nullptr}};

String Mp4Key(const char* key) { return String(key, String::Latin1); }
String Utf8String(std::string_view text) { return String(std::string(text), String::UTF8); }
std::string Utf8Of(const String& text) { return text.to8Bit(true); }
std::string BytesOf(const ByteVector& v) { return std::string(v.data(), v.size()); }
ByteVector VectorOf(std::string_view s) { return ByteVector(s.data(), static_cast<unsigned int>(s.size())); }

bool IsRegularPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TagWriteResult Refuse(TagWriteResult result, std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return result;
}

// Gives TagLib's RIFF files' chunks to this reader and writer: the ID3v2 chunk and the INFO list.
template <class Base>
class ChunkFile final : public Base {
 public:
  explicit ChunkFile(TagLib::IOStream* stream) : Base(stream, false) {}
  // The index of the first chunk of one of the names, or -1.
  int Find(std::initializer_list<const char*> names) {
    for (unsigned int i = 0; i < this->chunkCount(); ++i)
      for (const char* name : names)
        if (this->chunkName(i) == ByteVector(name, 4)) return static_cast<int>(i);
    return -1;
  }
  int FindInfoList() {
    for (unsigned int i = 0; i < this->chunkCount(); ++i)
      if (this->chunkName(i) == "LIST" && this->chunkData(i).startsWith("INFO")) return static_cast<int>(i);
    return -1;
  }
  std::string Data(int i) { return BytesOf(this->chunkData(static_cast<unsigned int>(i))); }
  void Set(int i, std::string_view data) { this->setChunkData(static_cast<unsigned int>(i), VectorOf(data)); }
  // A new chunk at the end (the caller knows there is none of that name).
  void Add(const char* name, std::string_view data) { this->setChunkData(ByteVector(name, 4), VectorOf(data)); }
  void Remove(int i) { this->removeChunk(static_cast<unsigned int>(i)); }
};
using WavChunks = ChunkFile<TagLib::RIFF::WAV::File>;
using AiffChunks = ChunkFile<TagLib::RIFF::AIFF::File>;

const char* const kId3ChunkNames[] = {"id3 ", "ID3 "};

// An INFO list's items, in order: identifier and text (bytes up to the first zero).
struct InfoItem {
  std::string id;
  std::string text;
};
std::vector<InfoItem> InfoItems(std::string_view list) {
  std::vector<InfoItem> items;
  std::size_t pos = 4;  // after "INFO"
  while (pos + 8 <= list.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(list.data() + pos);
    const std::uint32_t n = p[4] | p[5] << 8 | p[6] << 16 | static_cast<std::uint32_t>(p[7]) << 24;
    if (n > list.size() - pos - 8) break;
    std::string_view text = list.substr(pos + 8, n);
    text = text.substr(0, text.find('\0'));
    items.push_back({std::string(list.substr(pos, 4)), std::string(text)});
    pos += 8 + n + (n & 1);
  }
  return items;
}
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

template <class Chunks>
void ReadChunks(Chunks& file, TaggedSongReading& out, const TagTextOptions& options) {
  const int at = file.Find({kId3ChunkNames[0], kId3ChunkNames[1]});
  if (at >= 0) {
    out.id3Tag = file.Data(at);
    Id3Tag tag;
    std::string why;
    if (ReadId3Tag(MemoryReader(*out.id3Tag), 0, out.id3Tag->size(), tag, why)) {
      ReadId3v2Fields(tag, out.tags, options);
      out.tags.notes.insert(out.tags.notes.end(), tag.skipped.begin(), tag.skipped.end());
    } else {
      out.tags.notes.push_back("the ID3 chunk holds no readable ID3v2 tag: " + why);
    }
  }
  const int info = file.FindInfoList();
  if (info < 0) return;
  const std::vector<InfoItem> items = InfoItems(file.Data(info));
  for (int item = 0; item < kTagItemCount; ++item) {
    if (out.tags.hasFrame[item] || !out.tags.fields.Text(item).empty()) continue;
    for (const char* id : kInfoIds[item]) {
      if (!id) continue;
      const auto found = std::find_if(items.begin(), items.end(), [&](const InfoItem& i) { return i.id == id; });
      if (found == items.end()) continue;
      out.tags.fields.SetText(item, InfoText(found->text, options));
      break;
    }
  }
}

// Opens the TagLib file of `kind` over the stream; nothing when TagLib does not take it.
struct OpenSong {
  std::unique_ptr<TagLib::File> file;
  TagLib::Ogg::XiphComment* comment = nullptr;
  TagLib::MP4::Tag* mp4 = nullptr;
};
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
      song.file = std::make_unique<WavChunks>(&stream);
      break;
    case TaggedKind::kAiff:
      song.file = std::make_unique<AiffChunks>(&stream);
      break;
  }
  if (!song.file->isValid() || (IsVorbisKind(kind) && !song.comment) || (kind == TaggedKind::kMp4 && !song.mp4))
    song.file.reset();
  return song;
}

std::string NotReadable(TaggedKind kind) {
  return std::string("its ") + TaggedKindName(kind) + " tags cannot be read: the file's structure is damaged";
}

bool ReadStream(TaggedKind kind, PieceStream& stream, TaggedSongReading& out, const TagTextOptions& options,
                std::string& why) {
  out = TaggedSongReading{};
  out.kind = kind;
  OpenSong song = Open(kind, stream);
  if (!song.file || stream.Failed()) {
    why = stream.Failed() ? "the file cannot be read" : NotReadable(kind);
    return false;
  }
  if (song.comment) ReadVorbis(song.comment, out);
  if (song.mp4) ReadMp4(song.mp4, out);
  if (kind == TaggedKind::kWav) ReadChunks(static_cast<WavChunks&>(*song.file), out, options);
  if (kind == TaggedKind::kAiff) ReadChunks(static_cast<AiffChunks&>(*song.file), out, options);
  if (stream.Failed()) {
    why = "the file cannot be read";
    return false;
  }
  return true;
}

void SetVorbisFirst(TagLib::Ogg::XiphComment& comment, const char* key, const std::string& text) {
  const auto it = comment.fieldListMap().find(key);
  const StringList values = it == comment.fieldListMap().end() ? StringList() : it->second;
  comment.removeFields(key);
  if (text.empty()) return;
  comment.addField(key, Utf8String(text), false);
  for (unsigned int i = 1; i < values.size(); ++i) comment.addField(key, values[i], false);
}

void SetVorbisAll(TagLib::Ogg::XiphComment& comment, const char* key, const std::string& text) {
  comment.removeFields(key);
  if (!text.empty()) comment.addField(key, Utf8String(text), false);
}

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

template <class Chunks>
TagWriteResult EditChunks(Chunks& file, TaggedKind kind, const TaggedSongEdit& edit, std::string& why) {
  if (edit.id3Tag) {
    const int at = file.Find({kId3ChunkNames[0], kId3ChunkNames[1]});
    const std::string old = at >= 0 ? file.Data(at) : std::string();
    std::string fresh;
    const TagWriteResult made = edit.id3Tag(old, fresh, why);
    if (made != TagWriteResult::kWritten) return made;
    if (fresh != old || at < 0) {
      if (at >= 0 && fresh.empty())
        file.Remove(at);
      else if (at >= 0)
        file.Set(at, fresh);
      else if (!fresh.empty())
        file.Add(kind == TaggedKind::kWav ? "id3 " : "ID3 ", fresh);
    }
  }
  const int info = file.FindInfoList();
  if (info < 0) return TagWriteResult::kWritten;
  std::vector<InfoItem> items = InfoItems(file.Data(info));
  bool changed = false;
  for (int item = 0; item < kTagItemCount; ++item) {
    if (!edit.fields[item]) continue;
    for (InfoItem& i : items)
      if ((kInfoIds[item][0] && i.id == kInfoIds[item][0]) || (kInfoIds[item][1] && i.id == kInfoIds[item][1])) {
        changed = changed || i.text != *edit.fields[item];
        i.text = *edit.fields[item];
      }
  }
  if (changed) file.Set(info, InfoListOf(items));
  return TagWriteResult::kWritten;
}

// Whether TagLib can rewrite the chunk offset tables safely when the tags change size. It rewrites
// as many entries as a table's count states, reading the count again after the tags moved, so
// every table must hold the entries it states, lie inside the file, apart from every other table
// and from the bytes the save replaces (the tag list with the free atoms beside it, the headers
// of the atoms around it, the place a new tag list goes). Otherwise a damaged count, or a count
// read from the new tags, would have it write gigabytes, four bytes at a time.
bool Mp4OffsetTablesSound(TagLib::MP4::File& file, const PieceStream& stream, std::string& why) {
  TagLib::MP4::Atoms atoms(&file);
  TagLib::MP4::Atom* moov = atoms.find("moov");
  if (!moov) return true;
  struct Span {
    std::uint64_t from, to;  // [from, to)
    bool Meets(const Span& o) const { return from < o.to && o.from < to; }
  };
  auto spanOf = [](const TagLib::MP4::Atom* atom) {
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
    const bool wide = stream.Read(spanOf(atom).from, 4, size) && size == std::string("\0\0\0\1", 4);
    rewritten.push_back({spanOf(atom).from, spanOf(atom).from + (wide ? 16 : 4)});
  }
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
      if (atom->length < 16 || !stream.Read(static_cast<std::uint64_t>(atom->offset) + 12, 4, count) || count.size() < 4) {
        why = std::string("the M4A's ") + name + " table is cut short";
        return false;
      }
      const auto* p = reinterpret_cast<const unsigned char*>(count.data());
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
      if (std::any_of(tables.begin(), tables.end(), meets) || std::any_of(rewritten.begin(), rewritten.end(), meets)) {
        why = std::string("the M4A's ") + name + " table overlaps another table or its tags";
        return false;
      }
      tables.push_back(table);
    }
  }
  return true;
}

// Applies the edit to the song open over `stream`, saving through TagLib.
TagWriteResult Apply(TaggedKind kind, PieceStream& stream, const TaggedSongEdit& edit, std::string& why) {
  if ((edit.lyrics && IsChunkKind(kind)) || (edit.plainLyrics && !IsVorbisKind(kind)) || (edit.id3Tag && !IsChunkKind(kind))) {
    why = std::string("a ") + TaggedKindName(kind) + " file has no such lyrics field";
    return TagWriteResult::kUnsupportedTag;
  }
  OpenSong song = Open(kind, stream);
  if (!song.file || stream.Failed()) {
    why = stream.Failed() ? "the file cannot be read" : NotReadable(kind);
    return TagWriteResult::kBadTag;
  }
  bool save = false;
  if (song.comment) {
    for (int item = 0; item < kTagItemCount; ++item)
      if (edit.fields[item]) {
        SetVorbisFirst(*song.comment, kVorbisKeys[item], *edit.fields[item]);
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
    if (edit.lyrics) {
      SetMp4(*song.mp4, kMp4Lyrics, *edit.lyrics, false, why);
      save = true;
    }
  }
  TagWriteResult result = TagWriteResult::kWritten;
  if (kind == TaggedKind::kWav) result = EditChunks(static_cast<WavChunks&>(*song.file), kind, edit, why);
  if (kind == TaggedKind::kAiff) result = EditChunks(static_cast<AiffChunks&>(*song.file), kind, edit, why);
  if (result != TagWriteResult::kWritten) return result;
  if (save && kind == TaggedKind::kMp4 && !Mp4OffsetTablesSound(static_cast<TagLib::MP4::File&>(*song.file), stream, why))
    return TagWriteResult::kBadTag;
  if (save && !song.file->save()) {
    why = std::string("TagLib could not save the ") + TaggedKindName(kind) + " tags";
    return TagWriteResult::kUnsupportedTag;
  }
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
      if (got.kind == TaggedKind::kMp4 && item == kTagTrack && !wanted.empty()) {
        int number = 0, total = 0;
        ParseTrackNumbers(wanted, number, total);
        wanted = TrackText({number, total});
      }
      if (got.tags.fields.Text(item) != std::string_view(wanted).substr(0, TagTextCapacity(item)))
        return std::string(kNames[item]) + " reads '" + std::string(got.tags.fields.Text(item)) + "'";
    }
  }
  auto same = [](const std::optional<std::string>& want, const std::optional<std::string>& have) {
    return !want || (want->empty() ? !have : have && *have == *want);
  };
  if (!same(edit.lyrics, got.lyrics)) return "the lyrics do not read back as written";
  if (!same(edit.plainLyrics, got.plainLyrics)) return "the plain lyrics do not read back as written";
  if (id3Tag && got.id3Tag.value_or(std::string()) != *id3Tag) return "the ID3 chunk does not read back as written";
  return {};
}

// The edit with the chunk's new tag remembered, so that the read-back can compare it.
TaggedSongEdit Remembering(const TaggedSongEdit& edit, std::optional<std::string>& made) {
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

std::optional<TaggedKind> TaggedKindOf(const SourceReader& read, std::uint64_t size) {
  unsigned char head[12] = {};
  if (size < sizeof head || !read(0, head, sizeof head)) return std::nullopt;
  auto at = [&](std::size_t offset, const char* text) { return std::memcmp(head + offset, text, std::strlen(text)) == 0; };
  if (at(0, "fLaC")) return TaggedKind::kFlac;
  if (at(0, "ID3") && head[3] >= 2 && head[3] <= 4 && !((head[6] | head[7] | head[8] | head[9]) & 0x80)) {
    // A FLAC stream behind an ID3v2 tag, as some programs leave it.
    const std::uint64_t tag = 10 + (std::uint64_t{head[6]} << 21 | head[7] << 14 | head[8] << 7 | head[9]) +
                              ((head[3] == 4 && (head[5] & 0x10)) ? 10 : 0);
    unsigned char magic[4] = {};
    if (tag + 4 <= size && read(tag, magic, 4) && std::memcmp(magic, "fLaC", 4) == 0) return TaggedKind::kFlac;
    return std::nullopt;
  }
  if (at(0, "OggS")) {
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
  if (at(0, "RIFF") && at(8, "WAVE")) return TaggedKind::kWav;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return TaggedKind::kAiff;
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
  bool Claims(std::string_view head) const override {
    return TaggedKindOf(MemoryReader(head), head.size()).has_value();
  }
  bool ClaimsFile(const SourceReader& read, std::uint64_t size, std::string_view) const override {
    return TaggedKindOf(read, size).has_value();
  }
  bool Read(int fd, std::uint64_t size, SongTagReading& out, const TagTextOptions& options, std::string& why) const override {
    TaggedSongReading reading;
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

TagWriteResult EditTaggedSong(std::string_view song, const TaggedSongEdit& edit, std::string& out, std::string* why) {
  const SourceReader read = MemoryReader(song);
  const std::optional<TaggedKind> kind = TaggedKindOf(read, song.size());
  if (!kind) return Refuse(TagWriteResult::kCannotOpen, why, "it is no FLAC, Ogg, M4A, WAV or AIFF file");
  std::optional<std::string> madeTag;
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
                               const TagTextOptions& options, std::string* why) {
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
  if (inPlace && !stream.Changed()) return TagWriteResult::kWritten;

  AtomicFileWriter writer;
  writer.Guard(lock);
  writer.SetDurable(inPlace || FileExists(target));
  if (!writer.Open(target)) return Refuse(TagWriteResult::kCannotCreate, why, writer.Error());
  if (!stream.WriteTo(writer, in.Fd())) return Refuse(TagWriteResult::kWriteFailed, why, writer.Error());
  if (stream.Failed()) return Refuse(TagWriteResult::kCannotOpen, why, "cannot read " + Quoted(source));
  // The new file is read back as the next opening will read it, before it replaces the old one.
  TaggedSongReading got;
  if (!ReadTaggedSong(writer.ReadablePath(), got, options, reason))
    return Refuse(TagWriteResult::kReadBackFailed, why, "the new file cannot be read back: " + reason);
  const std::string mismatch = Mismatch(edit, madeTag ? &*madeTag : nullptr, got);
  if (!mismatch.empty()) return Refuse(TagWriteResult::kReadBackFailed, why, "the new tags would not read back as written: " + mismatch);
  if (!writer.Commit()) return Refuse(TagWriteResult::kWriteFailed, why, writer.Error());
  return TagWriteResult::kWritten;
}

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
                                     std::string* why, std::vector<std::string>* notes) {
  TaggedSongReading before;
  std::string reason;
  if (!ReadTaggedSong(path, before, options, reason)) return Refuse(TagWriteResult::kCannotOpen, why, Quoted(path) + ": " + reason);
  TaggedSongEdit edit;
  bool any = false;
  for (int item = 0; item < kTagItemCount; ++item) {
    const std::string_view now = before.tags.fields.Text(item);
    std::string text(fields.Text(item));
    const bool changed = item == kTagGenre ? GenreNameOf(text) != GenreNameOf(now) : text != now;
    if (!changed) continue;
    // Vorbis comments and MP4 items name a list genre; an ID3v2 tag keeps the editor's form.
    if (item == kTagGenre && !IsChunkKind(before.kind)) text = GenreNameOf(text);
    if (before.kind == TaggedKind::kMp4 && item == kTagTrack && !text.empty()) {
      int number = 0, total = 0;
      if (!ParseTrackNumbers(text, number, total))
        return Refuse(TagWriteResult::kUnsupportedTag, why, "an M4A file keeps the track as a number or number/total, not '" + text + "'");
    }
    edit.fields[item] = text;
    any = true;
  }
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
      if (rewrite.unchanged) {
        fresh = old;
        return TagWriteResult::kWritten;
      }
      fresh = rewrite.tag;
      for (const TagPiece& piece : rewrite.rest)
        fresh += piece.bytes + old.substr(static_cast<std::size_t>(piece.from), static_cast<std::size_t>(piece.count));
      return TagWriteResult::kWritten;
    };
  }
  const TagWriteResult result = WriteTaggedSong(path, path, edit, options, why);
  return result;
}

}  // namespace vexalo
