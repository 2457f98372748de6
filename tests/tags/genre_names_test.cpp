/*
 * Checks the genre table and the editor logic around it. A genre number indexes GenreNames, and
 * the list the editor shows puts those numbers in the order GenreListOrder gives, which
 * GenreListLess defines and GenreListIndexOf inverts. A genre slot such as "(17)Rock" goes through
 * GenreSelectionText to the text searched for, and SelectGenreListIndex and GenreForSlot turn that
 * text into the first list entry that begins with it. The last tests cover the year field's checks
 * and how FillTagSlots and TagEditorTextsFromSlots move the seven texts between the dialog and the
 * slots.
 */
#include "tags/genre_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tags/tag_editor_logic.h"

using namespace vexalo;

namespace {

// The pinned spellings include the table's own forms, "Psychadelic" at 67 beside "Psychedelic
// Rock" at 93, "Bebob" and "A capella", so renaming any of them fails here.
TEST(GenreNames, HoldsTheListedSpellings) {
  struct Case {
    int genre;
    const char* name;
  } cases[] = {{0, "Blues"},        {14, "R&B"},          {17, "Rock"},          {29, "Jazz+Funk"},
               {40, "AlternRock"},  {60, "Top 40"},       {62, "Pop/Funk"},      {67, "Psychadelic"},
               {78, "Rock & Roll"}, {85, "Bebob"},        {90, "Avantgarde"},    {93, "Psychedelic Rock"},
               {100, "Humour"},     {113, "Tango"},       {123, "A capella"},    {125, "Dance Hall"}};
  for (const auto& c : cases) EXPECT_STREQ(GenreNames[c.genre], c.name) << c.genre;
  // Every name must hold 1 to 31 bytes, and the set ends as large as kGenreCount only if no two
  // names are equal.
  std::set<std::string> distinct;
  for (int i = 0; i < kGenreCount; ++i) {
    EXPECT_LE(std::strlen(GenreNames[i]), 31u);
    EXPECT_GT(std::strlen(GenreNames[i]), 0u);
    distinct.insert(GenreNames[i]);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kGenreCount));
}

TEST(GenreListOrder, IsTheSortedListsOrder) {
  // The expected order ignores case ("AlternRock" after "Alternative") and hyphens ("Eurodance"
  // before "Euro-House", "Folklore" before "Folk-Rock"), and a shorter name that the longer one
  // begins with stands first ("Acid", "Acid Jazz", "Acid Punk").
  const char* const expected[kGenreCount] = {
      "A capella", "Acid", "Acid Jazz", "Acid Punk", "Acoustic", "Alternative", "AlternRock", "Ambient",
      "Avantgarde", "Ballad", "Bass", "Bebob", "Big Band", "Bluegrass", "Blues", "Booty Bass", "Cabaret",
      "Celtic", "Chamber Music", "Chanson", "Chorus", "Christian Rap", "Classic Rock", "Classical", "Club",
      "Comedy", "Country", "Cult", "Dance", "Dance Hall", "Darkwave", "Death Metal", "Disco", "Dream",
      "Drum Solo", "Duet", "Easy Listening", "Electronic", "Ethnic", "Eurodance", "Euro-House",
      "Euro-Techno", "Fast Fusion", "Folk", "Folklore", "Folk-Rock", "Freestyle", "Funk", "Fusion", "Game",
      "Gangsta", "Gospel", "Gothic", "Gothic Rock", "Grunge", "Hard Rock", "Hip-Hop", "House", "Humour",
      "Industrial", "Instrumental", "Instrumental Pop", "Instrumental Rock", "Jazz", "Jazz+Funk", "Jungle",
      "Latin", "Lo-Fi", "Meditative", "Metal", "Musical", "National Folk", "Native American", "New Age",
      "New Wave", "Noise", "Oldies", "Opera", "Other", "Polka", "Pop", "Pop/Funk", "Pop-Folk", "Porn Groove",
      "Power Ballad", "Pranks", "Primus", "Progressive Rock", "Psychadelic", "Psychedelic Rock", "Punk",
      "Punk Rock", "R&B", "Rap", "Rave", "Reggae", "Retro", "Revival", "Rhythmic Soul", "Rock",
      "Rock & Roll", "Samba", "Satire", "Showtunes", "Ska", "Slow Jam", "Slow Rock", "Sonata", "Soul",
      "Sound Clip", "Soundtrack", "Southern Rock", "Space", "Speech", "Swing", "Symphonic Rock", "Symphony",
      "Tango", "Techno", "Techno-Industrial", "Top 40", "Trailer", "Trance", "Tribal", "Trip-Hop", "Vocal"};
  const auto& order = GenreListOrder();
  // Holding every number of the table exactly once makes the order a permutation, and the loop
  // then checks that GenreListIndexOf maps each number back to its place in the list.
  std::set<int> seen(order.begin(), order.end());
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kGenreCount));
  for (int i = 0; i < kGenreCount; ++i) {
    EXPECT_STREQ(GenreNames[order[i]], expected[i]) << "list index " << i;
    EXPECT_EQ(GenreListIndexOf(order[i]), i);
  }
  // Numbers outside the table, such as -1 and 126, have no list index and give -1.
  EXPECT_EQ(GenreListIndexOf(-1), -1);
  EXPECT_EQ(GenreListIndexOf(126), -1);
}

