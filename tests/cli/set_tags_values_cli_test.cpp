// vexalo-sync set-tags on FLAC and Ogg Vorbis comments that hold a field several times.
#include <gtest/gtest.h>

#include <flacfile.h>
#include <tfilestream.h>
#include <vorbisfile.h>
#include <xiphcomment.h>

#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

using vexalo::test::RunSyncTool;

namespace {

class SetTagsValuesCli : public vexalo::test::TempFolderTest {};

// The comment of a FLAC or Ogg Vorbis file, by its kind.
TagLib::StringList Values(const std::string& path, const char* key) {
  // The file kind is chosen only by the .flac extension; any other path is opened as Ogg Vorbis.
  const bool flac = path.ends_with(".flac");
  std::unique_ptr<TagLib::File> file;
  TagLib::Ogg::XiphComment* comment = nullptr;
  if (flac) {
    auto f = std::make_unique<TagLib::FLAC::File>(path.c_str());
    // Passing true creates the comment block if the file has none, so comment is not null here.
    comment = f->xiphComment(true);
    // The file is kept in an owning pointer because the comment belongs to it and must stay valid
    // until the lookup below.
    file = std::move(f);
  } else {
    auto f = std::make_unique<TagLib::Ogg::Vorbis::File>(path.c_str());
    comment = f->tag();
    file = std::move(f);
  }
  const auto it = comment->fieldListMap().find(key);
  // Returns a copy of the values, or an empty list for a missing key, before the file is closed.
  return it == comment->fieldListMap().end() ? TagLib::StringList() : it->second;
}

void SetValues(const std::string& path, const char* key, const TagLib::StringList& values) {
  const bool flac = path.ends_with(".flac");
  if (flac) {
    TagLib::FLAC::File f(path.c_str());
    // All existing values of the key are removed first; addField with false then appends each
    // value instead of replacing, leaving exactly the given list.
    f.xiphComment(true)->removeFields(key);
    for (const TagLib::String& v : values) f.xiphComment(true)->addField(key, v, false);
    ASSERT_TRUE(f.save());
  } else {
    TagLib::Ogg::Vorbis::File f(path.c_str());
    f.tag()->removeFields(key);
    for (const TagLib::String& v : values) f.tag()->addField(key, v, false);
    ASSERT_TRUE(f.save());
  }
}

TEST_F(SetTagsValuesCli, AFieldThatHadSeveralValuesHasExactlyTheOneGivenAfterwards) {
  for (const char* kind : {"flac16", "vorbis"}) {
    SCOPED_TRACE(kind);
    const std::string source = vexalo::test::SongPath(kind);
    // The copy keeps the source's extension so that Values and SetValues open it as the right
    // kind.
    const std::string song = P(std::string("song") + source.substr(source.find_last_of('.')));
    std::filesystem::copy_file(source, song, std::filesystem::copy_options::overwrite_existing);
    TagLib::StringList two;
    two.append("one");
    two.append("two");
    SetValues(song, "TITLE", two);
    SetValues(song, "ARTIST", two);
    // Confirms the setup really stored two titles, so a single title afterwards is due to
    // set-tags.
    ASSERT_EQ(Values(song, "TITLE").size(), 2u);
    const auto r = RunSyncTool({"set-tags", song, "--title", "New"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TagLib::StringList title = Values(song, "TITLE");
    ASSERT_EQ(title.size(), 1u) << title.toString(", ").to8Bit(true);
    // to8Bit(true) gives UTF-8, so the comparison is with the plain string.
    EXPECT_EQ(title.front().to8Bit(true), "New");
    // A field not given keeps every value.
    EXPECT_EQ(Values(song, "ARTIST").toString(", ").to8Bit(true), "one, two");
  }
}

}  // namespace
