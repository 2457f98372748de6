// Work over many songs on several threads, its results handed back one by one in the songs'
// order on the calling thread (so a report reads the same whatever --jobs was), with a count of
// songs done for a progress line. At most a few results wait at a time: memory stays flat however
// many songs there are.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vexalo {

// Runs `work(i)` for i in [0, count) on `jobs` threads (at least 1) and calls `done(i, result)` in
// order of i on this thread; `progress(finished, count)` after each. A worker runs at most
// 4 x jobs songs ahead of the results handed back.
template <typename Result>
void RunSongBatch(std::size_t count, int jobs, const std::function<Result(std::size_t)>& work,
                  const std::function<void(std::size_t, Result&&)>& done,
                  const std::function<void(std::size_t, std::size_t)>& progress = {}) {
  const std::size_t threads = static_cast<std::size_t>(std::max(1, jobs));
  const std::size_t ahead = 4 * threads;
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::size_t, Result> ready;
  std::size_t next = 0;       // the next song a worker takes
  std::size_t handedOut = 0;  // results handed to `done`
  auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return next >= count || next < handedOut + ahead; });
        if (next >= count) return;
        i = next++;
      }
      Result result = work(i);
      {
        std::lock_guard<std::mutex> hold(lock);
        ready.emplace(i, std::move(result));
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads && t < count; ++t) pool.emplace_back(worker);
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      done(i, work(i));
      if (progress) progress(i + 1, count);
    }
  } else {
    // With threads, this one only hands results out, in order.
    pool.emplace_back(worker);
    while (handedOut < count) {
      Result result;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return ready.count(handedOut) != 0; });
        auto it = ready.find(handedOut);
        result = std::move(it->second);
        ready.erase(it);
      }
      done(handedOut, std::move(result));
      {
        std::lock_guard<std::mutex> hold(lock);
        ++handedOut;
      }
      changed.notify_all();
      if (progress) progress(handedOut, count);
    }
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace vexalo
