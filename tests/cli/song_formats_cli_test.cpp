// vexalo-sync embed, extract, tags and set-tags on songs of every format beside MP3, each made at
// test time and given other programs' tags first, as mutagen and ffprobe read the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using vexalo::test::RunProgram;
using vexalo::test::RunSyncTool;
using vexalo::test::ToolResult;

namespace {

// What mutagen does here: `tag PATH` gives a song other programs' tags (comments with several
// values, a picture, free-form items, chapters' neighbours, another program's lyrics frame);
// `dump PATH OUT` writes every tag as mutagen reads it; `diff OLD NEW` prints the keys whose
// values differ, one a line; `lyrics PATH` prints the lyrics fields.
const char kMutagen[] = R"PY(
import sys, json, base64, hashlib, mutagen
from mutagen.flac import Picture, FLAC
from mutagen.mp4 import MP4Cover, MP4FreeForm
from mutagen.id3 import TIT2, TPE1, TRCK, TXXX, APIC, COMM, USLT, TCON

def kind(f):
    return type(f).__name__

def tag(path):
    f = mutagen.File(path)
    pic = Picture()
    pic.type, pic.mime, pic.data = 3, 'image/png', b'\x89PNG' + bytes(range(256))
    k = kind(f)
    if k in ('FLAC', 'OggVorbis', 'OggOpus', 'OggFLAC'):
        if k == 'FLAC':
            f.add_picture(pic)
        else:
            f['METADATA_BLOCK_PICTURE'] = base64.b64encode(pic.write()).decode()
        f['TITLE'] = 'Old Title'
        f['ARTIST'] = ['First', 'Second']
        f['ALBUM'] = 'Album'
        f['DATE'] = '2001'
        f['GENRE'] = 'Pop'
        f['TRACKNUMBER'] = '4'
        f['COMMENT'] = 'a note'
        f['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'
        f['LYRICIST'] = 'Someone Else'
    elif k == 'MP4':
        f['\xa9nam'] = 'Old Title'
        f['\xa9ART'] = 'First'
        f['\xa9alb'] = 'Album'
        f['trkn'] = [(4, 10)]
        f['\xa9gen'] = 'Pop'
        f['\xa9day'] = '2001'
        f['\xa9wrt'] = 'Someone Else'
        f['covr'] = [MP4Cover(pic.data, MP4Cover.FORMAT_PNG)]
        f['----:com.apple.iTunes:MOOD'] = [MP4FreeForm(b'calm')]
    else:
        if f.tags is None:
            f.add_tags()
        f.tags.add(TIT2(encoding=3, text='Old Title'))
        f.tags.add(TPE1(encoding=3, text='First'))
        f.tags.add(TRCK(encoding=3, text='4'))
        f.tags.add(TCON(encoding=3, text='Pop'))
        f.tags.add(TXXX(encoding=3, desc='MOOD', text='calm'))
        f.tags.add(COMM(encoding=3, lang='eng', desc='', text='a note'))
        f.tags.add(APIC(encoding=3, mime='image/png', type=3, desc='cover', data=pic.data))
        f.tags.add(USLT(encoding=3, lang='deu', desc='Other Program', text='Fremder Text'))
    f.save()

def dump(path):
    f = mutagen.File(path)
    out = {}
    if hasattr(f, 'pictures'):
        out['pictures'] = [hashlib.md5(p.data).hexdigest() for p in f.pictures]
    t = f.tags
    if t is None:
        return out
    if kind(f) in ('FLAC', 'OggVorbis', 'OggOpus', 'OggFLAC'):
        for key, value in t:
            out.setdefault(key.upper(), []).append(value)
    elif kind(f) == 'MP4':
        for key, value in t.items():
            out[key] = repr(value)
    else:
        out['version'] = repr(t.version)
        # By content: a frame read from ID3v2.4 and written as v2.3 has another text encoding.
        for key, frame in t.items():
            out[key] = frame.pprint()
    return out

def lyrics(path):
    f = mutagen.File(path)
    t = f.tags
    if kind(f) in ('FLAC', 'OggVorbis', 'OggOpus', 'OggFLAC'):
        print(json.dumps([t.get('LYRICS'), t.get('UNSYNCEDLYRICS')], ensure_ascii=False))
    elif kind(f) == 'MP4':
        print(json.dumps(t.get('\xa9lyr'), ensure_ascii=False))
    else:
        sylt = [fr for fr in t.getall('SYLT') if fr.desc == 'Vexalo Caption Editor']
        uslt = [fr for fr in t.getall('USLT') if fr.desc == 'Vexalo Caption Editor']
        print(json.dumps([t.version[1], [list(e) for e in sylt[0].text] if sylt else None,
                          uslt[0].text if uslt else None], ensure_ascii=False))

if sys.argv[1] == 'tag':
    tag(sys.argv[2])
elif sys.argv[1] == 'dump':
    json.dump(dump(sys.argv[2]), open(sys.argv[3], 'w'), sort_keys=True)
elif sys.argv[1] == 'diff':
    a, b = json.load(open(sys.argv[2])), json.load(open(sys.argv[3]))
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            print(key)
elif sys.argv[1] == 'lyrics':
    lyrics(sys.argv[2])
)PY";

enum class Keeps { kVorbis, kMp4, kId3Chunk };

struct Format {
  const char* name;
  const char* kind;  // the made song it starts from
  const char* ext;
  Keeps keeps;
  const char* title;  // the key the title has in a dump
};

const Format kFormats[] = {
    {"FLAC", "flac16", "flac", Keeps::kVorbis, "TITLE"},
    {"OggVorbis", "vorbis", "ogg", Keeps::kVorbis, "TITLE"},
    {"Opus", "opus", "opus", Keeps::kVorbis, "TITLE"},
    {"OggFlac", "flac16", "oga", Keeps::kVorbis, "TITLE"},
    {"M4aAac", "aac", "m4a", Keeps::kMp4, "\xC2\xA9nam"},
    {"M4aAlac", "alac", "m4a", Keeps::kMp4, "\xC2\xA9nam"},
    {"Wav", "wav16", "wav", Keeps::kId3Chunk, "TIT2"},
    {"Aiff", "aiff16", "aiff", Keeps::kId3Chunk, "TIT2"},
};

// LRC with ID tags, word marks and Hangul.
const char kLrc[] =
    "[ar:Someone]\n[00:01.00]Hello <00:01.50>world\n[00:02.50]Second line\n[00:03.00]\xEC\x95\x88\xEB\x85\x95 "
    "\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\n";
// The LRC field without and with --enhanced, the plain text, and the SYLT entries.
const char kLrcField[] =
    "[ar:Someone]\\n[00:01.00]Hello world\\n[00:02.50]Second line\\n[00:03.00]\xEC\x95\x88\xEB\x85\x95 "
    "\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\\n";
const char kEnhancedField[] =
    "[ar:Someone]\\n[00:01.00]Hello <00:01.50>world\\n[00:02.50]Second line\\n[00:03.00]\xEC\x95\x88\xEB\x85\x95 "
    "\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\\n";
const char kPlainField[] = "Hello world\\nSecond line\\n\xEC\x95\x88\xEB\x85\x95 \xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94";
// SYLT has an entry per word of a line with word marks, each line opened with a line break.
const char kSyltEntries[] =
    "[[\"\\nHello \", 1000], [\"world\", 1500], [\"\\nSecond line\", 2500], [\"\\n\xEC\x95\x88\xEB\x85\x95 "
    "\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\", 3000]]";

class SongFormatsCli : public vexalo::test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status != 0) GTEST_SKIP() << "mutagen is not installed";
    Put("peer_tags.py", kMutagen);
    Put("lyrics.lrc", kLrc);
  }

  ToolResult Mutagen(const std::vector<std::string>& args) {
    std::vector<std::string> all{P("peer_tags.py")};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/python3", all);
  }

  // A song of the format with other programs' tags (and an M4A with chapters).
  std::string TaggedSong(const Format& f) {
    const std::string path = P(std::string(f.name) + "." + f.ext);
    const std::string made = vexalo::test::SongPath(f.kind);
    if (std::string(f.name) == "OggFlac") {
      EXPECT_TRUE(vexalo::test::Shell("ffmpeg -v error -y -i '" + made + "' -c:a copy -f ogg '" + path + "'"));
    } else if (f.keeps == Keeps::kMp4) {
      Put("chapters.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Two\n");
      EXPECT_TRUE(vexalo::test::Shell("ffmpeg -v error -y -i '" + made + "' -i '" + P("chapters.txt") +
                                      "' -map 0 -map_chapters 1 -c copy '" + path + "'"));
    } else {
      Put(path.substr(dir.string().size() + 1), Get(made));
    }
    const ToolResult tagged = Mutagen({"tag", path});
    EXPECT_EQ(tagged.status, 0) << tagged.err;
    return path;
  }

  // The keys whose values mutagen reads otherwise in `b` than in `a`.
  std::set<std::string> Changed(const std::string& a, const std::string& b) {
    EXPECT_EQ(Mutagen({"dump", a, P("a.json")}).status, 0);
    EXPECT_EQ(Mutagen({"dump", b, P("b.json")}).status, 0);
    const ToolResult diff = Mutagen({"diff", P("a.json"), P("b.json")});
    EXPECT_EQ(diff.status, 0) << diff.err;
    std::set<std::string> keys;
    std::size_t start = 0;
    for (std::size_t end; (end = diff.out.find('\n', start)) != std::string::npos; start = end + 1)
      keys.insert(diff.out.substr(start, end - start));
    return keys;
  }

  // The audio's packets, whatever container holds them.
  static std::string AudioDigest(const std::string& path) {
    std::string out;
    EXPECT_TRUE(vexalo::test::Shell("ffmpeg -v quiet -i '" + path + "' -map 0:a -c:a copy -f md5 -", &out)) << path;
    return out;
  }
  static std::string Probe(const std::string& path, const std::string& what) {
    std::string out;
    EXPECT_TRUE(vexalo::test::Shell("ffprobe -v quiet " + what + " -of json '" + path + "'", &out)) << path;
    return out;
  }
};

