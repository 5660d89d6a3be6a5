// Vector kernels written once over a small set of lane operations and
// compiled per instruction set: nx_kernels_sse2.cpp (128-bit) and
// nx_kernels_avx2.cpp (256-bit) each define a traits struct `T` and include
// this file inside their own namespace.
//
// Most kernels split pixels into their even bytes (B, R) and odd bytes (G, A),
// each in the low byte of a 16-bit word (see Halves), so that every pixel
// keeps its 32-bit lane and a per-pixel factor in that lane reaches its
// channels without shuffles. The blend types 3 to 6 and the smoothing mix
// widen pixels to four 16-bit lanes (B, G, R, A) instead. Every operation
// used works within 128-bit lanes, so both forms put every pixel back in its
// place on both widths. Blend factors are 0 for the alpha channel, so the
// destination alpha passes through the mix formula unchanged.
//
// mix(d, s, f) = d + floor((s - d) f / 256) is computed as
// (d (256 - f) + s f) >> 8: both are the same integer, and the second never
// leaves the unsigned 16-bit range (it is at most 255 * 256).
//
// Sprite-like sources are mostly fully transparent or fully opaque, so the
// source-alpha kernels look at the effective alphas of a whole vector first:
// all zero leaves the destination as it is, all 255 (normal, add and
// subtract blends) stores or adds the source colours directly.
//
// The loops fetch nothing ahead of themselves: the hardware prefetchers
// follow rows read forwards, and explicit prefetches made the loops slower.

// Requires: T, V, and the scalar reference functions of nx_pixel.h.

template <class T>
struct Widened {
  typename T::V lo, hi;
};

template <class T>
inline Widened<T> Widen(typename T::V v) {
  return {T::unpacklo8(v, T::zero()), T::unpackhi8(v, T::zero())};
}

// Per-pixel 32-bit factor -> 16-bit lanes F, F, F, 0 per pixel.
template <class T>
inline Widened<T> SpreadFactor(typename T::V f32) {
  using V = typename T::V;
  V f = T::or_(f32, T::slli32(f32, 16));
  const V colorLanes = T::set1_64(0x0000FFFFFFFFFFFFull);
  return {T::and_(T::unpacklo32(f, f), colorLanes), T::and_(T::unpackhi32(f, f), colorLanes)};
}

// (d (256 - f) + s f) >> 8 on 16-bit lanes.
template <class T>
inline typename T::V Mix16(typename T::V d, typename T::V s, typename T::V f) {
  using V = typename T::V;
  V inv = T::sub16(T::set1_16(256), f);
  return T::srli16(T::add16(T::mullo16(d, inv), T::mullo16(s, f)), 8);
}

template <class T, int Type>
inline typename T::V BlendLanes(typename T::V d, typename T::V s, typename T::V f) {
  using V = typename T::V;
  if constexpr (Type == 0) {
    return Mix16<T>(d, s, f);
  } else if constexpr (Type == 1) {
    // packus saturates the sum to 255 afterwards.
    return T::add16(d, T::srli16(T::mullo16(s, f), 8));
  } else if constexpr (Type == 2) {
    // A negative difference saturates to 0 when packed.
    return T::sub16(d, T::srli16(T::mullo16(s, f), 8));
  } else if constexpr (Type == 3) {
    V x = T::srli16(T::mullo16(T::srli16(T::mullo16(s, d), 8), T::set1_16(129)), 7);
    return Mix16<T>(d, x, f);
  } else if constexpr (Type == 4) {
    const V c255 = T::set1_16(255);
    V p = T::srli16(T::mullo16(T::sub16(c255, s), T::sub16(c255, d)), 8);
    V x = T::sub16(c255, T::srli16(T::mullo16(p, T::set1_16(129)), 7));
    return Mix16<T>(d, x, f);
  } else if constexpr (Type == 5) {
    return Mix16<T>(d, T::max16(s, d), f);
  } else {
    return Mix16<T>(d, T::min16(s, d), f);
  }
}

template <class T, int Type>
inline typename T::V BlendVector(typename T::V d, typename T::V s, const Widened<T>& f) {
  if constexpr (Type == 1 || Type == 2) {
    // floor(s F / 256) needs no destination lanes: it is narrowed to bytes
    // and added or subtracted with byte saturation (0 in the alpha lane).
    Widened<T> sw = Widen<T>(s);
    const typename T::V t =
        T::packus16(T::srli16(T::mullo16(sw.lo, f.lo), 8), T::srli16(T::mullo16(sw.hi, f.hi), 8));
    return Type == 1 ? T::adds_u8(d, t) : T::subs_u8(d, t);
  }
  Widened<T> dw = Widen<T>(d), sw = Widen<T>(s);
  return T::packus16(BlendLanes<T, Type>(dw.lo, sw.lo, f.lo), BlendLanes<T, Type>(dw.hi, sw.hi, f.hi));
}

