// Writes the particle texture as a QTF file: a 64 x 64 RGBA image with black
// RGB and alpha = 1 - (a soft disc). Drawn in decal mode, black texels with
// alpha 1 replace the particle's colour by black (nothing to add under
// additive blending), while alpha 0 at the centre lets the particle's own
// colour through, so each particle shows as a soft disc of its colour.
//
// Usage: make_particle_qtf <output file>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kSize = 64;  // a power of two, so the mip chain runs down to 1 x 1

// Coverage of the disc at a distance d from its centre, in units of its
// radius: 1 at the centre, falling smoothly to 0 at the rim and beyond.
double softDisc(double d) {
  if (d >= 1.0) return 0.0;
  const double t = 1.0 - d * d;
  return t * t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.qtf>\n", argv[0]);
    return 2;
  }
  static std::uint8_t image[5 + kSize * kSize * 4];
  image[0] = kSize & 0xFF;
  image[1] = kSize >> 8;
  image[2] = kSize & 0xFF;
  image[3] = kSize >> 8;
  image[4] = 1;  // RGBA
  const double centre = kSize / 2.0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = (x + 0.5 - centre) / centre;
      const double dy = (y + 0.5 - centre) / centre;
      const double alpha = 1.0 - softDisc(std::sqrt(dx * dx + dy * dy));
      std::uint8_t* texel = image + 5 + (y * kSize + x) * 4;
      texel[0] = texel[1] = texel[2] = 0;
      texel[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(image, 1, sizeof image, file) == sizeof image;
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "%s: write failed\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
