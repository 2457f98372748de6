/*
 * Moves tag texts between TagFields slots and the editor's texts, checks a year field, and merges
 * an edit with other fields. The genre is kept as a number and written to its slot as "(n)" and a
 * name. The fields last read are remembered for one path: TagsAsRead hands them back only while
 * that path and every slot text still match, and MergeTagEdit takes from the edit just the fields
 * that differ from them, the rest from `now`.
 */
#include "tags/tag_editor_logic.h"

#include <cstdio>

#include "tags/genre_names.h"

namespace vexalo {

TagFields CurrentTagFields;
int CurrentGenre = 0;

// The genre is left out; GenreAfterShowing turns its slot into a number.
TagEditorTexts TagEditorTextsFromSlots(const TagFields& fields) {
  TagEditorTexts t;
  t.track = fields.Text(kTagTrack);
  t.title = fields.Text(kTagTitle);
  t.artist = fields.Text(kTagArtist);
  t.album = fields.Text(kTagAlbum);
  t.year = fields.Text(kTagYear);
  t.comment = fields.Text(kTagComment);
  return t;
}

// An empty genre slot, or one GenreForSlot gives a negative number for, keeps the current genre.
int GenreAfterShowing(const TagFields& fields, int currentGenre) {
  if (fields.Text(kTagGenre).empty()) return currentGenre;
  int genre = GenreForSlot(fields.Text(kTagGenre));
  return genre < 0 ? currentGenre : genre;
}

std::string GenreSlotText(int genre) {
  char buf[64];
  // A number outside the list writes "(n)" with no name.
  const char* name = (genre >= 0 && genre < kGenreCount) ? GenreNames[genre] : "";
  std::snprintf(buf, sizeof buf, "(%d)%s", genre, name);
  return buf;
}

std::optional<std::string> YearFieldValue(std::string_view text, std::string& why) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // A blank field is accepted as "".
  if (text.empty()) return std::string();
  const std::string quoted = "'" + std::string(text) + "'";
  auto refuse = [&why, &quoted](const std::string& reason) -> std::optional<std::string> {
    why = quoted + " is no year or date: " + reason;
    return std::nullopt;
  };
  static const char kForms[] = "write a year (2001) or a date (2001-05, 2001-05-06, 2001-05-06T10:20:30)";
  // Year, month, day, hour, minute, second: digit counts and the mark before each.
  static const struct {
    int digits;
    char before;
    int least, most;
    const char* name;
  } kParts[] = {{4, 0, 0, 9999, "year"}, {2, '-', 1, 12, "month"}, {2, '-', 1, 31, "day"},
                {2, 'T', 0, 23, "hour"}, {2, ':', 0, 59, "minute"}, {2, ':', 0, 59, "second"}};
  std::string out;
  int values[6] = {};
  std::size_t pos = 0;
  int k = 0;
  // Each part needs its exact digit count and the mark before it; the loop ends where the text
  // does, so the form may stop after any part, but a part cut short is refused.
  for (; k < 6 && pos < text.size(); ++k) {
    if (k > 0) {
      const char mark = text[pos];
      // A space is taken for the 'T', but 'T' is written: "2001-05-06 10:20" gives
      // "2001-05-06T10:20".
      if (mark != kParts[k].before && !(kParts[k].before == 'T' && mark == ' ')) return refuse(kForms);
      out += kParts[k].before;
      ++pos;
    }
    int value = 0;
    for (int d = 0; d < kParts[k].digits; ++d, ++pos) {
      if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return refuse(kForms);
      value = value * 10 + (text[pos] - '0');
    }
    if (value < kParts[k].least || value > kParts[k].most)
      return refuse("there is no " + std::string(kParts[k].name) + " " + std::string(text.substr(pos - kParts[k].digits, kParts[k].digits)));
    values[k] = value;
    out.append(text.substr(pos - kParts[k].digits, kParts[k].digits));
  }
  // Anything after the last whole part is refused.
  if (pos < text.size()) return refuse(kForms);
  // The day is checked against its month only when a day was given, with the Gregorian leap rule:
  // 1900-02-29 is refused as month 02 of 1900 having 28 days.
  if (k >= 3) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = values[0], month = values[1];
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (values[2] > days)
      return refuse("month " + std::string(text.substr(5, 2)) + " of " + std::string(text.substr(0, 4)) + " has " +
                    std::to_string(days) + " days");
  }
  return out;
}

void FillTagSlots(const TagEditorTexts& texts, int genre, TagFields& fields) {
  FillTagSlots(texts, GenreSlotText(genre), fields);
}

void FillTagSlots(const TagEditorTexts& texts, std::string_view genreSlot, TagFields& fields) {
  // Cleared first so nothing from earlier fields remains; lengths are set from the texts last.
  fields.Clear();
  fields.SetText(kTagTrack, texts.track);
  fields.SetText(kTagTitle, texts.title);
  fields.SetText(kTagArtist, texts.artist);
  fields.SetText(kTagAlbum, texts.album);
  fields.SetText(kTagYear, texts.year);
  fields.SetText(kTagComment, texts.comment);
  fields.SetText(kTagGenre, genreSlot);
  fields.SetLengthsFromTexts();
}

namespace {

struct ReadTags {
  std::string path;
  TagFields fields;
};
// Holds a single path's fields; each RememberTagsAsRead replaces them.
ReadTags& LastRead() {
  static ReadTags read;
  return read;
}

}  // namespace

void RememberTagsAsRead(const std::string& path, const TagFields& fields) {
  LastRead().path = path;
  LastRead().fields = fields;
}

const TagFields* TagsAsRead(const std::string& path, const TagFields& slots) {
  // Null for an empty path, another path, or any slot whose text changed since the read.
  if (path.empty() || LastRead().path != path) return nullptr;
  for (int item = 0; item < kTagItemCount; ++item)
    if (slots.Text(item) != LastRead().fields.Text(item)) return nullptr;
  return &LastRead().fields;
}

// Example: title read "A", edited "B", now "C" gives "B"; an artist left as read takes the artist
// in `now`.
TagFields MergeTagEdit(const TagFields& asRead, const TagFields& edited, const TagFields& now) {
  TagFields out;
  for (int item = 0; item < kTagItemCount; ++item)
    out.SetText(item, edited.Text(item) != asRead.Text(item) ? edited.Text(item) : now.Text(item));
  out.SetLengthsFromTexts();
  return out;
}

}  // namespace vexalo
