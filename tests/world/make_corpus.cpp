// Writes the seed files of the world fuzz targets:
//   world_corpus <fuzz/corpus folder>
// fills <folder>/binwld, <folder>/tlst and <folder>/portal with small files
// made by the fixture builder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "worldfiles.h"

namespace {

// Creates the folder and any parents, then writes the bytes as a binary file; if the file cannot
// be opened it prints the path with the system's reason and returns, so the remaining seeds are
// still written.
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

// Each vertex is u, v, then x, y, z, so this is a unit right triangle in the z = 0 plane whose
// texture coordinates equal its x and y.
WPolygon triangle(std::int16_t textureIndex) {
  return WPolygon{textureIndex, {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}}};
}

// A 2 by 2 square centred on the z axis at depth z, its corners in the same order as
// facing(target, -1, 1, z).
WPortal square(std::uint16_t target, float z) {
  return WPortal{target, {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}};
}

void binwldSeeds(const std::string& folder) {
  put(folder, "empty.binwld", binwldBytes(WWorld{}));

  WWorld rich;
  rich.meshes = {WMesh{{triangle(0), triangle(1)}}, WMesh{{triangle(2)}}};
  // Fields in order are the box's two corners, objects, polygons and portals; this sector's two
  // portals lead into sectors 1 and 2.
  WSector s0{{-1, -1, -1}, {1, 1, 1}, {}, {triangle(0)}, {square(1, -1), square(2, -1)}};
  s0.objects = {WObject{0, {1, 2, 3}, {10, 20, 30}, 1}, WObject{1, {}, {}, 2}};
  WSector s1{{1, -1, -1}, {3, 1, 1}, {WObject{0, {}, {}, 0}}, {triangle(1)}, {square(0, 1)}};
  // The third sector has no polygons, and its one portal targets its own index, 2.
  rich.sectors = {s0, s1, WSector{{3, -1, -1}, {5, 1, 1}, {}, {}, {square(2, 0)}}};
  put(folder, "rich.binwld", binwldBytes(rich));

  WWorld old = rich;
  old.version = 0;
  old.gap = {1, 2, 3, 4, 5, 6};
  put(folder, "version0-gap.binwld", binwldBytes(old));

  WWorld meshes;
  // One polygon has a single vertex and the other has two, fewer than a triangle needs.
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

WPortal facing(std::uint16_t target, float lo, float hi, float z) {
  return WPortal{target, {{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}}};
}

// A 2 by 2 square polygon at depth z whose u and v run from 0 to 1 across it, corners in the order
// of the portals' squares.
WPolygon wall(std::int16_t textureIndex, float z) {
  return WPolygon{textureIndex, {{0, 0, -1, -1, z}, {1, 0, 1, -1, z}, {1, 1, 1, 1, z},
                                 {0, 1, -1, 1, z}}};
}

// Worlds for the renderer: the eye starts at the origin looking down -z.
void portalSeeds(const std::string& folder) {
  WWorld rooms;
  rooms.meshes = {WMesh{{triangle(1), triangle(2)}}, WMesh{{triangle(0)}}};
  WSector hall{{-1, -1, -1}, {1, 1, 1}, {}, {wall(0, 1), wall(1, -1)}, {}};
  hall.objects = {WObject{0, {0, 0, -0.5f}, {0, 45, 0}, 1}, WObject{1, {0.5f, 0, 0}, {}, 2}};
  hall.portals = {facing(1, -0.5f, 0.5f, -1), facing(2, -1, 1, 1)};
  WSector ahead{{-1, -1, -1}, {1, 1, -3}, {}, {wall(2, -3)}, {facing(2, -0.5f, 0.5f, -3)}};
  WSector behind{{-1, -1, 1}, {1, 1, 3}, {WObject{1, {}, {}, 0}}, {wall(7, 3)},
                 {facing(0, -1, 1, 1)}};
  rooms.sectors = {hall, ahead, behind};
  put(folder, "rooms.binwld", binwldBytes(rooms));

  // Two portals that each show a corner of the other: chains run on until
  // the renderer's bounds end them.
  for (int each : {1, 2}) {
    WWorld cyclic;
    WSector a{{-1, -1, -1}, {1, 1, 1}, {}, {wall(0, -1)}, {}};
    WSector b{{-1, -1, -1}, {8, 8, -2}, {}, {wall(1, -5)}, {}};
    // With each = 1 every sector has one portal into the other; with 2 each holds two equal
    // copies, which the renderer counts as separate portals.
    for (int i = 0; i < each; ++i) {
      a.portals.push_back(facing(1, 0, 2, -2));
      b.portals.push_back(facing(0, 2, 6, -4));
    }
    cyclic.sectors = {a, b};
    put(folder, each == 1 ? "cyclic.binwld" : "cyclic-branching.binwld", binwldBytes(cyclic));
  }

  WWorld overlapping;
  // The second box's corners are given high first; in x the two boxes share the span 0 to 1.
  overlapping.sectors = {WSector{{-1, -1, -1}, {1, 1, 1}, {}, {wall(0, -1)}, {}},
                         WSector{{2, 1, 1}, {0, -1, -1}, {}, {wall(1, -1)}, {}}};
  put(folder, "overlapping.binwld", binwldBytes(overlapping));
}

}  // namespace

// Exits with 2 unless given exactly one folder; a file that cannot be written still leaves the
// exit status at 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fuzz corpus folder>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  binwldSeeds(root + "/binwld");
  tlstSeeds(root + "/tlst");
  portalSeeds(root + "/portal");
  return 0;
}
