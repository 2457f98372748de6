/*
 * Owns the single worker thread object. Every start first joins the previous thread, raising the
 * idle stop flag meanwhile so idle work ends early. WaitForWorker polls WorkerBusy until it
 * clears, then joins.
 */
#include "common/worker.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "common/shared_state.h"

namespace vexalo {

namespace {
std::mutex g_threadLock;
std::thread g_worker;
std::atomic<bool> g_stopIdle{false};
std::atomic<bool> g_idleRunning{false};

void JoinFinished() {
  std::lock_guard<std::mutex> hold(g_threadLock);
  // A thread cannot join itself, so the join is skipped when the caller is the worker thread.
  if (g_worker.joinable() && g_worker.get_id() != std::this_thread::get_id()) {
    g_stopIdle.store(true);
    g_worker.join();
    g_stopIdle.store(false);
  }
}
}  // namespace

bool StartIdleWork(std::function<void(const std::atomic<bool>& stop)> work) {
  if (WorkerBusy.load() != 0 || g_idleRunning.load()) return false;
  JoinFinished();
  std::lock_guard<std::mutex> hold(g_threadLock);
  // WorkerBusy is checked again under the lock, because a worker may have been announced while the
  // previous thread was being joined.
  if (WorkerBusy.load() != 0) return false;
  g_idleRunning.store(true);
  g_worker = std::thread([work = std::move(work)] {
    work(g_stopIdle);
    g_idleRunning.store(false);
  });
  return true;
}

bool IdleWorkRunning() { return g_idleRunning.load(); }

void StartWorkerThread(std::function<void()> proc) {
  JoinFinished();
  std::lock_guard<std::mutex> hold(g_threadLock);
  g_worker = std::thread(std::move(proc));
}

void WaitForWorker(const std::function<void()>& pump) {
  while (WorkerBusy.load() != 0) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  JoinFinished();
}

}  // namespace vexalo
