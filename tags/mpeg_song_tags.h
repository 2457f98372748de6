// The tag reader of MPEG audio files: the ID3v2 tag in front (or, without one, a tag appended after
// the audio) read frame by frame as ID3v2.3 frames (id3v2_source.h), each frame's content through
// TagLib's frame classes, and fields the ID3v2 tag lacks taken from an ID3v1 tag, as mutagen and
// TagLib read them.
#pragma once

#include <cstdint>

#include "tags/id3v2_source.h"
#include "tags/song_tags.h"

namespace vexalo {

const SongTagFormat& MpegSongTagFormat();

// The reading of a file of `size` bytes behind `read`.
bool ReadMpegSongTags(const SourceReader& read, std::uint64_t size, SongTagReading& out,
                      const TagTextOptions& options, std::string& why);

// The fields that the frames of one ID3v2 tag give (no ID3v1 tag).
void ReadId3v2Fields(const Id3Tag& tag, SongTagReading& out, const TagTextOptions& options);

}  // namespace vexalo
