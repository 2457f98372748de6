// Decoding the song formats other than MP3 through FFmpeg's libraries: FLAC, Ogg Vorbis, Opus,
// AAC and ALAC in MP4, and PCM in WAV and AIFF. A file is taken by what its bytes are, never by
// its name; one packet is decoded per step into the form SongBuffer holds (the first channel as
// signed 16-bit samples), so the decode worker treats it as it treats an MP3 frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexalo {

// The containers this decoder opens, told apart by their first bytes.
enum class AvContainer { None, Flac, Ogg, Mp4, Wav, Aiff };

// The container whose signature `head` (the file's first bytes; 64 bytes are enough) begins with.
// A FLAC stream behind an ID3v2 tag counts as FLAC.
AvContainer AvContainerOf(std::string_view head);

// Rates above 48 kHz are brought down to 44.1 kHz (multiples of it) or 48 kHz, rates below
// 8 kHz up to 8 kHz; the rest are kept. Files of rates below 1 kHz or above 768 kHz are refused.
int SongRateFor(int fileRate);

// What the decoder tells of an opened song.
struct AvSongFacts {
  std::string format;   // "FLAC", "Ogg Vorbis", "Opus", "Ogg FLAC", "M4A AAC", "M4A ALAC", "WAV", "AIFF"
  std::string codec;    // "AAC", "FLAC", ... (for messages)
  int fileRate = 0;     // Hz, as the file holds it
  int songRate = 0;     // Hz of the samples handed out
  int bits = 0;         // bits per sample of a lossless or PCM source; 0 for a lossy one
  bool floatSamples = false;
  int channels = 0;
  std::int64_t bitRate = 0;        // bits per second, 0 when unknown
  std::int64_t statedSamples = -1;  // the length the file states, in samples at songRate; -1 unknown
};

// "FLAC : 44100 Hz 16 bit stereo", "Opus : 48000 Hz stereo", "WAV : 44100 Hz 32 bit float mono".
std::string AvFactsText(const AvSongFacts& facts);

// One opened song. Reads through a file descriptor (never past the size the file had when opened)
// or from memory; writes nothing.
class AvSongDecoder {
 public:
  AvSongDecoder();
  ~AvSongDecoder();
  AvSongDecoder(const AvSongDecoder&) = delete;
  AvSongDecoder& operator=(const AvSongDecoder&) = delete;

  // Opens the song and decodes up to its first samples, which the first Step hands out. False,
  // with `why` in words a user understands ("not an audio file: it holds video", "encrypted AAC
  // cannot be played", ...), when the bytes are no song this decoder plays.
  bool OpenFile(const std::string& path, std::string& why);
  bool OpenMemory(std::string_view bytes, std::string& why);

  const AvSongFacts& Facts() const;

  // One packet: appends its samples to `out` and returns how many (> 0); -2 when it gave none
  // (another stream's packet, a decoder still filling); 0 at the end of the song; -1 on an error
  // that ends decoding (Error() says what; the samples before it stay good).
  int Step(std::vector<std::int16_t>& out);
  const std::string& Error() const;

  void Close();
  bool IsOpen() const;

 private:
  struct State;
  bool Open(std::string& why);
  std::unique_ptr<State> m_state;
};

// Decodes the whole song at `path` as `decode` does and counts the samples it hands out (at the
// song rate), up to its end or an error that ends decoding. False, with `why` as OpenFile says it,
// when the file does not open as a song.
bool CountAvSongSamples(const std::string& path, std::int64_t& samples, std::string& why);

// The process-wide job of the decode worker when the song is not MP3; starting it ends an MP3 job
// and starting an MP3 job ends it.
// Opens `path` for the worker. 1 on success; 0 with `why` when it cannot be opened or is no song
// (see OpenFile), or a decode worker still uses the job.
int StartAvDecodeJob(const std::string& path, std::string* why = nullptr);
bool AvDecodeJobActive();
// The job's decoder while it is active (nullptr otherwise); the worker's alone while it decodes.
AvSongDecoder* AvDecodeJobDecoder();
void EndAvDecodeJob();

}  // namespace vexalo