// Pixels split into two vectors of 16-bit words, each channel in the low
// byte of its word: `even` holds B and R, `odd` holds G and A. Arithmetic on
// them needs no unpacking or packing, and each pixel stays in its own 32-bit
// lane, so a per-pixel factor in a 32-bit lane lines up with its channels.
template <class T>
struct Halves {
  typename T::V even, odd;
};

template <class T>
inline Halves<T> Split(typename T::V v) {
  return {T::and_(v, T::set1_32(0x00FF00FFu)), T::srli16(v, 8)};
}

// Every word must hold a value of 0..255.
template <class T>
inline typename T::V Join(const Halves<T>& h) {
  return T::or_(h.even, T::slli16(h.odd, 8));
}

// A per-pixel factor (0..256 in the low word of each 32-bit lane, 0 in the
// high word) in both words, for the even half. The odd half uses the factor
// as it is, which gives the alpha word a factor of 0.
template <class T>
inline typename T::V EvenFactor(typename T::V f32) {
  return T::or_(f32, T::slli32(f32, 16));
}

// The normal blend mix(d, s, f) of B, G and R with the destination alpha
// kept. d 256 + (s - d) f equals d (256 - f) + s f, which is at most
// 255 * 256, so it is exact in wrapping 16-bit arithmetic.
template <class T>
inline typename T::V BlendNormalHalves(typename T::V d, const Halves<T>& s, typename T::V f32) {
  using V = typename T::V;
  const V oddBytes = T::set1_32(0xFF00FF00u);
  const V dEven = T::and_(d, T::set1_32(0x00FF00FFu)), dOdd = T::srli16(d, 8);
  const V even = T::add16(T::slli16(d, 8), T::mullo16(T::sub16(s.even, dEven), EvenFactor<T>(f32)));
  const V odd = T::add16(T::and_(d, oddBytes), T::mullo16(T::sub16(s.odd, dOdd), f32));
  return T::or_(T::srli16(even, 8), T::and_(odd, oddBytes));
}

// floor(s f / 256) of B, G and R as bytes (0 in the alpha byte), the term
// the add and subtract blends apply with byte saturation.
template <class T>
inline typename T::V ScaledColor(const Halves<T>& s, typename T::V f32) {
  const typename T::V even = T::srli16(T::mullo16(s.even, EvenFactor<T>(f32)), 8);
  return T::or_(even, T::and_(T::mullo16(s.odd, f32), T::set1_32(0x0000FF00u)));
}

// The same term straight from whole pixels, with one operation less: a
// channel c in the high byte of a word times f (0..256) has floor(c f / 256)
// as the high half of its product, which the unsigned high multiply keeps.
// The alpha word of the odd half is multiplied by the factor's high word, 0.
template <class T>
inline typename T::V ScaledPixels(typename T::V s, typename T::V f32) {
  const typename T::V even = T::mulhi_u16(T::slli16(s, 8), EvenFactor<T>(f32));
  const typename T::V odd = T::mulhi_u16(T::and_(s, T::set1_32(0x0000FF00u)), f32);
  return T::or_(even, T::slli16(odd, 8));
}

// Blend types 0, 1 and 2 from whole source pixels.
template <class T, int Type>
inline typename T::V BlendPixels(typename T::V d, typename T::V s, typename T::V f32) {
  if constexpr (Type == 0) {
    return BlendNormalHalves<T>(d, Split<T>(s), f32);
  } else if constexpr (Type == 1) {
    return T::adds_u8(d, ScaledPixels<T>(s, f32));
  } else {
    return T::subs_u8(d, ScaledPixels<T>(s, f32));
  }
}

// Blend types 0, 1 and 2 from split source pixels.
template <class T, int Type>
inline typename T::V BlendHalves(typename T::V d, const Halves<T>& s, typename T::V f32) {
  if constexpr (Type == 0) {
    return BlendNormalHalves<T>(d, s, f32);
  } else if constexpr (Type == 1) {
    return T::adds_u8(d, ScaledColor<T>(s, f32));
  } else {
    return T::subs_u8(d, ScaledColor<T>(s, f32));
  }
}

// The scalar tail for the last pixels of a span.
template <int Mode, int Type>
inline uint32_t BlendOne(uint32_t d, uint32_t s, const NxSpanParams& p) {
  uint32_t a = Mode == kNxAlphaConst ? p.opacity : NxMul(p.opacity, s >> 24);
  int f = static_cast<int>(Mode == kNxAlphaSourceCut ? NxF3(a) : NxF(a));
  return NxBlendPixelF(Type, d, s, f);
}

