// vexalo-sync export: what the chosen players read, written for a song (or every song of a
// folder) from its own lyrics or a lyrics file.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/lyrics_cli.h"
#include "cli/player_cli.h"
#include "players/player_export.h"
#include "players/song_batch.h"
#include "players/song_walk.h"
#include "songfile/song_file.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

// Writes, for each song found under the given roots, the lyrics files and fields that the chosen
// players read. The lyrics come from the song itself or from one file given with --lyrics. Run
// collects the songs from every root and then calls RunSongBatch: the first callback loads lyrics
// and calls ExportForPlayers for one song, across up to N jobs, the second prints each report and
// counts its steps by result, and the third draws progress. Songs without lyrics are counted apart
// from songs that could not be opened. A totals line follows only when more than one song was
// handled.
extern const Subcommand kExport;

// One song's outcome, built in the worker and read in the report callback; noLyrics or a non-empty
// error takes the place of a report.
struct Exported {
  std::string path;
  std::string error;  // the song was not exported: why
  // When set, error holds why the song has no lyrics, and the song is not counted as a failure.
  bool noLyrics = false;
  ExportReport report;
};

int Run(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  std::string error, lyricsPath;
  PlayerSet players = 0;
  int jobs = 1;
  if (!TakePlayers(args, players, error) || !TakeJobs(args, jobs, error) ||
      !TakeOption(args, "--lyrics", lyricsPath, error))
    return UsageError(kExport, error);
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') return UsageError(kExport, "unknown option " + a);
  if (args.empty()) return UsageError(kExport, "expects a SONG or a FOLDER");

  ExportLyrics given_lyrics;
  // The lyrics file is read once, before the walk, and each song's worker starts from a copy of
  // it.
  if (!lyricsPath.empty() && !LyricsFromFile(lyricsPath, given_lyrics, error))
    return Fail(" Text File Open Error !!! \n" + lyricsPath + ": " + error);

  std::vector<std::string> songs;
  bool bad = false;
  for (const std::string& root : args) {
    SongList found = FindSongs(root);
    for (const WalkProblem& problem : found.problems) {
      std::fprintf(stderr, "vexalo-sync: %s: %s\n", problem.path.c_str(), problem.why.c_str());
      bad = true;
    }
    for (std::string& song : found.songs) songs.push_back(std::move(song));
  }
  // The one-song rule is checked after the walk, because a single FOLDER root may hold one song or
  // many.
  if (!lyricsPath.empty() && songs.size() > 1)
    return UsageError(kExport, "--lyrics goes with one SONG, not " + std::to_string(songs.size()));

  std::size_t written = 0, unchanged = 0, failed = 0, byHand = 0, noLyrics = 0;
  ProgressLine progress("exporting");
  RunSongBatch<Exported>(
      songs.size(), jobs,
      [&](std::size_t i) {
        Exported out;
        out.path = songs[i];
        ExportLyrics lyrics = given_lyrics;
        std::string why;
        // Without --lyrics the song's own lyrics are read. If that fails, the song is opened to
        // tell a song without lyrics (HoldsSong true, error gets why) from a file that is no song
        // (error gets the open problem).
        if (lyricsPath.empty() && !LyricsOfSong(songs[i], lyrics, why)) {
          // No lyrics, or no song at all.
          std::string problem;
          const std::unique_ptr<SongFile> song = OpenSongFile(songs[i], problem);
          out.noLyrics = song && song->HoldsSong(problem);
          out.error = out.noLyrics ? why : problem;
          return out;
        }
        // The song's own lyrics go only where a place is empty or says the same; lyrics the user
        // gives replace other lyrics, kept beside the song first.
        out.report = ExportForPlayers(songs[i], lyrics, players,
                                      lyricsPath.empty() ? OtherLyrics::kLeave : OtherLyrics::kKeepAndWrite);
        return out;
      },
      [&](std::size_t, Exported&& done) {
        progress.Clear();
        // A song without lyrics is printed on standard output and, in a batch, does not make the
        // run fail.
        if (done.noLyrics) {
          ++noLyrics;
          std::printf("no lyrics %s: %s\n", done.path.c_str(), done.error.c_str());
          return;
        }
        if (!done.error.empty()) {
          bad = true;
          std::fprintf(stderr, "vexalo-sync: %s: %s\n", done.path.c_str(), done.error.c_str());
          return;
        }
        std::fputs(done.report.Text().c_str(), stdout);
        // Only the four results tested here are counted; a step with any other result adds to none
        // of the totals.
        for (const ExportStep& step : done.report.steps) {
          if (step.result == ExportStep::Result::kWritten) ++written;
          if (step.result == ExportStep::Result::kUnchanged) ++unchanged;
          if (step.result == ExportStep::Result::kFailed) ++failed;
          if (step.result == ExportStep::Result::kByHand) ++byHand;
        }
      },
      [&](std::size_t done, std::size_t count) { progress.Show(done, count); });
  progress.Clear();
  if (songs.size() > 1)
    std::printf("\nsongs %zu, without lyrics %zu; places written %zu, unchanged %zu, failed %zu, left by hand %zu\n",
                songs.size(), noLyrics, written, unchanged, failed, byHand);
  std::fflush(stdout);
  // A lone song without lyrics is an error, whereas in a batch such songs only show in the totals.
  if (songs.size() == 1 && noLyrics == 1) return kExitError;
  // Exit 1 on any walk problem, unreadable song, failed place or place left by hand; exit 0
  // otherwise.
  return bad || failed != 0 || byHand != 0 ? kExitError : kExitOk;
}

