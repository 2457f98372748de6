// The view's drawing surface and UI queue: a worker's drawing and calls reach the UI thread in
// the order they were made, and a worker's lease or step is never split by other drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/back_buffer.h"
#include "app/ui_queue.h"
#include "app/view_surface.h"

namespace vexalo::app {
namespace {

// A stand-in UI thread: the test's own thread, draining when it chooses.
struct FakeUi {
  std::thread::id ui = std::this_thread::get_id();
  std::atomic<int> wakes{0};
  UiQueue queue{[this] { return std::this_thread::get_id() == ui; }, [this](std::function<void()>) { ++wakes; }};
};

TEST(UiQueue, WorkerCallsRunOnTheUiThreadInOrderAndUiPostsWaitBehindThem) {
  FakeUi ui;
  std::vector<int> order;
  std::thread worker([&] {
    ui.queue.Post([&] { order.push_back(1); });
    ui.queue.Post([&] { order.push_back(2); });
  });
  worker.join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(ui.wakes.load(), 1);
  ui.queue.Post([&] { order.push_back(3); });  // behind what the worker queued
  EXPECT_TRUE(order.empty());
  ui.queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  ui.queue.Post([&] { order.push_back(4); });  // nothing waits: at once
  EXPECT_EQ(order.back(), 4);
}

TEST(UiQueue, RunGivesTheWorkerTheUiThreadsAnswer) {
  FakeUi ui;
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = ui.queue.Run([&] { return std::this_thread::get_id() == ui.ui ? 42 : -1; }); });
  while (!ui.queue.Pending()) std::this_thread::yield();
  ui.queue.Drain();
  worker.join();
  EXPECT_EQ(answer.load(), 42);
}

TEST(ViewSurface, WorkerLeaseIsDrawnWholeOnTheUiThreadAfterUiDrawing) {
  FakeUi ui;
  BackBuffer buffer(20, 10, 0);
  int changes = 0;
  ViewSurface surface(buffer, ui.queue, ViewSurface::Hooks{{}, [&] { ++changes; }});
  std::thread worker([&] {
    surface.Acquire();
    surface.FillSolid(0, 0, 20, 10, 0x0000FF);
    surface.Line(0, 5, 20, 5, 0xFF0000);
    surface.Release();
  });
  worker.join();
  EXPECT_EQ(buffer.GetPixel(3, 5), 0u) << "nothing is drawn off the UI thread";
  surface.Acquire();
  surface.SetPixel(3, 5, 0x00FF00);
  surface.Release();
  EXPECT_EQ(changes, 1);
  ui.queue.Drain();
  EXPECT_EQ(buffer.GetPixel(3, 5), 0xFF0000u);
  EXPECT_EQ(buffer.GetPixel(3, 6), 0x0000FFu);
  EXPECT_EQ(changes, 2);
}

TEST(ViewSurface, StepFromAWorkerRunsAsOneOnTheUiThreadAndReadsWhatWasDrawnBefore) {
  FakeUi ui;
  BackBuffer buffer(8, 8, 0);
  ViewSurface surface(buffer, ui.queue, ViewSurface::Hooks{});
  std::atomic<bool> stepOnUi{false};
  std::thread worker([&] {
    surface.Acquire();
    surface.SetPixel(1, 1, 0x123456);
    surface.RunStep([&](Canvas& c) {
      stepOnUi = std::this_thread::get_id() == ui.ui;
      c.SetPixel(2, 2, c.GetPixel(1, 1));
    });
    surface.Release();
  });
  worker.join();
  ui.queue.Drain();
  EXPECT_TRUE(stepOnUi.load());
  EXPECT_EQ(buffer.GetPixel(2, 2), 0x123456u);
}

// A text drawn again (a ruler label at every redraw) is rendered once for each background, and
// every drawing shows it.
TEST(ViewSurface, TextIsRenderedOnceForEachBackground) {
  FakeUi ui;
  BackBuffer buffer(20, 4, 0);
  std::vector<std::pair<std::string, Colour>> rendered;
  ViewSurface surface(buffer, ui.queue,
                      ViewSurface::Hooks{[&](const std::string& text, Colour background) {
                                           rendered.emplace_back(text, background);
                                           Picture p{static_cast<int>(text.size()), 1, {}};
                                           for (char c : text) p.pixels.push_back(RGB(static_cast<unsigned char>(c), 0, background & 0xFF));
                                           return p;
                                         },
                                         {}});
  surface.TextOnColour(0, 0, "ab", RGB(0, 0, 1));
  surface.TextOnColour(5, 1, "ab", RGB(0, 0, 1));
  surface.TextOnColour(0, 2, "ab", RGB(0, 0, 2));
  surface.TextRuns(10, 3, {Canvas::TextRun{"ab", RGB(0, 0, 1)}, Canvas::TextRun{"c", RGB(0, 0, 1)}});
  EXPECT_EQ(rendered, (std::vector<std::pair<std::string, Colour>>{{"ab", RGB(0, 0, 1)}, {"ab", RGB(0, 0, 2)}, {"c", RGB(0, 0, 1)}}));
  EXPECT_EQ(buffer.GetPixel(1, 0), RGB('b', 0, 1));
  EXPECT_EQ(buffer.GetPixel(6, 1), RGB('b', 0, 1));
  EXPECT_EQ(buffer.GetPixel(1, 2), RGB('b', 0, 2));
  EXPECT_EQ(buffer.GetPixel(11, 3), RGB('b', 0, 1));
  EXPECT_EQ(buffer.GetPixel(12, 3), RGB('c', 0, 1));
}

// The rendered texts kept are bounded (8 MB of pixels): past it the store starts afresh, and a
// text dropped from it is rendered again, still drawn right.
TEST(ViewSurface, RenderedTextsKeptAreBounded) {
  FakeUi ui;
  BackBuffer buffer(4, 1, 0);
  std::vector<std::string> rendered;
  ViewSurface surface(buffer, ui.queue,
                      ViewSurface::Hooks{[&](const std::string& text, Colour) {
                                           rendered.push_back(text);
                                           // A million pixels a text, its last letter for colour.
                                           return Picture{1 << 20, 1, std::vector<Colour>(std::size_t{1} << 20, RGB(text.back(), 0, 0))};
                                         },
                                         {}});
  for (const char* text : {"a1", "a2", "a1", "a3", "a1"}) surface.TextOnColour(0, 0, text, 0);
  EXPECT_EQ(rendered, (std::vector<std::string>{"a1", "a2", "a3", "a1"}));
  EXPECT_EQ(buffer.GetPixel(3, 0), RGB('1', 0, 0));
}

}  // namespace
}  // namespace vexalo::app
