/*
 * Tests the atomic file saving helpers: AtomicFileWriter writes into a temporary file beside the
 * target, and the target changes only when Commit succeeds; abandonment, failure or a kill leave
 * it as it was. Writers are driven in the order Open, Write, Commit or Abort, and optionally take
 * Guard with a RewriteLock that makes Commit refuse if the target changed after the lock was
 * acquired. SetUnnamedTemporaryFiles and SetSyncStep are process-wide switches that every later
 * writer sees, so each case that changes them restores them afterwards. Forked children play the
 * part of other programs and of writers killed mid-save.
 */
#include "common/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vexalo;

namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. Each test gets
  // a fresh empty folder, which the EntriesInDir counts rely on.
  void SetUp() override {
    char pattern[] = "/tmp/vexalo-safe-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Some tests remove write permission from the folder, which would make remove_all fail, so
    // owner permissions are restored first. The error_code overloads keep teardown from throwing.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Binary mode keeps the bytes exactly as given. The temporary stream is flushed and closed at
  // the end of the statement, so the file is complete before the next line runs.
  void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  std::string Get(const fs::path& p) {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(p.string(), s));
    return s;
  }
  // Counts every entry, hidden dot files included, so a leftover temporary such as
  // ".song.mp3.vexalo-..." pushes the count above one.
  int EntriesInDir() { return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
  fs::path dir;
};

TEST_F(SafeFileTest, CommitReplacesContentAndKeepsPermissions) {
  fs::path target = dir / "song.mp3";
  Put(target, "old");
  ::chmod(target.c_str(), 0640);
  AtomicFileWriter w;
  ASSERT_TRUE(w.Open(target.string()));
  ASSERT_TRUE(w.Write("new content", 11));
  EXPECT_EQ(Get(target), "old");  // untouched until the commit
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Get(target), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesInDir(), 1);  // no temporary file left behind
}

TEST_F(SafeFileTest, AbandonedWriterLeavesTargetAndNoTemporary) {
  fs::path target = dir / "song.mp3";
  Put(target, "original");
  {
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(target.string()));
    // The writer leaves scope without Commit; its destructor is expected to discard the temporary
    // and leave the target alone.
    w.Write("partial", 7);
  }
  EXPECT_EQ(Get(target), "original");
  EXPECT_EQ(EntriesInDir(), 1);
}

TEST_F(SafeFileTest, OpenFailsInFolderWithoutWritePermission) {
  // root bypasses directory permission checks, so the refusal could not be observed.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  AtomicFileWriter w;
  EXPECT_FALSE(w.Open((dir / "new.mp3").string()));
  // Commit after a failed Open must also fail rather than create the file.
  EXPECT_FALSE(w.Commit());
}

TEST_F(SafeFileTest, CommitFailsWhenFolderIsGone) {
  fs::path sub = dir / "sub";
  fs::create_directory(sub);
  AtomicFileWriter w;
  ASSERT_TRUE(w.Open((sub / "x.snc").string()));
  w.Write("abc", 3);
  // Removing the folder between Write and Commit takes away the place where the temporary was to
  // be renamed.
  fs::remove_all(sub);
  EXPECT_FALSE(w.Commit());
}

TEST_F(SafeFileTest, SameFileFollowsIdentityNotSpelling) {
  fs::path a = dir / "a.mp3";
  Put(a, "x");
  fs::path spelt = dir / "." / "a.mp3";
  fs::path link = dir / "link.mp3";
  fs::create_symlink(a, link);
  fs::path other = dir / "b.mp3";
  Put(other, "x");
  // The "." spelling and the symlink differ as text but resolve to the same file. A path that does
  // not exist never matches.
  EXPECT_TRUE(SameFile(a.string(), spelt.string()));
  EXPECT_TRUE(SameFile(a.string(), link.string()));
  EXPECT_FALSE(SameFile(a.string(), other.string()));
  EXPECT_FALSE(SameFile(a.string(), (dir / "missing.mp3").string()));
}

