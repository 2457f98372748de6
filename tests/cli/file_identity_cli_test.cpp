// A song's identity through a rewrite: a song or lyrics file with a second name (a hard link) is
// said to keep the old content under that name, or with --in-place-links written over so that
// every name shows the new content; extended attributes stay with the rewritten file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

namespace vexalo::test {
namespace {

namespace fs = std::filesystem;
using FileIdentity = TempFolderTest;

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(FileIdentity, ASongWithAnotherNameIsSaidToKeepItThereOrWrittenInPlace) {
  const struct {
    const char* kind;  // a song of song_fixtures, or "" for the MP3 fixture
    const char* name;
  } songs[] = {{"", "song.mp3"}, {"flac16", "song.flac"}};
  for (const auto& s : songs) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (inPlace ? " in place" : ""));
      const std::string song = Put(s.name, Get(*s.kind ? SongPath(s.kind) : FixturePath("stereo_44k.mp3")));
      const std::string other = P(std::string("other ") + s.name);
      fs::remove(other);
      ASSERT_EQ(::link(song.c_str(), other.c_str()), 0);
      const std::string before = Get(other);
      std::vector<std::string> args{"set-tags", song, "--title", "New Title"};
      if (inPlace) args.push_back("--in-place-links");
      const ToolResult r = RunSyncTool(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(RunSyncTool({"tags", song}).out.find("Title: New Title\n"), std::string::npos);
      const std::string said = "'" + song + "' has 2 names: the file's other names keep the old content";
      if (inPlace) {
        EXPECT_EQ(r.err.find("other names"), std::string::npos) << r.err;
        EXPECT_EQ(Inode(song), Inode(other));
        EXPECT_NE(RunSyncTool({"tags", other}).out.find("Title: New Title\n"), std::string::npos);
      } else {
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_NE(Inode(song), Inode(other));
        EXPECT_EQ(Get(other), before);
      }
    }
  }
}

// export and check --fix write a hard-linked sidecar the same way.
TEST_F(FileIdentity, AHardLinkedSidecarIsSaidToKeepTheOldLyricsOrWrittenInPlace) {
  const std::string song = Put("song.mp3", Get(FixturePath("stereo_44k.mp3")));
  const std::string chosen = Put("chosen.lrc", "[00:01.00]chosen\n");
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "replaced");
    const std::string lrc = Put("song.lrc", "\xEF\xBB\xBF[00:01.00]old\n");
    fs::remove(P("linked.lrc"));
    ASSERT_EQ(::link(lrc.c_str(), P("linked.lrc").c_str()), 0);
    std::vector<std::string> fix{"check", song, "--player", "mpv", "--fix"};
    if (inPlace) fix.push_back("--in-place-links");
    ToolResult r = RunSyncTool(fix);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Get(lrc), "[00:01.00]old\n");
    EXPECT_EQ(Get(P("linked.lrc")), inPlace ? "[00:01.00]old\n" : "\xEF\xBB\xBF[00:01.00]old\n");
    EXPECT_EQ(r.err.find("the file's other names keep the old content") != std::string::npos, !inPlace) << r.err;
    if (!inPlace) ASSERT_EQ(::link(lrc.c_str(), P("second.lrc").c_str()), 0);
    std::vector<std::string> exp{"export", song, "--player", "mpv", "--lyrics", chosen};
    if (inPlace) exp.push_back("--in-place-links");
    r = RunSyncTool(exp);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Get(lrc), "[00:01.00]chosen\n");
    EXPECT_EQ(Get(inPlace ? P("linked.lrc") : P("second.lrc")), inPlace ? "[00:01.00]chosen\n" : "[00:01.00]old\n");
    EXPECT_EQ(r.err.find("the file's other names keep the old content") != std::string::npos, !inPlace) << r.err;
    fs::remove(P("second.lrc"));
    fs::remove(P("song.lrc.bak"));
  }
}

// set-tags rewrites a FLAC as a new file: the user's extended attributes go with it.
TEST_F(FileIdentity, SetTagsKeepsTheSongsExtendedAttributes) {
  const std::string song = Put("song.flac", Get(SongPath("flac16")));
  if (::setxattr(song.c_str(), "user.xdg.origin.url", "https://example.invalid/song", 28, 0) != 0)
    GTEST_SKIP() << "the file system takes no user extended attributes: " << std::strerror(errno);
  const ino_t before = Inode(song);
  const ToolResult r = RunSyncTool({"set-tags", song, "--artist", "Someone"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Inode(song), before);  // a new file, which the check below is about
  char value[64] = {};
  ASSERT_EQ(::getxattr(song.c_str(), "user.xdg.origin.url", value, sizeof value), 28) << std::strerror(errno);
  EXPECT_EQ(std::string(value, 28), "https://example.invalid/song");
}

}  // namespace
}  // namespace vexalo::test
