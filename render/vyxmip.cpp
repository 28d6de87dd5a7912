// The box filter that makes mip levels: vyxShrinkImage, with SSE2 kernels for RGBA images.
#include "vyxtexture.h"

#include "vyxmem.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYX_MIP_SSE2 1
#endif

namespace {

// One box-filter job: a source image of `width` pixels per row cut into
// blocks of bw x bh pixels, nw x nh of which make the new image. Every new
// byte is the sum of its block's bytes of one channel divided by the block's
// pixel count, truncating.
struct VYX_SHRINK {
  const std::uint8_t* src;
  std::size_t rowBytes;  // one source row: width x channels
  std::uint8_t* dst;
  std::size_t nw;
  std::size_t nh;
  std::size_t bw;
  std::size_t bh;
  std::size_t channels;
  std::uint64_t blockPixels;  // bw x bh
  unsigned shift;             // log2(blockPixels) when it is a power of two
  bool powerOfTwo;
};

inline std::uint8_t vyxMean(const VYX_SHRINK& job, std::uint64_t sum) {
  return static_cast<std::uint8_t>(job.powerOfTwo ? sum >> job.shift : sum / job.blockPixels);
}

// Adds the bytes of one source row to the column sums, sixteen at a time (a
// count the compiler turns into vector adds), the rest one by one.
void vyxAddRow(std::uint32_t* sums, const std::uint8_t* row, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16)
    for (std::size_t k = 0; k < 16; ++k) sums[i + k] += row[i + k];
  for (; i < count; ++i) sums[i] += row[i];
}

const std::size_t kColumnSums = 4096;

// The whole new image by column sums: the bh rows
// under a run of whole blocks are added column by column (a column holds at
// most 65535 bytes, well within 32 bits), then each block's bw columns per
// channel are added and divided. A block row wider than the sum buffer is
// taken in pieces of whole pixels. Every image shape on every build.
void vyxShrinkColumns(const VYX_SHRINK& job) {
  std::uint32_t sums[kColumnSums];
  const std::size_t channels = job.channels;
  const std::size_t blockRow = job.bw * channels;
  const std::size_t perRun = blockRow <= kColumnSums ? kColumnSums / blockRow : 1;
  const std::size_t piece = blockRow <= kColumnSums ? blockRow : kColumnSums / channels * channels;
  for (std::size_t y = 0; y < job.nh; ++y) {
    const std::uint8_t* band = job.src + y * job.bh * job.rowBytes;
    std::uint8_t* dstRow = job.dst + y * job.nw * channels;
    for (std::size_t xs = 0; xs < job.nw; xs += perRun) {
      const std::size_t blocks = job.nw - xs < perRun ? job.nw - xs : perRun;
      std::uint64_t total[kColumnSums / 2][4];
      std::memset(total, 0, blocks * sizeof total[0]);
      for (std::size_t p0 = 0; p0 < blockRow; p0 += piece) {
        // A run of whole blocks when the block row fits (then width is the
        // block row and this loop runs once), else one piece of one block.
        const std::size_t width = blockRow - p0 < piece ? blockRow - p0 : piece;
        const std::size_t count = blocks * width;
        std::memset(sums, 0, count * sizeof sums[0]);
        for (std::size_t by = 0; by < job.bh; ++by)
          vyxAddRow(sums, band + by * job.rowBytes + xs * blockRow + p0, count);
        for (std::size_t x = 0; x < blocks; ++x) {
          const std::uint32_t* block = sums + x * width;
          for (std::size_t i = 0; i < width; i += channels)
            for (std::size_t c = 0; c < channels; ++c) total[x][c] += block[i + c];
        }
      }
      for (std::size_t x = 0; x < blocks; ++x)
        for (std::size_t c = 0; c < channels; ++c)
          dstRow[(xs + x) * channels + c] = vyxMean(job, total[x][c]);
    }
  }
}

#if VYX_MIP_SSE2

