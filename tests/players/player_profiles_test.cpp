#include "players/player_profiles.h"

#include <gtest/gtest.h>

namespace vexalo {
namespace {

using P = LyricsPlace;
using K = SongKind;

TEST(PlayerProfiles, OneRowPerPlayerInOrder) {
  ASSERT_EQ(PlayerProfiles().size(), static_cast<std::size_t>(kPlayerCount));
  for (int i = 0; i < kPlayerCount; ++i) EXPECT_EQ(static_cast<int>(PlayerProfiles()[i].player), i);
}

TEST(PlayerProfiles, NamesParseInAnyCase) {
  PlayerSet set = 0;
  EXPECT_TRUE(ParsePlayerName("Rockbox", set));
  EXPECT_EQ(set, PlayerBit(Player::kRockbox));
  EXPECT_TRUE(ParsePlayerName("FOOBAR2000", set));
  EXPECT_EQ(set, PlayerBit(Player::kFoobar2000));
  EXPECT_TRUE(ParsePlayerName("every", set));
  EXPECT_EQ(set, kEveryPlayer);
  EXPECT_FALSE(ParsePlayerName("winamp", set));
  EXPECT_FALSE(ParsePlayerName("", set));
  EXPECT_EQ(PlayerTitles(PlayerBit(Player::kJellyfin) | PlayerBit(Player::kRockbox)), "Rockbox, Jellyfin");
}

TEST(PlayerProfiles, ListsOfNamesRoundTrip) {
  PlayerSet set = 0;
  EXPECT_TRUE(ParsePlayerList("rockbox, MPV", set));
  EXPECT_EQ(set, PlayerBit(Player::kRockbox) | PlayerBit(Player::kMpv));
  EXPECT_EQ(PlayerListText(set), "rockbox, mpv");
  EXPECT_TRUE(ParsePlayerList(" jellyfin,,plex ", set));
  EXPECT_EQ(PlayerListText(set), "jellyfin, plex");
  EXPECT_TRUE(ParsePlayerList("every", set));
  EXPECT_EQ(PlayerListText(set), "every");
  EXPECT_FALSE(ParsePlayerList("rockbox, winamp", set));
  EXPECT_FALSE(ParsePlayerList(" , ", set));
  for (const PlayerProfile& profile : PlayerProfiles()) {
    ASSERT_TRUE(ParsePlayerList(PlayerListText(PlayerBit(profile.player)), set));
    EXPECT_EQ(set, PlayerBit(profile.player));
  }
}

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
  for (const Case& c : cases)
    EXPECT_EQ(PlayerReads(ProfileOf(c.player), c.place, c.kind), c.reads)
        << ProfileOf(c.player).title << " " << PlaceName(c.place) << " kind " << static_cast<int>(c.kind);
}

TEST(PlayerProfiles, ExportWritesTheUnionOnce) {
  struct Case {
    PlayerSet players;
    SongKind kind;
    std::vector<LyricsPlace> places;
  } cases[] = {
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
  for (const Case& c : cases) EXPECT_EQ(PlacesToWrite(c.players, c.kind), c.places) << PlayerTitles(c.players);
}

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
