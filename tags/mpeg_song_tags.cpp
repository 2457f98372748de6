#include "tags/mpeg_song_tags.h"

#include <commentsframe.h>
#include <id3v2frame.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <tbytevector.h>
#include <textidentificationframe.h>

#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "tags/genre_names.h"

namespace vexalo {

namespace {

// A frame's content as TagLib's frame classes take it: the plain data (compression and group
// byte undone) under a v2.3 header without flags, UTF-16 texts without a byte order mark given the
// little-endian one. Nothing for an encrypted frame, data that does not inflate or a text encoding
// ID3 does not define.
std::unique_ptr<TagLib::ID3v2::Frame> TagLibFrame(const Id3Frame& frame) {
  Id3Frame plain;
  plain.id = frame.id;
  if (!frame.PlainData(plain.data) || plain.data.empty()) return nullptr;
  if (frame.id[0] == 'T' || frame.id == "COMM") {
    if (static_cast<unsigned char>(plain.data[0]) > 3) return nullptr;
  }
  plain.data = WithByteOrderMarks(plain.id, plain.data);
  const std::string bytes = plain.Bytes();
  static const TagLib::ID3v2::Header* const header = [] {
    static TagLib::ID3v2::Header h;
    h.setMajorVersion(3);
    return &h;
  }();
  return std::unique_ptr<TagLib::ID3v2::Frame>(TagLib::ID3v2::FrameFactory::instance()->createFrame(
      TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size())), header));
}

