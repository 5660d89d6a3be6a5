// CNxTrackingSprite: a root of the sprite tree that paints itself frame by
// frame, and its update region, a grid of dirty cells.
//
// Each frame (Update) the tree's changes are collected into the region, the
// dirty cells are turned into few rectangles (odd gaps in a row are filled,
// equal runs of consecutive rows are merged, every rectangle is capped at the
// paint buffer's size) and each rectangle is painted through DrawRect between
// BeginPaint and EndPaint, which the window (nx_window.h) implements. With
// tracking off there is no region and every frame repaints the whole rect in
// blocks of the paint buffer's size. The frame-rate counter lives here too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/nx_sprite.h"

namespace marl::engine {

// What the window passes between BeginPaint, DrawRect and EndPaint
// (defined in nx_window.h); the tracking sprite only hands it on.
struct NxPaintContext;

class CNxTrackingSprite : public CNxSprite {
 public:
  class CNxTrackingUpdateRegion final : public NxDrawLocal::CNxUpdateRegion {
   public:
    // Cells are the smallest powers of two not below the requested size.
    CNxTrackingUpdateRegion(CNxTrackingSprite* owner, int width, int height, int cellWidth,
                            int cellHeight);
    void AddRect(const NxRect& rect) override;
    void MarkAll();
    // Turns the dirty cells into rectangles of at most maxWidth × maxHeight
    // pixels (in whole cells), hands each to the owner's DrawRect and clears
    // the cells.
    void ForEachRect(int maxWidth, int maxHeight, NxPaintContext* context);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cellWidth() const { return maskX_ + 1; }
    int cellHeight() const { return maskY_ + 1; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool IsDirty(int column, int row) const { return cells_[Index(column, row)] != 0; }
    void SetDirty(int column, int row, bool dirty) { cells_[Index(column, row)] = dirty ? 1 : 0; }

   private:
    size_t Index(int column, int row) const {
      return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
    }
    // Length of the dirty run from `column` in `row`, at most `cap` cells.
    int RunLength(int column, int row, int cap) const;

    CNxTrackingSprite* owner_;
    int width_;
    int height_;
    int shiftX_ = 0;
    int shiftY_ = 0;
    int maskX_ = 0;
    int maskY_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<uint8_t> cells_;
  };

  CNxTrackingSprite();
  ~CNxTrackingSprite() override;

  // Setting the rect with tracking on marks a region of the same size all
  // dirty and recreates it otherwise.
  bool SetRect(const NxRect* rect) override;
  virtual bool SetCellSize(int width, int height);
  virtual bool DrawRect(const NxRect& rect, NxPaintContext* context) = 0;
  virtual bool BeginPaint(NxPaintContext* context) = 0;
  virtual void EndPaint(NxPaintContext* context) = 0;
  // Around the painting of a frame of which every part is painted (a full
  // redraw, or no update region): nothing changes until the end, so the
  // whole frame's drawing can be worked out once. Nothing in the base.
  virtual void BeginWholeFrame() {}
  virtual void EndWholeFrame() {}

  // On: a region for the current rect (all dirty); off: no region.
  void EnableTracking(bool enable);
  bool IsTracking() const { return tracking_; }
  int GetCellWidth() const { return cellWidth_; }
  int GetCellHeight() const { return cellHeight_; }
  CNxTrackingUpdateRegion* GetRegion() const { return region_.get(); }

  // One frame: collects the changes and paints what must be painted. Returns
  // 0 only when BeginPaint failed.
  bool Update(int maxWidth, int maxHeight, NxPaintContext* context, bool fullRedraw, bool countFrame);
  // Frames per second × 1000 over the last full second, or -1 when nothing
  // new was measured since the last call.
  int GetFrameRate();

 private:
  void RebuildRegion();

  bool tracking_ = false;
  int cellWidth_ = 32;
  int cellHeight_ = 8;
  std::unique_ptr<CNxTrackingUpdateRegion> region_;
  int rateFrames_ = 0;
  uint32_t rateStart_ = 0;
  int lastRate_ = -1;
};

}  // namespace marl::engine