std::set<std::string> LyricsKeys(const Format& f) {
  switch (f.keeps) {
    case Keeps::kVorbis: return {"LYRICS", "UNSYNCEDLYRICS"};
    case Keeps::kMp4: return {"\xC2\xA9lyr"};
    case Keeps::kId3Chunk: break;
  }
  // The tag goes to ID3v2.3 with the two frames added; mutagen's reading of the others is the same.
  return {"SYLT:Vexalo Caption Editor:eng", "USLT:Vexalo Caption Editor:eng", "version"};
}

TEST_F(SongFormatsCli, EmbedWritesTheLyricsWhereEachFormatKeepsThemAndNothingElse) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string song = TaggedSong(f);
    const std::string out = P(std::string(f.name) + "_out." + f.ext);
    const ToolResult embed = RunSyncTool({"embed", song, P("lyrics.lrc"), "-o", out, "--enhanced"});
    ASSERT_EQ(embed.status, 0) << embed.err;

    // Every other tag, picture and the audio as they were.
    EXPECT_EQ(Changed(song, out), LyricsKeys(f));
    EXPECT_EQ(AudioDigest(out), AudioDigest(song));
    if (f.keeps == Keeps::kMp4)
      EXPECT_EQ(Probe(out, "-show_chapters"), Probe(song, "-show_chapters"));

    const ToolResult lyrics = Mutagen({"lyrics", out});
    ASSERT_EQ(lyrics.status, 0) << lyrics.err;
    const std::string tags = Probe(out, "-show_entries format_tags:stream_tags");
    switch (f.keeps) {
      case Keeps::kVorbis:
        EXPECT_EQ(lyrics.out, std::string("[[\"") + kEnhancedField + "\"], [\"" + kPlainField + "\"]]\n");
        EXPECT_NE(tags.find(std::string("\"LYRICS\": \"") + kEnhancedField + "\""), std::string::npos) << tags;
        EXPECT_NE(tags.find(std::string("\"UNSYNCEDLYRICS\": \"") + kPlainField + "\""), std::string::npos) << tags;
        break;
      case Keeps::kMp4:
        EXPECT_EQ(lyrics.out, std::string("[\"") + kEnhancedField + "\"]\n");
        EXPECT_NE(tags.find(std::string("\"lyrics\": \"") + kEnhancedField + "\""), std::string::npos) << tags;
        break;
      case Keeps::kId3Chunk:
        // As for MP3: SYLT of the words, USLT of the LRC text without word marks, in an ID3v2.3 tag.
        EXPECT_EQ(lyrics.out, std::string("[3, ") + kSyltEntries + ", \"" + kLrcField + "\"]\n");
        EXPECT_NE(tags.find(std::string("\"lyrics-Vexalo Caption Editor-eng\": \"") + kLrcField + "\""),
                  std::string::npos) << tags;
        break;
    }

    // Opened again, the song gives the lyrics back.
    const ToolResult back = RunSyncTool({"extract", out, "--format", "lrc"});
    ASSERT_EQ(back.status, 0) << back.err;
    // The SYLT of the ID3 chunk gives the word marks back too.
    std::string expected = kEnhancedField;
    for (std::size_t at; (at = expected.find("\\n")) != std::string::npos;) expected.replace(at, 2, "\r\n");
    // SYLT holds no ID tags.
    if (f.keeps == Keeps::kId3Chunk) expected.erase(0, expected.find("\r\n") + 2);
    EXPECT_EQ(back.out, expected);

    // Embedding again (without word marks) replaces this program's lyrics and keeps the rest.
    const ToolResult again = RunSyncTool({"embed", out, P("lyrics.lrc"), "-o", out, "--force"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Changed(song, out), LyricsKeys(f));
    const ToolResult replaced = Mutagen({"lyrics", out});
    if (f.keeps == Keeps::kVorbis)
      EXPECT_EQ(replaced.out, std::string("[[\"") + kLrcField + "\"], [\"" + kPlainField + "\"]]\n");
    else if (f.keeps == Keeps::kMp4)
      EXPECT_EQ(replaced.out, std::string("[\"") + kLrcField + "\"]\n");
    else
      EXPECT_EQ(replaced.out, lyrics.out);
  }
}

