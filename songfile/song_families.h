// The song file families' files, made by their families in song_file.cpp.
#pragma once

#include <memory>
#include <string>

#include "songfile/song_file.h"
#include "syncmp3/frame_lyrics.h"

namespace vexalo {

// An MP3 file: libmad decoding, the SyncMP3 layout and the ID3 tag writer, as always.
std::unique_ptr<SongFile> MakeMp3SongFile(const std::string& path);
// A FLAC, Ogg, M4A, WAV or AIFF file: FFmpeg decoding, TagLib tags and lyrics fields. `family` is
// the name FamilyName gives ("FLAC", "Ogg", "M4A", "WAV").
std::unique_ptr<SongFile> MakeTaggedSongFile(const std::string& path, const char* family);

// Lyrics found in ID3 frames (SYLT or USLT) as a song file gives them, with where they were.
SongLyrics FoundFrameLyrics(FrameLyrics frames);

}  // namespace vexalo
