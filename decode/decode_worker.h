// The decode worker: decodes the started job into SongBuffer, fills SongInfo, shows the
// Processing / Total / End Time read-outs and sets up the position slider. It reaches the
// window only through ActiveView's ViewPort and RepaintView, both of which may be absent.
#pragma once

#include <cstdint>
#include <string>

namespace vexalo {

// The worker procedure: runs the whole decode and returns 1. Whoever runs it has set
// WorkerBusy to 1; it clears WorkerBusy as its last act. It may also be called directly
// (the command-line tool and tests do) with WorkerBusy set or not.
int DecodeWorker();

// After DecodeWorker: the message it showed when the song was cut short, because memory ran out
// or a song of another format than MP3 broke off (the song holds what was decoded), else empty.
// For callers without a window.
std::string DecodeShortfallMessage();

// After DecodeWorker: the message it showed when MP3 frames at another sample rate than the
// song's first frame were left out (LeftOutFramesText), else empty. The song holds every frame
// at its own rate.
std::string DecodeLeftOutMessage();
// " Left out N frames at RATE Hz from MM:SS:hh on: the song plays at SONGRATE Hz !!! ", where
// MM:SS:hh is the song's time at which the first of them came.
std::string LeftOutFramesText(long frames, int rate, int ms, int songRate);

// Whether the last decode found a song: an MP3's Layer III frames or another format's sound.
bool SongDecoded();
// What status pane 1 tells of a song of another format than MP3 ("FLAC : 44100 Hz 16 bit
// stereo"), from its first samples on; "" for an MP3 or before.
std::string SongFormatFacts();
// " Decoding stopped at MM:SS:hh: REASON !!! ": a song of another format broke off there (a
// damaged or cut file); what came before it is kept.
std::string SongStoppedText(int ms, const std::string& reason);

// Sets WorkerBusy and starts DecodeWorker on the worker thread (common/worker.h). False, and
// nothing started, when a worker is already busy.
bool LaunchDecodeWorker();

// Sample-rate rule for a song's frame facts: 4 for 32,000, 44,100 and 48,000 Hz, else 2.
int FrameScaleFor(int sampleRate);
// Seconds of audio in one frame: 1152 / rate for frameScale 4, else 1152 / (2 x rate).
double FrameSecondsFor(int sampleRate);

// A time in whole milliseconds split for the read-outs.
struct ClockParts {
  int minutes = 0;     // not reduced to hours
  int seconds = 0;     // 0..59
  int hundredths = 0;  // 0..99
  int millis = 0;      // 0..999
};
ClockParts SplitMillis(int ms);
// `format` with three %02d (minutes, seconds, hundredths), e.g. " Total Time = %02d:%02d:%02d ".
std::string FormatClock(const char* format, int ms);

constexpr const char* kProcessingTimeFormat = " Processing Time = %02d:%02d:%02d ";
constexpr const char* kTotalTimeFormat = " Total Time = %02d:%02d:%02d ";
constexpr const char* kStartTimeFormat = " Start Time = %02d:%02d:%02d ";
constexpr const char* kEndTimeFormat = " End Time = %02d:%02d:%02d ";
constexpr const char* kNotMp3Message = " Not MP3 File !!! ";
// Decoding stopped because no more memory could be had for the samples; the song is kept as far
// as it got (minutes, seconds, hundredths).
constexpr const char* kOutOfMemoryFormat = " Not enough memory for the whole song: decoded up to %02d:%02d:%02d !!! ";
constexpr int kProgressEveryFrames = 50;
constexpr int kSliderMax = 65'535;

}  // namespace vexalo
