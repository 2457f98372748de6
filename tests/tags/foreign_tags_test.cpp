// Other programs' tags, one table per rule: read as the best readers read them, written back with
// only what the user changed, every other frame kept, every version and layout taken, and the
// ID3v1 tag told of the change where it can hold it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tags/id3_test_bytes.h"
#include "tags/id3v2_source.h"
#include "tags/id3v2_writer.h"
#include "tags/mpeg_song_tags.h"

using namespace vexalo;
using namespace vexalo::test;
using namespace std::string_literals;

namespace {

// A v2.2 frame: three letters, a three-byte size.
std::string Frame22(std::string_view id, std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return std::string(id) + std::string{static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)} +
         std::string(body);
}

// A v2.4 tag with a footer, as it stands after the audio.
std::string TrailingTag(std::string_view frames) {
  std::string tag = Tag(4, frames, 0, 0x10);
  return tag + "3DI" + tag.substr(3, 7);
}

std::string V1(const std::string& title, const std::string& album = "", const std::string& year = "",
               unsigned char track = 0, unsigned char genre = 255) {
  auto field = [](const std::string& s, std::size_t n) { return (s + std::string(n, '\0')).substr(0, n); };
  return "TAG" + field(title, 30) + field("", 30) + field(album, 30) + field(year, 4) + field("", 28) + '\0' +
         static_cast<char>(track) + static_cast<char>(genre);
}

// A v2.3 tag's frames unsynchronised as a whole: a zero byte after each 0xFF that comes before a
// byte of 0xE0 or more, a zero byte or the end. Frame sizes count the bytes before this.
std::string UnsynchronisedTag(std::string_view frames) {
  std::string body;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    body.push_back(frames[i]);
    if (static_cast<unsigned char>(frames[i]) == 0xFF &&
        (i + 1 == frames.size() || static_cast<unsigned char>(frames[i + 1]) >= 0xE0 || frames[i + 1] == '\0'))
      body.push_back('\0');
  }
  return Tag(3, body, 0, 0x80);
}

std::string Zlib(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  packed.resize(size);
  return packed;
}

SongTagReading ReadBytes(const std::string& file) {
  SongTagReading reading;
  std::string why;
  EXPECT_TRUE(ReadMpegSongTags(MemoryReader(file), file.size(), reading, TagTextOptions{}, why)) << why;
  return reading;
}

// The fields as the editor shows them, with one field given a new text.
TagFields Edited(const std::string& file, int item, const std::string& text) {
  TagFields fields = ReadBytes(file).fields;
  fields.SetText(item, text);
  fields.SetLengthsFromTexts();
  return fields;
}

}  // namespace

