// Writes the seed files of the world fuzz targets:
//   world_corpus <fuzz/corpus folder>
// fills <folder>/binwld and <folder>/tlst with small files made by the
// fixture builder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "worldfiles.h"

namespace {

void put(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::string path = folder + "/" + name;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

WPolygon triangle(std::int16_t textureIndex) {
  return WPolygon{textureIndex, {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}}};
}

WPortal square(std::uint16_t target, float z) {
  return WPortal{target, {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}};
}

void binwldSeeds(const std::string& folder) {
  put(folder, "empty.binwld", binwldBytes(WWorld{}));

  WWorld rich;
  rich.meshes = {WMesh{{triangle(0), triangle(1)}}, WMesh{{triangle(2)}}};
  WSector s0{{-1, -1, -1}, {1, 1, 1}, {}, {triangle(0)}, {square(1, -1), square(2, -1)}};
  s0.objects = {WObject{0, {1, 2, 3}, {10, 20, 30}, 1}, WObject{1, {}, {}, 2}};
  WSector s1{{1, -1, -1}, {3, 1, 1}, {WObject{0, {}, {}, 0}}, {triangle(1)}, {square(0, 1)}};
  rich.sectors = {s0, s1, WSector{{3, -1, -1}, {5, 1, 1}, {}, {}, {square(2, 0)}}};
  put(folder, "rich.binwld", binwldBytes(rich));

  WWorld old = rich;
  old.version = 0;
  old.gap = {1, 2, 3, 4, 5, 6};
  put(folder, "version0-gap.binwld", binwldBytes(old));

  WWorld meshes;
  meshes.meshes = {WMesh{{WPolygon{0, {{0.5f, 0.25f, 1, 2, 3}}},
                          WPolygon{1, {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}}}}}};
  put(folder, "meshes-only.binwld", binwldBytes(meshes));
}

void tlstSeeds(const std::string& folder) {
  // The names of the texture files that the fuzz target writes beside it.
  put(folder, "three.tlst", tlstBytes({"tlst-a.qtf", "tlst-b.qtf", "tlst-a.qtf"}));
  put(folder, "one.tlst", tlstBytes({"tlst-b.qtf"}));
  put(folder, "missing.tlst", tlstBytes({"tlst-a.qtf", "tlst-none.qtf"}));
  put(folder, "short-file.tlst", tlstBytes({"tlst-c.qtf"}));
  put(folder, "empty.tlst", tlstBytes({}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fuzz corpus folder>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  binwldSeeds(root + "/binwld");
  tlstSeeds(root + "/tlst");
  return 0;
}
