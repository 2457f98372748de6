/*
 * Exercises the SDL audio backend on SDL's dummy driver, so no sound hardware is needed. A device
 * is opened with a completion callback, and byte buffers are queued under integer indices. The
 * tests check three things: each buffer's index is reported once and in queue order, silence
 * played while nothing is queued is counted as starved time, and a closed backend refuses buffers
 * with a readable error text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "playback/sdl_audio_backend.h"

namespace vexalo::test {
namespace {

TEST(SdlAudioBackend, ReportsEachQueuedBufferOnceInOrder) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlAudioBackend backend;
  std::mutex lock;
  std::condition_variable signal;
  std::vector<int> done;
  // The callback fires from the audio side, so the index list is guarded by the mutex and every
  // completion wakes the waiting test thread.
  ASSERT_EQ(backend.Open(2, 44100, [&](int index) {
              std::lock_guard<std::mutex> hold(lock);
              done.push_back(index);
              signal.notify_all();
            }),
            0)
      << backend.ErrorText(3);
  // Three buffers of different sizes with distinct fill bytes, so a lost, merged or reordered
  // completion shows up in the index list.
  std::vector<unsigned char> a(4410 * 4, 1), b(100, 2), c(9000, 3);
  ASSERT_EQ(backend.Queue(0, a.data(), a.size()), 0);
  ASSERT_EQ(backend.Queue(1, b.data(), b.size()), 0);
  ASSERT_EQ(backend.Queue(2, c.data(), c.size()), 0);
  {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate guards against spurious wakeups; ten seconds is a generous limit for the dummy
    // driver's pace.
    ASSERT_TRUE(signal.wait_for(hold, std::chrono::seconds(10), [&] { return done.size() >= 3; }));
  }
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(backend.Close(), 0);
  // Close must not report any buffer a second time after all three have completed.
  EXPECT_EQ(done.size(), 3u);
}

TEST(SdlAudioBackend, CountsTheSilencePlayedWhileNothingWasQueued) {
  // With nothing queued the device plays silence: it is counted as starved time, and the heard
  // frame stays where the song's data left it.
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlAudioBackend backend;
  ASSERT_EQ(backend.Open(2, 44100, [](int) {}), 0);
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (backend.StarvedSeconds() < 0.2 && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double starved = backend.StarvedSeconds();
  ASSERT_GE(starved, 0.2) << "no starved time counted";
  // No song data was ever queued, so the heard frame must still read 0 rather than count the
  // silence.
  EXPECT_EQ(backend.PlayingFrame().value_or(-1), 0);
  EXPECT_EQ(backend.Close(), 0);
}

TEST(SdlAudioBackend, RefusesBuffersWhileClosed) {
  SdlAudioBackend backend;
  unsigned char one[4] = {};
  const int code = backend.Queue(0, one, sizeof one);
  EXPECT_NE(code, 0);
  // The nonzero code from Queue is turned back into text through ErrorText.
  EXPECT_EQ(backend.ErrorText(code), "audio device is not open");
  EXPECT_EQ(backend.Close(), 0);
}

}  // namespace
}  // namespace vexalo::test
