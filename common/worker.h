// The one worker thread (decode or playback). Whoever starts a worker sets WorkerBusy first; the
// worker clears it as its last act. The UI thread never waits for a worker, except at shutdown
// and before a new file is opened, where it keeps dispatching what the worker queued.
#pragma once

#include <atomic>
#include <functional>

namespace vexalo {

// Starts `proc` on a new worker thread. The caller has set WorkerBusy to 1. A previous worker
// thread, which has already cleared WorkerBusy, is joined first.
void StartWorkerThread(std::function<void()> proc);

// Work for the worker thread while no decode or playback runs (the song's analysis for the
// view). It runs without WorkerBusy and must return soon once `stop` is set: starting a worker or
// waiting for one sets it and joins the thread first, so a worker never waits more than one of
// its batches. It must not call the view: the UI thread may be joining it. False (nothing
// started) while a worker or other idle work runs.
bool StartIdleWork(std::function<void(const std::atomic<bool>& stop)> work);
bool IdleWorkRunning();

// Waits until the running worker (if any) has ended and its thread is joined, calling `pump`
// (the UI's event dispatch) between short sleeps so that queued drawing is still carried out.
void WaitForWorker(const std::function<void()>& pump = {});

}  // namespace vexalo
