#include "players/player_profiles.h"

#include <algorithm>
#include <cctype>

namespace vexalo {

namespace {

using P = LyricsPlace;
using K = SongKind;

const std::vector<PlayerProfile>& Table() {
  static const std::vector<PlayerProfile> table{
      // Rockbox lrcplayer (rockbox apps/plugins/lrcplayer.c: find_lrc_file_helper, load_lrc_file;
      // manual lrcplayer.tex): .lrc in the device's code page unless it has a byte-order mark,
      // .lrc8 as UTF-8, .txt; then (parse_id3v2, read_id3) the first SYLT or USLT frame of an MPEG
      // audio file only, cut at 4 KiB (LRC_BUFFER_SIZE 0x3000, framelen >= LRC_BUFFER_SIZE/3),
      // each SYLT entry a line. <mm:ss.xx> word marks wipe (parse_lrc_line). Its .snc files are
      // not this program's SyncText and are left out. Export: .lrc8, which has no size limit and
      // no code page question, with the word marks when the lyrics have them.
      {Player::kRockbox, "rockbox", "Rockbox", {P::kLrc, P::kLrc8, P::kTxt, P::kSylt, P::kUslt}, {K::kMp3}, 4096,
       false, true, "enhanced LRC <mm:ss.xx> word marks", P::kLrc8, {}, {}, {}, {}, true, std::nullopt},
      // foobar2000 with OpenLyrics (foo_openlyrics src/config/ui_preferences_src_metatags.cpp):
      // tags LYRICS, SYNCEDLYRICS, UNSYNCED LYRICS, UNSYNCEDLYRICS, synced LRC saved into UNSYNCED
      // LYRICS (= USLT) because foobar2000 does not read SYLT; .lrc/.txt files too (search order
      // not verified: tags first here). Word marks: only through the ESLyric plugin (gamdl #65),
      // so taken as none. Export: LRC text in USLT, LYRICS and ©lyr.
      {Player::kFoobar2000, "foobar2000", "foobar2000", {P::kUslt, P::kVorbis, P::kMp4, P::kLrc, P::kTxt},
       {K::kMp3, K::kVorbis, K::kMp4, K::kChunk}, 0, false, true, "", std::nullopt,
       {P::kUslt}, {P::kVorbis}, {P::kMp4}, {P::kUslt}, false, std::nullopt},
      // Navidrome: default lyricspriority ".lrc,.txt,embedded" (v0.56); embedded SYLT and USLT of
      // MPEG/WAV/AIFF (adapters/gotaglib/gotaglib.go parseID3v2Frames), LYRICS (mappings.yaml),
      // ©lyr. A UTF-8 byte-order mark cost the first line its time before v0.58.5 (#4631).
      // Sidecars read as UTF-8 (Go strings; not verified for other encodings). v0.63 (README,
      // PR #5076) also reads .ttml, .elrc and .srt sidecars and enhanced LRC word cues; where
      // they stand in its order is not verified (after .lrc and .txt here). Export: .lrc, and
      // .elrc for word timing.
      {Player::kNavidrome, "navidrome", "Navidrome",
       {P::kLrc, P::kTxt, P::kElrc, P::kTtml, P::kSrt, P::kSylt, P::kUslt, P::kVorbis, P::kMp4},
       {K::kMp3, K::kVorbis, K::kMp4, K::kChunk}, 0, true, true, "enhanced LRC, TTML (v0.63)", P::kLrc, {}, {}, {},
       {}, true, P::kElrc},
      // Jellyfin: .lrc/.elrc (LrcLyricParser.cs _supportedMediaTypes), .ttml (TtmlLyricParser.cs),
      // .txt; embedded lyrics through ffprobe's "lyrics" tag (PR #11081), which has no SYLT.
      // Sidecars as UTF-8 (not verified for other encodings). Word cues from enhanced LRC in .lrc
      // and .elrc alike (one parser, PR #12941); a blank right after a word mark shifts its cues
      // (#14254). Export: .lrc, and .elrc for word timing.
      {Player::kJellyfin, "jellyfin", "Jellyfin",
       {P::kLrc, P::kElrc, P::kTtml, P::kTxt, P::kUslt, P::kVorbis, P::kMp4}, {K::kMp3, K::kVorbis, K::kMp4, K::kChunk},
       0, true, true, "enhanced LRC cues (PR #12941)", P::kLrc, {}, {}, {}, {}, true, P::kElrc},
      // Plex / Plexamp: .lrc or .txt of the song's name (edde746/plezy #1585); embedded lyrics
      // not verified, so none are counted. Export: .lrc.
      // Word marks not verified, so taken as shown as text.
      {Player::kPlex, "plex", "Plex", {P::kLrc, P::kTxt}, {}, 0, false, true, "", P::kLrc, {}, {}, {}, {}, false,
       std::nullopt},
      // Gramophone: .ttml, then .srt, then .lrc, UTF-8 only (LrcUtils.kt loadTextFile; GBK text
      // garbled, #1016); embedded USLT as LRC, SYLT (LrcUtils.kt extractAndParseLyrics), LYRICS,
      // ©lyr (media3 reports it as USLT). Word level: A2 enhanced LRC and TTML spans, preferring a
      // word-level source. Export: .lrc, and .ttml (read first) for word timing.
      {Player::kGramophone, "gramophone", "Gramophone",
       {P::kTtml, P::kSrt, P::kLrc, P::kUslt, P::kSylt, P::kVorbis, P::kMp4},
       {K::kMp3, K::kVorbis, K::kMp4, K::kChunk}, 0, true, true, "enhanced LRC, TTML syllables", P::kLrc, {}, {}, {},
       {}, true, P::kTtml},
      // Apple Music / iTunes with local files: unsynced lyrics only, from USLT and ©lyr (user
      // report, ots-downloader/onthespot #103); timed lyrics are the catalogue's. Export: USLT and
      // ©lyr (LRC text, so its stamps show as text there).
      {Player::kAppleMusic, "apple", "Apple Music", {P::kUslt, P::kMp4}, {K::kMp3, K::kMp4}, 0, false, false, "",
       std::nullopt, {P::kUslt}, {}, {P::kMp4}, {}, false, std::nullopt},
      // mpv loads a .lrc beside the song since 0.30 (FFmpeg's LRC demuxer, libavformat/lrcdec.c).
      // Read as UTF-8 (not verified for other encodings). The demuxer keeps a line's text whole, so
      // word marks show as text. Export: .lrc.
      {Player::kMpv, "mpv", "mpv", {P::kLrc}, {}, 0, true, true, "ASS \\k through libass", P::kLrc, {}, {}, {}, {},
       false, std::nullopt},
  };
  return table;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const char* SidecarExtension(LyricsPlace place) {
  switch (place) {
    case P::kLrc: return ".lrc";
    case P::kLrc8: return ".lrc8";
    case P::kElrc: return ".elrc";
    case P::kTtml: return ".ttml";
    case P::kSrt: return ".srt";
    case P::kTxt: return ".txt";
    default: return nullptr;
  }
}

std::string SidecarPath(const std::string& songPath, LyricsPlace place) {
  const std::size_t slash = songPath.rfind('/');
  const std::size_t dot = songPath.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? songPath.substr(0, dot) : songPath) + SidecarExtension(place);
}

const char* PlaceName(LyricsPlace place) {
  if (const char* ext = SidecarExtension(place)) return ext;
  switch (place) {
    case P::kSylt: return "SYLT";
    case P::kUslt: return "USLT";
    case P::kVorbis: return "LYRICS";
    default: return "\xC2\xA9lyr";
  }
}

std::optional<SongKind> SongKindOfFamily(std::string_view family) {
  if (family == "MP3") return K::kMp3;
  if (family == "FLAC" || family == "Ogg") return K::kVorbis;
  if (family == "M4A") return K::kMp4;
  if (family == "WAV" || family == "AIFF") return K::kChunk;
  return std::nullopt;
}

bool KindHasPlace(SongKind kind, LyricsPlace place) {
  switch (place) {
    case P::kSylt:
    case P::kUslt: return kind == K::kMp3 || kind == K::kChunk;
    case P::kVorbis: return kind == K::kVorbis;
    case P::kMp4: return kind == K::kMp4;
    default: return true;
  }
}

const std::vector<PlayerProfile>& PlayerProfiles() { return Table(); }

const PlayerProfile& ProfileOf(Player player) { return Table()[static_cast<std::size_t>(player)]; }

bool ParsePlayerName(std::string_view name, PlayerSet& out) {
  if (SameLetters(name, "every")) {
    out = kEveryPlayer;
    return true;
  }
  for (const PlayerProfile& profile : Table())
    if (SameLetters(name, profile.name)) {
      out = PlayerBit(profile.player);
      return true;
    }
  return false;
}

bool ParsePlayerList(std::string_view list, PlayerSet& out) {
  out = 0;
  std::size_t i = 0;
  while (i < list.size()) {
    const std::size_t end = list.find_first_of(", ", i);
    const std::string_view name = list.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!name.empty()) {
      PlayerSet one = 0;
      if (!ParsePlayerName(name, one)) return false;
      out |= one;
    }
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return out != 0;
}

std::string PlayerListText(PlayerSet players) {
  if ((players & kEveryPlayer) == kEveryPlayer) return "every";
  std::string text;
  for (const PlayerProfile& profile : Table())
    if (players & PlayerBit(profile.player)) text += (text.empty() ? "" : ", ") + std::string(profile.name);
  return text;
}

std::string PlayerNameList() {
  std::string list;
  for (const PlayerProfile& profile : Table()) list += std::string(profile.name) + ", ";
  return list + "every";
}

std::string PlayerTitles(PlayerSet players) {
  std::string titles;
  for (const PlayerProfile& profile : Table())
    if (players & PlayerBit(profile.player)) titles += (titles.empty() ? "" : ", ") + std::string(profile.title);
  return titles;
}

bool PlayerReads(const PlayerProfile& profile, LyricsPlace place, SongKind kind) {
  if (std::find(profile.reads.begin(), profile.reads.end(), place) == profile.reads.end()) return false;
  if (SidecarExtension(place)) return true;
  return KindHasPlace(kind, place) &&
         std::find(profile.embeddedFrom.begin(), profile.embeddedFrom.end(), kind) != profile.embeddedFrom.end();
}

std::vector<LyricsPlace> PlacesToWrite(PlayerSet players, SongKind kind, bool wordTimes) {
  std::vector<LyricsPlace> places;
  auto add = [&places](LyricsPlace place) {
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
  };
  for (const PlayerProfile& profile : Table())
    if ((players & PlayerBit(profile.player)) && profile.sidecar) add(*profile.sidecar);
  if (wordTimes)
    for (const PlayerProfile& profile : Table())
      if ((players & PlayerBit(profile.player)) && profile.wordSidecar) add(*profile.wordSidecar);
  for (const PlayerProfile& profile : Table()) {
    if (!(players & PlayerBit(profile.player))) continue;
    const std::vector<LyricsPlace>& embed = kind == K::kMp3      ? profile.embedMp3
                                            : kind == K::kVorbis ? profile.embedVorbis
                                            : kind == K::kMp4    ? profile.embedMp4
                                                                 : profile.embedChunk;
    for (LyricsPlace place : embed) add(place);
  }
  return places;
}

bool SidecarKeepsWordMarks(LyricsPlace place, PlayerSet players) {
  if (place == P::kElrc) return true;
  if (place != P::kLrc && place != P::kLrc8) return false;
  for (const PlayerProfile& profile : Table())
    if ((players & PlayerBit(profile.player)) && !profile.lrcWordMarks &&
        std::find(profile.reads.begin(), profile.reads.end(), place) != profile.reads.end())
      return false;
  return true;
}

}  // namespace vexalo