template <class T, int Type>
void BlendConst(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const V f32 = T::set1_32(NxF(p.opacity));
  const Widened<T> f = SpreadFactor<T>(f32);
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    if constexpr (Type <= 2) {
      T::store(dst + i, BlendPixels<T, Type>(T::load(dst + i), T::load(src + i), f32));
    } else {
      T::store(dst + i, BlendVector<T, Type>(T::load(dst + i), T::load(src + i), f));
    }
  }
  for (; i < n; ++i) dst[i] = BlendOne<kNxAlphaConst, Type>(dst[i], src[i], p);
}

// a = mul[opacity][sa] = (v + 127) / 255 with v = opacity sa (at most
// 65025), computed as floor((v + 127) * 32897 / 2^23), which is exact over
// that range; all in the low 16-bit word of each lane. With opacity 255 it
// is sa.
template <class T, bool FullOpacity>
inline typename T::V EffectiveAlpha(typename T::V s, typename T::V opacity) {
  using V = typename T::V;
  V sa = T::srli32(s, 24);
  if constexpr (FullOpacity) {
    return sa;
  } else {
    V n = T::add16(T::mullo16(sa, opacity), T::set1_32(127));
    return T::srli16(T::mulhi_u16(n, T::set1_32(32897)), 7);
  }
}

// The blend factor of effective alphas in 32-bit lanes: F(a) = a + (a > 0),
// or for the cut mode F3(a) = 0 up to 2 and a + 1 above. The add and
// subtract blends take a + 1 in place of F(a): at a = 0 the term
// floor(s (a + 1) / 256) is 0 for every channel value, as with F(0) = 0.
template <class T, int Mode, int Type>
inline typename T::V SourceFactor(typename T::V a) {
  using V = typename T::V;
  if constexpr (Mode == kNxAlphaSourceCut) {
    V gt2 = T::cmpgt32(a, T::set1_32(2));
    return T::and_(T::sub32(a, gt2), gt2);
  } else if constexpr (Type == 1 || Type == 2) {
    return T::add32(a, T::set1_32(1));
  } else {
    return T::sub32(a, T::cmpgt32(a, T::zero()));
  }
}

// The preparing stages, fused into the blend loop of the sprite paths: bit 0
// gray, bit 1 tone, bit 2 colour, applied in that order.
constexpr int kStageGray = 1, kStageTone = 2, kStageColor = 4;

// The constants of the stages in `stages`; those of the other stages stay
// zero, so that a loop without stages does not pay for them on every span.
template <class T>
struct StageConstants {
  using V = typename T::V;
  V grayEvenWeights{}, grayOddWeights{}, grayF{}, grayInv{}, grayFOdd{}, grayInvOdd{};
  V toneAdd{}, toneSub{};
  V colorInv{}, colorInvOdd{}, colorEven{}, colorOdd{};
  StageConstants(const NxSpanParams& p, int stages) {
    if (stages & kStageGray) {
      // Gray: Y = (29 B + 150 G + 77 R) >> 8, then mix(c, Y, F(gray)); the
      // alpha word of the odd half gets the factor 0 (and 256 - 0).
      const uint32_t gf = NxF(p.gray);
      grayEvenWeights = T::set1_32(29u | (77u << 16));
      grayOddWeights = T::set1_32(150u);
      grayF = T::set1_32(gf | (gf << 16));
      grayInv = T::set1_32((256 - gf) | ((256 - gf) << 16));
      grayFOdd = T::set1_32(gf);
      grayInvOdd = T::set1_32((256 - gf) | (256u << 16));
    }
    if (stages & kStageTone) {
      // Tone in saturating bytes; the alpha byte adds and subtracts 0.
      toneAdd = T::set1_32(p.toneAdd[0] | (p.toneAdd[1] << 8) | (p.toneAdd[2] << 16));
      toneSub = T::set1_32(p.toneSub[0] | (p.toneSub[1] << 8) | (p.toneSub[2] << 16));
    }
    if (stages & kStageColor) {
      // Colour: c (256 - f) + colour f, the second product precomputed.
      const uint32_t cf = NxF(p.color >> 24);
      const uint32_t b = p.color & 0xFF, g = (p.color >> 8) & 0xFF, r = (p.color >> 16) & 0xFF;
      colorInv = T::set1_32((256 - cf) | ((256 - cf) << 16));
      colorInvOdd = T::set1_32((256 - cf) | (256u << 16));
      colorEven = T::set1_32((b * cf) | ((r * cf) << 16));
      colorOdd = T::set1_32(g * cf);
    }
  }
};