TEST_F(SafeFileTest, ReadWholeFileRefusesDirectoriesAndMissingFiles) {
  std::string out;
  EXPECT_FALSE(ReadWholeFile(dir.string(), out));
  EXPECT_FALSE(ReadWholeFile((dir / "none").string(), out));
  Put(dir / "empty", "");
  EXPECT_TRUE(ReadWholeFile((dir / "empty").string(), out));
  EXPECT_TRUE(out.empty());
}

}  // namespace

namespace {
// Only the owner write bit counts, so root's ability to write anyway does not change the answer.
// 0444 clears every write bit, and a missing file is not reported read-only.
TEST_F(SafeFileTest, ReadOnlyMeansNoOwnerWriteBitEvenForRoot) {
  fs::path p = dir / "ro.mp3";
  Put(p, "x");
  EXPECT_FALSE(IsReadOnlyFile(p.string()));
  ::chmod(p.c_str(), 0444);
  EXPECT_TRUE(IsReadOnlyFile(p.string()));
  EXPECT_FALSE(IsReadOnlyFile((dir / "missing").string()));
}
}  // namespace

namespace {

// Runs `body` in a child that is killed with SIGKILL at the point where it raises it itself, as
// a kill -9 from outside would stop it.
void RunKilledChild(const std::function<void()>& body) {
  // An ASSERT failure here returns only from this helper, not from the calling test.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If body returns without being killed, _exit(0) ends the child without running gtest or
    // static destructors, and the WIFSIGNALED check below then fails.
    body();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(SafeFileTest, KilledWriterLeavesNothingBehind) {
  fs::path target = dir / "song.mp3";
  Put(target, "old content");
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
    // false forces a named temporary file, as a file system without unnamed files would.
    SetUnnamedTemporaryFiles(!named);
    RunKilledChild([&] {
      AtomicFileWriter w;
      if (!w.Open(target.string())) ::_exit(1);
      // 1 << 20 is 1048576 bytes, so the temporary holds a megabyte at the moment of the kill.
      std::string big(1 << 20, 'n');
      w.Write(big.data(), big.size());
      ::raise(SIGKILL);
    });
    // Restored before the checks so that later cases and tests start from the default.
    SetUnnamedTemporaryFiles(true);
    EXPECT_EQ(Get(target), "old content");
    if (named) {
      // Where the file system has no unnamed files the leftover is removed by the next writer.
      AtomicFileWriter next;
      ASSERT_TRUE(next.Open(target.string()));
      next.Abort();
    }
    EXPECT_EQ(EntriesInDir(), 1);
  }
}

TEST_F(SafeFileTest, LeftoversOfDeadWritersAreRemovedOthersKept) {
  fs::path target = dir / "song.mp3";
  Put(target, "old");
  // The child exits at once and is reaped, so its pid names a writer that is no longer running.
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const fs::path ofDead = dir / (".song.mp3.vexalo-" + std::to_string(dead) + "-Ab12Cd");
  // getppid is the test runner's parent, which is alive, so a leftover carrying that pid must
  // survive.
  const fs::path ofLiving = dir / (".song.mp3.vexalo-" + std::to_string(::getppid()) + "-Ab12Cd");
  const fs::path ofOtherFile = dir / (".other.mp3.vexalo-" + std::to_string(dead) + "-Ab12Cd");
  const fs::path oldOfOtherFile = dir / (".old.mp3.vexalo-" + std::to_string(dead) + "-Ab12Cd");
  const fs::path oldOfLivingOther = dir / (".old.mp3.vexalo-" + std::to_string(::getppid()) + "-Ab12Cd");
  // This name lacks the pid-and-suffix shape of a writer's temporary, so the cleanup must leave
  // it.
  const fs::path userFile = dir / ".song.mp3.vexalo-notes";
  for (const auto& p : {ofDead, ofLiving, ofOtherFile, oldOfOtherFile, oldOfLivingOther, userFile}) Put(p, "leftover");
  // Backdated 61 seconds so these count as older than a minute; ofOtherFile stays fresh.
  for (const auto& p : {oldOfOtherFile, oldOfLivingOther})
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(61));
  ::testing::internal::CaptureStderr();
  AtomicFileWriter w;
  ASSERT_TRUE(w.Open(target.string()));
  ASSERT_TRUE(w.Write("new", 3));
  ASSERT_TRUE(w.Commit());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Get(target), "new");
  EXPECT_FALSE(fs::exists(ofDead));
  EXPECT_TRUE(fs::exists(ofLiving));
  // Another file's leftover of a dead writer goes once it is a minute old.
  EXPECT_TRUE(fs::exists(ofOtherFile));
  EXPECT_FALSE(fs::exists(oldOfOtherFile));
  EXPECT_TRUE(fs::exists(oldOfLivingOther));
  EXPECT_TRUE(fs::exists(userFile));
  EXPECT_NE(said.find("removed '" + dir.string() + "/" + ofDead.filename().string() + "', a temporary file that an interrupted save left behind"),
            std::string::npos) << said;
  EXPECT_NE(said.find(oldOfOtherFile.filename().string()), std::string::npos) << said;
  // A leftover that is kept is not mentioned in the report.
  EXPECT_EQ(said.find(ofOtherFile.filename().string()), std::string::npos) << said;
}

