/*
 * Plays queued 16-bit PCM buffers through an SDL audio device, or paces them by the clock when the
 * dummy driver is current. Queue appends buffers to a fixed ring under m_lock. The SDL callback or
 * the pacer thread drains the ring through Pull, which counts frames for PlayingFrame's estimate
 * and reports each finished buffer's index through the done callback. Open must run before Queue:
 * it resets the counters, initialises SDL audio and starts playback. When no device opens and the
 * user named no driver, it falls back once to the dummy driver. Close waits briefly for the
 * drained ring before stopping.
 */
#include "playback/sdl_audio_backend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vexalo {

namespace {

// Codes returned by Open and Queue, which ErrorText turns into text.
enum : int { kErrNotOpen = 1, kErrQueueFull = 2, kErrOpen = 3 };

// Raised once a fallback to the silent driver succeeds, and cleared by TakeNoAudioDeviceNotice.
std::atomic<bool> g_noticePending{false};
// Keeps the notice to at most one per process, even across several backends.
std::atomic<bool> g_noticeGiven{false};

bool DriverChosenByUser() {
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  // An unset or empty variable counts as no choice; a driver the user chose turns off the
  // fallback.
  return chosen && *chosen;
}

}  // namespace

const char* const kNoAudioDeviceText = " No audio device could be opened: playing without sound ";

// The exchange hands the notice to one caller only.
bool TakeNoAudioDeviceNotice() { return g_noticePending.exchange(false); }

SdlAudioBackend& DefaultSdlAudioBackend() {
  // A function-local static, built once on first call.
  static SdlAudioBackend backend;
  return backend;
}

SdlAudioBackend::~SdlAudioBackend() { Close(); }

void SdlAudioBackend::Callback(void* self, unsigned char* stream, int length) {
  // self is the userdata that OpenWithCurrentDriver gave SDL.
  static_cast<SdlAudioBackend*>(self)->Pull(stream, length);
}

void SdlAudioBackend::Pull(unsigned char* stream, int length) {
  // At most kMaxPending buffers can finish in one pull, since the ring holds no more.
  int finished[kMaxPending];
  int finishedCount = 0;
  std::size_t filled = 0;
  const std::size_t want = static_cast<std::size_t>(length);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The previous pull's frames now count as already handed. Together with m_pullTime, this is
    // the base PlayingFrame estimates from.
    m_framesBeforePull += m_framesInPull;
    m_pullTime = std::chrono::steady_clock::now();
    while (filled < want && m_count > 0) {
      Pending& p = m_pending[m_head];
      // A buffer may be taken in part; consumed keeps its place for the next pull.
      std::size_t take = std::min(want - filled, p.bytes - p.consumed);
      std::memcpy(stream + filled, p.data + p.consumed, take);
      filled += take;
      p.consumed += take;
      if (p.consumed == p.bytes) {
        finished[finishedCount++] = p.index;
        m_head = (m_head + 1) % kMaxPending;
        --m_count;
      }
    }
    // Counts pulls that leave the ring empty; Queue resets it, and Close waits for it to reach 2.
    if (m_count == 0) ++m_emptyPulls;
    // Example: 4096 bytes of stereo 16-bit data (4-byte frames) are 1024 frames.
    m_framesInPull = static_cast<std::int64_t>(filled) / m_frameBytes;
    // The shortfall is counted only while playing, and StarvedSeconds reports it.
    if (m_playing) m_starvedFrames += static_cast<std::int64_t>(want - filled) / m_frameBytes;
  }
  if (filled < want) std::memset(stream + filled, 0, want - filled);
  // The callbacks run after the lock is released, so they can call Queue, which takes the
  // non-recursive m_lock, without deadlock.
  for (int i = 0; i < finishedCount; ++i) m_onDone(finished[i]);
  m_pulled.notify_all();
}

void SdlAudioBackend::PaceByClock() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::int64_t handed = 0;
  // Room for 1024 frames, the most one pull below asks for.
  std::vector<unsigned char> sink(static_cast<std::size_t>(1024 * m_frameBytes));
  while (!m_pacerStop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Example: after 0.5 s at 44100 Hz, 22050 frames are due, handed in pulls of up to 1024
    // frames.
    const auto due = static_cast<std::int64_t>(seconds * m_rate);
    while (handed < due && !m_pacerStop.load()) {
      const std::int64_t frames = std::min<std::int64_t>(due - handed, 1024);
      Pull(sink.data(), static_cast<int>(frames * m_frameBytes));
      handed += frames;
    }
  }
}

void SdlAudioBackend::StopPacer() {
  if (!m_pacer.joinable()) return;
  m_pacerStop.store(true);
  // Both loops check m_pacerStop, so the thread leaves after at most one 5 ms sleep and the pull
  // under way.
  m_pacer.join();
}

int SdlAudioBackend::OpenWithCurrentDriver(int channels, int sampleRate) {
  const char* current = SDL_GetCurrentAudioDriver();
  // With the dummy driver current, no device is opened and m_device stays 0; the pacer thread
  // drives Pull instead, which is why Queue and Close also check m_clockPaced.
  if (current && std::strcmp(current, "dummy") == 0) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_clockPaced = true;
    m_latencyFrames = 0;
    return 0;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = sampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(channels);
  // Asks for 1024 frames per callback; SDL's actual choice comes back in have.samples.
  want.samples = 1024;
  want.callback = &SdlAudioBackend::Callback;
  want.userdata = this;
  SDL_AudioSpec have;
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (m_device == 0) {
    m_lastError = SDL_GetError();
    return -1;
  }
  // The silent drivers pace each callback's frames right after it; a real device first plays
  // what it already holds, about one buffer.
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool silent = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
  std::lock_guard<std::mutex> hold(m_lock);
  // For a real device, one buffer of have.samples frames is subtracted as latency in PlayingFrame.
  m_latencyFrames = silent ? 0 : have.samples;
  return 0;
}

