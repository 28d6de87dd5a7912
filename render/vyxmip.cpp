// The box filter that makes mip levels: vyxShrinkImage.
#include "vyxtexture.h"

#include "vyxmem.h"

#include <cstring>

namespace {

std::size_t channelsOf(std::uint8_t alpha) { return alpha != 0 ? 4 : 3; }

}  // namespace

namespace {

// Adds the bytes of one source row to the column sums, sixteen at a time (a
// count the compiler turns into vector adds), the rest one by one.
void addRow(std::uint32_t* sums, const std::uint8_t* row, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16)
    for (std::size_t k = 0; k < 16; ++k) sums[i + k] += row[i + k];
  for (; i < count; ++i) sums[i] += row[i];
}

const std::size_t kColumnSums = 4096;

}  // namespace

std::uint8_t* vyxShrinkImage(std::int32_t width, std::int32_t height, std::int32_t newWidth,
                             std::int32_t newHeight, std::uint8_t alpha,
                             const std::uint8_t* pixels) {
  if (newWidth < 1 || newHeight < 1 || newWidth > width || newHeight > height) return nullptr;
  const std::size_t channels = channelsOf(alpha);
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t nw = static_cast<std::size_t>(newWidth);
  const std::size_t nh = static_cast<std::size_t>(newHeight);
  auto* out = static_cast<std::uint8_t*>(vyxMalloc(nw * nh * channels));
  if (out == nullptr) return nullptr;
  const std::size_t bw = w / nw;
  const std::size_t bh = static_cast<std::size_t>(height) / nh;
  const std::uint64_t blockPixels = static_cast<std::uint64_t>(bw) * bh;
  // Blocks of one pixel: the level is a copy of the image's first nw columns.
  if (blockPixels == 1) {
    for (std::size_t y = 0; y < nh; ++y)
      std::memcpy(out + y * nw * channels, pixels + y * w * channels, nw * channels);
    return out;
  }
  unsigned shift = 0;
  while ((std::uint64_t{1} << shift) < blockPixels) ++shift;
  const bool powerOfTwo = (std::uint64_t{1} << shift) == blockPixels;
  const std::size_t blockRow = bw * channels;
  if (blockRow <= kColumnSums) {
    // Column sums: the bh rows of a band of whole blocks are added column by
    // column (a column holds at most 65535 bytes, well within 32 bits), then
    // each block's bw columns per channel are added and divided.
    std::uint32_t sums[kColumnSums];
    const std::size_t perBand = kColumnSums / blockRow;
    for (std::size_t y = 0; y < nh; ++y) {
      for (std::size_t x0 = 0; x0 < nw; x0 += perBand) {
        const std::size_t blocks = nw - x0 < perBand ? nw - x0 : perBand;
        const std::size_t count = blocks * blockRow;
        std::memset(sums, 0, count * sizeof sums[0]);
        for (std::size_t by = 0; by < bh; ++by)
          addRow(sums, pixels + ((y * bh + by) * w + x0 * bw) * channels, count);
        std::uint8_t* dst = out + (y * nw + x0) * channels;
        for (std::size_t x = 0; x < blocks; ++x) {
          for (std::size_t c = 0; c < channels; ++c) {
            std::uint64_t sum = 0;
            for (std::size_t bx = 0; bx < bw; ++bx) sum += sums[x * blockRow + bx * channels + c];
            dst[x * channels + c] =
                static_cast<std::uint8_t>(powerOfTwo ? sum >> shift : sum / blockPixels);
          }
        }
      }
    }
    return out;
  }
  for (std::size_t y = 0; y < nh; ++y) {
    for (std::size_t x = 0; x < nw; ++x) {
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::size_t by = 0; by < bh; ++by) {
        const std::uint8_t* src = pixels + ((y * bh + by) * w + x * bw) * channels;
        for (std::size_t i = 0; i < bw * channels; i += channels)
          for (std::size_t c = 0; c < channels; ++c) sum[c] += src[i + c];
      }
      std::uint8_t* dst = out + (y * nw + x) * channels;
      for (std::size_t c = 0; c < channels; ++c)
        dst[c] = static_cast<std::uint8_t>(sum[c] / blockPixels);
    }
  }
  return out;
}