// Two writers of one file, each reading it, changing it and writing it back: with the lock held
// from the read to the rename neither change is lost, whoever comes first.
TEST_F(SafeFileTest, WritersHoldingTheLockTakeTurnsAndKeepEachOthersChanges) {
  const fs::path target = dir / "song.mp3";
  Put(target, "");
  // Each child runs 40 rounds of lock, read, append one letter and guarded write. Exit codes 2, 3
  // and 4 name the step that failed; the child always ends with _exit, so it never returns into
  // the test runner. A lost update would show as fewer than 40 of a letter.
  auto appendOne = [&](char letter) {
    for (int n = 0; n < 40; ++n) {
      RewriteLock lock;
      if (!lock.Acquire(target.string())) ::_exit(2);
      std::string text;
      if (!ReadWholeFile(target.string(), text)) ::_exit(3);
      text.push_back(letter);
      AtomicFileWriter w;
      w.Guard(lock);
      if (!w.Open(target.string()) || !w.Write(text.data(), text.size()) || !w.Commit()) ::_exit(4);
    }
    ::_exit(0);
  };
  pid_t a = ::fork();
  if (a == 0) appendOne('a');
  pid_t b = ::fork();
  if (b == 0) appendOne('b');
  int sa = -1, sb = -1;
  ASSERT_EQ(::waitpid(a, &sa, 0), a);
  ASSERT_EQ(::waitpid(b, &sb, 0), b);
  // waitpid status 0 means the child exited normally with code 0.
  EXPECT_EQ(sa, 0);
  EXPECT_EQ(sb, 0);
  const std::string text = Get(target);
  EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 40) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), 40) << text;
}

// A program that changes the file without the lock, between the read and the rename: the rewrite
// refuses and the other program's content stays. So does one that replaces the file.
TEST_F(SafeFileTest, AFileChangedUnderAGuardedRewriteIsLeftAsTheOtherProgramMadeIt) {
  const fs::path target = dir / "song.mp3";
  // Writing in place rewrites the same file, while the rename puts a different file at the path.
  // Commit must notice either.
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "written in place");
    Put(target, "as read");
    RewriteLock lock;
    ASSERT_TRUE(lock.Acquire(target.string()));
    AtomicFileWriter w;
    w.Guard(lock);
    ASSERT_TRUE(w.Open(target.string()));
    ASSERT_TRUE(w.Write("ours", 4));
    if (replace) {
      Put(dir / "other", "theirs!");
      fs::rename(dir / "other", target);
    } else {
      Put(target, "theirs!");
    }
    EXPECT_FALSE(w.Commit());
    EXPECT_EQ(w.Error(), "the file changed while it was being saved; nothing was written");
    EXPECT_EQ(Get(target), "theirs!");
    // A refused Commit also removes its temporary.
    EXPECT_EQ(EntriesInDir(), 1);
  }
}

