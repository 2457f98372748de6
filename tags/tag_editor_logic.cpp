#include "tags/tag_editor_logic.h"

#include <cstdio>

#include "tags/genre_names.h"

namespace vexalo {

TagFields CurrentTagFields;
int CurrentGenre = 0;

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

int GenreAfterShowing(const TagFields& fields, int currentGenre) {
  if (fields.Text(kTagGenre).empty()) return currentGenre;
  int genre = GenreForSlot(fields.Text(kTagGenre));
  return genre < 0 ? currentGenre : genre;
}

std::string GenreSlotText(int genre) {
  char buf[64];
  const char* name = (genre >= 0 && genre < kGenreCount) ? GenreNames[genre] : "";
  std::snprintf(buf, sizeof buf, "(%d)%s", genre, name);
  return buf;
}

void FillTagSlots(const TagEditorTexts& texts, int genre, TagFields& fields) {
  FillTagSlots(texts, GenreSlotText(genre), fields);
}

void FillTagSlots(const TagEditorTexts& texts, std::string_view genreSlot, TagFields& fields) {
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
  if (path.empty() || LastRead().path != path) return nullptr;
  for (int item = 0; item < kTagItemCount; ++item)
    if (slots.Text(item) != LastRead().fields.Text(item)) return nullptr;
  return &LastRead().fields;
}

TagFields MergeTagEdit(const TagFields& asRead, const TagFields& edited, const TagFields& now) {
  TagFields out;
  for (int item = 0; item < kTagItemCount; ++item)
    out.SetText(item, edited.Text(item) != asRead.Text(item) ? edited.Text(item) : now.Text(item));
  out.SetLengthsFromTexts();
  return out;
}

}  // namespace vexalo