template <class T>
inline Halves<T> GrayHalves(const Halves<T>& h, const StageConstants<T>& c) {
  using V = typename T::V;
  const V sum = T::add32(T::madd16(h.even, c.grayEvenWeights), T::madd16(h.odd, c.grayOddWeights));
  const V y = T::srli32(sum, 8);
  const V yy = T::or_(y, T::slli32(y, 16));
  return {T::srli16(T::add16(T::mullo16(h.even, c.grayInv), T::mullo16(yy, c.grayF)), 8),
          T::srli16(T::add16(T::mullo16(h.odd, c.grayInvOdd), T::mullo16(yy, c.grayFOdd)), 8)};
}

template <class T>
inline Halves<T> ColorHalves(const Halves<T>& h, const StageConstants<T>& c) {
  return {T::srli16(T::add16(T::mullo16(h.even, c.colorInv), c.colorEven), 8),
          T::srli16(T::add16(T::mullo16(h.odd, c.colorInvOdd), c.colorOdd), 8)};
}

// Gray, tone and colour of one vector, as split pixels ready to blend. Gray
// and colour work on split pixels, tone on bytes.
template <class T, int Stages>
inline Halves<T> Prepare(typename T::V s, const StageConstants<T>& c) {
  constexpr bool gray = (Stages & kStageGray) != 0, tone = (Stages & kStageTone) != 0;
  Halves<T> h;
  if constexpr (gray && tone) s = Join<T>(GrayHalves<T>(Split<T>(s), c));
  if constexpr (tone) s = T::subs_u8(T::adds_u8(s, c.toneAdd), c.toneSub);
  if constexpr (gray && !tone) {
    h = GrayHalves<T>(Split<T>(s), c);
  } else {
    h = Split<T>(s);
  }
  if constexpr ((Stages & kStageColor) != 0) h = ColorHalves<T>(h, c);
  return h;
}

template <int Stages>
inline uint32_t PrepareOne(uint32_t px, const NxSpanParams& p) {
  if constexpr ((Stages & kStageGray) != 0) px = NxGrayPixel(px, p.gray);
  if constexpr ((Stages & kStageTone) != 0) px = NxTonePixel(px, p.toneAdd, p.toneSub);
  if constexpr ((Stages & kStageColor) != 0) px = NxColorPixel(px, p.color);
  return px;
}

// The blend of source pixels weighed by their alpha, with the stages of
// `Stages` applied to them first, for one block of K vectors. Sources are
// mostly wholly transparent or opaque, so the block is looked at first:
// effective alphas all 0 leave the destination as it is (the stages are
// skipped too: nothing they do can show); all 255 (normal, add and subtract
// blends) turn the blend into a store or a saturating sum of the prepared
// colours. Any other block takes the general formula for every vector, which
// is exact for clear and opaque pixels as well, so that no vector of the
// block branches on its own.
template <class T, int K, int Stages, int Mode, int Type, bool FullOpacity>
inline void BlendSourceBlock(uint32_t* dst, const uint32_t* src, typename T::V opacity,
                             const StageConstants<T>& c) {
  using V = typename T::V;
  const V zero = T::zero();
  const V alphaMask = T::set1_32(0xFF000000u);
  constexpr bool kOpaqueShortcut = FullOpacity && Type <= 2 && Mode != kNxAlphaSourceCut;
  V s[K], f[K];
  for (int k = 0; k < K; ++k) s[k] = T::load(src + k * T::N);
  if constexpr (FullOpacity) {
    // The effective alpha is the source alpha: the alpha bytes are tested
    // directly.
    V any = s[0];
    for (int k = 1; k < K; ++k) any = T::or_(any, s[k]);
    if (T::allZeroUnder(any, alphaMask)) return;
    if constexpr (kOpaqueShortcut) {
      V all = s[0];
      for (int k = 1; k < K; ++k) all = T::and_(all, s[k]);
      if (T::allOnesUnder(all, alphaMask)) {
        // F = 256: the normal blend gives the source colours, the add and
        // subtract blends saturating byte sums.
        for (int k = 0; k < K; ++k) {
          uint32_t* out = dst + k * T::N;
          const V color = T::andnot(alphaMask, Stages == 0 ? s[k] : Join<T>(Prepare<T, Stages>(s[k], c)));
          if constexpr (Type == 0) {
            T::store(out, T::or_(color, T::and_(alphaMask, T::load(out))));
          } else if constexpr (Type == 1) {
            T::store(out, T::adds_u8(T::load(out), color));
          } else {
            T::store(out, T::subs_u8(T::load(out), color));
          }
        }
        return;
      }
    }
    for (int k = 0; k < K; ++k) f[k] = SourceFactor<T, Mode, Type>(T::srli32(s[k], 24));
  } else {
    V a[K], visible[K];
    for (int k = 0; k < K; ++k) {
      a[k] = EffectiveAlpha<T, false>(s[k], opacity);
      visible[k] = T::cmpgt32(a[k], zero);
    }
    V any = visible[0];
    for (int k = 1; k < K; ++k) any = T::or_(any, visible[k]);
    if (T::movemask8(any) == 0) return;
    for (int k = 0; k < K; ++k) {
      // F(a) = a + (a > 0), from the comparison just made.
      if constexpr (Mode == kNxAlphaSource && Type == 0) {
        f[k] = T::sub32(a[k], visible[k]);
      } else {
        f[k] = SourceFactor<T, Mode, Type>(a[k]);
      }
    }
  }
  for (int k = 0; k < K; ++k) {
    uint32_t* out = dst + k * T::N;
    const V d = T::load(out);
    if constexpr (Type <= 2) {
      if constexpr (Stages == 0) {
        T::store(out, BlendPixels<T, Type>(d, s[k], f[k]));
      } else {
        T::store(out, BlendHalves<T, Type>(d, Prepare<T, Stages>(s[k], c), f[k]));
      }
    } else {
      static_assert(Stages == 0, "the other blend types have no fused stages");
      T::store(out, BlendVector<T, Type>(d, s[k], SpreadFactor<T>(f[k])));
    }
  }
}

