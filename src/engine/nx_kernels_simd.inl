// Vector kernels written once over a small set of lane operations and
// compiled per instruction set: nx_kernels_sse2.cpp (128-bit) and
// nx_kernels_avx2.cpp (256-bit) each define a traits struct `T` and include
// this file inside their own namespace.
//
// Pixels are widened to four 16-bit lanes (B, G, R, A). Every operation used
// works within 128-bit lanes, so widening with unpack-low/high and narrowing
// with pack put every pixel back in its place on both widths. The blend
// factor F(a) sits in the B, G and R lanes and is 0 in the A lane, so the
// destination alpha passes through the mix formula unchanged.
//
// mix(d, s, f) = d + floor((s - d) f / 256) is computed as
// (d (256 - f) + s f) >> 8: both are the same integer, and the second never
// leaves the unsigned 16-bit range (it is at most 255 * 256).
//
// Sprite-like sources are mostly fully transparent or fully opaque, so the
// source-alpha kernels look at the effective alphas of a whole vector first:
// all zero leaves the destination as it is, all 255 (normal blend) stores the
// source colours under the destination alphas.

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
    const typename T::V t = T::packus16(T::srli16(T::mullo16(sw.lo, f.lo), 8), T::srli16(T::mullo16(sw.hi, f.hi), 8));
    return Type == 1 ? T::adds_u8(d, t) : T::subs_u8(d, t);
  }
  Widened<T> dw = Widen<T>(d), sw = Widen<T>(s);
  return T::packus16(BlendLanes<T, Type>(dw.lo, sw.lo, f.lo), BlendLanes<T, Type>(dw.hi, sw.hi, f.hi));
}

// The normal blend with a per-pixel 32-bit factor (0..256, one per pixel),
// without widening: the even bytes (B, R) and the odd bytes (G, A) of each
// pixel are mixed in separate 16-bit lanes. d 256 + (s - d) f equals
// d (256 - f) + s f, which is at most 255 * 256, so it is exact in wrapping
// 16-bit arithmetic. The factor is 0 in the alpha lane, which keeps the
// destination alpha.
template <class T>
inline typename T::V BlendNormalMasked(typename T::V d, typename T::V s, typename T::V f32) {
  using V = typename T::V;
  const V evenBytes = T::set1_32(0x00FF00FFu);
  const V oddBytes = T::set1_32(0xFF00FF00u);
  const V fEven = T::or_(f32, T::slli32(f32, 16));
  const V dEven = T::and_(d, evenBytes), sEven = T::and_(s, evenBytes);
  const V even = T::add16(T::slli16(dEven, 8), T::mullo16(T::sub16(sEven, dEven), fEven));
  const V dOdd = T::srli16(d, 8), sOdd = T::srli16(s, 8);
  const V odd = T::add16(T::and_(d, oddBytes), T::mullo16(T::sub16(sOdd, dOdd), f32));
  return T::or_(T::srli16(even, 8), T::and_(odd, oddBytes));
}

// Source and destination pixels are fetched this many pixels ahead of the
// loop (1 KB): the prefetchers alone lose their stream at every row of a
// drawing.
constexpr int kPrefetchPixels = 256;

inline void PrefetchRows(const uint32_t* d, const uint32_t* s) {
  __builtin_prefetch(s + kPrefetchPixels);
  __builtin_prefetch(d + kPrefetchPixels, 1);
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
    if (i % 16 == 0) PrefetchRows(dst + i, src + i);
    if constexpr (Type == 0) {
      T::store(dst + i, BlendNormalMasked<T>(T::load(dst + i), T::load(src + i), f32));
    } else {
      T::store(dst + i, BlendVector<T, Type>(T::load(dst + i), T::load(src + i), f));
    }
  }
  for (; i < n; ++i) dst[i] = BlendOne<kNxAlphaConst, Type>(dst[i], src[i], p);
}

// a = mul[opacity][sa] = (opacity sa + 127) / 255, with the exact division
// (x + 1 + (x >> 8)) >> 8 (x at most 65152). With opacity 255 it is sa.
template <class T, bool FullOpacity>
inline typename T::V EffectiveAlpha(typename T::V s, typename T::V opacity) {
  using V = typename T::V;
  V sa = T::srli32(s, 24);
  if constexpr (FullOpacity) {
    return sa;
  } else {
    V x = T::add32(T::mullo16(sa, opacity), T::set1_32(127));
    return T::srli32(T::add32(T::add32(x, T::set1_32(1)), T::srli32(x, 8)), 8);
  }
}

// The blend factor of effective alphas in 32-bit lanes: F(a) = a + (a > 0),
// or for the cut mode F3(a) = 0 up to 2 and a + 1 above.
template <class T, int Mode>
inline typename T::V SourceFactor(typename T::V a) {
  using V = typename T::V;
  if constexpr (Mode == kNxAlphaSourceCut) {
    V gt2 = T::cmpgt32(a, T::set1_32(2));
    return T::and_(T::sub32(a, gt2), gt2);
  } else {
    return T::sub32(a, T::cmpgt32(a, T::zero()));
  }
}