// Writes the means of four blocks as four RGBA pixels (sixteen bytes): their
// 16-bit sums R, G, B, A of two blocks in `a` and of two more in `b`.
void vyxStoreMeans16(const VYX_SHRINK& job, __m128i a, __m128i b, std::uint8_t* dst) {
  if (job.powerOfTwo) {
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(job.shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_packus_epi16(_mm_srl_epi16(a, count), _mm_srl_epi16(b, count)));
    return;
  }
  alignas(16) std::uint16_t sums[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), a);
  _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), b);
  for (int i = 0; i < 16; ++i) dst[i] = vyxMean(job, sums[i]);
}

// RGBA, blocks 2 pixels wide and at most 128 rows high, four new pixels at a
// time: the rows are added in 16-bit lanes, one lane per source byte, then
// neighbouring pixels are added. Returns the new pixels of a row it made.
std::size_t vyxShrinkRgba2(const VYX_SHRINK& job) {
  const std::size_t groups = job.nw / 4;
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t y = 0; y < job.nh; ++y) {
    const std::uint8_t* band = job.src + y * job.bh * job.rowBytes;
    std::uint8_t* dst = job.dst + y * job.nw * 4;
    for (std::size_t g = 0; g < groups; ++g) {
      __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
      const std::uint8_t* row = band + g * 32;
      for (std::size_t by = 0; by < job.bh; ++by, row += job.rowBytes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
        s0 = _mm_add_epi16(s0, _mm_unpacklo_epi8(a, zero));  // pixels 0, 1
        s1 = _mm_add_epi16(s1, _mm_unpackhi_epi8(a, zero));  // pixels 2, 3
        s2 = _mm_add_epi16(s2, _mm_unpacklo_epi8(b, zero));  // pixels 4, 5
        s3 = _mm_add_epi16(s3, _mm_unpackhi_epi8(b, zero));  // pixels 6, 7
      }
      const __m128i q01 = _mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));
      const __m128i q23 = _mm_add_epi16(_mm_unpacklo_epi64(s2, s3), _mm_unpackhi_epi64(s2, s3));
      vyxStoreMeans16(job, q01, q23, dst + g * 16);
    }
  }
  return groups * 4;
}

// Sums of RGBA bytes in 16-bit lanes. Each 16-byte load is added twice:
// whole (`all`, each lane a byte pair whose low byte carries into the high
// one) and its high bytes alone (`odd`: G and A). The low bytes' sum (R and
// B) is then `all` minus `odd` shifted up by 8, exact modulo 2^16 while at
// most 256 loads are in a lane pair. Two pairs take alternate loads, so that
// neither waits on the other's adds.
struct VYX_RGBA_LANES {
  __m128i all[2];
  __m128i odd[2];
};

inline void vyxLanesClear(VYX_RGBA_LANES* l) {
  l->all[0] = l->all[1] = l->odd[0] = l->odd[1] = _mm_setzero_si128();
}

inline void vyxLanesAdd(VYX_RGBA_LANES* l, int pair, __m128i v) {
  l->all[pair] = _mm_add_epi16(l->all[pair], v);
  l->odd[pair] = _mm_add_epi16(l->odd[pair], _mm_srli_epi16(v, 8));
}

// Adds `loads` runs of sixteen bytes (four pixels) from `p`.
inline void vyxLanesAddRun(VYX_RGBA_LANES* l, const std::uint8_t* p, std::size_t loads) {
  std::size_t i = 0;
  for (; i + 2 <= loads; i += 2) {
    vyxLanesAdd(l, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 16)));
    vyxLanesAdd(l, 1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 16 + 16)));
  }
  if (i < loads) vyxLanesAdd(l, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 16)));
}