TEST_F(SafeFileTest, ALockKeptByAnotherWriterEndsTheWaitWithAReason) {
  const fs::path target = dir / "song.mp3";
  Put(target, "x");
  RewriteLock first;
  ASSERT_TRUE(first.Acquire(target.string()));
  RewriteLock second;
  // The second argument bounds the wait, so this fails quickly while first holds the lock.
  EXPECT_FALSE(second.Acquire(target.string(), 50));
  EXPECT_EQ(second.Why(), "'" + target.string() + "' is being saved by another program; nothing was written");
  first.Release();
  EXPECT_TRUE(second.Acquire(target.string(), 50));
  // A file that is not there yet has nothing to hold; one that appears before the commit counts
  // as changed.
  RewriteLock none;
  // Acquire succeeds on a file that does not exist yet but holds nothing. Unchanged stays true
  // until the file appears.
  EXPECT_TRUE(none.Acquire((dir / "new.mp3").string()));
  EXPECT_FALSE(none.Held());
  EXPECT_TRUE(none.Unchanged());
  Put(dir / "new.mp3", "appeared");
  EXPECT_FALSE(none.Unchanged());
}

// An update holds the file from its read to its write: the writer it calls on this thread shares
// the hold, while a writer on another thread waits for it.
TEST_F(SafeFileTest, AnUpdateLockIsSharedByItsOwnThreadsWritersOnly) {
  const fs::path target = dir / "song.mp3";
  Put(target, "x");
  UpdateLock update;
  ASSERT_TRUE(update.Acquire(target.string()));
  RewriteLock inner;
  // On the thread that holds the UpdateLock, a RewriteLock shares the hold instead of waiting.
  EXPECT_TRUE(inner.Acquire(target.string(), 50));
  EXPECT_TRUE(inner.Held());
  bool otherGot = true;
  std::string otherWhy;
  // The other thread is refused with the same message another program would get.
  std::thread([&] {
    RewriteLock other;
    otherGot = other.Acquire(target.string(), 50);
    otherWhy = other.Why();
  }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_EQ(otherWhy, "'" + target.string() + "' is being saved by another program; nothing was written");
  // The writer that shares it commits under the update's hold.
  AtomicFileWriter w;
  w.Guard(inner);
  ASSERT_TRUE(w.Open(target.string()));
  ASSERT_TRUE(w.Write("y", 1));
  EXPECT_TRUE(w.Commit());
  inner.Release();
  update.Release();
  // Once both are released, the file can be locked again.
  RewriteLock after;
  EXPECT_TRUE(after.Acquire(target.string(), 50));
  EXPECT_EQ(Get(target), "y");
}

TEST_F(SafeFileTest, ReplacingKeepsOwnerGroupAndMode) {
  // The ids 4321 and 8765 need not belong to real users; only root may give a file to them. 02754
  // includes the setgid bit, which must survive the replacement.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
    SetUnnamedTemporaryFiles(!named);
    fs::path target = dir / "theirs.mp3";
    Put(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(target.c_str(), 02754), 0);
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(target.string()));
    ASSERT_TRUE(w.Write("new", 3));
    ASSERT_TRUE(w.Commit());
    SetUnnamedTemporaryFiles(true);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 02754u);
    EXPECT_EQ(Get(target), "new");
  }
}

