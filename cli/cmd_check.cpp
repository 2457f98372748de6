// vexalo-sync check: what each player will show of a song's lyrics (or every song's in a
// folder), and what stands in its way, with the fix.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/lyrics_cli.h"
#include "cli/player_cli.h"
#include "players/check_report.h"
#include "players/lyrics_check.h"
#include "players/player_export.h"
#include "players/song_batch.h"
#include "players/song_walk.h"

namespace {

using namespace vexalo;
using namespace vexalo::cli;

// Checks songs for what each chosen player will show of their lyrics, fixes what is fixable with
// --fix, and prints a report per song. Run takes the options out of a copy of the arguments and
// walks each SONG or FOLDER root into one song list. It then hands the list to RunSongBatch:
// CheckAndFix runs once per song, across up to N jobs, while the second callback prints each
// result and adds it to a CheckSummary, and the third draws the progress line. A summary table
// ends the output only for folder runs, and the exit status combines walk failures, failed fixes
// and the summary's counts.
extern const Subcommand kCheck;

// A song's check, and with --fix what was written and the check after it.
struct Checked {
  SongCheck song;
  ExportReport fix;
  // Set only when FixSong ran; song then holds the check made after the fix, and fix holds what
  // was written.
  bool fixed = false;
};

// Checks once, and fixes only under --fix when at least one problem is fixable. After a fix the
// song is checked again, so the report shows it as it now stands. Otherwise fix stays empty and
// fixed stays false.
Checked CheckAndFix(const std::string& path, PlayerSet players, bool fix) {
  Checked out{CheckSong(path, players), {}, false};
  const bool fixable = std::any_of(out.song.problems.begin(), out.song.problems.end(),
                                   [](const CheckProblem& p) { return p.fixable; });
  if (!fix || !fixable) return out;
  out.fix = FixSong(out.song);
  out.song = CheckSong(path, players);
  out.fixed = true;
  return out;
}

int Run(const std::vector<std::string>& given) {
  // A copy is needed because the Take helpers remove the options they consume from the list.
  std::vector<std::string> args = given;
  std::string error;
  PlayerSet players = 0;
  int jobs = 1;
  const bool fix = TakeFlag(args, "--fix");
  if (!TakePlayers(args, players, error) || !TakeJobs(args, jobs, error)) return UsageError(kCheck, error);
  // Anything still starting with '-' after the known options are taken is unknown; a lone '-' is
  // let through as a root.
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') return UsageError(kCheck, "unknown option " + a);
  if (args.empty()) return UsageError(kCheck, "expects a SONG or a FOLDER");

  std::vector<std::string> songs;
  bool bad = false;
  // This is a folder run when several roots are given, or when a root does not come back as
  // exactly itself. For example, 'album' found as 3 songs or a file found as none both count.
  // front() is only reached when the size is 1.
  bool folder = args.size() > 1;
  for (const std::string& root : args) {
    SongList found = FindSongs(root);
    folder = folder || found.songs.size() != 1 || found.songs.front() != root;
    // Unreadable entries are named and make the run fail, but the songs that were found are still
    // checked.
    for (const WalkProblem& problem : found.problems) {
      std::fprintf(stderr, "vexalo-sync: %s: %s\n", problem.path.c_str(), problem.why.c_str());
      bad = true;
    }
    for (std::string& song : found.songs) songs.push_back(std::move(song));
  }

  CheckSummary summary;
  summary.players = players;
  ProgressLine progress("checking");
  bool fixFailed = false;
  RunSongBatch<Checked>(
      songs.size(), jobs, [&](std::size_t i) { return CheckAndFix(songs[i], players, fix); },
      [&](std::size_t, Checked&& checked) {
        // The progress line is cleared before each song's output so the report does not run into
        // it.
        progress.Clear();
        const SongCheck& song = checked.song;
        if (checked.fixed) {
          std::fputs(checked.fix.Text().c_str(), stdout);
          fixFailed = fixFailed || checked.fix.Failed();
        }
        // A song that could not be checked is told on standard error instead of a report, and
        // still goes into the summary.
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
  // Exit 1 if any walk problem, failed fix, unreadable input or remaining problem is seen
  // (problems are counted after any fix); exit 0 otherwise.
  return bad || fixFailed || summary.badInput != 0 || summary.problems != 0 ? kExitError : kExitOk;
}

const Subcommand kCheck{
    "check", "what each player will show of a song's lyrics, and what to fix",
    "Usage: vexalo-sync check SONG|FOLDER... [--player NAME]... [--fix] [--jobs N]\n"
    "Reads back every lyrics copy a song has (the .lrc, .lrc8, .elrc, .ttml, .srt and .txt files\n"
    "beside it, its SYLT and USLT frames, LYRICS comment or ©lyr item) and prints, per player, what\n"
    "that player shows (lines, first and last stamp, from which copy), then each problem with its\n"
    "fix: a byte-order mark on a sidecar, a UTF-16 .lrc, a sidecar that is not UTF-8, a SYLT over\n"
    "4 KiB (Rockbox), a SYLT without a USLT (foobar2000, Jellyfin), copies whose times disagree, a\n"
    "nonzero [offset:], stamps out of order, a stamp past the song's end, a blank after an enhanced\n"
    "LRC word mark (Jellyfin), a .ttml that is no TTML document or an .srt block without cue\n"
    "times. LRC, enhanced LRC, TTML and SRT copies are read (lines, word times, stamps). A FOLDER\n"
    "is walked for songs (MP3, FLAC, Ogg, Opus, M4A, WAV, AIFF), and a summary table ends the\n"
    "report; files that cannot be read are named on standard error and the run goes on. --player\n"
    "(again for more) takes rockbox, foobar2000, navidrome, jellyfin, plex, gramophone, apple, mpv\n"
    "or every; without it, the players last chosen in the window's Export for player… (the\n"
    "players.chosen setting), else every player. --jobs N checks N songs at a time. Nothing is\n"
    "written, unless --fix: a sidecar is\n"
    "written again as UTF-8 without a mark, an offset put into the stamps and the lines put in\n"
    "time order (in the copy that has them), and what a player lacks exported from the song's own\n"
    "lyrics, each file only when it changes (the report then tells what was written and how the\n"
    "song checks after it). Copies that disagree and stamps past the end are left to the user.\n"
    "Exit 0 when every song is clean (after --fix), 1 with problems or files not read, 2 on a\n"
    "usage error.\n",
    Run};
const Registrar kRegistrar(kCheck);

}  // namespace
