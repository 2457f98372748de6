// The view's drawing surface over its back buffer, for every thread. The UI thread draws straight
// into the buffer; a worker's drawing is recorded lease by lease and replayed on the UI thread
// through the UI queue, in the order it was made. So only the UI thread ever draws, a lease, a
// step or a text is never split by other drawing, and the buffer changes reach the screen
// through one present call after each. Toolkit-free: texts and skin pictures come from hooks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/back_buffer.h"
#include "app/ui_queue.h"
#include "common/canvas.h"

namespace vexalo::app {

class ViewSurface : public Canvas {
 public:
  struct Hooks {
    // A text rendered opaque on `background` (UI thread).
    std::function<Picture(const std::string& text, Colour background)> renderText;
    // The UI thread changed the buffer; its changes are to be shown (coalesced by the window).
    std::function<void()> changed;
  };

  ViewSurface(BackBuffer& buffer, UiQueue& queue, Hooks hooks);

  // Skin pictures by id, set once on the UI thread before any drawing: those drawn for scale 1
  // and, where there are, those drawn for scale 2.
  void SetPictures(std::map<int, Picture> pictures) { m_pictures = std::move(pictures); }
  void SetDoublePictures(std::map<int, Picture> pictures) { m_doubles = std::move(pictures); }
  void ClearPictures() {
    m_pictures.clear();
    m_doubles.clear();
    m_scaled.clear();
    m_texts.clear();
    m_textPixels = 0;
  }
  // Device pixels per layout pixel (UI thread): which pictures DrawBitmapPart takes. A scale
  // other than 1 and 2 takes the double pictures shrunk to it, once.
  void SetScale(double scale);

  // Around each drawing, on any thread (leases nest).
  void Acquire();
  void Release();

  void SetPixel(int x, int y, Colour c) override;
  Colour GetPixel(int x, int y) override;
  void Line(int x0, int y0, int x1, int y1, Colour c) override;
  void FillSolid(int left, int top, int right, int bottom, Colour c) override;
  void Text(int x, int y, const std::string& text) override;
  void TextOnColour(int x, int y, const std::string& text, Colour background) override;
  void TextRuns(int x, int y, const std::vector<TextRun>& runs) override;
  void DrawBitmap(int x, int y, int id) override;
  void DrawBitmapPart(int id, int srcLeft, int srcTop, int srcRight, int srcBottom, int destLeft, int destTop,
                      int destRight, int destBottom) override;
  void PutPixels(int x, int y, int width, std::vector<Colour> pixels) override;
  void RunStep(std::function<void(Canvas&)> step) override;

 private:
  struct Op {
    enum class Kind : unsigned char { Pixel, Line, Fill, Text, Bitmap, Step, BitmapPart, Pixels };
    Kind kind;
    int a = 0, b = 0, c = 0, d = 0;
    Colour colour = 0;
    std::string text;
    std::function<void(Canvas&)> step;
    Rect source{};
    Rect dest{};
    std::shared_ptr<std::vector<Colour>> pixels;
  };
  // What a worker thread has drawn in its current lease.
  struct Lease {
    std::vector<Op> ops;
    int depth = 0;
  };
  Lease& ThreadLease();
  void Record(Op op);
  void Flush();  // worker: hands the recorded lease to the UI queue
  void Replay(std::vector<Op>& ops);
  void Apply(Op& op);
  void DrawTextNow(int x, int y, const std::string& text, Colour background);
  // `text` rendered on `background` by the hook, kept for the next time (UI thread).
  const Picture& TextPicture(const std::string& text, Colour background);
  void DrawPartNow(int id, const Rect& source, const Rect& dest);
  // The picture of `id` for the scale now, and how many of its pixels make one bitmap pixel.
  const Picture* PictureForScale(int id, double& pixelsPerUnit);

  BackBuffer& m_buffer;
  UiQueue& m_queue;
  Hooks m_hooks;
  std::map<int, Picture> m_pictures;
  std::map<int, Picture> m_doubles;
  std::map<int, Picture> m_scaled;  // the double pictures shrunk to m_scale
  std::map<std::pair<Colour, std::string>, Picture> m_texts;  // rendered texts by background
  std::size_t m_textPixels = 0;                               // pixels held in m_texts
  double m_scale = 1.0;
  int m_uiDepth = 0;  // UI thread only
};

}  // namespace vexalo::app