// Adds the one to three pixels at `p` that follow a block row's runs of
// four: eight bytes, then four, each load starting on a pixel so that the
// lanes keep their channels.
inline void vyxLanesAddTail(VYX_RGBA_LANES* l, const std::uint8_t* p, std::size_t pixels) {
  if (pixels >= 2) {
    vyxLanesAdd(l, 1, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    p += 8;
    pixels -= 2;
  }
  if (pixels) {
    std::int32_t word;
    std::memcpy(&word, p, 4);
    vyxLanesAdd(l, 1, _mm_cvtsi32_si128(word));
  }
}

// The lanes' R, B and G, A sums: [R B R B R B R B] and [G A G A G A G A].
inline void vyxLanesSplit(const VYX_RGBA_LANES& l, __m128i* rb, __m128i* ga) {
  const __m128i all = _mm_add_epi16(l.all[0], l.all[1]);
  *ga = _mm_add_epi16(l.odd[0], l.odd[1]);
  *rb = _mm_sub_epi16(all, _mm_slli_epi16(*ga, 8));
}

// Two blocks' lanes, each holding at most 65535 per channel in all, added up
// to their RGBA sums: [R G B A] of the first block, then of the second.
inline __m128i vyxLanesPixels16(const VYX_RGBA_LANES& a, const VYX_RGBA_LANES& b) {
  __m128i rbA, gaA, rbB, gaB;
  vyxLanesSplit(a, &rbA, &gaA);
  vyxLanesSplit(b, &rbB, &gaB);
  // Halves of each block added: lanes 0-3 the first block, 4-7 the second.
  __m128i rb = _mm_add_epi16(_mm_unpacklo_epi64(rbA, rbB), _mm_unpackhi_epi64(rbA, rbB));
  __m128i ga = _mm_add_epi16(_mm_unpacklo_epi64(gaA, gaB), _mm_unpackhi_epi64(gaA, gaB));
  rb = _mm_add_epi16(rb, _mm_srli_epi64(rb, 32));  // lanes 0, 1 and 4, 5
  ga = _mm_add_epi16(ga, _mm_srli_epi64(ga, 32));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi16(rb, ga), _mm_unpackhi_epi16(rb, ga));
}

// RGBA, blocks of 4 x LOADS pixels per row and at most 256 pixels in all:
// four new pixels at a time, each block's sums kept in 16-bit lanes from the
// first row to the last.
template <std::size_t LOADS>
std::size_t vyxShrinkRgbaSmall(const VYX_SHRINK& job) {
  const std::size_t groups = job.nw / 4;
  const std::size_t blockRow = LOADS * 16;
  for (std::size_t y = 0; y < job.nh; ++y) {
    const std::uint8_t* band = job.src + y * job.bh * job.rowBytes;
    std::uint8_t* dst = job.dst + y * job.nw * 4;
    for (std::size_t g = 0; g < groups; ++g) {
      __m128i pixels[2];
      for (int half = 0; half < 2; ++half) {
        // Two blocks side by side, row by row.
        VYX_RGBA_LANES a, b;
        vyxLanesClear(&a);
        vyxLanesClear(&b);
        const std::uint8_t* row = band + (g * 4 + 2 * static_cast<std::size_t>(half)) * blockRow;
        for (std::size_t by = 0; by < job.bh; ++by, row += job.rowBytes) {
          // Even loads to the first lane pair, odd ones to the second.
          for (std::size_t i = 0; i < LOADS; i += 2) {
            const std::uint8_t* p = row + i * 16;
            vyxLanesAdd(&a, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            vyxLanesAdd(&b, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + blockRow)));
            if (i + 1 < LOADS) {
              vyxLanesAdd(&a, 1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
              vyxLanesAdd(&b, 1,
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + blockRow + 16)));
            }
          }
        }
        pixels[half] = vyxLanesPixels16(a, b);
      }
      vyxStoreMeans16(job, pixels[0], pixels[1], dst + g * 16);
    }
  }
  return groups * 4;
}

// The sums of one RGBA block past 16 bits, kept in memory between the block's
// rows: 16-bit lanes (see VYX_RGBA_LANES; `all` and `odd` with both pairs
// added) that fold into 32-bit sums (`rb`: R, B, R, B; `ga`: G, A, G, A)
// before they can overflow. Blocks of more than 16843009 pixels could pass
// 32 bits too; for them every fold also moves the 32-bit sums into 64-bit
// totals.
struct VYX_RGBA_SUMS {
  __m128i all;
  __m128i odd;
  __m128i rb;
  __m128i ga;
};

