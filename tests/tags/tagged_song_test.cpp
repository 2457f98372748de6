// The TagLib tags of FLAC, Ogg, M4A, WAV and AIFF files: the stream TagLib saves into, the kind of
// file by its content, and the rules of reading and writing the fields.
#include "tags/tagged_song.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode/av_decode_job.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"
#include "tags/piece_stream.h"

namespace vexalo {
namespace {

using TaggedSongTest = test::TempFolderTest;

TEST(PieceStream, EditsReadAsTheSameEditsOfTheWholeText) {
  // Random writes, inserts, removals, truncations and seeks past the end, against a string.
  std::mt19937 random(24);
  for (int round = 0; round < 200; ++round) {
    std::string model(static_cast<std::size_t>(random() % 300), '\0');
    for (char& c : model) c = static_cast<char>('a' + random() % 26);
    const std::string source = model;
    PieceStream stream(MemoryReader(source), source.size(), "model");
    long pos = 0;
    for (int step = 0; step < 40; ++step) {
      const std::string bytes(static_cast<std::size_t>(random() % 20), static_cast<char>('A' + step % 26));
      const TagLib::ByteVector data(bytes.data(), static_cast<unsigned int>(bytes.size()));
      const unsigned long at = random() % (model.size() + 10);
      switch (random() % 5) {
        case 0: {  // write at a position, maybe past the end
          stream.seek(static_cast<long>(at));
          stream.writeBlock(data);
          if (at > model.size()) model.resize(at, '\0');
          model.replace(at, std::min(bytes.size(), model.size() - at), bytes);
          pos = static_cast<long>(at + bytes.size());
          break;
        }
        case 1: {  // insert, replacing some
          const unsigned long start = std::min<unsigned long>(at, model.size());
          const unsigned long replace = random() % 15;
          stream.insert(data, start, replace);
          model.replace(start, std::min<std::size_t>(replace, model.size() - start), bytes);
          pos = static_cast<long>(start + bytes.size());
          break;
        }
        case 2: {  // remove
          const unsigned long length = random() % 30;
          stream.removeBlock(at, length);
          if (at < model.size() && length > 0) model.erase(at, length);
          stream.seek(pos);
          break;
        }
        case 3: {  // truncate or grow
          const long length = static_cast<long>(random() % (model.size() + 20));
          stream.truncate(length);
          model.resize(static_cast<std::size_t>(length), '\0');
          break;
        }
        default: {  // read from a position
          stream.seek(static_cast<long>(at));
          const TagLib::ByteVector got = stream.readBlock(random() % 40);
          const std::string want = at < model.size() ? model.substr(at, got.size()) : std::string();
          ASSERT_EQ(std::string(got.data(), got.size()), want) << round << "/" << step;
          ASSERT_EQ(got.size(), std::min<std::size_t>(want.size(), at < model.size() ? model.size() - at : 0));
          pos = static_cast<long>(at + got.size());
          break;
        }
      }
      ASSERT_EQ(stream.length(), static_cast<long>(model.size())) << round << "/" << step;
    }
    std::string rendered;
    ASSERT_TRUE(stream.Render(rendered));
    ASSERT_EQ(rendered, model) << round;
    EXPECT_FALSE(stream.Failed());
  }
}

TEST(PieceStream, RefusesToFillFarPastTheEndAndSaysSo) {
  const std::string source = "0123456789";
  PieceStream stream(MemoryReader(source), source.size(), "short");
  stream.seek(1L << 30);
  stream.writeBlock(TagLib::ByteVector("x", 1));
  EXPECT_TRUE(stream.Failed());
  EXPECT_EQ(stream.length(), 10);
  stream.truncate(1L << 30);
  EXPECT_EQ(stream.length(), 10);
  // A source that ends before its stated size.
  PieceStream cut(MemoryReader(source), 20, "cut");
  cut.seek(5);
  EXPECT_EQ(cut.readBlock(10).size(), 0u);
  EXPECT_TRUE(cut.Failed());
}

TEST(TaggedSong, TheKindIsToldByTheContent) {
  struct Case {
    std::string head;
    std::optional<TaggedKind> kind;
  };
  std::string oggPage(27, '\0');
  oggPage.replace(0, 4, "OggS");
  oggPage[26] = 1;
  oggPage += '\x1e';
  auto ogg = [&](const std::string& packet) { return oggPage + packet + std::string(8, '\0'); };
  const std::string id3 = std::string("ID3\x03\0\0\0\0\0\x05", 10) + std::string(5, '\0');
  const Case cases[] = {
      {"fLaC" + std::string(40, '\0'), TaggedKind::kFlac},
      {id3 + "fLaC" + std::string(40, '\0'), TaggedKind::kFlac},
      {id3 + std::string("\xFF\xFB\x90\x00", 4) + std::string(40, '\0'), std::nullopt},  // an MP3
      {ogg("\x01vorbis"), TaggedKind::kOggVorbis},
      {ogg("OpusHead"), TaggedKind::kOpus},
      {ogg("\x7F" "FLAC"), TaggedKind::kOggFlac},
      {ogg("Speex   "), std::nullopt},
      {std::string("\0\0\0\x20" "ftypM4A ", 12) + std::string(40, '\0'), TaggedKind::kMp4},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\0'), TaggedKind::kWav},
      // The RIFF size bytes read as an MP4 atom's type; the song opens as a WAV, its tags too.
      {std::string("RIFFmoovWAVEfmt ", 16) + std::string(40, '\0'), TaggedKind::kWav},
      {std::string("FORMmoovAIFFCOMM", 16) + std::string(40, '\0'), TaggedKind::kAiff},
      {"RF64\xFF\xFF\xFF\xFFWAVEds64" + std::string(40, '\0'), TaggedKind::kWav},
      {std::string("FORM\0\0\0\x40" "AIFFCOMM", 16) + std::string(40, '\0'), TaggedKind::kAiff},
      {std::string("FORM\0\0\0\x40" "AIFCFVER", 16) + std::string(40, '\0'), TaggedKind::kAiff},
      {"just words", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaggedKindOf(MemoryReader(c.head), c.head.size()), c.kind) << c.head;
  }
}

TEST(TaggedSong, TrackNumbersOfAnM4a) {
  struct Case {
    const char* text;
    bool ok;
    int number, total;
  };
  const Case cases[] = {{"3", true, 3, 0},       {"3/12", true, 3, 12}, {" 4 / 9 ", true, 4, 9}, {"0", true, 0, 0},
                        {"B-side", false, 0, 0}, {"3/", false, 0, 0},   {"/3", false, 0, 0},     {"-1", false, 0, 0},
                        {"99999", false, 0, 0},  {"", false, 0, 0}};
  for (const Case& c : cases) {
    int number = -1, total = -1;
    EXPECT_EQ(ParseTrackNumbers(c.text, number, total), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(std::make_pair(number, total), std::make_pair(c.number, c.total)) << c.text;
  }
}

TEST_F(TaggedSongTest, AWavsInfoListFillsWhatItsId3TagLacksAndGetsTheChangedFields) {
  // ffmpeg writes a WAV's tags into its INFO list only.
  const std::string wav = P("info.wav");
  ASSERT_TRUE(test::Shell("ffmpeg -v error -y -i '" + test::SongPath("wav16") +
                          "' -metadata title='Info Title' -metadata artist='Info Artist' -c copy '" + wav + "'"));
  TaggedSongReading reading;
  std::string why;
  ASSERT_TRUE(ReadTaggedSong(wav, reading, TagTextOptions{}, why)) << why;
  EXPECT_EQ(reading.tags.fields.Text(kTagTitle), "Info Title");
  EXPECT_EQ(reading.tags.fields.Text(kTagArtist), "Info Artist");
  EXPECT_FALSE(reading.tags.hasFrame[kTagTitle]);
  EXPECT_FALSE(reading.id3Tag.has_value());

  TagFields fields = reading.tags.fields;
  fields.SetText(kTagTitle, "New Title");
  ASSERT_EQ(WriteTaggedSongFields(wav, fields, TagTextOptions{}, CountAvSongSamples, &why), TagWriteResult::kWritten) << why;
  ASSERT_TRUE(ReadTaggedSong(wav, reading, TagTextOptions{}, why)) << why;
  EXPECT_EQ(reading.tags.fields.Text(kTagTitle), "New Title");
  EXPECT_EQ(reading.tags.fields.Text(kTagArtist), "Info Artist");
  EXPECT_TRUE(reading.tags.hasFrame[kTagTitle]);   // the new ID3 chunk has it
  EXPECT_FALSE(reading.tags.hasFrame[kTagArtist]);  // still from the INFO list only
  // What other programs read: the INFO list changed with it.
  std::string probe;
  ASSERT_TRUE(test::Shell("ffprobe -v quiet -show_entries format_tags=title,artist -of flat '" + wav + "'", &probe));
  EXPECT_NE(probe.find("format.tags.title=\"New Title\""), std::string::npos) << probe;
  EXPECT_NE(probe.find("format.tags.artist=\"Info Artist\""), std::string::npos) << probe;
}

TEST_F(TaggedSongTest, AnEditInMemoryReadsBackAndTouchesNoOtherField) {
  for (const char* kind : {"flac16", "vorbis", "opus", "aac", "wav16", "aiff16"}) {
    SCOPED_TRACE(kind);
    const std::string song = Get(test::SongPath(kind));
    TaggedSongReading before, after;
    std::string out, why;
    ASSERT_TRUE(ReadTaggedSong(MemoryReader(song), song.size(), before, TagTextOptions{}, why)) << why;
    TaggedSongEdit edit;
    edit.fields[kTagArtist] = "Somebody";
    // A WAV or AIFF keeps its lyrics in the ID3 chunk only.
    edit.lyrics = "[00:01.00]one\n";
    if (IsChunkKind(before.kind)) {
      EXPECT_EQ(EditTaggedSong(song, edit, out, &why), TagWriteResult::kUnsupportedTag);
      EXPECT_EQ(why, std::string("a ") + TaggedKindName(before.kind) + " file has no such lyrics field");
      edit.lyrics.reset();
    }
    ASSERT_EQ(EditTaggedSong(song, edit, out, &why), TagWriteResult::kWritten) << why;
    ASSERT_TRUE(ReadTaggedSong(MemoryReader(out), out.size(), after, TagTextOptions{}, why)) << why;
    const bool chunk = IsChunkKind(after.kind);
    // Chunk kinds take their fields through the ID3 tag the caller builds; the INFO list has none here.
    EXPECT_EQ(after.tags.fields.Text(kTagArtist), chunk ? "" : "Somebody");
    EXPECT_EQ(after.lyrics, chunk ? std::nullopt : std::optional<std::string>("[00:01.00]one\n"));
    for (int item : {kTagTitle, kTagAlbum, kTagYear, kTagGenre})
      EXPECT_EQ(after.tags.fields.Text(item), before.tags.fields.Text(item)) << item;
  }
}

TEST_F(TaggedSongTest, AnM4aWhoseOffsetTableStatesTooManyEntriesIsRefusedAtOnce) {
  // The tags stand before the audio, so a growing tag moves it and every chunk offset is rewritten.
  const std::string m4a = P("front.m4a");
  ASSERT_TRUE(test::Shell("ffmpeg -v error -y -i '" + test::SongPath("aac") + "' -c copy -movflags +faststart '" + m4a + "'"));
  std::string song = Get(m4a);
  const std::size_t stco = song.find("stco");
  ASSERT_NE(stco, std::string::npos);
  song.replace(stco + 8, 4, "\xFF\xFF\xFF\xFF");
  TaggedSongEdit edit;
  edit.lyrics = std::string(5000, 'x');
  std::string out, why;
  EXPECT_EQ(EditTaggedSong(song, edit, out, &why), TagWriteResult::kBadTag);
  EXPECT_EQ(why, "the M4A's stco table states more entries than it holds");
}

// A table TagLib would find inside the tag list: after the save moved it, its count would be read
// from the new tags (here 'xxxx', two thousand million entries written four bytes at a time).
TEST_F(TaggedSongTest, AnM4aWithAnOffsetTableInsideItsTagsIsRefusedAtOnce) {
  const std::string m4a = P("inside.m4a");
  ASSERT_TRUE(test::Shell("ffmpeg -v error -y -i '" + test::SongPath("aac") +
                          "' -c copy -metadata title=Title -movflags +faststart '" + m4a + "'"));
  std::string song = Get(m4a);
  const std::size_t ilst = song.find("ilst");
  ASSERT_NE(ilst, std::string::npos);
  // The list's first item becomes a table that holds what its count states.
  const std::size_t item = ilst + 4;
  const auto* p = reinterpret_cast<const unsigned char*>(song.data() + item);
  const std::uint32_t length = std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
  ASSERT_GE(length, 20u);
  song.replace(item + 4, 4, "stco");
  const std::uint32_t entries = (length - 16) / 4;
  song.replace(item + 12, 4, std::string{'\0', '\0', '\0', static_cast<char>(entries)});
  TaggedSongEdit edit;
  edit.lyrics = std::string(5000, 'x');
  std::string out, why;
  EXPECT_EQ(EditTaggedSong(song, edit, out, &why), TagWriteResult::kBadTag);
  EXPECT_EQ(why, "the M4A's stco table overlaps another table or its tags");
  // The song as made is saved.
  EXPECT_EQ(EditTaggedSong(Get(m4a), edit, out, &why), TagWriteResult::kWritten) << why;
}

}  // namespace
}  // namespace vexalo

namespace vexalo {
namespace {

std::uint32_t Be32At(const std::string& s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::string Be32Of(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
          static_cast<char>(v & 0xFF)};
}
std::string Atom(const std::string& name, const std::string& payload) {
  return Be32Of(static_cast<std::uint32_t>(8 + payload.size())) + name + payload;
}

// Items of other programs put at the end of an M4A's tag list: the atoms around it grow, and when
// the tags stand before the audio, the chunk offsets move with it.
std::string WithItems(std::string song, const std::string& items) {
  const std::size_t moov = song.find("moov") - 4, udta = song.find("udta") - 4, meta = song.find("meta") - 4,
                    ilst = song.find("ilst") - 4;
  const std::size_t mdat = song.find("mdat") - 4;
  const std::uint32_t moovSize = Be32At(song, moov);
  if (moov < mdat) {
    for (std::size_t t = song.find("stco", moov); t != std::string::npos && t < moov + moovSize; t = song.find("stco", t + 4))
      for (std::uint32_t e = 0, n = Be32At(song, t + 8); e < n; ++e)
        song.replace(t + 12 + 4 * e, 4, Be32Of(Be32At(song, t + 12 + 4 * e) + static_cast<std::uint32_t>(items.size())));
  }
  song.insert(ilst + Be32At(song, ilst), items);
  for (std::size_t at : {moov, udta, meta, ilst})
    song.replace(at, 4, Be32Of(Be32At(song, at) + static_cast<std::uint32_t>(items.size())));
  return song;
}

using TaggedSongM4aTest = test::TempFolderTest;

TEST_F(TaggedSongM4aTest, ItemsOfOtherProgramsAreKeptByteForByte) {
  // A freeform item whose name ends in a zero byte, a text item with bytes after its text: TagLib
  // wrote them back without those bytes. Tags before the audio (the offsets move) and after it.
  const std::string freeform = Atom("----", Atom("mean", std::string(4, '\0') + "com.apple.iTunes") +
                                                 Atom("name", std::string(4, '\0') + "MY NAME" + std::string(1, '\0')) +
                                                 Atom("data", std::string("\0\0\0\1\0\0\0\0", 8) + "value"));
  const std::string padded = Atom("gshh", Atom("data", std::string("\0\0\0\1\0\0\0\0", 8) + "www.example.com" + std::string(6, '\0')));
  for (const char* flags : {"", "-movflags +faststart"}) {
    SCOPED_TRACE(flags);
    const std::string made = P("made.m4a");
    ASSERT_TRUE(test::Shell("ffmpeg -v error -y -i '" + test::SongPath("aac") + "' -c copy -metadata title=Old " + flags +
                            " '" + made + "'"));
    const std::string song = WithItems(Get(made), freeform + padded);
    TaggedSongEdit edit;
    edit.fields[kTagTitle] = "A title longer than the old one";
    edit.fields[kTagArtist] = "Someone";
    std::string out, why;
    ASSERT_EQ(EditTaggedSong(song, edit, out, &why), TagWriteResult::kWritten) << why;
    EXPECT_NE(out.find(freeform), std::string::npos);
    EXPECT_NE(out.find(padded), std::string::npos);
    TaggedSongReading reading;
    ASSERT_TRUE(ReadTaggedSong(MemoryReader(out), out.size(), reading, TagTextOptions{}, why)) << why;
    EXPECT_EQ(reading.tags.fields.Text(kTagTitle), "A title longer than the old one");
    EXPECT_EQ(reading.tags.fields.Text(kTagArtist), "Someone");
    // The sound is where the offsets say: the same samples as before.
    Put("before.m4a", song);
    Put("after.m4a", out);
    std::string before, after;
    ASSERT_TRUE(test::Shell("ffmpeg -v error -i '" + P("before.m4a") + "' -f s16le - | md5sum", &before));
    ASSERT_TRUE(test::Shell("ffmpeg -v error -i '" + P("after.m4a") + "' -f s16le - | md5sum", &after));
    EXPECT_EQ(after, before);
    // The edit's own items are written as TagLib writes them; an item the edit sets again is not
    // kept as it was.
    EXPECT_EQ(out.find("Old"), std::string::npos);
  }
}

}  // namespace
}  // namespace vexalo