// Read as mutagen and TagLib read them: every version, unsynchronisation, extended headers, empty
// and broken frames passed by alone, v2.4 sizes iTunes wrote as plain numbers, UTF-16 without a
// byte order mark as little-endian, a tag after the audio, and fields the ID3v2 tag lacks from an
// ID3v1 tag.
TEST(ForeignTags, FieldsReadAsTheBestReadersReadThem) {
  const std::string audio = FakeAudio();
  const std::string song3 = TextFrame(3, "TIT2", "Song");
  // iTunes wrote a size of 206 as 00 00 00 CE: no syncsafe number.
  std::string ituneSizes = Frame(3, "PRIV", "owner\0"s + std::string(200, 'p')) + TextFrame(3, "TPE1", "Band");
  struct Case {
    const char* name;
    std::string file;
    int item;
    std::string expect;
  } cases[] = {
      {"v2.2 title", Tag(2, Frame22("TT2", "\0Song"s) + Frame22("TP1", "\0Band"s)) + audio, kTagTitle, "Song"},
      {"v2.2 year", Tag(2, Frame22("TYE", "\0" "2004"s) + Frame22("TDA", "\0" "0305"s)) + audio, kTagYear, "2004"},
      {"v2.2 genre number", Tag(2, Frame22("TCO", "\0(17)"s)) + audio, kTagGenre, "Rock"},
      {"v2.3 unsynchronised", UnsynchronisedTag(TextFrame(3, "TIT2", "a\xFF\xE0")) + audio, kTagTitle, "a\xC3\xBF\xC3\xA0"},
      {"v2.3 extended header", Tag(3, "\0\0\0\6\0\0\0\0\0\0"s + song3, 0, 0x40) + audio, kTagTitle, "Song"},
      {"v2.4 extended header flag without the header", Tag(4, TextFrame(4, "TIT2", "Song"), 0, 0x40) + audio,
       kTagTitle, "Song"},
      {"empty frame first", Tag(4, Frame(4, "TENC", "") + TextFrame(4, "TIT2", "Song")) + audio, kTagTitle, "Song"},
      {"frame shorter than its flags say first", Tag(4, Frame(4, "TENC", "\0"s, 0x20, 0x01) + TextFrame(4, "TIT2", "Song")) + audio,
       kTagTitle, "Song"},
      {"v2.4 sizes as plain numbers", Tag(4, ituneSizes) + audio, kTagArtist, "Band"},
      {"UTF-16 without a byte order mark", Tag(3, Frame(3, "TIT2", "\1M\0y\0 \0W\0o\0r\0l\0d\0"s)) + audio, kTagTitle,
       "My World"},
      {"tag after the audio, before APE and ID3v1 tags",
       audio + TrailingTag(song3) + "APETAGEX" + std::string(4, '\0') + "\x20\0\0\0"s + std::string(16, '\0') + V1("V1"),
       kTagTitle, "Song"},
      {"v2.3 tag after the audio without a footer", audio + Tag(3, song3) + V1("V1"), kTagTitle, "Song"},
      {"field the v2 tag lacks, from ID3v1", Tag(3, song3) + audio + V1("V1", "Album"), kTagAlbum, "Album"},
      {"field the v2 tag has, not from ID3v1", Tag(3, song3) + audio + V1("V1"), kTagTitle, "Song"},
      {"ID3v1 year as a time stamp reads", audio + V1("t", "", "0"), kTagYear, "0000"},
      {"TYER in a v2.4 tag", Tag(4, TextFrame(4, "TYER", "1337")) + audio, kTagYear, "1337"},
      {"TDRC as a time stamp", Tag(4, TextFrame(4, "TDRC", "2004-05-03T10:20")) + audio, kTagYear, "2004-05-03 10:20"},
      {"TYER holding a byte order mark", Tag(3, TextFrame(3, "TYER", "\xFE\xFF")) + audio, kTagYear, ""},
      {"v2.4 compressed title", Tag(4, Frame(4, "TIT2", Zlib("\0Packed"s), 0, 0x08)) + audio, kTagTitle, "Packed"},
      {"two tags in front: the first", Tag(3, song3) + Tag(3, TextFrame(3, "TIT2", "Second")) + audio, kTagTitle, "Song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadBytes(c.file).fields.Text(c.item), c.expect);
  }
}

// A user who changes the title changes the title: the other frames stay byte for byte, a genre the
// list does not name stays, a field without a frame gets none, and the year's frames (TYER, TDAT,
// TDRC) stay unless the year is edited.
TEST(ForeignTags, ChangingOneFieldLeavesEveryOtherFrame) {
  const std::string audio = FakeAudio();
  const std::string gain = Frame(3, "TXXX", "\0replaygain_album_peak\0" "0.98"s);
  struct Case {
    const char* name;
    std::string tag;
    int item;
    std::string text;
    std::string expectTag;
  } cases[] = {
      {"genre the list does not name", Tag(3, TextFrame(3, "TCON", "K-Pop")), kTagTitle, "X",
       Tag(3, TextFrame(3, "TCON", "K-Pop") + TextFrame(3, "TIT2", "X"))},
      {"genre of several names", Tag(3, TextFrame(3, "TCON", "Pop/Trip-Hop")), kTagTitle, "X",
       Tag(3, TextFrame(3, "TCON", "Pop/Trip-Hop") + TextFrame(3, "TIT2", "X"))},
      {"no genre gets none", Tag(3, TextFrame(3, "TIT2", "Old")), kTagTitle, "X", Tag(3, TextFrame(3, "TIT2", "X"))},
      {"no tag gets the field alone", "", kTagTitle, "X", Tag(3, TextFrame(3, "TIT2", "X"))},
      {"year and date kept", Tag(3, TextFrame(3, "TYER", "2004") + TextFrame(3, "TDAT", "0305")), kTagTitle, "X",
       Tag(3, TextFrame(3, "TYER", "2004") + TextFrame(3, "TDAT", "0305") + TextFrame(3, "TIT2", "X"))},
      {"v2.4 recording time kept", Tag(4, TextFrame(4, "TDRC", "2004-05-03T10:20")), kTagTitle, "X",
       Tag(4, TextFrame(4, "TDRC", "2004-05-03T10:20") + TextFrame(4, "TIT2", "X"))},
      {"edited year beside its date", Tag(3, TextFrame(3, "TYER", "2004") + TextFrame(3, "TDAT", "0305")), kTagYear, "1999",
       Tag(3, TextFrame(3, "TYER", "1999") + TextFrame(3, "TDAT", "0305"))},
      {"v2.4 edited year in the recording time's place", Tag(4, TextFrame(4, "TYER", "2004")), kTagYear, "1999",
       Tag(4, TextFrame(4, "TDRC", "1999"))},
      {"replaygain TXXX first", Tag(3, gain + TextFrame(3, "TIT2", "Old")), kTagTitle, "X",
       Tag(3, gain + TextFrame(3, "TIT2", "X"))},
      {"edited genre of the list", Tag(3, TextFrame(3, "TCON", "K-Pop")), kTagGenre, "(13)Pop",
       Tag(3, TextFrame(3, "TCON", "(13)Pop"))},
      {"edited genre of free text", Tag(3, TextFrame(3, "TCON", "(17)")), kTagGenre, "Anime",
       Tag(3, TextFrame(3, "TCON", "Anime"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.tag + audio;
    TagRewrite rewrite;
    std::string why;
    ASSERT_EQ(BuildId3v2Tag(file, Edited(file, c.item, c.text), rewrite, &why), TagWriteResult::kWritten) << why;
    EXPECT_EQ(Hex(rewrite.tag), Hex(c.expectTag));
  }
}

// Every tag version and layout is taken: a v2.2 tag, a v2.3 tag with unsynchronisation or an
// extended header, a v2.4 tag with plain sizes and a tag after the audio become a v2.3 tag in
// front, with the APE and ID3v1 tags after the audio kept as they are.
TEST(ForeignTags, EveryVersionAndLayoutIsRewrittenAsV23InFront) {
  const std::string audio = FakeAudio();
  const std::string x = TextFrame(3, "TIT2", "X");
  const std::string ape = "APETAGEX" + std::string(4, '\0') + "\x20\0\0\0"s + std::string(16, '\0');
  const std::string v1 = V1("V1");
  std::string big = Frame(3, "PRIV", "owner\0"s + std::string(200, 'p'));
  struct Case {
    const char* name;
    std::string file;
    std::string expectTag;
    std::string expectRest;
  } cases[] = {
      {"v2.2", Tag(2, Frame22("TT2", "\0Old"s) + Frame22("PIC", "\0JPG\3\0\xFF\xD8"s) + Frame22("TYE", "\0" "2004"s)) + audio,
       Tag(3, x + Frame(3, "APIC", "\0image/jpeg\0\3\0\xFF\xD8"s) + TextFrame(3, "TYER", "2004")), audio},
      {"v2.3 unsynchronised", UnsynchronisedTag(TextFrame(3, "TIT2", "Old") + Frame(3, "PRIV", "o\0\xFF\xE0"s)) + audio,
       Tag(3, x + Frame(3, "PRIV", "o\0\xFF\xE0"s)), audio},
      {"v2.3 extended header", Tag(3, "\0\0\0\6\0\0\0\0\0\0"s + TextFrame(3, "TIT2", "Old"), 0, 0x40) + audio, Tag(3, x), audio},
      {"v2.4 plain sizes", Tag(4, big + TextFrame(3, "TIT2", "Old")) + audio, Tag(3, big + x), audio},
      {"tag after the audio", audio + TrailingTag(TextFrame(4, "TIT2", "Old")) + ape + v1, Tag(3, x), audio + ape + V1("X")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TagRewrite rewrite;
    std::string why;
    ASSERT_EQ(BuildId3v2Tag(c.file, Edited(c.file, kTagTitle, "X"), rewrite, &why), TagWriteResult::kWritten) << why;
    EXPECT_EQ(Hex(rewrite.tag), Hex(c.expectTag));
    std::string rest;
    for (const TagPiece& piece : rewrite.rest) rest += piece.bytes + c.file.substr(piece.from, piece.count);
    EXPECT_EQ(Hex(rest), Hex(c.expectRest));
  }
}

// The fields the user changed go into an ID3v1 tag at the end where they fit: ISO-8859-1 of at most
// 30 bytes (4 for the year, 28 for a comment beside a track), a track of 1 to 255, a genre of the
// ID3v1 list. Where one does not fit, the ID3v1 field stays and a note says so.
TEST(ForeignTags, ChangedFieldsGoIntoTheId3v1TagWhereTheyFit) {
  const std::string audio = FakeAudio();
  const std::string old = V1("Old Title", "Album", "1999", 3, 17);
  struct Case {
    const char* name;
    int item;
    std::string text;
    std::string v1;    // the ID3v1 tag afterwards
    std::string note;  // part of the note, "" for none
  } cases[] = {
      {"title", kTagTitle, "New", V1("New", "Album", "1999", 3, 17), ""},
      {"title beyond ISO-8859-1", kTagTitle, "\xED\x95\x9C", old, "has no ISO-8859-1 form"},
      {"title of 31 bytes", kTagTitle, std::string(31, 't'), old, "does not fit its 30 bytes"},
      {"title of 30 bytes", kTagTitle, std::string(30, 't'), V1(std::string(30, 't'), "Album", "1999", 3, 17), ""},
      {"accented title", kTagTitle, "Caf\xC3\xA9", V1("Caf\xE9", "Album", "1999", 3, 17), ""},
      {"year", kTagYear, "2004", V1("Old Title", "Album", "2004", 3, 17), ""},
      {"date as the year", kTagYear, "2004-05-03", old, "does not fit its 4 bytes"},
      {"track of a set", kTagTrack, "7/12", V1("Old Title", "Album", "1999", 7, 17), ""},
      {"track beyond 255", kTagTrack, "300", old, "is no number from 1 to 255"},
      {"genre of the list", kTagGenre, "(13)Pop", V1("Old Title", "Album", "1999", 3, 13), ""},
      {"genre Winamp added", kTagGenre, "Heavy Metal", V1("Old Title", "Album", "1999", 3, 137), ""},
      {"genre of free text", kTagGenre, "K-Pop", old, "is no ID3v1 genre"},
      {"comment beside a track", kTagComment, std::string(29, 'c'), old, "does not fit its 28 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Tag(3, TextFrame(3, "TIT2", "Old Title")) + audio + old;
    TagRewrite rewrite;
    std::string why;
    std::vector<std::string> notes;
    ASSERT_EQ(BuildId3v2Tag(file, Edited(file, c.item, c.text), rewrite, &why, TagTextOptions{}, &notes),
              TagWriteResult::kWritten)
        << why;
    ASSERT_FALSE(rewrite.rest.empty());
    EXPECT_EQ(Hex(rewrite.rest.back().bytes), Hex(c.v1));
    std::string said;
    for (const std::string& n : notes) said += n + "\n";
    if (c.note.empty())
      EXPECT_EQ(said.find("ID3v1"), std::string::npos) << said;
    else
      EXPECT_NE(said.find(c.note), std::string::npos) << said;
  }
}

// v2.4 unsynchronisation removes a zero byte after 0xFF and nothing else: the byte after an 0xFF
// that is not zero stays.
TEST(ForeignTags, Id3v24UnsynchronisationRemovesOnlyTheZeroAfter0xFF) {
  EXPECT_EQ(Hex(UndoUnsynchronisation("a\xFF\x41\xFF\0\0b\xFF\xFF\0\xE0\xFF"s)), Hex("a\xFF\x41\xFF\0b\xFF\xFF\xE0\xFF"s));
  Id3Tag tag;
  ConvertId3v24Frames(Frame(4, "PRIV", "o\0\xFF\x41\xFF\0\xE0"s, 0x00, 0x02), false, 10, tag);
  ASSERT_EQ(tag.frames.size(), 1u);
  EXPECT_EQ(Hex(tag.frames[0].data), Hex("o\0\xFF\x41\xFF\xE0"s));
  // The tag's flag says the same for every frame.
  Id3Tag whole;
  ConvertId3v24Frames(Frame(4, "PRIV", "o\0\xFF\x41\xFF\0\xE0"s), true, 10, whole);
  ASSERT_EQ(whole.frames.size(), 1u);
  EXPECT_EQ(Hex(whole.frames[0].data), Hex("o\0\xFF\x41\xFF\xE0"s));
}
