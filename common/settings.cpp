/*
 * Holds the table of every setting and the Settings class that keeps their values as text in the
 * file's form, guarded by one mutex. Load resets to the defaults, then checks each "key = value"
 * line against its row's type and range, stores the value in normal form, and keeps lines with
 * unknown keys word for word. The getters parse the stored text again on each call. The setters
 * normalise their input first. Save writes the rows in table order, then the kept lines, through
 * an AtomicFileWriter.
 */
#include "common/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/safe_file.h"

namespace vexalo {

namespace {

constexpr std::string_view kTagsGroup = "ID3 tags";
constexpr std::string_view kLyricsGroup = "Lyrics for other players";
constexpr std::string_view kStampGroup = "Stamping";

// Row order is the dialog's order. Int rows carry a range such as -500..1000; other rows leave
// minimum and maximum at 0, and that equal pair turns range checks off.
constexpr std::array kSettingsTable{
    SettingSpec{kSettingReadLatin1TagsAsCp949, SettingType::Bool, "true", "Read ISO-8859-1 tag text as CP949", kTagsGroup},
    SettingSpec{kSettingWriteKoreanTagsAsCp949, SettingType::Bool, "false",
                "Write Korean tag text as CP949 for older players", kTagsGroup},
    SettingSpec{kSettingWriteSylt, SettingType::Bool, "true", "SyncMP3 Save also writes a SYLT frame (timed lyrics)",
                kLyricsGroup},
    SettingSpec{kSettingWriteUslt, SettingType::Bool, "true", "SyncMP3 Save also writes a USLT frame (LRC text)",
                kLyricsGroup},
    SettingSpec{kSettingWriteSidecarLrc, SettingType::Bool, "false", "SyncMP3 Save also writes SONG.lrc beside the MP3",
                kLyricsGroup},
    SettingSpec{kSettingLyricsLanguage, SettingType::String, "eng", "Language of the SYLT and USLT frames",
                kLyricsGroup},
    SettingSpec{kSettingEnhancedLyricsFields, SettingType::Bool, "true",
                "Lyrics saved into FLAC, Ogg and M4A songs keep word marks (enhanced LRC)", kLyricsGroup},
    SettingSpec{kSettingPlayers, SettingType::String, "every", "Players to export for (names, or every)",
                kLyricsGroup},
    SettingSpec{kSettingStampTenths, SettingType::Bool, "false", "Stamp lines to the tenth, as older players expect",
                kStampGroup},
    SettingSpec{kSettingStampHeardPosition, SettingType::Bool, "false", "Stamp at the heard position", kStampGroup},
    SettingSpec{kSettingStampReactionMs, SettingType::Int, "0", "Reaction offset (ms) taken off heard stamps",
                kStampGroup, -500, 1000},
    SettingSpec{kSettingStampSnapToOnset, SettingType::Bool, "false", "Snap stamps to the voice's onset", kStampGroup},
    SettingSpec{kSettingReplayPreRollMs, SettingType::Int, "1000", "Replay pre-roll (ms) before a group's time",
                kStampGroup, 0, 3000},
    SettingSpec{kSettingWordSyllables, SettingType::Bool, "false", "Word mode: CJK text by syllable", kStampGroup},
};

// Drops spaces, tabs and carriage returns at both ends, so a CRLF file parses like an LF one: "  a
// = b\r" becomes "a = b". A blank line gives an empty view.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Only ASCII letters are folded, so UTF-8 bytes pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// `out` is left untouched when the text is none of the eight accepted words.
bool ParseBool(std::string_view text, bool& out) {
  const std::string t = Lower(text);
  if (t == "true" || t == "1" || t == "yes" || t == "on") {
    out = true;
    return true;
  }
  if (t == "false" || t == "0" || t == "no" || t == "off") {
    out = false;
    return true;
  }
  return false;
}

// from_chars takes no leading '+', so one is skipped. The whole text must be digits: "12x" and a
// value too big for int both fail.
bool ParseInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), end, out);
  return ec == std::errc() && ptr == end;
}

const SettingSpec* Find(std::span<const SettingSpec> table, std::string_view key) {
  for (const SettingSpec& s : table)
    if (s.key == key) return &s;
  return nullptr;
}

// A line break in a value would start a new line of the saved file, so it becomes a blank.
std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\n' || c == '\r') c = ' ';
  return value;
}

}  // namespace

std::span<const SettingSpec> SettingsTable() { return kSettingsTable; }

// Filling the defaults here puts every table key in m_values, and nothing removes one. The
// getters' find therefore never returns end.
Settings::Settings(std::span<const SettingSpec> table) : m_table(table) { ResetToDefaults(); }

// An unknown key is a programming error, so this prints it and aborts rather than returning
// anything.
const SettingSpec& Settings::Spec(std::string_view key) const {
  const SettingSpec* setting = Find(m_table, key);
  if (!setting) {
    std::fprintf(stderr, "vexalo: no setting named '%.*s'\n", static_cast<int>(key.size()), key.data());
    std::abort();
  }
  return *setting;
}

bool Settings::Bool(std::string_view key) const {
  const SettingSpec& setting = Spec(key);
  std::lock_guard lock(m_mutex);
  bool value = false;
  // The stored text is already "true" or "false", because Load and SetBool normalise it, so the
  // parse result needs no check.
  ParseBool(m_values.find(setting.key)->second, value);
  return value;
}

int Settings::Int(std::string_view key) const {
  const SettingSpec& setting = Spec(key);
  std::lock_guard lock(m_mutex);
  int value = 0;
  ParseInt(m_values.find(setting.key)->second, value);
  return value;
}

