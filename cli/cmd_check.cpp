// vexalo-sync check: what each player will show of a song's lyrics (or every song's in a
// folder), and what stands in its way, with the fix.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/lyrics_cli.h"
#include "cli/player_cli.h"
#include "players/check_report.h"
#include "players/lyrics_check.h"
#include "players/song_batch.h"
#include "players/song_walk.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

extern const Subcommand kCheck;

int Run(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  std::string error;
  PlayerSet players = 0;
  int jobs = 1;
  if (!TakePlayers(args, players, error) || !TakeJobs(args, jobs, error)) return UsageError(kCheck, error);
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') return UsageError(kCheck, "unknown option " + a);
  if (args.empty()) return UsageError(kCheck, "expects a SONG or a FOLDER");

  std::vector<std::string> songs;
  bool bad = false;
  bool folder = args.size() > 1;
  for (const std::string& root : args) {
    SongList found = FindSongs(root);
    folder = folder || found.songs.size() != 1 || found.songs.front() != root;
    for (const WalkProblem& problem : found.problems) {
      std::fprintf(stderr, "vexalo-sync: %s: %s\n", problem.path.c_str(), problem.why.c_str());
      bad = true;
    }
    for (std::string& song : found.songs) songs.push_back(std::move(song));
  }

  CheckSummary summary;
  summary.players = players;
  ProgressLine progress("checking");
  RunSongBatch<SongCheck>(
      songs.size(), jobs, [&](std::size_t i) { return CheckSong(songs[i], players); },
      [&](std::size_t, SongCheck&& song) {
        progress.Clear();
        if (!song.error.empty()) {
          std::fprintf(stderr, "vexalo-sync: %s: %s\n", song.path.c_str(), song.error.c_str());
        } else {
          std::fputs(SongReportText(song).c_str(), stdout);
        }
        summary.Add(song);
      },
      [&](std::size_t done, std::size_t count) { progress.Show(done, count); });
  progress.Clear();
  if (folder) std::fputs(("\n" + summary.Table()).c_str(), stdout);
  std::fflush(stdout);
  return bad || summary.badInput != 0 || summary.problems != 0 ? kExitError : kExitOk;
}

const Subcommand kCheck{
    "check", "what each player will show of a song's lyrics, and what to fix",
    "Usage: vexalo-sync check SONG|FOLDER... [--player NAME]... [--jobs N]\n"
    "Reads back every lyrics copy a song has (the .lrc, .lrc8, .elrc, .ttml, .srt and .txt files\n"
    "beside it, its SYLT and USLT frames, LYRICS comment or ©lyr item) and prints, per player, what\n"
    "that player shows (lines, first and last stamp, from which copy), then each problem with its\n"
    "fix: a byte-order mark on a sidecar, a UTF-16 .lrc, a sidecar that is not UTF-8, a SYLT over\n"
    "4 KiB (Rockbox), a SYLT without a USLT (foobar2000, Jellyfin), copies whose times disagree, a\n"
    "nonzero [offset:], stamps out of order, a stamp past the song's end. A FOLDER is walked for\n"
    "songs (MP3, FLAC, Ogg, Opus, M4A, WAV, AIFF), and a summary table ends the report; files that\n"
    "cannot be read are named on standard error and the run goes on. --player (again for more;\n"
    "default every) takes rockbox, foobar2000, navidrome, jellyfin, plex, gramophone, apple, mpv or\n"
    "every. --jobs N checks N songs at a time. Nothing is written. Exit 0 when every song is clean,\n"
    "1 with problems or files not read, 2 on a usage error.\n",
    Run};
const Registrar kRegistrar(kCheck);

}  // namespace