// At full opacity, where a vector's work is short, blocks of 8 pixels (two
// vectors at 128 bits, one at 256): half the tests and branches of one test
// per 4 pixels, measured faster for the add blend at 128 bits. With an
// opacity the stages and the effective alpha make every vector's work long,
// and testing each vector on its own skips more of it. Then single vectors
// and a scalar tail.
template <class T, int Stages, int Mode, int Type, bool FullOpacity>
inline void BlendSourceSpan(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p,
                            typename T::V opacity, const StageConstants<T>& c) {
  constexpr int K = FullOpacity && T::N < 8 ? 8 / T::N : 1;
  int i = 0;
  for (; i + K * T::N <= n; i += K * T::N) {
    BlendSourceBlock<T, K, Stages, Mode, Type, FullOpacity>(dst + i, src + i, opacity, c);
  }
  for (; i + T::N <= n; i += T::N) {
    BlendSourceBlock<T, 1, Stages, Mode, Type, FullOpacity>(dst + i, src + i, opacity, c);
  }
  for (; i < n; ++i) {
    const uint32_t a = NxMul(p.opacity, src[i] >> 24);
    const uint32_t f = Mode == kNxAlphaSourceCut ? NxF3(a) : NxF(a);
    dst[i] = NxBlendPixelF(Type, dst[i], PrepareOne<Stages>(src[i], p), static_cast<int>(f));
  }
}

template <class T, int Stages, int Mode, int Type, bool FullOpacity>
void BlendSourceLoop(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  const StageConstants<T> c(p, Stages);
  BlendSourceSpan<T, Stages, Mode, Type, FullOpacity>(dst, src, n, p, T::set1_32(p.opacity), c);
}

// The rows form: the constants are set up once for the rectangle.
template <class T, int Stages, int Mode, int Type, bool FullOpacity>
void BlendSourceRowsLoop(uint8_t* dst, ptrdiff_t dstStep, const uint8_t* src, ptrdiff_t srcStep, int n, int h,
                         const NxSpanParams& p) {
  const StageConstants<T> c(p, Stages);
  const typename T::V opacity = T::set1_32(p.opacity);
  for (int y = 0; y < h; ++y) {
    BlendSourceSpan<T, Stages, Mode, Type, FullOpacity>(reinterpret_cast<uint32_t*>(dst + y * dstStep),
                                                        reinterpret_cast<const uint32_t*>(src + y * srcStep), n, p,
                                                        opacity, c);
  }
}

template <class T, int Stages, int Mode, int Type>
void BlendSourceRows(uint8_t* dst, ptrdiff_t dstStep, const uint8_t* src, ptrdiff_t srcStep, int n, int h,
                     const NxSpanParams& p) {
  if (p.opacity == 255) {
    BlendSourceRowsLoop<T, Stages, Mode, Type, true>(dst, dstStep, src, srcStep, n, h, p);
  } else {
    BlendSourceRowsLoop<T, Stages, Mode, Type, false>(dst, dstStep, src, srcStep, n, h, p);
  }
}

template <class T, int Stages, int Mode, int Type>
void BlendSource(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  if (p.opacity == 255) {
    BlendSourceLoop<T, Stages, Mode, Type, true>(dst, src, n, p);
  } else {
    BlendSourceLoop<T, Stages, Mode, Type, false>(dst, src, n, p);
  }
}