TEST_F(SongFormatsCli, EmptyLyricsTakeTheFieldsAwayAndKeepTheRest) {
  Put("empty.lrc", "");
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string song = TaggedSong(f);
    const std::string out = P(std::string(f.name) + "_out." + f.ext);
    ASSERT_EQ(RunSyncTool({"embed", song, P("lyrics.lrc"), "-o", out}).status, 0);
    const ToolResult cleared = RunSyncTool({"embed", out, P("empty.lrc"), "-o", out, "--force"});
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    std::set<std::string> changed = Changed(song, out);
    // A WAV or AIFF tag stays the ID3v2.3 tag the lyrics made of it.
    EXPECT_EQ(changed, f.keeps == Keeps::kId3Chunk ? std::set<std::string>{"version"} : std::set<std::string>{});
    const ToolResult none = RunSyncTool({"extract", out, "--format", "lrc"});
    if (f.keeps == Keeps::kId3Chunk) {
      // Another program's lyrics frame stays, and is what the song holds now.
      EXPECT_EQ(none.status, 0) << none.err;
      EXPECT_EQ(none.out, "Fremder Text\r\n");
    } else {
      EXPECT_EQ(none.status, 1);
      EXPECT_EQ(none.err.substr(0, 19), "no embedded lyrics\n") << none.err;
    }
  }
}

