// vyxLoadWorld of a generated world of about 3 MB (4096 sectors in a 64 x 64
// grid, each with two objects, six textured quads and a portal to every
// neighbour; 16 meshes of 12 triangles), per load, against "read_decode":
// the same work done the bare way: the whole file read into memory with one
// read, then decoded from there into the same records with the same heap
// blocks (same sizes, same number, same order), the same normals and the
// same linked portals, and the same checks inline: every count not negative
// and held by the rest of the file, every portal of three points or more,
// every mesh index and portal target inside the world (a file that fails one
// ends the run). Both worlds are released with the clock stopped.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sbbench.h"
#include "vyxmem.h"
#include "vyxworld.h"

namespace {

const int GRID = 64;             // sectors per side
const int MESHES = 16;
const int MESH_TRIANGLES = 12;
const int SECTOR_OBJECTS = 2;
const float CELL = 4.0f;         // sector width and depth
const float HEIGHT = 3.0f;

// A BINWLD file in memory, little-endian as the format has it.
struct WorldFile {
  std::vector<std::uint8_t> bytes;
};

void putU8(WorldFile* f, std::uint8_t v) { f->bytes.push_back(v); }

void putU16(WorldFile* f, std::uint16_t v) {
  f->bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
  f->bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putFloat(WorldFile* f, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) f->bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A polygon record: texture index, vertex count, then u, v, x, y, z each.
void putPolygon(WorldFile* f, std::int16_t texture, int count, const float (*xyz)[3]) {
  putU16(f, static_cast<std::uint16_t>(texture));
  putU16(f, static_cast<std::uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    putFloat(f, (i == 1 || i == 2) ? 1.0f : 0.0f);
    putFloat(f, i >= 2 ? 1.0f : 0.0f);
    for (int c = 0; c < 3; ++c) putFloat(f, xyz[i][c]);
  }
}

WorldFile makeWorld() {
  WorldFile f;
  f.bytes.reserve(4u << 20);
  for (const char* m = "BINWLD"; *m; ++m) putU8(&f, static_cast<std::uint8_t>(*m));
  putU16(&f, 10);  // world block right behind the header
  putU16(&f, 1);   // version

  putU16(&f, MESHES);
  for (int m = 0; m < MESHES; ++m) {
    putU16(&f, MESH_TRIANGLES);
    for (int t = 0; t < MESH_TRIANGLES; ++t) {
      const float s = 0.1f * static_cast<float>(m + 1);
      const float tri[3][3] = {{0.0f, s * t, 0.0f}, {s, s * t, 0.0f}, {0.0f, s * t + s, s}};
      putPolygon(&f, static_cast<std::int16_t>(t % 4), 3, tri);
    }
  }

  const int sectors = GRID * GRID;
  putU16(&f, static_cast<std::uint16_t>(sectors));
  for (int gz = 0; gz < GRID; ++gz) {
    for (int gx = 0; gx < GRID; ++gx) {
      const int index = gz * GRID + gx;
      const float x0 = CELL * gx, x1 = x0 + CELL;
      const float z0 = CELL * gz, z1 = z0 + CELL;
      // Neighbours: west, east, south, north.
      const int neighbour[4] = {gx > 0 ? index - 1 : -1, gx + 1 < GRID ? index + 1 : -1,
                                gz > 0 ? index - GRID : -1, gz + 1 < GRID ? index + GRID : -1};
      int portals = 0;
      for (int n : neighbour) portals += n >= 0 ? 1 : 0;

      putU16(&f, SECTOR_OBJECTS);
      putU16(&f, 6);
      putU16(&f, static_cast<std::uint16_t>(portals));
      putFloat(&f, x0);
      putFloat(&f, 0.0f);
      putFloat(&f, z0);
      putFloat(&f, x1);
      putFloat(&f, HEIGHT);
      putFloat(&f, z1);

      for (int o = 0; o < SECTOR_OBJECTS; ++o) {
        putU16(&f, static_cast<std::uint16_t>((index * 7 + o) % MESHES));
        putFloat(&f, x0 + 1.0f + 2.0f * o);
        putFloat(&f, 0.0f);
        putFloat(&f, z0 + 2.0f);
        putFloat(&f, 0.0f);
        putFloat(&f, 15.0f * o);
        putFloat(&f, 0.0f);
        putU8(&f, static_cast<std::uint8_t>(o & 1));
      }

      const float quads[6][4][3] = {
          {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}},                  // floor
          {{x0, HEIGHT, z1}, {x1, HEIGHT, z1}, {x1, HEIGHT, z0}, {x0, HEIGHT, z0}},  // ceiling
          {{x0, 0, z1}, {x0, HEIGHT, z1}, {x0, HEIGHT, z0}, {x0, 0, z0}},        // west
          {{x1, 0, z0}, {x1, HEIGHT, z0}, {x1, HEIGHT, z1}, {x1, 0, z1}},        // east
          {{x0, 0, z0}, {x0, HEIGHT, z0}, {x1, HEIGHT, z0}, {x1, 0, z0}},        // south
          {{x1, 0, z1}, {x1, HEIGHT, z1}, {x0, HEIGHT, z1}, {x0, 0, z1}}};       // north
      for (int q = 0; q < 6; ++q) putPolygon(&f, static_cast<std::int16_t>(q % 4), 4, quads[q]);

      for (int side = 0; side < 4; ++side) {
        if (neighbour[side] < 0) continue;
        // The portal is the wall quad on the neighbour's side.
        putU16(&f, 4);
        putU16(&f, static_cast<std::uint16_t>(neighbour[side]));
        for (int p = 0; p < 4; ++p) {
          for (int c = 0; c < 3; ++c) putFloat(&f, quads[2 + side][p][c]);
        }
      }
    }
  }
  return f;
}

// Reads the whole file into one heap block; its length in *size.
std::uint8_t* readWhole(const char* path, long* size) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  std::fseek(file, 0, SEEK_END);
  *size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(*size)));
  if (data && std::fread(data, 1, static_cast<std::size_t>(*size), file) !=
                  static_cast<std::size_t>(*size)) {
    std::free(data);
    data = nullptr;
  }
  std::fclose(file);
  return data;
}

