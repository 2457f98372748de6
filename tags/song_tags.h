// The tags of a song file as this program shows them, whatever kind of file holds the song: the
// seven tag texts and the sign of an embedded SyncTable. Each kind of song file has a reader behind
// this port (SongTagFormat); the formats are asked in turn and the first that claims a file reads
// it: FLAC, Ogg, M4A, WAV and AIFF files through TagLib (tagged_song.h), then MPEG audio files, with
// their ID3v2 and ID3v1 tags (through TagLib's frame classes), which take any other file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tags/id3v2_source.h"
#include "tags/tag_fields.h"

namespace vexalo {

struct SongTagReading {
  TagFields fields;  // the seven texts in UTF-8 (lengths 0)
  // The SyncMP3 sign: the first TXXX frame's description as ISO-8859-1 bytes ("" when none).
  std::string syncSign;
  // Which fields came from a tag frame of their own (a field the tag lacks may still read from an
  // ID3v1 tag): a field without one is written only when the user gives it a text.
  bool hasFrame[kTagItemCount] = {};
  // What the reading skipped or took from elsewhere, one short sentence each.
  std::vector<std::string> notes;
};

class SongTagFormat {
 public:
  virtual ~SongTagFormat() = default;
  virtual const char* Name() const = 0;
  // Whether this reader takes the file whose first bytes are `head`.
  virtual bool Claims(std::string_view head) const = 0;
  // Whether it takes the file of `size` bytes behind `read`, whose first bytes are `head`: for
  // readers that must look further in (a FLAC stream behind an ID3v2 tag).
  virtual bool ClaimsFile(const SourceReader& read, std::uint64_t size, std::string_view head) const {
    (void)read;
    (void)size;
    return Claims(head);
  }
  // Reads the file's tags; false with `why` when the file cannot be read.
  virtual bool Read(int fd, std::uint64_t size, SongTagReading& out, const TagTextOptions& options,
                    std::string& why) const = 0;
};

// The readers, in the order they are asked; the last (MPEG) takes any file.
const std::vector<const SongTagFormat*>& SongTagFormats();

// Reads the tags of the regular file at `path`. False, with `why`, when it is no regular file or
// cannot be read; a file without tags reads as empty fields.
bool ReadSongTags(const std::string& path, SongTagReading& out, const TagTextOptions& options,
                  std::string* why = nullptr);

// The genre a TCON text stands for, as players show it: "(17)", "17" and "(17)Rock" stand for the
// genre list's "Rock", "RX" and "CR" for "Remix" and "Cover", numbers 126 to 191 for the names
// Winamp added; any other text stands for itself.
std::string GenreNameOf(std::string_view tconText);

// An ID3 time stamp as readers show it: year, month, day, hour, minute and second taken from the
// text's parts (split at "-", "T", ":", "/", "." and blanks) up to the first that is no number,
// written "2004-05-03 10:20:00" (a shorter form for fewer parts); "" when the year is no number.
// "0" reads "0000", "2004-5" reads "2004-05".
std::string TimeStampText(std::string_view text);

}  // namespace vexalo