// A rewrite keeps the replaced file's extended attributes: the user's own (any bytes) and, where
// this process may set them, an ACL (system.posix_acl_access).
TEST_F(SafeFileTest, ReplacingKeepsExtendedAttributes) {
  // The zero byte and the 0xFF byte check that values are copied by length, not as C strings.
  const std::string binary("a\0b\xff", 4);
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
    fs::path target = dir / "tagged.flac";
    // Removed so that each round starts from a file without the previous round's attributes.
    fs::remove(target);
    Put(target, "old");
    if (::setxattr(target.c_str(), "user.vexalo.note", "kept", 4, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
      GTEST_SKIP() << "the file system takes no user extended attributes";
    ASSERT_EQ(::setxattr(target.c_str(), "user.vexalo.binary", binary.data(), binary.size(), 0), 0) << std::strerror(errno);
    // An ACL in the kernel's form (version 2, then tag, permissions, id per entry): owner rw, user
    // 4321 r, the group r, mask r, others nothing. Set where the file system and this process may.
    std::string aclBefore("\x02\0\0\0", 4);
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
      // Each entry is a 2-byte tag, a 2-byte permission and a 4-byte id, written low byte first.
      const unsigned bytes[] = {tag & 0xFFu, tag >> 8u, perm & 0xFFu, perm >> 8u};
      for (unsigned v : bytes) aclBefore.push_back(static_cast<char>(v));
      for (int b = 0; b < 4; ++b) aclBefore.push_back(static_cast<char>(id >> (8 * b)));
    };
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 4321);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    // If the ACL cannot be set, clearing aclBefore skips the ACL check below.
    if (::setxattr(target.c_str(), "system.posix_acl_access", aclBefore.data(), aclBefore.size(), 0) != 0) aclBefore.clear();

    SetUnnamedTemporaryFiles(!named);
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(target.string()));
    ASSERT_TRUE(w.Write("new", 3));
    ASSERT_TRUE(w.Commit()) << w.Error();
    SetUnnamedTemporaryFiles(true);
    EXPECT_EQ(Get(target), "new");
    char value[64] = {};
    ASSERT_EQ(::getxattr(target.c_str(), "user.vexalo.note", value, sizeof value), 4) << std::strerror(errno);
    EXPECT_EQ(std::string(value, 4), "kept");
    ASSERT_EQ(::getxattr(target.c_str(), "user.vexalo.binary", value, sizeof value), 4) << std::strerror(errno);
    EXPECT_EQ(std::string(value, 4), binary);
    if (!aclBefore.empty()) {
      // 256 bytes is ample: a 4-byte header plus five 8-byte entries comes to 44.
      std::string aclAfter(256, '\0');
      const ssize_t got = ::getxattr(target.c_str(), "system.posix_acl_access", aclAfter.data(), aclAfter.size());
      ASSERT_GT(got, 0) << std::strerror(errno);
      aclAfter.resize(static_cast<std::size_t>(got));
      EXPECT_EQ(aclAfter, aclBefore);
    }
  }
}

TEST_F(SafeFileTest, NewFileGetsTheUsualModeAndAnUnnamedTemporaryHasNoName) {
  fs::path target = dir / "new.snc";
  // With umask 027, a file created with mode 0666 gets 0640, the mode expected below.
  mode_t mask = ::umask(027);
  AtomicFileWriter w;
  ASSERT_TRUE(w.Open(target.string()));
  // An unnamed temporary has no directory entry, so the folder is still empty during Write.
  EXPECT_EQ(EntriesInDir(), 0);  // nothing in the folder while the content is written
  ASSERT_TRUE(w.Write("text", 4));
  ASSERT_TRUE(w.Commit());
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Get(target), "text");
  EXPECT_EQ(EntriesInDir(), 1);
}