// The bare decoder: a cursor over the bytes in memory, fields copied out on
// this little-endian host, and every record, list and portal point made with
// calloc in the loader's order (a list of no entries has no block). It makes
// the loader's checks with plain compares and ends the run where one fails.
struct Bare {
  const std::uint8_t* at;
  const std::uint8_t* end;
  unsigned long blocks;
};

void bareCheck(bool holds) {
  if (!holds) std::abort();
}

// A count read from the file: not negative, and `each` bytes per entry (plus
// `behind`) still in the file.
void bareCount(const Bare* b, std::int16_t count, std::size_t each, std::size_t behind) {
  bareCheck(count >= 0 && static_cast<std::size_t>(count) * each + behind <=
                              static_cast<std::size_t>(b->end - b->at));
}

void* bareBlock(Bare* b, std::size_t count, std::size_t size) {
  ++b->blocks;
  return std::calloc(count, size);
}

std::int16_t bareI16(Bare* b) {
  std::int16_t v;
  std::memcpy(&v, b->at, 2);
  b->at += 2;
  return v;
}

void bareFloats(Bare* b, float* to, int count) {
  std::memcpy(to, b->at, 4 * static_cast<std::size_t>(count));
  b->at += 4 * count;
}

template <typename T>
T** bareList(Bare* b, std::int16_t count) {
  return count > 0 ? static_cast<T**>(bareBlock(b, static_cast<std::size_t>(count), sizeof(T*)))
                   : nullptr;
}

VYX_POLYGON* barePolygon(Bare* b) {
  auto* polygon = static_cast<VYX_POLYGON*>(bareBlock(b, 1, sizeof(VYX_POLYGON)));
  polygon->textureIndex = bareI16(b);
  polygon->vertexCount = bareI16(b);
  bareCount(b, polygon->vertexCount, 20, 0);
  polygon->vertices = bareList<VYX_VERTEX>(b, polygon->vertexCount);
  for (int i = 0; i < polygon->vertexCount; ++i) {
    auto* vertex = static_cast<VYX_VERTEX*>(bareBlock(b, 1, sizeof(VYX_VERTEX)));
    bareFloats(b, vertex->texCoord, 2);
    bareFloats(b, vertex->position, 3);
    polygon->vertices[i] = vertex;
  }
  if (polygon->vertexCount >= 3) {
    vyxCalcNormal(polygon->vertices[0]->position, polygon->vertices[1]->position,
                  polygon->vertices[2]->position, polygon->normal);
  }
  return polygon;
}

