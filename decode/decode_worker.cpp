#include "decode/decode_worker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "common/worker.h"
#include "decode/av_decode_job.h"
#include "decode/decode_job.h"
#include "playback/readout.h"

namespace vexalo {

namespace {

// The worker's frame area (kept apart from the playback chunk buffer; the two never overlap
// in time anyway).
unsigned char g_frameArea[kFrameScratchBytes];

// How far SongBuffer holds data from earlier songs: only that much needs clearing at the next
// start.
std::atomic<std::uint64_t> g_songHighWater{0};

SharedText g_shortfall;
SharedText g_leftOut;
SharedText g_formatFacts;
std::atomic<bool> g_songFound{false};

void ClearSongBuffer() {
  const std::uint64_t used = std::max(g_songHighWater.load(), storedBytes.load());
  storedBytes.store(0, std::memory_order_release);
  ZeroSongBytes(used);
  g_songHighWater.store(0);
}

// Bytes that one converted frame adds to SongBuffer: its left (or only) channel.
std::size_t StoredSizeOf(std::size_t bytes, int channels) {
  return channels >= 2 ? bytes / 4 * 2 : bytes & ~static_cast<std::size_t>(1);
}

// Appends the left (or only) channel of one converted frame behind `stored`; the room has been
// made usable.
void StoreFrame(const unsigned char* frame, std::size_t bytes, int channels, std::uint64_t stored) {
  unsigned char* dst = SongBuffer + stored;
  if (channels >= 2) {
    const std::size_t pairs = bytes / 4;
    for (std::size_t i = 0; i < pairs; ++i) std::memcpy(dst + 2 * i, frame + 4 * i, 2);
    return;
  }
  std::memcpy(dst, frame, StoredSizeOf(bytes, channels));
}

}  // namespace

int FrameScaleFor(int sampleRate) {
  return sampleRate == 32'000 || sampleRate == 44'100 || sampleRate == 48'000 ? 4 : 2;
}

double FrameSecondsFor(int sampleRate) {
  if (sampleRate <= 0) return 0.0;
  return FrameScaleFor(sampleRate) == 4 ? 1152.0 / sampleRate : 1152.0 / (2.0 * sampleRate);
}

ClockParts SplitMillis(int ms) {
  if (ms < 0) ms = 0;
  return ClockParts{ms / 60'000, (ms / 1'000) % 60, (ms % 1'000) / 10, ms % 1'000};
}

std::string FormatClock(const char* format, int ms) {
  const ClockParts c = SplitMillis(ms);
  char text[kTextCapacity];
  std::snprintf(text, sizeof text, format, c.minutes, c.seconds, c.hundredths);
  return text;
}

namespace {

// How a decode loop ended.
struct LoopEnd {
  int ms = 0;                // length of what was stored
  std::uint64_t stored = 0;  // bytes stored
  bool found = false;        // a song was found (its facts are set)
  bool stopped = false;      // the stop command ended it
  bool outOfMemory = false;
  std::string brokeOff;      // why a song of another format stopped before its end
  long framesLeftOut = 0;    // MP3 frames at another sample rate than the song's
  int leftOutRate = 0;       // the rate of the first of them
  int leftOutMs = 0;         // where in the song the first of them would have begun
};

bool StoreSamples(const unsigned char* bytes, std::size_t count, LoopEnd& end) {
  if (!EnsureSongBytes(end.stored + count)) {
    end.outOfMemory = true;
    return false;
  }
  std::memcpy(SongBuffer + end.stored, bytes, count);
  end.stored += count;
  g_songHighWater.store(end.stored, std::memory_order_relaxed);
  storedBytes.store(end.stored, std::memory_order_release);
  return true;
}

LoopEnd DecodeMp3Frames() {
  LoopEnd end;
  double runningSeconds = 0.0;
  long frameCounter = 0;
  int songChannels = 0;
  int songRate = 0;
  double frameSeconds = 0.0;
  FrameFacts facts;

  for (;;) {
    if (TransportCommand.load() == kCmdStop) {
      end.stopped = true;
      break;
    }
    const int got = NextFrame(g_frameArea, sizeof g_frameArea, facts);
    if (got == kStepNeedInput) continue;
    if (got <= 0) break;
    if (facts.layer != MAD_LAYER_III) break;

    if (songChannels == 0) {
      SongInfo.mode.store(facts.mode);
      songRate = facts.sampleRate;
      SongInfo.sampleRate.store(facts.sampleRate);
      SongInfo.bitRate.store(facts.bitRate);
      SongInfo.frameScale.store(FrameScaleFor(facts.sampleRate));
      frameSeconds = FrameSecondsFor(facts.sampleRate);
      SongInfo.frameSeconds.store(frameSeconds);
      songChannels = facts.mode == MAD_MODE_JOINT_STEREO || facts.mode == MAD_MODE_STEREO ? 2 : 1;
      SongInfo.channels.store(songChannels);
      SongInfo.layer.store(3);
      end.found = true;
    }

    // The song has one rate. A frame at another (a stream of another rate joined on, or a false
    // header) would play at the wrong speed and pitch, so it is left out, and the user told.
    if (facts.sampleRate != songRate) {
      if (end.framesLeftOut++ == 0) {
        end.leftOutRate = facts.sampleRate;
        end.leftOutMs = end.ms;
      }
      continue;
    }

    // The frame's own layout decides what is its left channel, so a stream whose mode changes
    // midway still stores one channel.
    const int frameChannels = TheDecodeJob.channelsIn;
    const std::size_t frameStored = StoredSizeOf(static_cast<std::size_t>(got), frameChannels);
    if (!EnsureSongBytes(end.stored + frameStored)) {
      end.outOfMemory = true;
      break;
    }
    runningSeconds += frameSeconds;
    end.ms = static_cast<int>(runningSeconds * 1000.0);
    ProgressMillis.store(end.ms);

    StoreFrame(g_frameArea, static_cast<std::size_t>(got), frameChannels, end.stored);
    end.stored += frameStored;
    g_songHighWater.store(end.stored, std::memory_order_relaxed);
    storedBytes.store(end.stored, std::memory_order_release);

    if (frameCounter % kProgressEveryFrames == 0) {
      ProgressText.Set(FormatClock(kProcessingTimeFormat, end.ms));
      ShowReadout(kIdcProgressSlot, ProgressText.Get());
    }
    ++frameCounter;
  }
  return end;
}

// A song of another format, one packet per step. Its facts are those of an MP3 of the same rate
// (a "frame" of 1,152 or 576 samples), so playing and pointing work on it unchanged.
LoopEnd DecodeOtherSong(AvSongDecoder& decoder) {
  LoopEnd end;
  const AvSongFacts& facts = decoder.Facts();
  const int rate = facts.songRate;
  const std::uint64_t frameSamples = static_cast<std::uint64_t>(FrameScaleFor(rate)) * 1152 / 2;
  std::uint64_t nextProgress = 0;
  std::vector<std::int16_t> samples;

  for (;;) {
    if (TransportCommand.load() == kCmdStop) {
      end.stopped = true;
      break;
    }
    samples.clear();
    const int got = decoder.Step(samples);
    if (got == kStepNeedInput) continue;
    if (got < 0) end.brokeOff = decoder.Error();
    // A step that breaks off may still hand out what came before the break.
    if (samples.empty()) break;

    if (!end.found) {
      SongInfo.mode.store(facts.channels >= 2 ? 3 : 0);
      SongInfo.sampleRate.store(rate);
      SongInfo.bitRate.store(static_cast<int>(std::min<std::int64_t>(facts.bitRate, 2'000'000'000)));
      SongInfo.frameScale.store(FrameScaleFor(rate));
      SongInfo.frameSeconds.store(FrameSecondsFor(rate));
      SongInfo.channels.store(facts.channels >= 2 ? 2 : 1);
      g_formatFacts.Set(AvFactsText(facts));
      end.found = true;
    }
    static_assert(sizeof(std::int16_t) == 2);
    if (!StoreSamples(reinterpret_cast<const unsigned char*>(samples.data()), samples.size() * 2, end)) break;
    const std::uint64_t count = end.stored / 2;
    end.ms = static_cast<int>(count * 1000 / static_cast<std::uint64_t>(rate));
    ProgressMillis.store(end.ms);
    if (count > nextProgress) {
      ProgressText.Set(FormatClock(kProcessingTimeFormat, end.ms));
      ShowReadout(kIdcProgressSlot, ProgressText.Get());
      nextProgress += frameSamples * kProgressEveryFrames;
      while (nextProgress < count) nextProgress += frameSamples * kProgressEveryFrames;
    }
    if (got <= 0) break;
  }
  return end;
}

}  // namespace

int DecodeWorker() {
  HoldDecodeJob(true);
  ClearSongBuffer();
  Decoding.store(1);
  PlayerState.store(kStateNoSong);
  RepaintView();

  StartTimeText.Set(FormatClock(kStartTimeFormat, 0));
  ShowReadout(kIdcStartSlot, StartTimeText.Get());

  ChunkFrames.store(4);
  storedBytes.store(0, std::memory_order_release);
  PlayerState.store(kStateWholeView);
  SongInfo.layer.store(0);
  g_songFound.store(false);
  g_formatFacts.Clear();

  AvSongDecoder* other = AvDecodeJobDecoder();
  const LoopEnd end = other ? DecodeOtherSong(*other) : DecodeMp3Frames();
  g_songFound.store(end.found);
  const int ms = end.ms;
  const std::uint64_t stored = end.stored;

  EndDecodeJob();
  EndAvDecodeJob();
  HoldDecodeJob(false);
  Decoding.store(0);

  const ClockParts total = SplitMillis(ms);
  ProgressText.Set(FormatClock(kTotalTimeFormat, ms));
  SongInfo.totalMinutes.store(total.minutes);
  SongInfo.totalSeconds.store(total.seconds);
  SongInfo.totalMillis.store(total.millis);
  EndTimeText.Set(FormatClock(kEndTimeFormat, ms));
  ShowReadout(kIdcEndSlot, EndTimeText.Get());

  if (end.found) {
    auto step = static_cast<std::uint64_t>(static_cast<double>(stored) * (1.0 / kSliderMax));
    if (step == 0) step = 1;
    SliderStepBytes.store(step);
    const int pos = static_cast<int>(std::min<std::uint64_t>(PlayPosBytes.load() / step, kSliderMax));
    SliderPos.store(pos);
    if (ViewPort* view = ActiveView.load()) {
      view->EnableSlider(true);
      view->SetSliderRange(0, kSliderMax);
      view->SetSliderPos(pos);
    }
  } else {
    PlayerState.store(kStateNoSong);
    // A stop that came before the first frame says nothing about the file: no message then
    // (it would also pop up while the window closes or another file is being chosen).
    if (!end.stopped) {
      const std::string text = other ? SongStoppedText(0, end.brokeOff) : std::string(kNotMp3Message);
      if (ViewPort* view = ActiveView.load()) view->MessageBox(text, kProductTitle, MessageStyle::Ok);
    }
  }

  RepaintView();
  // The song stays what was decoded; the user learns how far that is.
  std::string shortfall;
  if (end.found && end.outOfMemory)
    shortfall = FormatClock(kOutOfMemoryFormat, ms);
  else if (end.found && !end.brokeOff.empty())
    shortfall = SongStoppedText(ms, end.brokeOff);
  g_shortfall.Set(shortfall);
  if (!shortfall.empty())
    if (ViewPort* view = ActiveView.load()) view->MessageBox(shortfall, kProductTitle, MessageStyle::Ok);
  const std::string leftOut = end.found && end.framesLeftOut > 0
                                  ? LeftOutFramesText(end.framesLeftOut, end.leftOutRate, end.leftOutMs, SongInfo.sampleRate.load())
                                  : std::string();
  g_leftOut.Set(leftOut);
  if (!leftOut.empty())
    if (ViewPort* view = ActiveView.load()) view->MessageBox(leftOut, kProductTitle, MessageStyle::Ok);
  WorkerBusy.store(0);
  return 1;
}

bool SongDecoded() { return g_songFound.load(); }

std::string SongFormatFacts() { return g_formatFacts.Get(); }

std::string SongStoppedText(int ms, const std::string& reason) {
  const ClockParts c = SplitMillis(ms);
  char at[40];
  std::snprintf(at, sizeof at, "%02d:%02d:%02d", c.minutes, c.seconds, c.hundredths);
  return std::string(" Decoding stopped at ") + at + ": " + reason + " !!! ";
}

std::string DecodeShortfallMessage() { return g_shortfall.Get(); }

std::string DecodeLeftOutMessage() { return g_leftOut.Get(); }

std::string LeftOutFramesText(long frames, int rate, int ms, int songRate) {
  const ClockParts c = SplitMillis(ms);
  char text[160];
  std::snprintf(text, sizeof text, " Left out %ld frame%s at %d Hz from %02d:%02d:%02d on: the song plays at %d Hz !!! ",
                frames, frames == 1 ? "" : "s", rate, c.minutes, c.seconds, c.hundredths, songRate);
  return text;
}

bool LaunchDecodeWorker() {
  int idle = 0;
  if (!WorkerBusy.compare_exchange_strong(idle, 1)) return false;
  HoldDecodeJob(true);
  StartWorkerThread([] { DecodeWorker(); });
  return true;
}

}  // namespace vexalo