const Subcommand kExport{
    "export", "write the lyrics files and fields the chosen players read",
    "Usage: vexalo-sync export SONG|FOLDER... [--player NAME]... [--lyrics FILE] [--jobs N]\n"
    "Writes, for each song, what the chosen players read (several players: each file or field\n"
    "once): a sidecar .lrc (Navidrome, Jellyfin, Plex, Gramophone, mpv) or .lrc8 (Rockbox), LRC\n"
    "in UTF-8 without a byte-order mark with LF line breaks and the offset in the stamps; LRC text\n"
    "in a USLT frame (MP3, WAV, AIFF), the LYRICS comment (FLAC, Ogg) or the ©lyr item (M4A) for\n"
    "foobar2000 and Apple Music. Lyrics that time their words also get a .elrc (enhanced LRC:\n"
    "Navidrome, Jellyfin) and a .ttml (TTML with a span per word: Gramophone), and keep their\n"
    "<mm:ss.xx> word marks in an .lrc8, and in an .lrc when every chosen player that reads it times\n"
    "words by them (not Plex, mpv or foobar2000, which show them as text); the embedded fields stay\n"
    "line-level LRC. The lyrics are FILE's (LRC, enhanced LRC, TTML, ASS or SyncText; one SONG\n"
    "only), else the song's own, embedded or in its .lrc, .lrc8, .elrc or .ttml file. A place that\n"
    "already reads so is not written (its file time stays); the others go through the safe\n"
    "rewrite. Without --lyrics a place is written only when it is empty or says the same lyrics\n"
    "(times to 10 ms): one that holds other lyrics is left as it is and reported \"(by hand)\", and\n"
    "the exit status is 1. With --lyrics such a place is replaced after its old content is kept\n"
    "beside the song (a sidecar NAME as NAME.bak, a field as SONG.FIELD.bak.lrc; numbered as\n"
    "NAME.bak.1, ... when that exists), which the report says. Lyrics of any size up to 64 MiB are\n"
    "read. Prints each place as written, unchanged, left or failed. --player (again for more) takes\n"
    "rockbox, foobar2000, navidrome, jellyfin, plex, gramophone, apple, mpv or every; without it,\n"
    "the players last chosen in the window's Export for player… (the players.chosen setting), else\n"
    "every player. --jobs N works on N songs at a time. Exit 0 on success, 1 when a song could not\n"
    "be read or written, a place was left by hand (or a single SONG has no lyrics), 2 on a usage\n"
    "error.\n",
    Run};
const Registrar kRegistrar(kExport);

}  // namespace