// A TagLib string's characters: UTF-16 surrogate pairs joined, a lone surrogate U+FFFD.
std::u32string Characters(const TagLib::String& text) {
  std::u32string out;
  const std::wstring units = text.toWString();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = static_cast<char32_t>(units[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

// A text's characters as UTF-8. A text that is nothing but a byte order mark (a UTF-16 mark written
// into an ISO-8859-1 frame as "\u00FE\u00FF", as some writers leave an empty text) reads empty.
std::string Utf8Of(const TagLib::String& text, TagLib::String::Type encoding, const TagTextOptions& options) {
  const std::u32string characters = Characters(text);
  if (characters == U"\u00FE\u00FF" || characters == U"\u00FF\u00FE" || characters == U"\uFEFF") return {};
  return TagTextToUtf8(characters, encoding == TagLib::String::Latin1 ? 0 : 1, options);
}

// The first value of the first frame `id` that TagLib reads as a text frame.
bool FirstText(const Id3Tag& tag, std::string_view id, const TagTextOptions& options, std::string& text) {
  for (const Id3Frame& frame : tag.frames) {
    if (frame.id != id) continue;
    auto parsed = TagLibFrame(frame);
    auto* textFrame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(parsed.get());
    if (!textFrame) continue;
    const TagLib::StringList values = textFrame->fieldList();
    text = values.isEmpty() ? std::string() : Utf8Of(values.front(), textFrame->textEncoding(), options);
    return true;
  }
  return false;
}

// The first text of the first TCON frame as it stands (TagLib's text frame class rewrites "(17)"
// references, which players read otherwise); the text decoded by TagLib's strings.
bool FirstGenreText(const Id3Tag& tag, const TagTextOptions& options, std::string& text) {
  for (const Id3Frame& frame : tag.frames) {
    if (frame.id != "TCON") continue;
    std::string data;
    if (!frame.PlainData(data) || data.empty() || static_cast<unsigned char>(data[0]) > 3) continue;
    data = WithByteOrderMarks(frame.id, data);
    const auto encoding = static_cast<TagLib::String::Type>(data[0]);
    const bool wide = encoding == TagLib::String::UTF16 || encoding == TagLib::String::UTF16BE;
    std::size_t end = 1;
    if (wide) {
      while (end + 1 < data.size() && !(data[end] == '\0' && data[end + 1] == '\0')) end += 2;
      end = std::min(end, data.size());
    } else {
      end = std::min(data.find('\0', 1), data.size());
    }
    const TagLib::String value(TagLib::ByteVector(data.data() + 1, static_cast<unsigned int>(end - 1)), encoding);
    text = Utf8Of(value, encoding, options);
    return true;
  }
  return false;
}

constexpr std::array<const char*, 4> kTextSlots = {"TRCK", "TIT2", "TPE1", "TALB"};

// Fields an ID3v1 tag gives where the ID3v2 tag had no frame for them: each text up to its first
// zero byte, blanks around it dropped; the track of an ID3v1.1 tag; the genre byte unless 255.
void MergeId3v1(const unsigned char* v1, SongTagReading& out, const TagTextOptions& options) {
  auto field = [&](std::size_t at, std::size_t n) {
    std::string_view s(reinterpret_cast<const char*>(v1) + at, n);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    std::u32string characters;
    for (char c : s) characters.push_back(static_cast<unsigned char>(c));
    return TagTextToUtf8(characters, 0, options);
  };
  auto put = [&](int item, const std::string& text, const char* what) {
    if (out.hasFrame[item] || text.empty()) return;
    out.fields.SetText(item, text);
    out.notes.push_back(std::string(what) + " read from the ID3v1 tag");
  };
  put(kTagTitle, field(3, 30), "title");
  put(kTagArtist, field(33, 30), "artist");
  put(kTagAlbum, field(63, 30), "album");
  put(kTagYear, TimeStampText(field(93, 4)), "year");
  put(kTagComment, field(97, 29), "comment");
  // A blank in the track byte is the comment's padding, not track 32.
  const unsigned char track = v1[126];
  if (track != 0 && (track != 32 || v1[125] == 0)) put(kTagTrack, std::to_string(track), "track");
  if (const char* genre = GenreNameOfNumber(v1[127])) put(kTagGenre, genre, "genre");
}

}  // namespace

void ReadId3v2Fields(const Id3Tag& tag, SongTagReading& out, const TagTextOptions& options) {
  const int slots[] = {kTagTrack, kTagTitle, kTagArtist, kTagAlbum};
  for (std::size_t i = 0; i < kTextSlots.size(); ++i) {
    std::string text;
    if (FirstText(tag, kTextSlots[i], options, text)) {
      out.fields.SetText(slots[i], text);
      out.hasFrame[slots[i]] = true;
    }
  }
  // The recording time of v2.4 (as a time stamp reads) before the year of v2.3, whichever version
  // the frame came in.
  std::string year;
  if (FirstText(tag, "TDRC", options, year)) {
    out.fields.SetText(kTagYear, TimeStampText(year));
    out.hasFrame[kTagYear] = true;
  } else if (FirstText(tag, "TYER", options, year)) {
    out.fields.SetText(kTagYear, year);
    out.hasFrame[kTagYear] = true;
  }
  std::string genre;
  if (FirstGenreText(tag, options, genre)) {
    out.fields.SetText(kTagGenre, GenreNameOf(genre));
    out.hasFrame[kTagGenre] = true;
  }
  // The first COMM frame with an empty short description is the comment; the first such frame
  // ends the search even when its text is empty.
  for (const Id3Frame& frame : tag.frames) {
    if (frame.id != "COMM") continue;
    auto parsed = TagLibFrame(frame);
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(parsed.get());
    if (!comment || !comment->description().isEmpty()) continue;
    out.fields.SetText(kTagComment, Utf8Of(comment->text(), comment->textEncoding(), options));
    out.hasFrame[kTagComment] = true;
    break;
  }
  // The SyncMP3 sign: the first TXXX frame's description, as its ISO-8859-1 bytes (the table's
  // frame holds binary data after it, which is no text to decode).
  for (const Id3Frame& frame : tag.frames) {
    if (frame.id != "TXXX") continue;
    std::string data;
    if (!frame.PlainData(data) || data.empty()) break;
    const unsigned char encoding = static_cast<unsigned char>(data[0]);
    if (encoding == 0 || encoding == 3) {
      out.syncSign = data.substr(1, data.find('\0', 1) == std::string::npos ? std::string::npos : data.find('\0', 1) - 1);
    } else if (encoding == 1 || encoding == 2) {
      std::size_t end = 1;
      while (end + 1 < data.size() && !(data[end] == '\0' && data[end + 1] == '\0')) end += 2;
      const TagLib::String description(TagLib::ByteVector(data.data() + 1, static_cast<unsigned int>(std::min(end, data.size()) - 1)),
                                       encoding == 1 ? TagLib::String::UTF16 : TagLib::String::UTF16BE);
      for (char32_t c : Characters(description)) out.syncSign.push_back(static_cast<char>(c <= 0xFF ? c : '?'));
    }
    break;
  }
  out.notes.insert(out.notes.end(), tag.skipped.begin(), tag.skipped.end());
}

bool ReadMpegSongTags(const SourceReader& read, std::uint64_t size, SongTagReading& out,
                      const TagTextOptions& options, std::string& why) {
  const Id3Layout layout = LocateTags(read, size);
  Id3Tag tag;
  std::string problem;
  if (layout.frontBytes != 0) {
    if (ReadId3Tag(read, 0, size, tag, problem)) ReadId3v2Fields(tag, out, options);
  } else if (layout.trailingBytes != 0) {
    if (ReadId3Tag(read, layout.trailingStart, layout.trailingStart + layout.trailingBytes, tag, problem)) {
      ReadId3v2Fields(tag, out, options);
      out.notes.push_back("the ID3v2 tag stands after the audio");
    }
  }
  if (!problem.empty()) out.notes.push_back(problem);
  if (layout.hasV1) {
    std::array<unsigned char, 128> v1{};
    if (!read(size - 128, v1.data(), v1.size())) {
      why = "cannot read the ID3v1 tag";
      return false;
    }
    MergeId3v1(v1.data(), out, options);
  }
  return true;
}

namespace {

class MpegFormat : public SongTagFormat {
 public:
  const char* Name() const override { return "MPEG audio"; }
  bool Claims(std::string_view) const override { return true; }
  bool Read(int fd, std::uint64_t size, SongTagReading& out, const TagTextOptions& options,
            std::string& why) const override {
    return ReadMpegSongTags(DescriptorReader(fd), size, out, options, why);
  }
};

}  // namespace

const SongTagFormat& MpegSongTagFormat() {
  static const MpegFormat format;
  return format;
}

}  // namespace vexalo