VYX_SECTOR* bareSector(Bare* b) {
  auto* sector = static_cast<VYX_SECTOR*>(bareBlock(b, 1, sizeof(VYX_SECTOR)));
  sector->objectCount = bareI16(b);
  sector->polygonCount = bareI16(b);
  sector->portalCount = bareI16(b);
  bareFloats(b, sector->cornerA, 3);
  bareFloats(b, sector->cornerB, 3);
  bareCheck(sector->objectCount >= 0 && sector->polygonCount >= 0 && sector->portalCount >= 0);
  bareCount(b, 1, static_cast<std::size_t>(sector->objectCount) * 27 +
                      static_cast<std::size_t>(sector->polygonCount) * 4 +
                      static_cast<std::size_t>(sector->portalCount) * (4 + 3 * 12), 0);
  sector->objects = bareList<VYX_OBJECT>(b, sector->objectCount);
  sector->polygons = bareList<VYX_POLYGON>(b, sector->polygonCount);
  sector->portals = bareList<VYX_PORTAL>(b, sector->portalCount);
  for (int i = 0; i < sector->objectCount; ++i) {
    auto* object = static_cast<VYX_OBJECT*>(bareBlock(b, 1, sizeof(VYX_OBJECT)));
    object->meshIndex = static_cast<std::uint16_t>(bareI16(b));
    bareFloats(b, object->transform.position, 3);
    bareFloats(b, object->transform.rotation, 3);
    object->flags = *b->at++;
    object->transform.changed = 0xFF;
    sector->objects[i] = object;
  }
  for (int i = 0; i < sector->polygonCount; ++i) sector->polygons[i] = barePolygon(b);
  for (int i = 0; i < sector->portalCount; ++i) {
    auto* portal = static_cast<VYX_PORTAL*>(bareBlock(b, 1, sizeof(VYX_PORTAL)));
    portal->pointCount = bareI16(b);
    portal->target = reinterpret_cast<VYX_SECTOR*>(
        static_cast<std::uintptr_t>(static_cast<std::uint16_t>(bareI16(b))));
    bareCheck(portal->pointCount >= 3);
    bareCount(b, portal->pointCount, 12, 0);
    portal->points = bareList<float>(b, portal->pointCount);
    for (int p = 0; p < portal->pointCount; ++p) {
      auto* point = static_cast<float*>(bareBlock(b, 3, sizeof(float)));
      bareFloats(b, point, 3);
      portal->points[p] = point;
    }
    sector->portals[i] = portal;
  }
  return sector;
}

// Reads the file and decodes the world the bare way; the blocks it made in
// *blocks.
VYX_WORLD* bareLoad(const char* path, unsigned long* blocks) {
  long size = 0;
  std::uint8_t* data = readWhole(path, &size);
  if (!data) return nullptr;
  Bare b{data + 10, data + size, 0};
  auto* world = static_cast<VYX_WORLD*>(bareBlock(&b, 1, sizeof(VYX_WORLD)));
  world->meshCount = bareI16(&b);
  bareCount(&b, world->meshCount, 2, 2);
  world->meshes = bareList<VYX_MESH>(&b, world->meshCount);
  for (int m = 0; m < world->meshCount; ++m) {
    auto* mesh = static_cast<VYX_MESH*>(bareBlock(&b, 1, sizeof(VYX_MESH)));
    mesh->polygonCount = bareI16(&b);
    bareCount(&b, mesh->polygonCount, 4, 0);
    mesh->polygons = bareList<VYX_POLYGON>(&b, mesh->polygonCount);
    for (int i = 0; i < mesh->polygonCount; ++i) mesh->polygons[i] = barePolygon(&b);
    world->meshes[m] = mesh;
  }
  world->sectorCount = bareI16(&b);
  bareCount(&b, world->sectorCount, 30, 0);
  world->sectors = bareList<VYX_SECTOR>(&b, world->sectorCount);
  for (int s = 0; s < world->sectorCount; ++s) world->sectors[s] = bareSector(&b);
  for (int s = 0; s < world->sectorCount; ++s) {
    VYX_SECTOR* sector = world->sectors[s];
    for (int o = 0; o < sector->objectCount; ++o) {
      bareCheck(sector->objects[o]->meshIndex < world->meshCount);
    }
    for (int p = 0; p < sector->portalCount; ++p) {
      const auto index = reinterpret_cast<std::uintptr_t>(sector->portals[p]->target);
      bareCheck(index < static_cast<std::uintptr_t>(world->sectorCount));
      sector->portals[p]->target = world->sectors[index];
    }
  }
  std::free(data);
  *blocks = b.blocks;
  return world;
}

