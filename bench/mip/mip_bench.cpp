// The level making of vyxBuildMipmaps for a square RGBA image: every level
// of the chain box-filtered from the full image with vyxShrinkImage (levels
// down to 1 x 1, each block freed at once, nothing uploaded), per byte read,
// against "plain_read": for every level, a block of the level's size taken
// from the same heap seam, one pass over the full image adding up its 64-bit words
// (the same bytes read), the block filled with a byte of that sum (the same
// bytes written) and freed (see sbbench.h). Blocks of 32 MB or more (level 0
// of 4096 x 4096) are fresh memory from the kernel on both sides, in the
// same pages, so their page faults are part of the job and cost both sides
// alike.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sbbench.h"
#include "vyx.h"
#include "vyxmem.h"

namespace {

// The number of levels vyxBuildMipmaps makes: one per halving while both
// sides stay even.
int levelCount(std::int32_t width, std::int32_t height) {
  const std::uint32_t sides = static_cast<std::uint32_t>(width) | static_cast<std::uint32_t>(height);
  int levels = 1;
  while ((sides & (1u << (levels - 1))) == 0) ++levels;
  return levels;
}

void mipChain(benchmark::State& state) {
  const std::int32_t side = static_cast<std::int32_t>(state.range(0));
  const std::size_t bytes = static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4;
  // The image in 64-bit words, so that the plain pass reads it word by word.
  std::vector<std::uint64_t> words(bytes / 8);
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t& w : words) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    w = seed;
  }
  const std::uint8_t* pixels = reinterpret_cast<const std::uint8_t*>(words.data());
  const int levels = levelCount(side, side);
  const double bytesRead = static_cast<double>(bytes) * levels;

  SbTally tally = sbTally("plain_read");
  bool failed = false;
  for (auto _ : state) {
    sbRound(state, tally, [&](int which) -> double {
      if (which == 0) {
        for (int j = 0; j < levels; ++j) {
          std::uint8_t* level = vyxShrinkImage(side, side, side >> j, side >> j, 1, pixels);
          if (!level) failed = true;
          benchmark::DoNotOptimize(level);
          vyxFree(level);
        }
      } else {
        std::uint64_t sum = 0;
        for (int j = 0; j < levels; ++j) {
          const std::size_t levelBytes = static_cast<std::size_t>(side >> j) * (side >> j) * 4;
          auto* level = static_cast<std::uint8_t*>(vyxMalloc(levelBytes));
          if (!level) failed = true;
          benchmark::DoNotOptimize(level);
          for (std::uint64_t w : words) sum += w;
          if (level) std::memset(level, static_cast<int>(sum & 0xFF), levelBytes);
          benchmark::DoNotOptimize(level);
          benchmark::ClobberMemory();
          vyxFree(level);
        }
      }
      return bytesRead;
    });
  }
  if (failed) state.SkipWithError("a level could not be made");
  sbReport(state, tally, "byte");
  state.counters["levels"] = levels;
}

}  // namespace

BENCHMARK(mipChain)->Name("mip_chain")->Arg(256)->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 200);
});
BENCHMARK(mipChain)->Name("mip_chain")->Arg(1024)->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 15);
});
BENCHMARK(mipChain)->Name("mip_chain")->Arg(4096)->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 4);
});