// The constant-alpha blend with fused stages.
template <class T, int Stages, int Type>
void BlendConstStages(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const V f32 = T::set1_32(NxF(p.opacity));
  const StageConstants<T> c(p, Stages);
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    T::store(dst + i, BlendHalves<T, Type>(T::load(dst + i), Prepare<T, Stages>(T::load(src + i), c), f32));
  }
  for (; i < n; ++i) {
    dst[i] = NxBlendPixelF(Type, dst[i], PrepareOne<Stages>(src[i], p), static_cast<int>(NxF(p.opacity)));
  }
}

// The destination-alpha composite (see NxDestAlphaPixel): each colour
// channel mixed by F(W[da][a]), the alpha replaced by U[da][a]. W has no
// cheap closed form, so F(W) and U come from the tables' `over` words, one
// indexed load a pixel. Two cases need no table: a wholly transparent
// destination vector, as on a freshly cleared bitmap, takes the source
// colours with alpha a (W[0][a] = 255, so F = 256; U[0][a] = a); and where
// every effective alpha is 0 and no destination pixel is transparent,
// nothing changes (W[da][0] = 0, U[da][0] = da for da > 0).
template <class T, int Mode, bool FullOpacity>
void DestAlphaLoop(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const uint32_t* over = &NxGetTables().over[0][0];
  const V opacity = T::set1_32(p.opacity);
  const V zero = T::zero();
  const V rgb = T::set1_32(0x00FFFFFFu);
  const V lowWord = T::set1_32(0xFFFFu);
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    const V s = T::load(src + i);
    const V a = Mode == kNxAlphaConst ? opacity : EffectiveAlpha<T, FullOpacity>(s, opacity);
    const V d = T::load(dst + i);
    const V da = T::srli32(d, 24);
    const int clear = T::movemask8(T::cmpeq32(da, zero));
    if (clear == T::kAllLanes) {
      T::store(dst + i, T::or_(T::and_(s, rgb), T::slli32(a, 24)));
      continue;
    }
    if (clear == 0 && T::movemask8(T::cmpeq32(a, zero)) == T::kAllLanes) continue;
    const V x = T::lookup32(over, T::or_(T::slli32(da, 8), a));
    const V mixed = BlendNormalHalves<T>(d, Split<T>(s), T::and_(x, lowWord));
    T::store(dst + i, T::or_(T::and_(mixed, rgb), T::slli32(T::srli32(x, 16), 24)));
  }
  for (; i < n; ++i) {
    const uint32_t a = Mode == kNxAlphaConst ? p.opacity : NxMul(p.opacity, src[i] >> 24);
    dst[i] = NxDestAlphaPixel(dst[i], src[i], a);
  }
}

template <class T, int Mode>
void DestAlphaVector(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  if (p.opacity == 255) {
    DestAlphaLoop<T, Mode, true>(dst, src, n, p);
  } else {
    DestAlphaLoop<T, Mode, false>(dst, src, n, p);
  }
}

// The separate stage kernels, for the paths without a fused loop.

// Whether every pixel of the vector has alpha 0. With NxSpanParams::skipClear
// the stages pass such groups through unchanged: the blend that follows
// gives them effective alpha 0 and leaves the destination as it is.
template <class T>
inline bool AllClear(typename T::V v) {
  return T::movemask8(T::cmpeq32(T::srli32(v, 24), T::zero())) == T::kAllLanes;
}

// Tone in saturating byte arithmetic: min(255, c + add) then max(0, x - sub).
// The alpha lanes add and subtract 0.
template <class T>
void ToneVector(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const uint32_t addWord = p.toneAdd[0] | (p.toneAdd[1] << 8) | (p.toneAdd[2] << 16);
  const uint32_t subWord = p.toneSub[0] | (p.toneSub[1] << 8) | (p.toneSub[2] << 16);
  const V add = T::set1_32(addWord), sub = T::set1_32(subWord);
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    const V v = T::load(in + i);
    if (p.skipClear && AllClear<T>(v)) {
      T::store(out + i, v);
      continue;
    }
    T::store(out + i, T::subs_u8(T::adds_u8(v, add), sub));
  }
  for (; i < n; ++i) out[i] = NxTonePixel(in[i], p.toneAdd, p.toneSub);
}

// Colour mixing: c (256 - f) + colour f, the second product precomputed.
template <class T>
void ColorVector(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const uint32_t f = NxF(p.color >> 24);
  const uint64_t fLanes = f | (uint64_t{f} << 16) | (uint64_t{f} << 32);
  const V inv = T::sub16(T::set1_16(256), T::set1_64(fLanes));
  const V colorTimesF =
      T::mullo16(T::unpacklo8(T::set1_32(p.color & 0xFFFFFFu), T::zero()), T::set1_64(fLanes));
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    const V v = T::load(in + i);
    if (p.skipClear && AllClear<T>(v)) {
      T::store(out + i, v);
      continue;
    }
    Widened<T> c = Widen<T>(v);
    V lo = T::srli16(T::add16(T::mullo16(c.lo, inv), colorTimesF), 8);
    V hi = T::srli16(T::add16(T::mullo16(c.hi, inv), colorTimesF), 8);
    T::store(out + i, T::packus16(lo, hi));
  }
  for (; i < n; ++i) out[i] = NxColorPixel(in[i], p.color);
}