TEST(GenreListLess, IgnoresCaseAndHyphensPutsBlanksBeforeLetters) {
  // "Eurodance" comes before "Euro-House" because, once the hyphen is dropped and case is folded,
  // "eurod" sorts before "euroh".
  EXPECT_TRUE(GenreListLess("acid", "Acid Jazz"));
  EXPECT_TRUE(GenreListLess("Acid Jazz", "Acoustic"));
  EXPECT_TRUE(GenreListLess("Eurodance", "Euro-House"));
  EXPECT_TRUE(GenreListLess("R&B", "Rap"));
  // A blank sorts before a digit and a digit before a letter: "Top 40" comes before both "Top A"
  // and "Top4".
  EXPECT_TRUE(GenreListLess("Top 40", "Top A"));
  EXPECT_TRUE(GenreListLess("Top 40", "Top4"));
  EXPECT_FALSE(GenreListLess("Rock", "Rock"));
  // "Pop-Folk" and "popfolk" fold to the same text, yet exactly one of them must be the lesser, so
  // ties are broken and the order stays strict.
  EXPECT_NE(GenreListLess("Pop-Folk", "popfolk"), GenreListLess("popfolk", "Pop-Folk"));
}

// Only a leading "(n)" is stripped before the search, and case is ignored. "Euro" selects
// Eurodance (54) and "Pop" selects Pop (13), because each comes first in list order among the
// entries beginning with that text. "(1)(2)Rock" keeps "(2)Rock", which no entry begins with, and
// "(abc" has no closing parenthesis and so stays whole.
TEST(GenreSelection, SelectsFirstListEntryBeginningWithFileGenre) {
  struct Case {
    const char* slot;
    const char* selection;  // text searched for
    int genre;              // -1: nothing selected
  } cases[] = {
      {"(17)Rock", "Rock", 17},
      {"Rock", "Rock", 17},
      {"rOCK", "rOCK", 17},
      {"(17)", "", 123},  // every entry begins with the empty text: the first, A capella
      {"", "", 123},
      {"Psych", "Psych", 67},
      {"Euro", "Euro", 54},  // Eurodance stands first
      {"Pop", "Pop", 13},
      {"Pop/", "Pop/", 62},
      {"(1)(2)Rock", "(2)Rock", -1},
      {"(abc", "(abc", -1},
      {"Rockabilly", "Rockabilly", -1},
      {"A Capella", "A Capella", 123},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(GenreSelectionText(c.slot), c.selection);
    EXPECT_EQ(GenreForSlot(c.slot), c.genre);
    // When a genre is selected, the list index must lead back through GenreListOrder to the same
    // number that GenreForSlot gives.
    int index = SelectGenreListIndex(c.slot);
    if (c.genre < 0) {
      EXPECT_EQ(index, -1);
    } else {
      ASSERT_GE(index, 0);
      EXPECT_EQ(GenreListOrder()[index], c.genre);
    }
  }
}

// With "(" and 124 digits the ")" sits at position 125 and is stripped. One more digit moves it to
// 126, where the whole text is searched and nothing matches. An empty "()" is stripped as well.
TEST(GenreSelection, ClosingParenthesisCountsOnlyAtPositionsUpTo125) {
  std::string at125 = "(" + std::string(124, '9') + ")Tango";
  ASSERT_EQ(at125.find(')'), 125u);
  EXPECT_EQ(GenreSelectionText(at125), "Tango");
  EXPECT_EQ(GenreForSlot(at125), 113);
  std::string at126 = "(" + std::string(125, '9') + ")Tango";
  EXPECT_EQ(GenreSelectionText(at126), at126);
  EXPECT_EQ(GenreForSlot(at126), -1);
  EXPECT_EQ(GenreSelectionText("()Ska"), "Ska");
}

TEST(GenreSelection, ListSelectionChangeIsExactLookup) {
  // The list's own selection change looks names up exactly: case matters, a prefix such as "Roc"
  // matches nothing, and neither the empty text nor a long text finds a genre.
  EXPECT_EQ(FindGenreByName("Rock"), 17);
  EXPECT_EQ(FindGenreByName("Dance Hall"), 125);
  EXPECT_EQ(FindGenreByName("rock"), -1);
  EXPECT_EQ(FindGenreByName("Roc"), -1);
  EXPECT_EQ(FindGenreByName(""), -1);
  EXPECT_EQ(FindGenreByName("Rock" + std::string(40, 'x')), -1);
}

// GenreAfterShowing(fields, current) returns the genre that the slot selects, and otherwise
// returns current (5 here) unchanged.
TEST(TagEditorLogic, ShowingKeepsCurrentGenreWhenNothingMatches) {
  TagFields f;
  f.SetText(kTagGenre, "(17)Rock");
  EXPECT_EQ(GenreAfterShowing(f, 5), 17);
  f.SetText(kTagGenre, "Unheard Of");
  EXPECT_EQ(GenreAfterShowing(f, 5), 5);
  f.SetText(kTagGenre, "");
  EXPECT_EQ(GenreAfterShowing(f, 5), 5);  // no genre selects none
}

