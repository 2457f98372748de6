// The tag editor's logic without its window: what the dialog shows from TagFields, which genre
// it selects, and how OK turns the edited texts and the chosen genre into the seven slots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tags/tag_fields.h"

namespace vexalo {

// Tag texts of the open MP3 file, filled on open and replaced by the editor's OK.
// UI thread only.
extern TagFields CurrentTagFields;
// The genre number OK writes: 0 at start, changed only by the list's selection, kept between
// showings. UI thread only.
extern int CurrentGenre;

// The six texts of the dialog's edit controls, in UTF-8 as the slots hold them.
struct TagEditorTexts {
  std::string track;
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string comment;
};

// What the dialog's edit controls show when it opens.
TagEditorTexts TagEditorTextsFromSlots(const TagFields& fields);

// The genre number the dialog holds after showing: the file's genre when the list finds it,
// otherwise (no genre, or one the list does not name) `currentGenre` unchanged.
int GenreAfterShowing(const TagFields& fields, int currentGenre);

// The Genre slot text for a genre number: "(%d)%s", e.g. "(17)Rock". A number outside 0-125
// gives "(n)" without a name.
std::string GenreSlotText(int genre);

// The refusal of a Year that is no year or date (its reason comes with it).
inline constexpr char kYearErrorText[] = " Year Error !!! ";
// The Year field as it is written: a year (yyyy) or a date and time as an ID3v2.4 recording time
// has them (yyyy-MM, yyyy-MM-dd, yyyy-MM-ddTHH, yyyy-MM-ddTHH:mm, yyyy-MM-ddTHH:mm:ss; a blank may
// stand for the T, as the field shows a time it read), blanks around it left out; empty for no
// year. Nothing, with `why` ("'abc' is no year or date: ..."), for any other text.
std::optional<std::string> YearFieldValue(std::string_view text, std::string& why);

// OK: clears the seven slots, stores the six texts (each cut at its capacity, TagTextCapacity), sets the Genre slot
// to `genreSlot` (a list genre as GenreSlotText gives it, or the file's own text when the user
// left the genre as it was) and every length to its text's length.
void FillTagSlots(const TagEditorTexts& texts, std::string_view genreSlot, TagFields& fields);
// The same with a genre of the list: GenreSlotText(genre).
void FillTagSlots(const TagEditorTexts& texts, int genre, TagFields& fields);

// The fields as the window last read them from the song at `path` (on open, or as its OK wrote
// them): what OK measures the user's edit against. UI thread only.
void RememberTagsAsRead(const std::string& path, const TagFields& fields);
// Those fields when they were read from `path` and the window's slots `slots` still hold them;
// nullptr for another or no file, or slots filled otherwise since.
const TagFields* TagsAsRead(const std::string& path, const TagFields& slots);

// The fields an edit writes into a file that may have changed since it was read: each field the
// edit changed from `asRead` takes the edit's text, every other field the file's text `now`, so
// another program's change to a field the user left alone stays.
TagFields MergeTagEdit(const TagFields& asRead, const TagFields& edited, const TagFields& now);

}  // namespace vexalo