// Y = (29 B + 150 G + 77 R) >> 8 per pixel with a multiply-add, broadcast to
// the colour lanes, then mixed in by F(gray).
template <class T>
inline typename T::V GrayLanes(typename T::V c, typename T::V weights, typename T::V f, typename T::V inv) {
  using V = typename T::V;
  V m = T::madd16(c, weights);
  V sum = T::srli32(T::add32(m, T::srli64(m, 32)), 8);
  V y = T::shuffle16_broadcast0(sum);
  return T::srli16(T::add16(T::mullo16(c, inv), T::mullo16(y, f)), 8);
}

template <class T>
void GrayVector(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const uint32_t f = NxF(p.gray);
  const uint64_t fLanes = f | (uint64_t{f} << 16) | (uint64_t{f} << 32);
  const V fv = T::set1_64(fLanes);
  const V inv = T::sub16(T::set1_16(256), fv);
  const V weights = T::set1_64(29ull | (150ull << 16) | (77ull << 32));
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    const V v = T::load(in + i);
    if (p.skipClear && AllClear<T>(v)) {
      T::store(out + i, v);
      continue;
    }
    Widened<T> c = Widen<T>(v);
    T::store(out + i,
             T::packus16(GrayLanes<T>(c.lo, weights, fv, inv), GrayLanes<T>(c.hi, weights, fv, inv)));
  }
  for (; i < n; ++i) out[i] = NxGrayPixel(in[i], p.gray);
}

// Long fills (a whole surface, a band of whole rows) use the processor's
// string store, which from about 8 KB on writes whole cache lines without
// reading them first and beats vector stores; shorter spans are faster with
// vector stores.
constexpr int kStringFillPixels = 2048;

inline void StringFill(uint32_t* dst, int n, uint32_t value) {
  size_t count = static_cast<size_t>(n);
  __asm__ volatile("rep stosl" : "+D"(dst), "+c"(count) : "a"(value) : "memory");
}

template <class T>
void FillVector(uint32_t* dst, int n, uint32_t value) {
  using V = typename T::V;
  if (n >= kStringFillPixels) {
    StringFill(dst, n, value);
    return;
  }
  const V v = T::set1_32(value);
  int i = 0;
  for (; i + 4 * T::N <= n; i += 4 * T::N) {
    T::store(dst + i, v);
    T::store(dst + i + T::N, v);
    T::store(dst + i + 2 * T::N, v);
    T::store(dst + i + 3 * T::N, v);
  }
  for (; i + T::N <= n; i += T::N) T::store(dst + i, v);
  for (; i < n; ++i) dst[i] = value;
}

template <class T>
void MaskMergeVector(uint32_t* dst, const uint32_t* src, int n, uint32_t mask) {
  using V = typename T::V;
  const V m = T::set1_32(mask);
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    T::store(dst + i, T::or_(T::and_(m, T::load(src + i)), T::andnot(m, T::load(dst + i))));
  }
  for (; i < n; ++i) dst[i] = (src[i] & mask) | (dst[i] & ~mask);
}

// The vertical pass of smoothing: top and bottom rows mixed with one weight
// (see NxKernels::smoothMix). With the fill, a pair that was wholly clear
// takes the colours of the other row; where both rows are all zero the
// result is zero and the arithmetic is skipped.
template <class T>
void SmoothMixVector(uint32_t* out, const uint32_t* top, const uint32_t* bottom, const uint32_t* topClear,
                     const uint32_t* bottomClear, int n, uint32_t weight, bool fill) {
  using V = typename T::V;
  const V zero = T::zero();
  const V rgb = T::set1_32(0x00FFFFFFu);
  const V w = T::set1_16(static_cast<uint16_t>(weight));
  const V inv = T::sub16(T::set1_16(256), w);
  int i = 0;
  for (; i + T::N <= n; i += T::N) {
    V t = T::load(top + i);
    V b = T::load(bottom + i);
    if (fill) {
      if (T::movemask8(T::cmpeq32(T::or_(t, b), zero)) == T::kAllLanes) {
        T::store(out + i, zero);
        continue;
      }
      const V tc = T::load(topClear + i), bc = T::load(bottomClear + i);
      const V takeBottom = T::andnot(bc, tc), takeTop = T::andnot(tc, bc);
      const V t2 = T::or_(T::and_(takeBottom, T::and_(b, rgb)), T::andnot(takeBottom, t));
      b = T::or_(T::and_(takeTop, T::and_(t, rgb)), T::andnot(takeTop, b));
      t = t2;
    }
    Widened<T> tw = Widen<T>(t), bw = Widen<T>(b);
    const V lo = T::srli16(T::add16(T::mullo16(tw.lo, inv), T::mullo16(bw.lo, w)), 8);
    const V hi = T::srli16(T::add16(T::mullo16(tw.hi, inv), T::mullo16(bw.hi, w)), 8);
    T::store(out + i, T::packus16(lo, hi));
  }
  if (i < n) {
    NxScalarKernels().smoothMix(out + i, top + i, bottom + i, fill ? topClear + i : nullptr,
                                fill ? bottomClear + i : nullptr, n - i, weight, fill);
  }
}