inline void vyxSumsFold(VYX_RGBA_SUMS* s, std::uint64_t* total) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rb = _mm_sub_epi16(s->all, _mm_slli_epi16(s->odd, 8));
  const __m128i ga = s->odd;
  s->all = s->odd = zero;
  s->rb = _mm_add_epi32(s->rb,
                        _mm_add_epi32(_mm_unpacklo_epi16(rb, zero), _mm_unpackhi_epi16(rb, zero)));
  s->ga = _mm_add_epi32(s->ga,
                        _mm_add_epi32(_mm_unpacklo_epi16(ga, zero), _mm_unpackhi_epi16(ga, zero)));
  if (total) {
    alignas(16) std::uint32_t r[4], g[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), s->rb);
    _mm_store_si128(reinterpret_cast<__m128i*>(g), s->ga);
    total[0] += std::uint64_t{r[0]} + r[2];
    total[1] += std::uint64_t{g[0]} + g[2];
    total[2] += std::uint64_t{r[1]} + r[3];
    total[3] += std::uint64_t{g[1]} + g[3];
    s->rb = s->ga = zero;
  }
}

// Writes the block's mean as one RGBA pixel.
inline void vyxSumsStore(const VYX_SHRINK& job, VYX_RGBA_SUMS* s, std::uint64_t* total,
                         std::uint8_t* dst) {
  vyxSumsFold(s, total);
  const __m128i rgba = _mm_add_epi32(_mm_unpacklo_epi32(s->rb, s->ga),
                                     _mm_unpackhi_epi32(s->rb, s->ga));
  if (job.powerOfTwo && !total) {
    const __m128i mean = _mm_srl_epi32(rgba, _mm_cvtsi32_si128(static_cast<int>(job.shift)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(mean, mean), mean);
    const std::int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(dst, &word, 4);
    return;
  }
  alignas(16) std::uint32_t sums[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), rgba);
  for (int c = 0; c < 4; ++c) dst[c] = vyxMean(job, (total ? total[c] : 0) + sums[c]);
}

// Adds `runs` sixteen-byte runs and `tail` more pixels from `p` to the
// block's lanes; at most 256 loads in all.
inline void vyxSumsAdd(VYX_RGBA_SUMS* s, const std::uint8_t* p, std::size_t runs,
                       std::size_t tail) {
  VYX_RGBA_LANES lanes;
  lanes.all[0] = s->all;
  lanes.odd[0] = s->odd;
  lanes.all[1] = lanes.odd[1] = _mm_setzero_si128();
  vyxLanesAddRun(&lanes, p, runs);
  vyxLanesAddTail(&lanes, p + runs * 16, tail);
  s->all = _mm_add_epi16(lanes.all[0], lanes.all[1]);
  s->odd = _mm_add_epi16(lanes.odd[0], lanes.odd[1]);
}

