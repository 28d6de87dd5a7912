// vyxLoadWorld of a generated world of about 3 MB (4096 sectors in a 64 x 64
// grid, each with two objects, six textured quads and a portal to every
// neighbour; 16 meshes of 12 triangles), per load, against "read_alloc":
// reading the whole file into memory and making as many heap blocks as the
// loader made, of the sizes of its records and lists (see sbbench.h). The
// world is released, and the reference's blocks freed, with the clock
// stopped.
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

// A BINWLD file in memory, little-endian as the format has it, and the
// sizes of the heap blocks a loader makes for it, in the order it makes
// them: every record, every non-empty list of pointers and every portal
// point.
struct WorldFile {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> blocks;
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

void putList(WorldFile* f, int count) {
  if (count > 0) f->blocks.push_back(static_cast<std::size_t>(count) * sizeof(void*));
}

// A polygon record: texture index, vertex count, then u, v, x, y, z each.
void putPolygon(WorldFile* f, std::int16_t texture, int count, const float (*xyz)[3]) {
  putU16(f, static_cast<std::uint16_t>(texture));
  putU16(f, static_cast<std::uint16_t>(count));
  f->blocks.push_back(sizeof(VYX_POLYGON));
  putList(f, count);
  for (int i = 0; i < count; ++i) {
    putFloat(f, (i == 1 || i == 2) ? 1.0f : 0.0f);
    putFloat(f, i >= 2 ? 1.0f : 0.0f);
    for (int c = 0; c < 3; ++c) putFloat(f, xyz[i][c]);
    f->blocks.push_back(sizeof(VYX_VERTEX));
  }
}

WorldFile makeWorld() {
  WorldFile f;
  f.bytes.reserve(4u << 20);
  for (const char* m = "BINWLD"; *m; ++m) putU8(&f, static_cast<std::uint8_t>(*m));
  putU16(&f, 10);  // world block right behind the header
  putU16(&f, 1);   // version
  f.blocks.push_back(sizeof(VYX_WORLD));

  putU16(&f, MESHES);
  putList(&f, MESHES);
  for (int m = 0; m < MESHES; ++m) {
    putU16(&f, MESH_TRIANGLES);
    f.blocks.push_back(sizeof(VYX_MESH));
    putList(&f, MESH_TRIANGLES);
    for (int t = 0; t < MESH_TRIANGLES; ++t) {
      const float s = 0.1f * static_cast<float>(m + 1);
      const float tri[3][3] = {{0.0f, s * t, 0.0f}, {s, s * t, 0.0f}, {0.0f, s * t + s, s}};
      putPolygon(&f, static_cast<std::int16_t>(t % 4), 3, tri);
    }
  }

  const int sectors = GRID * GRID;
  putU16(&f, static_cast<std::uint16_t>(sectors));
  putList(&f, sectors);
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
      f.blocks.push_back(sizeof(VYX_SECTOR));
      putList(&f, SECTOR_OBJECTS);
      putList(&f, 6);
      putList(&f, portals);

      for (int o = 0; o < SECTOR_OBJECTS; ++o) {
        putU16(&f, static_cast<std::uint16_t>((index * 7 + o) % MESHES));
        putFloat(&f, x0 + 1.0f + 2.0f * o);
        putFloat(&f, 0.0f);
        putFloat(&f, z0 + 2.0f);
        putFloat(&f, 0.0f);
        putFloat(&f, 15.0f * o);
        putFloat(&f, 0.0f);
        putU8(&f, static_cast<std::uint8_t>(o & 1));
        f.blocks.push_back(sizeof(VYX_OBJECT));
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
        f.blocks.push_back(sizeof(VYX_PORTAL));
        putList(&f, 4);
        for (int p = 0; p < 4; ++p) {
          for (int c = 0; c < 3; ++c) putFloat(&f, quads[2 + side][p][c]);
          f.blocks.push_back(3 * sizeof(float));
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

  // How many blocks the loader makes: the heap seam counts them.
  vyxMemFailAt(0);
  VYX_WORLD* probe = vyxLoadWorld(name.data());
  const unsigned long loaderBlocks = vyxMemCount();
  if (!probe) {
    unlink(name.data());
    state.SkipWithError("the generated world did not load");
    return;
  }
  const bool whole = probe->sectorCount == GRID * GRID && probe->meshCount == MESHES;
  vyxFreeWorld(probe);
  if (!whole) {
    unlink(name.data());
    state.SkipWithError("the generated world loaded with other counts");
    return;
  }
  // The reference makes the loader's number of blocks, of the sizes the
  // format's records and lists take.
  std::vector<std::size_t> sizes(loaderBlocks, 16);
  for (std::size_t i = 0; i < sizes.size() && i < world.blocks.size(); ++i)
    sizes[i] = world.blocks[i];
  std::vector<void*> blocks(sizes.size(), nullptr);

  // The heap keeps its pages between rounds (nothing is trimmed or mapped
  // apart), so neither side pays for the other's page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  SbTally tally = sbTally("read_alloc");
  VYX_WORLD* loaded = nullptr;
  std::uint8_t* data = nullptr;
  bool failed = false;
  for (auto _ : state) {
    sbRound(
        state, tally,
        [&](int side) -> double {
          if (side == 0) {
            loaded = vyxLoadWorld(name.data());
            if (!loaded) failed = true;
            return 1.0;
          }
          long size = 0;
          data = readWhole(name.data(), &size);
          if (!data) failed = true;
          for (std::size_t i = 0; i < sizes.size(); ++i) blocks[i] = std::calloc(1, sizes[i]);
          benchmark::DoNotOptimize(blocks.data());
          return 1.0;
        },
        [&](int side) {
          if (side == 0) {
            if (loaded) vyxFreeWorld(loaded);
            loaded = nullptr;
          } else {
            for (void*& block : blocks) {
              std::free(block);
              block = nullptr;
            }
            std::free(data);
            data = nullptr;
          }
          // Both sides start from the same heap: one large request makes
          // the allocator merge the chunks just freed back into its top.
          std::free(std::malloc(1 << 20));
        });
  }
  unlink(name.data());
  if (failed) state.SkipWithError("a load failed");
  sbReport(state, tally, "load");
  state.counters["MB"] = static_cast<double>(world.bytes.size()) / (1 << 20);
  state.counters["blocks"] = static_cast<double>(loaderBlocks);
  state.counters["format_blocks"] = static_cast<double>(world.blocks.size());
}

}  // namespace

BENCHMARK(worldLoad)->Name("world_load")->Apply([](benchmark::internal::Benchmark* b) {
  sbConfigure(b, 20);
});
