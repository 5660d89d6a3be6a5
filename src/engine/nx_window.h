// CNxWindow: the root of the sprite tree bound to a platform window.
//
// The window's client area, as the engine sees it, is the logical screen
// (640 × 480 unless changed): a 32-bit frame buffer of that size. A frame is
// painted rectangle by rectangle through a small paint buffer (the strip
// surface, 640 × 8 with the default cells) that stays in the cache; each
// strip is copied into the frame buffer (or into a target the caller gives,
// such as the frozen image of a transition), and when the frame is complete
// the frame buffer goes to the platform window in one piece, which uploads
// it to one streaming texture and scales it to the real window.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/nx_draw_plan.h"
#include "engine/nx_surface.h"
#include "engine/nx_tracking_sprite.h"

namespace marl::platform {
class Window;
}

namespace marl::engine {

// Passed between BeginPaint, DrawRect and EndPaint.
struct NxPaintContext {
  // Where finished rectangles go: given by the caller or, when null,
  // acquired by BeginPaint (the frame buffer, shown at EndPaint).
  NxPaintTarget* window = nullptr;
  NxPaintTarget* strip = nullptr;
  bool acquired = false;
};

class CNxWindow : public CNxTrackingSprite {
 public:
  static constexpr uint32_t kHiddenColor = 0xFF000000u;
  // The colour of a plain window before anything sets it: white.
  static constexpr uint32_t kSystemWindowColor = 0xFFFFFFFFu;

  CNxWindow();
  ~CNxWindow() override;

  // Always a root.
  CNxSprite* SetParent(CNxSprite*) override { return nullptr; }
  // Visible: the background colour (unless its alpha is 0); hidden: black.
  bool Draw(CNxSurface* target, const NxRect& rect) override;
  void DrawOver(CNxSurface*, const NxRect&) override {}
  bool SetCellSize(int width, int height) override;
  bool DrawRect(const NxRect& rect, NxPaintContext* context) override;
  bool BeginPaint(NxPaintContext* context) override;
  void EndPaint(NxPaintContext* context) override;
  void BeginWholeFrame() override;
  void EndWholeFrame() override;

  // Fails when already attached or given no window. Creates the strip
  // surface (a failure there is not reported: painting then fails) and sizes
  // the tree to the client area.
  virtual bool Attach(platform::Window* window);
  // Returns the window it was attached to (null if none).
  virtual platform::Window* Detach();
  // The client area changed size (the logical screen size).
  virtual void OnClientSize(int width, int height);

  // Paints the frame into `target` (null: the frame buffer, then shown in the
  // window). 0 when there is nowhere to paint or painting could not begin.
  bool Present(NxPaintTarget* target, bool fullRedraw, bool countFrame);
  // Returns the previous colour; the whole window is repainted.
  uint32_t SetBackgroundColor(uint32_t color);
  uint32_t GetBackgroundColor() const { return background_; }

  platform::Window* GetWindow() const { return window_; }
  CNxSurface* GetStripSurface() const { return strip_.get(); }
  // The client area's pixels as last painted (the last shown frame).
  CNxSurface* GetFrameBuffer() const { return frame_.get(); }
  int GetClientWidth() const { return clientWidth_; }
  int GetClientHeight() const { return clientHeight_; }
  // How many times a finished frame was handed to the platform window.
  int GetWindowPresents() const { return windowPresents_; }

 protected:
  // Makes the strip fit the cells: an existing one of the right height and a
  // width that is a multiple of the cell width stays.
  bool FitStripSurface();

 private:
  bool FitFrameBuffer();
  // Renders one rectangle no larger than the strip and copies it out.
  void PaintPiece(const NxRect& rect, NxPaintContext* context);

  uint32_t background_ = kSystemWindowColor;
  std::unique_ptr<CNxSurface> strip_;
  std::unique_ptr<CNxSurface> frame_;
  platform::Window* window_ = nullptr;
  int clientWidth_ = 640;
  int clientHeight_ = 480;
  int windowPresents_ = 0;
  // The frame's drawing worked out once for all its strips, while a whole
  // frame is painted.
  CNxDrawPlan plan_;
};

}  // namespace marl::engine