template <class T, int Mode, int Type, bool FullOpacity>
void BlendSourceLoop(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  using V = typename T::V;
  const V opacity = T::set1_32(p.opacity);
  const V zero = T::zero();
  const V c255 = T::set1_32(255);
  const V alphaMask = T::set1_32(0xFF000000u);
  // Groups of T::kGroup vectors share one decision, so that the skip and
  // copy branches are taken as rarely with narrow vectors as with wide ones.
  constexpr int G = T::kGroup;
  int i = 0;
  for (; i + G * T::N <= n; i += G * T::N) {
    if (i % 16 == 0) PrefetchRows(dst + i, src + i);
    V s[G], a[G];
    bool allClear = true, allOpaque = true;
    for (int g = 0; g < G; ++g) {
      s[g] = T::load(src + i + g * T::N);
      if constexpr (FullOpacity && T::kHasByteShuffle) {
        // The effective alpha is the source alpha: test the alpha bytes
        // directly, and build the factors from them below.
        allClear = allClear && T::allZeroUnder(s[g], alphaMask);
        allOpaque = allOpaque && T::allOnesUnder(s[g], alphaMask);
      } else {
        a[g] = EffectiveAlpha<T, FullOpacity>(s[g], opacity);
        allClear = allClear && T::movemask8(T::cmpeq32(a[g], zero)) == T::kAllLanes;
        allOpaque = allOpaque && T::movemask8(T::cmpeq32(a[g], c255)) == T::kAllLanes;
      }
    }
    if (allClear) continue;
    // Fully opaque groups: F = 256 turns the normal blend into the source
    // colours and the add and subtract blends into saturating byte sums.
    if constexpr (Type <= 2 && Mode != kNxAlphaSourceCut) {
      if (allOpaque) {
        for (int g = 0; g < G; ++g) {
          uint32_t* out = dst + i + g * T::N;
          const V d = T::load(out);
          const V color = T::andnot(alphaMask, s[g]);
          if constexpr (Type == 0) {
            T::store(out, T::or_(color, T::and_(alphaMask, d)));
          } else if constexpr (Type == 1) {
            T::store(out, T::adds_u8(d, color));
          } else {
            T::store(out, T::subs_u8(d, color));
          }
        }
        continue;
      }
    }
    for (int g = 0; g < G; ++g) {
      uint32_t* out = dst + i + g * T::N;
      if constexpr (Type == 0) {
        if constexpr (FullOpacity && T::kHasByteShuffle) a[g] = EffectiveAlpha<T, FullOpacity>(s[g], opacity);
        T::store(out, BlendNormalMasked<T>(T::load(out), s[g], SourceFactor<T, Mode>(a[g])));
        continue;
      } else if constexpr (FullOpacity && T::kHasByteShuffle && Mode == kNxAlphaSource) {
        // Alpha bytes moved straight into the colour lanes (0 in the alpha
        // lane), then F = a + (a > 0).
        const V lo = T::alphaToColorLanesLo(s[g]), hi = T::alphaToColorLanesHi(s[g]);
        const Widened<T> f{T::sub16(lo, T::cmpgt16(lo, zero)), T::sub16(hi, T::cmpgt16(hi, zero))};
        T::store(out, BlendVector<T, Type>(T::load(out), s[g], f));
        continue;
      } else if constexpr (FullOpacity && T::kHasByteShuffle) {
        a[g] = EffectiveAlpha<T, FullOpacity>(s[g], opacity);
      }
      T::store(out, BlendVector<T, Type>(T::load(out), s[g], SpreadFactor<T>(SourceFactor<T, Mode>(a[g]))));
    }
  }
  for (; i < n; ++i) dst[i] = BlendOne<Mode, Type>(dst[i], src[i], p);
}

template <class T, int Mode, int Type>
void BlendSource(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  if (p.opacity == 255) {
    BlendSourceLoop<T, Mode, Type, true>(dst, src, n, p);
  } else {
    BlendSourceLoop<T, Mode, Type, false>(dst, src, n, p);
  }
}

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
  const V colorTimesF = T::mullo16(T::unpacklo8(T::set1_32(p.color & 0xFFFFFFu), T::zero()), T::set1_64(fLanes));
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
    T::store(out + i, T::packus16(GrayLanes<T>(c.lo, weights, fv, inv), GrayLanes<T>(c.hi, weights, fv, inv)));
  }
  for (; i < n; ++i) out[i] = NxGrayPixel(in[i], p.gray);
}

template <class T>
void FillVector(uint32_t* dst, int n, uint32_t value) {
  using V = typename T::V;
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
  k.blend[Mode][0] = pick(BlendConst<T, 0>, BlendSource<T, Mode, 0>);
  k.blend[Mode][1] = pick(BlendConst<T, 1>, BlendSource<T, Mode, 1>);
  k.blend[Mode][2] = pick(BlendConst<T, 2>, BlendSource<T, Mode, 2>);
  k.blend[Mode][3] = pick(BlendConst<T, 3>, BlendSource<T, Mode, 3>);
  k.blend[Mode][4] = pick(BlendConst<T, 4>, BlendSource<T, Mode, 4>);
  k.blend[Mode][5] = pick(BlendConst<T, 5>, BlendSource<T, Mode, 5>);
  k.blend[Mode][6] = pick(BlendConst<T, 6>, BlendSource<T, Mode, 6>);
}

// The vector table: every blend type in every alpha mode, the stages, fill
// and mask merge, over `base` for the rest. The destination-alpha composite
// needs two table lookups per pixel and the gather is a plain indexed load,
// so both keep the scalar entry.
template <class T>
NxKernels MakeVectorKernels(const NxKernels& base) {
  NxKernels k = base;
  FillBlendRow<T, kNxAlphaConst>(k);
  FillBlendRow<T, kNxAlphaSource>(k);
  FillBlendRow<T, kNxAlphaSourceCut>(k);
  k.gray = GrayVector<T>;
  k.tone = ToneVector<T>;
  k.color = ColorVector<T>;
  k.fill = FillVector<T>;
  k.maskMerge = MaskMergeVector<T>;
  k.smoothMix = SmoothMixVector<T>;
  return k;
}
