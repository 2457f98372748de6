// What each music player reads of a song's lyrics, and so what an export for it writes and what a
// check of a song looks for on its behalf. One row per player (player_profiles.cpp, each rule
// with the place it was learnt from), line level and word level.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo {

enum class Player { kRockbox, kFoobar2000, kNavidrome, kJellyfin, kPlex, kGramophone, kAppleMusic, kMpv };
inline constexpr int kPlayerCount = 8;

// A set of players, one bit per Player.
using PlayerSet = unsigned;
constexpr PlayerSet PlayerBit(Player p) { return 1u << static_cast<unsigned>(p); }
inline constexpr PlayerSet kEveryPlayer = (1u << kPlayerCount) - 1;

// The places a song's lyrics can be kept in.
enum class LyricsPlace {
  kLrc,    // SONG.lrc beside the song
  kLrc8,   // SONG.lrc8: LRC that is UTF-8 by its name
  kElrc,   // SONG.elrc: enhanced LRC
  kTtml,   // SONG.ttml
  kSrt,    // SONG.srt
  kTxt,    // SONG.txt: plain text
  kSylt,   // an ID3v2 SYLT frame (MP3; the ID3 chunk of a WAV or AIFF)
  kUslt,   // an ID3v2 USLT frame, LRC text or plain
  kVorbis, // the Vorbis comment LYRICS (else UNSYNCEDLYRICS) of a FLAC or Ogg song
  kMp4,    // the MP4 item ©lyr of an M4A song
};
inline constexpr int kLyricsPlaceCount = 10;

// ".lrc" for a sidecar place, nullptr for a field inside the song.
const char* SidecarExtension(LyricsPlace place);
// The sidecar `place` of the song at `songPath`: its path with the place's extension in place of
// its own.
std::string SidecarPath(const std::string& songPath, LyricsPlace place);
// ".lrc", "SYLT", "LYRICS", "©lyr", ...
const char* PlaceName(LyricsPlace place);

// The kinds of song file a place applies to, as the song file port names its families.
enum class SongKind { kMp3, kVorbis, kMp4, kChunk };  // kVorbis: FLAC, Ogg; kChunk: WAV, AIFF
// The kind of a family name ("MP3", "FLAC", "Ogg", "M4A", "WAV", "AIFF"); nullopt for others.
std::optional<SongKind> SongKindOfFamily(std::string_view family);
// Whether a song of `kind` can keep lyrics in the embedded `place` (sidecars: always).
bool KindHasPlace(SongKind kind, LyricsPlace place);

struct PlayerProfile {
  Player player;
  const char* name;   // as --player takes it: "rockbox"
  const char* title;  // as reports show it: "Rockbox"
  // The places the player reads, in the order it looks: the first the song has is what it shows.
  std::vector<LyricsPlace> reads;
  // Kinds of song whose embedded fields it reads (sidecars are read beside every kind).
  std::vector<SongKind> embeddedFrom;
  // It reads only the first SYLT or USLT frame, and only its first `frameLimit` bytes (0: all).
  std::size_t frameLimit;
  // It reads .lrc, .elrc, .srt and .ttml files as UTF-8 only.
  bool utf8Only;
  // It shows the lines' times (false: the text only, stamps and all).
  bool showsTimes;
  // Word-level timing it reads, for the user ("" when none).
  const char* wordLevel;
  // What an export for it writes: a sidecar (nullopt: none) and the embedded places per kind.
  std::optional<LyricsPlace> sidecar;
  std::vector<LyricsPlace> embedMp3, embedVorbis, embedMp4, embedChunk;
  // It times words by <mm:ss.xx> marks in its LRC files (others show the marks as text).
  bool lrcWordMarks;
  // The sidecar an export writes for it when the lyrics time their words (nullopt: none): .elrc
  // (enhanced LRC) or .ttml.
  std::optional<LyricsPlace> wordSidecar;
};

const std::vector<PlayerProfile>& PlayerProfiles();
const PlayerProfile& ProfileOf(Player player);
// A --player name: a profile's name in any letter case, or "every" (all players). False for
// anything else.
bool ParsePlayerName(std::string_view name, PlayerSet& out);
// Names joined by commas or blanks ("rockbox, mpv"); false when one is unknown or none is given.
bool ParsePlayerList(std::string_view list, PlayerSet& out);
// The names of a set as ParsePlayerList reads them: "every" for every player.
std::string PlayerListText(PlayerSet players);
// "rockbox, foobar2000, ..., every".
std::string PlayerNameList();
// "Rockbox, Jellyfin" for a set, in table order.
std::string PlayerTitles(PlayerSet players);

// What an export for `players` writes for a song of `kind`: the union of their profiles, each
// place once, sidecars first; with `wordTimes` (lyrics that time their words) the word sidecars
// too.
std::vector<LyricsPlace> PlacesToWrite(PlayerSet players, SongKind kind, bool wordTimes = false);

// Whether a sidecar `place` written for `players` keeps the lyrics' word marks: .elrc always,
// .lrc and .lrc8 when every one of `players` that reads the file times words by its marks (so
// none of them shows a mark as text). .ttml is word level by its form; .srt and .txt never.
bool SidecarKeepsWordMarks(LyricsPlace place, PlayerSet players);

// Whether `player` reads `place` in a song of `kind`.
bool PlayerReads(const PlayerProfile& profile, LyricsPlace place, SongKind kind);

}  // namespace vexalo