template <class T, int Mode>
void FillBlendRow(NxKernels& k) {
  const auto pick = [](auto constFn, auto sourceFn) -> NxBlendFn {
    return Mode == kNxAlphaConst ? static_cast<NxBlendFn>(constFn) : static_cast<NxBlendFn>(sourceFn);
  };
  k.blend[Mode][0] = pick(BlendConst<T, 0>, BlendSource<T, 0, Mode, 0>);
  k.blend[Mode][1] = pick(BlendConst<T, 1>, BlendSource<T, 0, Mode, 1>);
  k.blend[Mode][2] = pick(BlendConst<T, 2>, BlendSource<T, 0, Mode, 2>);
  k.blend[Mode][3] = pick(BlendConst<T, 3>, BlendSource<T, 0, Mode, 3>);
  k.blend[Mode][4] = pick(BlendConst<T, 4>, BlendSource<T, 0, Mode, 4>);
  k.blend[Mode][5] = pick(BlendConst<T, 5>, BlendSource<T, 0, Mode, 5>);
  k.blend[Mode][6] = pick(BlendConst<T, 6>, BlendSource<T, 0, Mode, 6>);
  k.blend[Mode][kNxBlendDestAlpha] = DestAlphaVector<T, Mode>;
}

template <class T, int Stages>
void FillFusedStages(NxKernels& k) {
  k.fused[Stages][kNxAlphaConst][0] = BlendConstStages<T, Stages, 0>;
  k.fused[Stages][kNxAlphaConst][1] = BlendConstStages<T, Stages, 1>;
  k.fused[Stages][kNxAlphaConst][2] = BlendConstStages<T, Stages, 2>;
  k.fused[Stages][kNxAlphaSource][0] = BlendSource<T, Stages, kNxAlphaSource, 0>;
  k.fused[Stages][kNxAlphaSource][1] = BlendSource<T, Stages, kNxAlphaSource, 1>;
  k.fused[Stages][kNxAlphaSource][2] = BlendSource<T, Stages, kNxAlphaSource, 2>;
}

template <class T, int Stages>
void FillSourceRows(NxKernels& k) {
  k.sourceRows[Stages][0] = BlendSourceRows<T, Stages, kNxAlphaSource, 0>;
  k.sourceRows[Stages][1] = BlendSourceRows<T, Stages, kNxAlphaSource, 1>;
  k.sourceRows[Stages][2] = BlendSourceRows<T, Stages, kNxAlphaSource, 2>;
}

// The vector table: every blend type and the destination-alpha composite in
// every alpha mode, the stages and their fused loops, fill and mask merge,
// over `base` for the rest. The gather is a plain indexed load and keeps the
// scalar entry.
template <class T>
NxKernels MakeVectorKernels(const NxKernels& base) {
  NxKernels k = base;
  FillBlendRow<T, kNxAlphaConst>(k);
  FillBlendRow<T, kNxAlphaSource>(k);
  FillBlendRow<T, kNxAlphaSourceCut>(k);
  FillFusedStages<T, 1>(k);
  FillFusedStages<T, 2>(k);
  FillFusedStages<T, 3>(k);
  FillFusedStages<T, 4>(k);
  FillFusedStages<T, 5>(k);
  FillFusedStages<T, 6>(k);
  FillFusedStages<T, 7>(k);
  FillSourceRows<T, 0>(k);
  FillSourceRows<T, 1>(k);
  FillSourceRows<T, 2>(k);
  FillSourceRows<T, 3>(k);
  FillSourceRows<T, 4>(k);
  FillSourceRows<T, 5>(k);
  FillSourceRows<T, 6>(k);
  FillSourceRows<T, 7>(k);
  k.gray = GrayVector<T>;
  k.tone = ToneVector<T>;
  k.color = ColorVector<T>;
  k.fill = FillVector<T>;
  k.maskMerge = MaskMergeVector<T>;
  k.smoothMix = SmoothMixVector<T>;
  return k;
}