int SdlAudioBackend::Open(int channels, int sampleRate, DoneCallback onDone) {
  // Closing first drains and stops any earlier device or pacer before the counters are reset.
  Close();
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_head = m_count = 0;
    m_emptyPulls = 0;
    m_framesBeforePull = m_framesInPull = 0;
    m_starvedFrames = 0;
    m_pullTime = std::chrono::steady_clock::now();
    m_rate = sampleRate;
    // Two bytes per sample per channel; fewer than one channel counts as one, so Pull never
    // divides by zero.
    m_frameBytes = 2 * std::max(1, channels);
  }
  m_onDone = std::move(onDone);
  if (!m_audioInitialised) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      m_audioInitialised = true;
    } else {
      m_lastError = SDL_GetError();
    }
  }
  bool opened = m_audioInitialised && OpenWithCurrentDriver(channels, sampleRate) == 0;
  // m_fellBack limits the fallback to once per backend.
  if (!opened && !DriverChosenByUser() && !m_fellBack.load()) {
    // No sound card: keep the playback's pace and read-outs with the silent driver.
    if (m_audioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audioInitialised = false;
    // The hint must be set before SDL audio is initialised again, so that the dummy driver is the
    // one picked.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      m_audioInitialised = true;
      opened = OpenWithCurrentDriver(channels, sampleRate) == 0;
      if (opened) {
        m_fellBack.store(true);
        if (!g_noticeGiven.exchange(true)) g_noticePending.store(true);
      }
    } else {
      m_lastError = SDL_GetError();
    }
  }
  if (!opened) return kErrOpen;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_playing = true;
  }
  // Only the dummy branch of OpenWithCurrentDriver sets m_clockPaced.
  if (m_clockPaced) {
    m_pacerStop.store(false);
    m_pacer = std::thread([this] { PaceByClock(); });
  } else {
    // Unpausing the device starts SDL's callbacks.
    SDL_PauseAudioDevice(m_device, 0);
  }
  return 0;
}

int SdlAudioBackend::Queue(int index, const unsigned char* data, std::size_t bytes) {
  if (m_device == 0 && !m_clockPaced) return kErrNotOpen;
  std::lock_guard<std::mutex> hold(m_lock);
  // A full ring is refused; room comes back as Pull finishes buffers.
  if (m_count == kMaxPending) return kErrQueueFull;
  // Only the pointer is stored, so data must stay valid until its index is reported done.
  Pending& p = m_pending[(m_head + m_count) % kMaxPending];
  p.index = index;
  p.data = data;
  p.bytes = bytes;
  p.consumed = 0;
  ++m_count;
  // New data restarts Close's count of empty pulls.
  m_emptyPulls = 0;
  return 0;
}

int SdlAudioBackend::Close() {
  if (m_device == 0 && !m_clockPaced) return 0;
  {
    std::unique_lock<std::mutex> hold(m_lock);
    // Waits only when the ring is already empty: up to 500 ms for two pulls that find nothing.
    if (m_count == 0)
      m_pulled.wait_for(hold, std::chrono::milliseconds(500), [&] { return m_emptyPulls >= 2; });
  }
  StopPacer();
  m_clockPaced = false;
  if (m_device != 0) SDL_CloseAudioDevice(m_device);
  m_device = 0;
  // Any entries still in the ring are dropped here.
  std::lock_guard<std::mutex> hold(m_lock);
  m_head = m_count = 0;
  m_playing = false;
  return 0;
}

std::int64_t EstimatePlayingFrame(std::int64_t before, std::int64_t inPull, double secondsSincePull, int rate,
                                  int latencyFrames) {
  // A negative time or rate counts as zero.
  const double since = std::max(0.0, secondsSincePull) * std::max(rate, 0);
  // Capped at the frames handed in the last pull. Example: before 10000, inPull 1024, 0.01 s at
  // 44100 Hz gives 441; minus a 1024-frame latency, that is 9417.
  const auto into = static_cast<std::int64_t>(std::min(since, static_cast<double>(inPull)));
  return std::max<std::int64_t>(0, before + into - latencyFrames);
}

std::optional<std::int64_t> SdlAudioBackend::PlayingFrame() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Before Open or after Close there is no position.
  if (!m_playing) return std::nullopt;
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_pullTime).count();
  return EstimatePlayingFrame(m_framesBeforePull, m_framesInPull, since, m_rate, m_latencyFrames);
}

double SdlAudioBackend::StarvedSeconds() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Example: 22050 starved frames at 44100 Hz is 0.5 s.
  return m_rate > 0 ? static_cast<double>(m_starvedFrames) / m_rate : 0.0;
}

std::string SdlAudioBackend::ErrorText(int code) const {
  switch (code) {
    case kErrNotOpen:
      return "audio device is not open";
    case kErrQueueFull:
      return "too many buffers queued";
    case kErrOpen:
      // Uses a general text when SDL gave no error message.
      return m_lastError.empty() ? std::string("audio device could not be opened") : m_lastError;
    default:
      return std::string();
  }
}

}  // namespace vexalo