TEST_F(SafeFileTest, FailuresSayWhatAndWhy) {
  {
    AtomicFileWriter w;
    EXPECT_FALSE(w.Open((dir / "missing" / "x.mp3").string()));
    EXPECT_NE(w.Error().find((dir / "missing").string()), std::string::npos) << w.Error();
    EXPECT_NE(w.Error().find("No such file or directory"), std::string::npos) << w.Error();
  }
  {
    // A file-size limit makes the write fail as a full disk would.
    fs::path target = dir / "song.mp3";
    Put(target, "old");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of killing the
    // test process. 100000 bytes exceeds the 4096-byte limit.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    AtomicFileWriter w;
    bool opened = w.Open(target.string());
    std::string big(100000, 'b');
    bool wrote = opened && w.Write(big.data(), big.size()) && w.Commit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(w.Error(), "cannot write '" + target.string() + "': File too large");
    EXPECT_EQ(Get(target), "old");
    EXPECT_EQ(EntriesInDir(), 1);
  }
}

// Records each sync the writer asks for, with what the target held at that moment.
struct SyncRecord {
  SyncTarget what;
  std::string targetHeld;
};
// The recording step gets only the descriptor and the target kind, so the path to inspect and the
// record list live in globals.
std::vector<SyncRecord> g_syncs;
std::string g_watched;

int RecordingSync(int fd, SyncTarget what) {
  std::string held;
  if (!ReadWholeFile(g_watched, held)) held = "<none>";
  g_syncs.push_back({what, held});
  return ::fsync(fd);
}

TEST_F(SafeFileTest, ReplacingSyncsTheFileThenRenamesThenSyncsTheFolder) {
  fs::path target = dir / "song.mp3";
  g_watched = target.string();
  SetSyncStep(RecordingSync);
  // Only a new file that is not asked to be durable skips both syncs. Replacing an existing file
  // syncs the file and the folder even when durability is not requested.
  struct Case {
    const char* name;
    bool exists;
    bool durable;
    bool named;
    std::vector<SyncTarget> expect;
  } cases[] = {
      {"replace", true, true, false, {SyncTarget::kFile, SyncTarget::kFolder}},
      {"replace, not asked to be durable", true, false, false, {SyncTarget::kFile, SyncTarget::kFolder}},
      {"replace through a named file", true, false, true, {SyncTarget::kFile, SyncTarget::kFolder}},
      {"new file", false, true, false, {SyncTarget::kFile, SyncTarget::kFolder}},
      {"new file, not durable", false, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    if (c.exists) Put(target, "old");
    g_syncs.clear();
    SetUnnamedTemporaryFiles(!c.named);
    AtomicFileWriter w;
    w.SetDurable(c.durable);
    ASSERT_TRUE(w.Open(target.string()));
    ASSERT_TRUE(w.Write("new", 3));
    ASSERT_TRUE(w.Commit());
    SetUnnamedTemporaryFiles(true);
    ASSERT_EQ(g_syncs.size(), c.expect.size());
    for (std::size_t i = 0; i < g_syncs.size(); ++i) EXPECT_EQ(g_syncs[i].what, c.expect[i]) << i;
    if (!c.expect.empty()) {
      // The file is on disk before the rename shows it; the folder sync makes the rename last.
      EXPECT_EQ(g_syncs[0].targetHeld, c.exists ? "old" : "<none>");
      EXPECT_EQ(g_syncs[1].targetHeld, "new");
    }
  }
  // Reset so that later tests use the real sync.
  SetSyncStep(nullptr);
}

TEST_F(SafeFileTest, FailedFileSyncLeavesTheTargetUntouched) {
  fs::path target = dir / "song.mp3";
  Put(target, "old");
  // Every sync fails with EIO, so Commit stops before the rename and the target keeps "old".
  SetSyncStep([](int, SyncTarget) {
    errno = EIO;
    return -1;
  });
  AtomicFileWriter w;
  ASSERT_TRUE(w.Open(target.string()));
  ASSERT_TRUE(w.Write("new", 3));
  EXPECT_FALSE(w.Commit());
  SetSyncStep(nullptr);
  EXPECT_EQ(w.Error(), "cannot write '" + target.string() + "': Input/output error");
  EXPECT_EQ(Get(target), "old");
  EXPECT_EQ(EntriesInDir(), 1);
}

}  // namespace