TEST_F(SongFormatsCli, SetTagsChangesOnlyWhatItIsAskedAndTagsReadsIt) {
  struct Change {
    std::vector<std::string> args;
    const char* reads;  // what `tags` prints then
  };
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string song = TaggedSong(f);
    const std::string before = P(std::string(f.name) + "_before." + f.ext);
    fs::copy_file(song, before);
    const ToolResult first = RunSyncTool({"tags", song});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, std::string("Track: ") + (f.keeps == Keeps::kMp4 ? "4/10" : "4") +
                             "\nTitle: Old Title\nArtist: First\nAlbum: " + (f.keeps == Keeps::kId3Chunk ? "" : "Album") +
                             "\nYear: " + (f.keeps == Keeps::kId3Chunk ? "" : "2001") + "\nGenre: Pop\nComment: " +
                             (f.keeps == Keeps::kMp4 ? "" : "a note") + "\n");

    const ToolResult set = RunSyncTool({"set-tags", song, "--title", "New \xEC\x95\x88\xEB\x85\x95"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(Changed(before, song), std::set<std::string>{f.title});
    EXPECT_EQ(AudioDigest(song), AudioDigest(before));
    const ToolResult now = RunSyncTool({"tags", song});
    EXPECT_NE(now.out.find("\nTitle: New \xEC\x95\x88\xEB\x85\x95\n"), std::string::npos) << now.out;

    // Nothing asked, nothing written: not even the file's time.
    const auto stamp = fs::last_write_time(song);
    const std::string bytes = Get(song);
    ASSERT_EQ(RunSyncTool({"set-tags", song, "--title", "New \xEC\x95\x88\xEB\x85\x95", "--genre", "Pop"}).status, 0);
    EXPECT_EQ(Get(song), bytes);
    EXPECT_EQ(fs::last_write_time(song), stamp);

    // A list genre is written by its name outside ID3 tags; an ID3 tag keeps the editor's form.
    ASSERT_EQ(RunSyncTool({"set-tags", song, "--genre", "17"}).status, 0);
    EXPECT_NE(RunSyncTool({"tags", song}).out.find("\nGenre: Rock\n"), std::string::npos);
    EXPECT_EQ(Changed(before, song), (std::set<std::string>{f.title, f.keeps == Keeps::kVorbis ? "GENRE"
                                                                     : f.keeps == Keeps::kMp4  ? "\xC2\xA9gen"
                                                                                               : "TCON"}));
  }
}