TEST(TagEditorLogic, GenreSlotIsNumberInParenthesesAndName) {
  // The slot holds the number in parentheses and then the table's name; 200 has no name, so only
  // "(200)" is written.
  EXPECT_EQ(GenreSlotText(17), "(17)Rock");
  EXPECT_EQ(GenreSlotText(113), "(113)Tango");
  EXPECT_EQ(GenreSlotText(67), "(67)Psychadelic");
  EXPECT_EQ(GenreSlotText(0), "(0)Blues");
  EXPECT_EQ(GenreSlotText(200), "(200)");
}

// The Year takes a year or a date and time as an ID3v2.4 recording time has them, and nothing
// else, with the reason.
TEST(TagEditorLogic, YearFieldTakesAYearOrADate) {
  struct Case {
    const char* typed;
    const char* value;  // nullptr: refused
    const char* why;    // a part of the reason
  } cases[] = {
      {"2001", "2001", ""},
      {"2001-05", "2001-05", ""},
      {"2001-05-06", "2001-05-06", ""},
      {"2001-05-06T10", "2001-05-06T10", ""},
      {"2001-05-06T10:20", "2001-05-06T10:20", ""},
      {"2001-05-06T10:20:30", "2001-05-06T10:20:30", ""},
      {"2001-05-06 10:20", "2001-05-06T10:20", ""},  // as the field shows a time it read
      {"  1999 ", "1999", ""},
      {"", "", ""},
      {"2000-02-29", "2000-02-29", ""},
      {"\xC3\xBCn\xC3\xAF" "code \xC3\xA1lbum \xEC\x95\xA8\xEB\xB2\x94", nullptr, "is no year or date: write a year"},
      {"99", nullptr, "write a year"},
      {"20011", nullptr, "write a year"},
      {"2001-5", nullptr, "write a year"},
      {"2001-05-", nullptr, "write a year"},
      {"2001/05/06", nullptr, "write a year"},
      {"2001-13", nullptr, "there is no month 13"},
      {"2001-00-10", nullptr, "there is no month 00"},
      {"2001-04-31", nullptr, "month 04 of 2001 has 30 days"},
      {"2023-02-29", nullptr, "month 02 of 2023 has 28 days"},
      {"1900-02-29", nullptr, "has 28 days"},
      {"2001-05-06T24", nullptr, "there is no hour 24"},
      {"2001-05-06T10:60", nullptr, "there is no minute 60"},
      {"2001-05-06T10:20:30Z", nullptr, "write a year"},
  };
  // A year, or a date and time down to seconds, is taken after trimming blanks, and a blank
  // between date and time becomes the 'T' that a v2.4 recording time uses. Days are checked
  // against the month and leap years: 2000-02-29 is taken, but 1900 and 2023 have only 28 days in
  // February.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string why;
    const std::optional<std::string> value = YearFieldValue(c.typed, why);
    if (c.value) {
      ASSERT_TRUE(value) << why;
      EXPECT_EQ(*value, c.value);
    } else {
      EXPECT_FALSE(value) << *value;
      // A refusal's reason must hold the expected words and must begin with the typed text in
      // single quotes.
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_EQ(why.rfind("'" + std::string(c.typed) + "'", 0), 0u) << why;
    }
  }
}

// FillTagSlots replaces the old genre text and its length of 9 with "(113)Tango" and a length of
// 10.
TEST(TagEditorLogic, OkFillsSevenSlotsAndLengths) {
  TagFields f;
  f.SetText(kTagGenre, "old genre");
  f.length[kTagGenre] = 9;
  TagEditorTexts texts{"1", "Title", "Artist", "Album", "2001", std::string(700, 'c')};
  FillTagSlots(texts, 113, f);
  EXPECT_EQ(f.Text(kTagTrack), "1");
  EXPECT_EQ(f.Text(kTagTitle), "Title");
  EXPECT_EQ(f.Text(kTagArtist), "Artist");
  EXPECT_EQ(f.Text(kTagAlbum), "Album");
  EXPECT_EQ(f.Text(kTagYear), "2001");
  EXPECT_EQ(f.Text(kTagGenre), "(113)Tango");
  EXPECT_EQ(f.Text(kTagComment), std::string(700, 'c'));  // a comment is held whole
  // In item order the lengths are the byte counts of track, title, artist, album, year, genre and
  // comment. The comment's full 700 bytes are counted.
  const int lengths[kTagItemCount] = {1, 5, 6, 5, 4, 10, 700};
  for (int i = 0; i < kTagItemCount; ++i) EXPECT_EQ(f.length[i], lengths[i]) << i;

  // Turning the slots back into dialog texts gives the same title and the whole 700-byte comment.
  TagEditorTexts shown = TagEditorTextsFromSlots(f);
  EXPECT_EQ(shown.title, "Title");
  EXPECT_EQ(shown.comment.size(), 700u);
}

}  // namespace
