/*
 * Reads the --player and --jobs options and draws a progress count for check and export. When no
 * player is named, the players come from the saved settings.
 */
#include "cli/player_cli.h"

#include <unistd.h>

#include <cstdio>

#include "cli/lyrics_cli.h"
#include "common/settings.h"

namespace vexalo::cli {

bool TakePlayers(std::vector<std::string>& args, PlayerSet& players, std::string& error) {
  players = 0;
  for (;;) {
    // A sentinel: TakeOption leaves `name` unchanged when no --player remains, which ends the
    // loop.
    std::string name = "\x01";
    if (!TakeOption(args, "--player", name, error)) return false;
    if (name == "\x01") break;
    PlayerSet one = 0;
    if (!ParsePlayerName(name, one)) {
      error = "--player takes " + PlayerNameList() + ", not '" + name + "'";
      return false;
    }
    // Repeated --player options are ORed into one set.
    players |= one;
  }
  if (players == 0) players = RememberedPlayers();
  return true;
}

PlayerSet RememberedPlayers() {
  Settings settings;
  if (const std::string path = SettingsFilePath(); !path.empty()) settings.Load(path);
  PlayerSet players = 0;
  // A missing settings file, or a setting that does not parse, gives every player.
  return ParsePlayerList(settings.String(kSettingPlayers), players) ? players : kEveryPlayer;
}

bool TakeJobs(std::vector<std::string>& args, int& jobs, std::string& error) {
  std::string text;
  if (!TakeOption(args, "--jobs", text, error)) return false;
  jobs = 1;
  if (text.empty()) return true;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number, so "4x", "0" and "65" are refused.
  if (*end != '\0' || value < 1 || value > 64) {
    error = "--jobs takes a number from 1 to 64, not '" + text + "'";
    return false;
  }
  jobs = static_cast<int>(value);
  return true;
}

ProgressLine::ProgressLine(const char* verb) : m_verb(verb), m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::Show(std::size_t done, std::size_t count) {
  if (!m_terminal) return;
  std::fprintf(stderr, "\r%s %zu/%zu", m_verb, done, count);
  std::fflush(stderr);
  m_shown = true;
}

void ProgressLine::Clear() {
  if (!m_shown) return;
  // A carriage return, then the terminal's erase-to-end-of-line sequence, wipes the count. Nothing
  // is written unless Show drew one.
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  m_shown = false;
}

}  // namespace vexalo::cli