std::string Settings::String(std::string_view key) const {
  const SettingSpec& setting = Spec(key);
  std::lock_guard lock(m_mutex);
  return m_values.find(setting.key)->second;
}

void Settings::SetBool(std::string_view key, bool value) {
  const SettingSpec& setting = Spec(key);
  std::lock_guard lock(m_mutex);
  m_values[std::string(setting.key)] = value ? "true" : "false";
}

void Settings::SetInt(std::string_view key, int value) {
  const SettingSpec& setting = Spec(key);
  // Out-of-range values are clamped only when the row has a range: SetInt on the reaction offset
  // with 2000 stores "1000".
  if (setting.minimum < setting.maximum) value = std::clamp(value, setting.minimum, setting.maximum);
  std::lock_guard lock(m_mutex);
  m_values[std::string(setting.key)] = std::to_string(value);
}

void Settings::SetString(std::string_view key, std::string value) {
  const SettingSpec& setting = Spec(key);
  std::lock_guard lock(m_mutex);
  m_values[std::string(setting.key)] = OneLine(std::move(value));
}

void Settings::ResetToDefaults() {
  std::lock_guard lock(m_mutex);
  m_values.clear();
  // Kept unknown lines go too, so a following Save writes only the table's rows.
  m_foreignLines.clear();
  for (const SettingSpec& s : m_table) m_values[std::string(s.key)] = std::string(s.defaultValue);
}

std::vector<std::string> Settings::Load(const std::string& path) {
  // Resetting first means a missing or unreadable file leaves every default, and nothing from an
  // earlier Load survives.
  ResetToDefaults();
  std::vector<std::string> problems;
  std::string text;
  if (!FileExists(path)) return problems;
  const std::string name = std::filesystem::path(path).filename().string();
  if (!ReadWholeFile(path, text)) {
    problems.push_back(name + ": cannot read '" + path + "': " + std::strerror(errno));
    return problems;
  }
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    const std::string_view line = Trim(raw);
    // Section headers are skipped without being recorded, so a key is found whatever section it
    // sits under.
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
    auto problem = [&](const std::string& why) {
      problems.push_back(name + " line " + std::to_string(number) + ": " + why);
    };
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem("no '=' in '" + std::string(line) + "'");
      continue;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    const SettingSpec* setting = Find(m_table, key);
    if (!setting) {
      std::lock_guard lock(m_mutex);
      // Unknown lines are kept trimmed, in file order, duplicates included, so Save can write them
      // back.
      m_foreignLines.emplace_back(line);
      continue;
    }
    std::string stored(value);
    // Each accepted value is stored in normal form: "YES" becomes "true" and "+07" becomes "7". A
    // rejected value is reported and the earlier value stays in place. String values are stored as
    // written.
    switch (setting->type) {
      case SettingType::Bool: {
        bool b = false;
        if (!ParseBool(value, b)) {
          problem("'" + stored + "' is not true or false for " + std::string(key));
          continue;
        }
        stored = b ? "true" : "false";
        break;
      }
      case SettingType::Int: {
        int n = 0;
        if (!ParseInt(value, n)) {
          problem("'" + stored + "' is not a whole number for " + std::string(key));
          continue;
        }
        // Unlike SetInt, Load rejects an out-of-range number instead of clamping it. For example,
        // 3500 for the pre-roll is reported and the 1000 default stays.
        if (setting->minimum < setting->maximum && (n < setting->minimum || n > setting->maximum)) {
          problem(stored + " is outside " + std::to_string(setting->minimum) + ".." + std::to_string(setting->maximum) +
                  " for " + std::string(key));
          continue;
        }
        stored = std::to_string(n);
        break;
      }
      case SettingType::String:
        break;
    }
    std::lock_guard lock(m_mutex);
    // When a key appears on several lines, the last valid one wins.
    m_values[std::string(setting->key)] = stored;
  }
  return problems;
}

bool Settings::Save(const std::string& path, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // An empty path is what SettingsFilePath returns when no folder can be found.
  if (path.empty()) return fail("no folder for the settings file (HOME is not set)");
  std::string text = "# Vexalo Caption Editor settings\n";
  {
    std::lock_guard lock(m_mutex);
    // The text is built under the lock, so a concurrent setter cannot produce a half-updated file.
    // The file writing happens after the lock is released.
    for (const SettingSpec& s : m_table) text += std::string(s.key) + " = " + m_values.find(s.key)->second + "\n";
    for (const std::string& line : m_foreignLines) text += line + "\n";
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // create_directories reports an existing folder as success, so ec is set only on a real failure.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot create '" + folder.string() + "': " + ec.message());
  AtomicFileWriter writer;
  if (!writer.Open(path)) return fail("cannot write '" + path + "': " + std::strerror(errno));
  // The write and the commit share one message. The target keeps its old content unless the commit
  // succeeds.
  if (!writer.Write(text.data(), text.size()) || !writer.Commit())
    return fail("cannot write '" + path + "': " + std::strerror(errno));
  return true;
}

Settings& UserSettings() {
  // A function-local static is built on the first call, and the language makes that thread-safe.
  // Its values are the defaults until someone calls Load.
  static Settings settings;
  return settings;
}

std::string SettingsFilePath() {
  const char* override = std::getenv("VEXALO_CONFIG_DIR");
  if (override && *override) return std::string(override) + "/settings.ini";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and the search falls through to HOME.
  if (xdg && *xdg == '/') return std::string(xdg) + "/vexalo-caption/settings.ini";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/vexalo-caption/settings.ini";
  return {};
}

}  // namespace vexalo