// Whether two loaded worlds hold the same records (compared field by field
// where the benchmark's world has content).
bool sameWorld(const VYX_WORLD* a, const VYX_WORLD* b) {
  if (a->meshCount != b->meshCount || a->sectorCount != b->sectorCount) return false;
  for (int s = 0; s < a->sectorCount; ++s) {
    const VYX_SECTOR* x = a->sectors[s];
    const VYX_SECTOR* y = b->sectors[s];
    if (x->objectCount != y->objectCount || x->polygonCount != y->polygonCount ||
        x->portalCount != y->portalCount || std::memcmp(x->cornerB, y->cornerB, 12) != 0)
      return false;
    for (int i = 0; i < x->polygonCount; ++i) {
      if (std::memcmp(x->polygons[i]->normal, y->polygons[i]->normal, 12) != 0 ||
          std::memcmp(x->polygons[i]->vertices[3], y->polygons[i]->vertices[3],
                      sizeof(VYX_VERTEX)) != 0)
        return false;
    }
    for (int i = 0; i < x->portalCount; ++i) {
      if (std::memcmp(x->portals[i]->target->cornerA, y->portals[i]->target->cornerA, 12) != 0)
        return false;
    }
  }
  return true;
}

// Gives the heap's freed chunks back to its top, so that both sides start
// from the same heap: one large request makes the allocator merge them. The
// pointer passes through DoNotOptimize, or the compiler drops the pair.
void settleHeap() {
  void* block = std::malloc(1 << 20);
  benchmark::DoNotOptimize(block);
  std::free(block);
}

void worldLoad(benchmark::State& state) {
  const WorldFile world = makeWorld();
  std::string path = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  path += "/sbbench-world-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  const bool written = write(fd, world.bytes.data(), world.bytes.size()) ==
                       static_cast<ssize_t>(world.bytes.size());
  close(fd);
  if (!written) {
    unlink(name.data());
    state.SkipWithError("the world file could not be written");
    return;
  }

  // Both sides must build the same world with the same number of blocks:
  // the heap seam counts the loader's, the bare decoder its own.
  vyxMemFailAt(0);
  VYX_WORLD* probe = vyxLoadWorld(name.data());
  const unsigned long loaderBlocks = vyxMemCount();
  unsigned long bareBlocks = 0;
  VYX_WORLD* bareProbe = bareLoad(name.data(), &bareBlocks);
  const bool alike = probe && bareProbe && probe->sectorCount == GRID * GRID &&
                     probe->meshCount == MESHES && sameWorld(probe, bareProbe) &&
                     loaderBlocks == bareBlocks;
  if (probe) vyxFreeWorld(probe);
  if (bareProbe) vyxFreeWorld(bareProbe);
  if (!alike) {
    unlink(name.data());
    state.SkipWithError("the loader and the bare decoder built different worlds");
    return;
  }

  // The heap keeps its pages between rounds (nothing is trimmed or mapped
  // apart), so neither side pays for the other's page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  SbTally tally = sbTally("read_decode");
  VYX_WORLD* loaded[2] = {nullptr, nullptr};
  bool failed = false;
  for (auto _ : state) {
    sbRound(
        state, tally,
        [&](int side) -> double {
          unsigned long blocks = 0;
          VYX_WORLD* built = side == 0 ? vyxLoadWorld(name.data()) : bareLoad(name.data(), &blocks);
          benchmark::DoNotOptimize(built);
          if (!built) failed = true;
          loaded[side] = built;
          return 1.0;
        },
        [&](int side) {
          if (loaded[side]) vyxFreeWorld(loaded[side]);
          loaded[side] = nullptr;
          settleHeap();
        });
  }
  unlink(name.data());
  if (failed) state.SkipWithError("a load failed");
  sbReport(state, tally, "load");
  state.counters["MB"] = static_cast<double>(world.bytes.size()) / (1 << 20);
  state.counters["blocks"] = static_cast<double>(loaderBlocks);
}

}  // namespace

BENCHMARK(worldLoad)->Name("world_load")->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 20);
});
