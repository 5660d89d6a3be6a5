// The fixed drawing operations: the interface of nineteen operations and its
// two process-wide implementations, one for 32-bit destinations and one for
// 8-bit destinations (which implements only a subset and fails the rest).
//
// Every operation takes the destination surface, the destination rectangle
// (not yet moved by the origin), the source surface, the source rectangle
// (possibly mirrored or flipped) and a parameter block, and returns true for
// success. Operations clip for themselves. A failing operation never writes.
#pragma once

#include "engine/nx_types.h"

namespace marl::engine::NxDrawLocal {

using NxDstRect = const NxRect&;

// As defined in nx_custom_draw8.cpp, every operation here returns false without touching either
// surface, so a subclass overrides only what it supports and any other call fails.
class CNxCustomDraw {
 public:
  virtual ~CNxCustomDraw() = default;
  virtual bool BlurBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool MaskBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool CopyBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool RuleBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool OpacityBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool AlphaBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool OpacityBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                 const NxBlt& b);
  virtual bool AlphaBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                               const NxBlt& b);
  virtual bool BlurColorBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool MaskFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool FillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool BlendFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool ColorBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  virtual bool FillRectToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                               const NxBlt& b);
  virtual bool ColorBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                               const NxBlt& b);
  virtual bool GrayFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxFilter& f);
  virtual bool LinearFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                            const NxFilter& f);
  virtual bool HueFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxFilter& f);
  virtual bool InvertFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                            const NxFilter& f);
};

class CNxCustomDraw32 final : public CNxCustomDraw {
 public:
  // Returns a function-local static, so the single instance is built on the first call and the
  // same object is returned afterwards.
  static CNxCustomDraw32& Instance();
  bool BlurBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // Same size only. A 32-bit source is written through the write mask. An 8-bit source has each
  // byte copied into all four channels first, so with mask 0xFF000000 a byte 0x80 lands only in
  // the top byte.
  bool MaskBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // Takes a 32-bit or 8-bit source, and smoothing applies only to a stretched 32-bit one. An
  // in-order same-size copy between distinct 32-bit surfaces whose padding-free rows match becomes
  // a single memcpy.
  bool CopyBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool RuleBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // Opacity 0 succeeds without writing. Opacity 255 with blend type 0 and no NXBLT_FORCEBLEND
  // becomes CopyBlt. Type 7 fails, and any other non-zero type needs a same-size 32-bit source.
  bool OpacityBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // A source that is not 32-bit is drawn by OpacityBlt instead. A smoothed stretch with
  // NXBLT_SMOOTHCUT uses the cut alpha mode.
  bool AlphaBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // Both destination-alpha variants need a same-size 32-bit source and blend type 0.
  bool OpacityBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                         const NxBlt& b) override;
  bool AlphaBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                       const NxBlt& b) override;
  bool BlurColorBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // A write mask of all ones is a plain FillRect; otherwise only the masked bits of the colour are
  // stored.
  bool MaskFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // Ignores the source. Padding-free whole rows are filled as one span in pieces of at most 2^28
  // pixels, so width 4096 gives 65536 rows per piece.
  bool FillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // The colour's top byte is the opacity: 0 succeeds without writing, and 255 with type 0 and no
  // NXBLT_FORCEBLEND is FillRect.
  bool BlendFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                     const NxBlt& b) override;
  // The same-size 8-bit source is a coverage mask: each byte becomes the alpha of the colour's
  // RGB, scaled by the colour's top byte.
  bool ColorBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool FillRectToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                       const NxBlt& b) override;
  bool ColorBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                       const NxBlt& b) override;
  bool GrayFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxFilter& f) override;
  bool LinearFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                    const NxFilter& f) override;
  bool HueFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxFilter& f) override;
  bool InvertFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                    const NxFilter& f) override;
};

// Overrides FillRect, BlendFillRect, CopyBlt, OpacityBlt and MaskBlt, and also declares BlurBlt;
// every other call reaches the failing base version.
class CNxCustomDraw8 final : public CNxCustomDraw {
 public:
  static CNxCustomDraw8& Instance();
  bool BlurBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool MaskBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool CopyBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool OpacityBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool FillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  bool BlendFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                     const NxBlt& b) override;
};

// Resolves the opacity of a parameter block: 255 without NXBLT_OPACITY.
// Returns false for a value above 255 (a failure of the call).
bool NxResolveOpacity(const NxBlt& b, uint32_t& opacity);

}  // namespace marl::engine::NxDrawLocal
