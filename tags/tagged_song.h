// The tags of songs that are no MP3, read and written through TagLib: FLAC and Ogg (Vorbis, Opus,
// FLAC) keep Vorbis comments, M4A keeps MP4 items, WAV and AIFF keep an ID3v2 tag in a chunk of
// their own (and a WAV may have a RIFF INFO list besides). The seven fields are
//   Vorbis  TRACKNUMBER TITLE ARTIST ALBUM DATE GENRE COMMENT
//   MP4     trkn ©nam ©ART ©alb ©day ©gen ©cmt
//   WAV/AIFF the ID3v2 frames an MP3 keeps them in (fields the tag lacks from a WAV's INFO list:
//           ITRK or IPRT, INAM, IART, IPRD, ICRD, IGNR, ICMT)
// and the lyrics Vorbis LYRICS (LRC text) and UNSYNCEDLYRICS (plain text), MP4 ©lyr (LRC text),
// and in WAV and AIFF the ID3v2 tag's SYLT and USLT frames. Only what an edit names changes; TagLib
// keeps every other comment, item, picture and chapter, and the chunks of a WAV (RIFF or RF64) or
// AIFF are walked and edited by riff_chunks.h, every chunk but the ID3 chunk and INFO list kept
// byte for byte. Files are rewritten safely: the edit goes into a PieceStream, and the new file is
// written beside the old one, read back, decoded to the same number of samples as the old one
// (FFmpeg, as `decode` opens it), and put in its place whole, the file held by a RewriteLock from
// the read to the rename.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tags/id3v2_source.h"
#include "tags/id3v2_writer.h"
#include "tags/song_tags.h"

namespace vexalo {

enum class TaggedKind { kFlac, kOggVorbis, kOpus, kOggFlac, kMp4, kWav, kAiff };

// "FLAC", "Ogg Vorbis", "Opus", "Ogg FLAC", "M4A", "WAV", "AIFF".
const char* TaggedKindName(TaggedKind kind);
// Whether the kind keeps its tags in Vorbis comments.
bool IsVorbisKind(TaggedKind kind);
// Whether the kind keeps its tags in an ID3v2 chunk.
bool IsChunkKind(TaggedKind kind);

// The kind of the file of `size` bytes behind `read`, by its content (a FLAC stream may follow an
// ID3v2 tag); nothing for any other file.
std::optional<TaggedKind> TaggedKindOf(const SourceReader& read, std::uint64_t size);

struct TaggedSongReading {
  TaggedKind kind = TaggedKind::kFlac;
  SongTagReading tags;  // hasFrame: the field has a comment, item or frame of its own
  std::optional<std::string> lyrics;       // LYRICS or ©lyr, UTF-8
  std::optional<std::string> plainLyrics;  // UNSYNCEDLYRICS, UTF-8
  std::optional<std::string> id3Tag;       // WAV and AIFF: the ID3v2 tag in its chunk
};

// Reads a song of one of the kinds above. False, with `why`, for any other file or one TagLib
// cannot read.
bool ReadTaggedSong(const SourceReader& read, std::uint64_t size, TaggedSongReading& out,
                    const TagTextOptions& options, std::string& why);
bool ReadTaggedSong(const std::string& path, TaggedSongReading& out, const TagTextOptions& options,
                    std::string& why);

// The tag reader of these kinds for the song-tag port (song_tags.h).
const SongTagFormat& TaggedSongTagFormat();

struct TaggedSongEdit {
  // Vorbis comments and MP4 items: the fields to set, as they are written ("" takes the field
  // away). In a WAV, the INFO texts set where its INFO list has one.
  std::optional<std::string> fields[kTagItemCount];
  std::optional<std::string> lyrics;       // LYRICS or ©lyr ("" takes it away)
  std::optional<std::string> plainLyrics;  // UNSYNCEDLYRICS
  // WAV and AIFF: the chunk's new ID3v2 tag, made from the old one ("" without one) while the
  // file is held. False, with `why`, refuses the rewrite; an empty new tag leaves the chunk out.
  std::function<TagWriteResult(const std::string& oldTag, std::string& newTag, std::string& why)> id3Tag;
};

// Writes `destination` as `source` with the edit (in place when they are one file, which must not
// be read-only). Nothing is written when the edit changes nothing in place. On any failure the
// destination is untouched and `why` says what failed.
//
// `countSamples` counts what a song decodes to, as `decode` opens it (false, with the reason, when it
// does not open); the new file must decode to as many samples as the old one before it replaces it.
// The decoder sits above this layer, so its caller hands it in.
using SongSampleCounter = std::function<bool(const std::string& path, std::int64_t& samples, std::string& why)>;
TagWriteResult WriteTaggedSong(const std::string& source, const std::string& destination, const TaggedSongEdit& edit,
                               const TagTextOptions& options, const SongSampleCounter& countSamples,
                               std::string* why = nullptr);

// The same on a song held in memory, read back as WriteTaggedSong reads it: `out` receives the new
// file. For the fuzz harnesses and tests.
TagWriteResult EditTaggedSong(std::string_view song, const TaggedSongEdit& edit, std::string& out,
                              std::string* why = nullptr);

// The seven fields of the editor written into a song of these kinds: a field counts as changed when
// the file reads otherwise now (a genre when it stands for another genre: "(17)Rock" and "Rock"
// are one), and only changed fields are written: a list genre by its name, an M4A track as numbers
// ("3" or "3/12"; other text is refused), a WAV or AIFF field into the chunk's ID3v2 tag by the MP3
// tag writer's rules, and into the WAV's INFO list where that has the field.
TagWriteResult WriteTaggedSongFields(const std::string& path, const TagFields& fields, const TagTextOptions& options,
                                     const SongSampleCounter& countSamples, std::string* why = nullptr,
                                     std::vector<std::string>* notes = nullptr);

// An M4A track text as trkn's numbers; false for a text that is no "N" or "N/TOTAL".
bool ParseTrackNumbers(std::string_view text, int& number, int& total);

}  // namespace vexalo