// RGBA, any block: new pixels x0 .. nw - 1 of every row, up to 256 blocks
// side by side at a time. The source is read row by row along those blocks,
// so that the reads run on through memory however tall the blocks are; each
// block's sums stay in a small buffer between rows and fold after as many
// rows as keep a lane within 256 loads.
void vyxShrinkRgba(const VYX_SHRINK& job, std::size_t x0) {
  const std::size_t kBlocks = 256;
  VYX_RGBA_SUMS sums[kBlocks];
  std::uint64_t totals[kBlocks][4];
  const bool wide = job.blockPixels > 16843009u;  // 255 x that passes 32 bits
  const std::size_t runs = job.bw / 4;
  const std::size_t tail = job.bw % 4;
  const std::size_t tailLoads = (tail >= 2) + (tail & 1);
  const std::size_t loadsPerRow = runs + tailLoads;
  // A row of more than 256 loads folds as it goes, and after every row.
  const std::size_t rowsPerFold = loadsPerRow <= 256 ? 256 / loadsPerRow : 1;
  const std::size_t blockRow = job.bw * 4;
  for (std::size_t y = 0; y < job.nh; ++y) {
    const std::uint8_t* band = job.src + y * job.bh * job.rowBytes;
    std::uint8_t* dst = job.dst + y * job.nw * 4;
    for (std::size_t xs = x0; xs < job.nw; xs += kBlocks) {
      const std::size_t blocks = job.nw - xs < kBlocks ? job.nw - xs : kBlocks;
      for (std::size_t x = 0; x < blocks; ++x) {
        sums[x].all = sums[x].odd = sums[x].rb = sums[x].ga = _mm_setzero_si128();
        totals[x][0] = totals[x][1] = totals[x][2] = totals[x][3] = 0;
      }
      const std::uint8_t* row = band + xs * blockRow;
      std::size_t rows = 0;
      for (std::size_t by = 0; by < job.bh; ++by, row += job.rowBytes) {
        const bool fold = ++rows == rowsPerFold;
        if (fold) rows = 0;
        for (std::size_t x = 0; x < blocks; ++x) {
          std::uint64_t* total = wide ? totals[x] : nullptr;
          const std::uint8_t* p = row + x * blockRow;
          // A row of more than 256 loads goes in pieces, each folded.
          std::size_t i = 0;
          while (i < runs && runs - i + tailLoads > 256) {
            const std::size_t piece = runs - i < 256 ? runs - i : 256;
            vyxSumsAdd(&sums[x], p + i * 16, piece, 0);
            vyxSumsFold(&sums[x], total);
            i += piece;
          }
          vyxSumsAdd(&sums[x], p + i * 16, runs - i, tail);
          if (fold) vyxSumsFold(&sums[x], total);
        }
      }
      for (std::size_t x = 0; x < blocks; ++x)
        vyxSumsStore(job, &sums[x], wide ? totals[x] : nullptr, dst + (xs + x) * 4);
    }
  }
}

#endif

}  // namespace

std::uint8_t* vyxShrinkImage(std::int32_t width, std::int32_t height, std::int32_t newWidth,
                             std::int32_t newHeight, std::uint8_t alpha,
                             const std::uint8_t* pixels) {
  if (newWidth < 1 || newHeight < 1 || newWidth > width || newHeight > height) return nullptr;
  const std::size_t channels = alpha != 0 ? 4 : 3;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t nw = static_cast<std::size_t>(newWidth);
  const std::size_t nh = static_cast<std::size_t>(newHeight);
  auto* out = static_cast<std::uint8_t*>(vyxMalloc(nw * nh * channels));
  if (out == nullptr) return nullptr;

  VYX_SHRINK job;
  job.src = pixels;
  job.rowBytes = w * channels;
  job.dst = out;
  job.nw = nw;
  job.nh = nh;
  job.bw = w / nw;
  job.bh = static_cast<std::size_t>(height) / nh;
  job.channels = channels;
  job.blockPixels = static_cast<std::uint64_t>(job.bw) * job.bh;
  job.shift = 0;
  while ((std::uint64_t{1} << job.shift) < job.blockPixels) ++job.shift;
  job.powerOfTwo = (std::uint64_t{1} << job.shift) == job.blockPixels;

  // Blocks of one pixel: the level is a copy of the image's first nw columns.
  if (job.blockPixels == 1) {
    for (std::size_t y = 0; y < nh; ++y)
      std::memcpy(out + y * nw * channels, pixels + y * job.rowBytes, nw * channels);
    return out;
  }
#if VYX_MIP_SSE2
  if (channels == 4) {
    // Narrow blocks: the rows of four blocks side by side in registers,
    // their 16-bit lanes kept from overflowing by the block height. The
    // pixels of a row past the last group of four go through the general
    // kernel.
    std::size_t made = 0;
    if (job.bw == 2 && job.bh <= 128)
      made = vyxShrinkRgba2(job);
    else if (job.bw == 4 && job.bh <= 64)
      made = vyxShrinkRgbaSmall<1>(job);
    else if (job.bw == 8 && job.bh <= 32)
      made = vyxShrinkRgbaSmall<2>(job);
    else if (job.bw == 16 && job.bh <= 16)
      made = vyxShrinkRgbaSmall<4>(job);
    vyxShrinkRgba(job, made);
    return out;
  }
#endif
  vyxShrinkColumns(job);
  return out;
}
