/*
 * Tests the table of player profiles and the helpers around it. These cover name and list parsing,
 * which lyrics places each player reads for each kind of song, and which places an export writes.
 * They also cover when word timing adds sidecars and when an LRC sidecar may keep its word marks.
 * The table itself has to hold one row per Player in enum order, with embedded places that fit
 * their kinds.
 */
#include "players/player_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexalo {
namespace {

using P = LyricsPlace;
using K = SongKind;

TEST(PlayerProfiles, OneRowPerPlayerInOrder) {
  // Asserted first, so the loop below cannot index past the table's end.
  ASSERT_EQ(PlayerProfiles().size(), static_cast<std::size_t>(kPlayerCount));
  // Row i must hold player i, so a row's position equals its enum value.
  for (int i = 0; i < kPlayerCount; ++i) EXPECT_EQ(static_cast<int>(PlayerProfiles()[i].player), i);
}

TEST(PlayerProfiles, NamesParseInAnyCase) {
  PlayerSet set = 0;
  // The set is never reset between calls, so each matching EXPECT_EQ shows that a parse overwrites
  // the set rather than adding to it.
  EXPECT_TRUE(ParsePlayerName("Rockbox", set));
  EXPECT_EQ(set, PlayerBit(Player::kRockbox));
  EXPECT_TRUE(ParsePlayerName("FOOBAR2000", set));
  EXPECT_EQ(set, PlayerBit(Player::kFoobar2000));
  EXPECT_TRUE(ParsePlayerName("every", set));
  EXPECT_EQ(set, kEveryPlayer);
  EXPECT_FALSE(ParsePlayerName("winamp", set));
  EXPECT_FALSE(ParsePlayerName("", set));
  // Titles come out in table order, not in the order the bits were combined.
  EXPECT_EQ(PlayerTitles(PlayerBit(Player::kJellyfin) | PlayerBit(Player::kRockbox)), "Rockbox, Jellyfin");
}

TEST(PlayerProfiles, ListsOfNamesRoundTrip) {
  PlayerSet set = 0;
  // Names are trimmed and case-folded, and PlayerListText writes them back in lower case, joined
  // by ", ".
  EXPECT_TRUE(ParsePlayerList("rockbox, MPV", set));
  EXPECT_EQ(set, PlayerBit(Player::kRockbox) | PlayerBit(Player::kMpv));
  EXPECT_EQ(PlayerListText(set), "rockbox, mpv");
  // Empty items between commas are skipped.
  EXPECT_TRUE(ParsePlayerList(" jellyfin,,plex ", set));
  EXPECT_EQ(PlayerListText(set), "jellyfin, plex");
  // The full set is written back as the single word "every".
  EXPECT_TRUE(ParsePlayerList("every", set));
  EXPECT_EQ(PlayerListText(set), "every");
  // One unknown name fails the whole list, and a list with no names at all fails too.
  EXPECT_FALSE(ParsePlayerList("rockbox, winamp", set));
  EXPECT_FALSE(ParsePlayerList(" , ", set));
  // Every player's own name has to survive the trip through text and back.
  for (const PlayerProfile& profile : PlayerProfiles()) {
    ASSERT_TRUE(ParsePlayerList(PlayerListText(PlayerBit(profile.player)), set));
    EXPECT_EQ(set, PlayerBit(profile.player));
  }
}

// Reading depends on the kind of song as well as the place. Rockbox reads SYLT in an MP3 but not
// in a chunk song, and Navidrome reads the MP4 field only in MP4 songs.
TEST(PlayerProfiles, WhoReadsWhat) {
  struct Case {
    Player player;
    LyricsPlace place;
    SongKind kind;
    bool reads;
  } cases[] = {
      {Player::kRockbox, P::kSylt, K::kMp3, true},    {Player::kRockbox, P::kSylt, K::kChunk, false},
      {Player::kRockbox, P::kLrc8, K::kVorbis, true}, {Player::kRockbox, P::kVorbis, K::kVorbis, false},
      {Player::kFoobar2000, P::kSylt, K::kMp3, false}, {Player::kFoobar2000, P::kUslt, K::kMp3, true},
      {Player::kJellyfin, P::kSylt, K::kMp3, false},  {Player::kJellyfin, P::kElrc, K::kMp4, true},
      {Player::kNavidrome, P::kSylt, K::kChunk, true}, {Player::kNavidrome, P::kMp4, K::kMp4, true},
      {Player::kNavidrome, P::kMp4, K::kMp3, false},  {Player::kPlex, P::kUslt, K::kMp3, false},
      {Player::kGramophone, P::kTtml, K::kMp3, true}, {Player::kAppleMusic, P::kLrc, K::kMp4, false},
      {Player::kMpv, P::kLrc, K::kMp3, true},
  };
  // The message names the player, the place and the kind, so a failing row can be found.
  for (const Case& c : cases)
    EXPECT_EQ(PlayerReads(ProfileOf(c.player), c.place, c.kind), c.reads)
        << ProfileOf(c.player).title << " " << PlaceName(c.place) << " kind " << static_cast<int>(c.kind);
}

// The places an export writes for some players and a kind of song.
struct PlacesCase {
  // A bit set, which may hold several players or all of them.
  PlayerSet players;
  SongKind kind;
  // Compared as a whole vector, so both the order and any repeat count.
  std::vector<LyricsPlace> places;
};

// Places that several players share are written once. For example, Navidrome, Jellyfin and mpv on
// an MP3 give one LRC. The places come out in a fixed order, and Apple Music with a Vorbis song
// gets nothing. With every player, MP3 and chunk songs both get USLT, and no case expects SYLT.
TEST(PlayerProfiles, ExportWritesTheUnionOnce) {
  const PlacesCase cases[] = {
      {PlayerBit(Player::kRockbox), K::kMp3, {P::kLrc8}},
      {PlayerBit(Player::kFoobar2000), K::kMp3, {P::kUslt}},
      {PlayerBit(Player::kFoobar2000), K::kVorbis, {P::kVorbis}},
      {PlayerBit(Player::kFoobar2000), K::kMp4, {P::kMp4}},
      {PlayerBit(Player::kNavidrome) | PlayerBit(Player::kJellyfin) | PlayerBit(Player::kMpv), K::kMp3, {P::kLrc}},
      {PlayerBit(Player::kAppleMusic), K::kVorbis, {}},
      {kEveryPlayer, K::kMp3, {P::kLrc8, P::kLrc, P::kUslt}},
      {kEveryPlayer, K::kVorbis, {P::kLrc8, P::kLrc, P::kVorbis}},
      {kEveryPlayer, K::kMp4, {P::kLrc8, P::kLrc, P::kMp4}},
      {kEveryPlayer, K::kChunk, {P::kLrc8, P::kLrc, P::kUslt}},
  };
  for (const PlacesCase& c : cases) EXPECT_EQ(PlacesToWrite(c.players, c.kind), c.places) << PlayerTitles(c.players);
}

// Lyrics that time their words add the word-level sidecars of the players that read them; the
// embedded fields stay as they are.
TEST(PlayerProfiles, WordTimedLyricsAddTheWordSidecars) {
  const PlacesCase cases[] = {
      {PlayerBit(Player::kRockbox), K::kMp3, {P::kLrc8}},
      {PlayerBit(Player::kNavidrome), K::kMp3, {P::kLrc, P::kElrc}},
      {PlayerBit(Player::kJellyfin), K::kVorbis, {P::kLrc, P::kElrc}},
      {PlayerBit(Player::kGramophone), K::kMp4, {P::kLrc, P::kTtml}},
      {PlayerBit(Player::kNavidrome) | PlayerBit(Player::kJellyfin), K::kMp3, {P::kLrc, P::kElrc}},
      {PlayerBit(Player::kFoobar2000) | PlayerBit(Player::kMpv), K::kMp3, {P::kLrc, P::kUslt}},
      {kEveryPlayer, K::kMp3, {P::kLrc8, P::kLrc, P::kElrc, P::kTtml, P::kUslt}},
      {kEveryPlayer, K::kVorbis, {P::kLrc8, P::kLrc, P::kElrc, P::kTtml, P::kVorbis}},
  };
  for (const PlacesCase& c : cases) {
    // Word timing adds a player's word sidecar after its LRC. Navidrome adds ELRC and Gramophone
    // adds TTML, while Rockbox gains nothing beyond its LRC8.
    EXPECT_EQ(PlacesToWrite(c.players, c.kind, true), c.places) << PlayerTitles(c.players);
    // Each place written without word timing must also be written with it, so word timing only
    // adds places.
    for (LyricsPlace place : PlacesToWrite(c.players, c.kind, false))
      EXPECT_NE(std::find(c.places.begin(), c.places.end(), place), c.places.end()) << PlaceName(place);
  }
}

// An LRC sidecar keeps its word marks only when none of the players reading it shows them as text.
TEST(PlayerProfiles, SidecarsKeepWordMarksWhenEveryReaderTimesWords) {
  // The case table expects these four players to keep the word marks in both LRC and LRC8.
  const PlayerSet wordReaders = PlayerBit(Player::kRockbox) | PlayerBit(Player::kNavidrome) |
                                PlayerBit(Player::kJellyfin) | PlayerBit(Player::kGramophone);
  struct Case {
    LyricsPlace place;
    PlayerSet players;
    bool keeps;
  } cases[] = {
      {P::kLrc, wordReaders, true},
      {P::kLrc, kEveryPlayer, false},
      {P::kLrc, PlayerBit(Player::kJellyfin) | PlayerBit(Player::kMpv), false},
      {P::kLrc, PlayerBit(Player::kJellyfin) | PlayerBit(Player::kPlex), false},
      {P::kLrc, PlayerBit(Player::kJellyfin) | PlayerBit(Player::kFoobar2000), false},
      {P::kLrc, PlayerBit(Player::kJellyfin) | PlayerBit(Player::kAppleMusic), true},  // Apple reads no .lrc
      {P::kLrc8, kEveryPlayer, true},
      {P::kElrc, PlayerBit(Player::kMpv), true},
      {P::kTtml, kEveryPlayer, false},
      {P::kSrt, wordReaders, false},
      {P::kTxt, wordReaders, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SidecarKeepsWordMarks(c.place, c.players), c.keeps) << PlaceName(c.place) << " " << PlayerTitles(c.players);
  for (const PlayerProfile& profile : PlayerProfiles())
    if (profile.wordSidecar) {
      EXPECT_TRUE(*profile.wordSidecar == P::kElrc || *profile.wordSidecar == P::kTtml) << profile.title;
      EXPECT_TRUE(PlayerReads(profile, *profile.wordSidecar, K::kMp3)) << profile.title;
      EXPECT_TRUE(profile.lrcWordMarks) << profile.title;
    }
}

// Each embedded list may name only places its kind of song has, and each sidecar place must have a
// file extension.
TEST(PlayerProfiles, EmbeddedPlacesFitTheirKinds) {
  for (const PlayerProfile& profile : PlayerProfiles()) {
    for (LyricsPlace place : profile.embedMp3) EXPECT_TRUE(KindHasPlace(K::kMp3, place)) << profile.title;
    for (LyricsPlace place : profile.embedVorbis) EXPECT_TRUE(KindHasPlace(K::kVorbis, place)) << profile.title;
    for (LyricsPlace place : profile.embedMp4) EXPECT_TRUE(KindHasPlace(K::kMp4, place)) << profile.title;
    for (LyricsPlace place : profile.embedChunk) EXPECT_TRUE(KindHasPlace(K::kChunk, place)) << profile.title;
    if (profile.sidecar) {
      EXPECT_NE(SidecarExtension(*profile.sidecar), nullptr) << profile.title;
    }
  }
}

}  // namespace
}  // namespace vexalo