TEST_F(SongFormatsCli, BadInputIsRefusedWithItsReasonAndTouchesNothing) {
  const Format& flac = kFormats[0];
  const std::string good = TaggedSong(flac);
  // A FLAC whose metadata breaks off, an M4A track that is no number.
  Put("cut.flac", Get(good).substr(0, 60));
  const std::string m4a = TaggedSong(kFormats[4]);
  const std::string cutFlac =
      "Song File Open Error !!!\n  " + P("cut.flac") + ": not a readable FLAC file: its header is damaged or cut short\n";
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string err;
  };
  const std::vector<Case> cases = {
      // Refused as decode refuses it.
      {{"tags", P("cut.flac")}, P("cut.flac"), cutFlac},
      {{"set-tags", P("cut.flac"), "--title", "T"}, P("cut.flac"), cutFlac},
      {{"embed", P("cut.flac"), P("lyrics.lrc"), "-o", P("cut.flac"), "--force"}, P("cut.flac"), cutFlac},
      {{"decode", P("cut.flac")}, P("cut.flac"), cutFlac},
      {{"set-tags", m4a, "--track", "B-side"}, m4a,
       "Tag Write Error !!!\n  an M4A file keeps the track as a number or number/total, not 'B-side'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.file);
    const std::string bytes = Get(c.file);
    const std::size_t files = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    const ToolResult r = RunSyncTool(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Get(c.file), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), static_cast<long>(files));
  }

  // A read-only song is refused in place, named.
  const std::string locked = P("locked.flac");
  fs::copy_file(good, locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  const ToolResult ro = RunSyncTool({"embed", locked, P("lyrics.lrc"), "-o", locked, "--force"});
  EXPECT_EQ(ro.status, 1);
  EXPECT_EQ(ro.err, "Song file Read-Only Error !!!\n  '" + locked + "' is read-only\n");
  EXPECT_EQ(Get(locked), Get(good));
}

}  // namespace
