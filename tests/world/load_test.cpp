// Loading BINWLD files into the world model, from files, named pipes and
// files that report size 0, refusing malformed ones, giving up cleanly when
// the heap runs out, and releasing worlds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "vyxmem.h"
#include "vyxworld.h"
#include "worldfiles.h"

// A death-test child that ends through exit(1) while building a world holds
// that world still: ending the process is the outcome asked for, so
// LeakSanitizer skips its exit check in such a child (and only there).
namespace {
bool endingOnPurpose = false;
}

extern "C" int __lsan_is_turned_off() { return endingOnPurpose ? 1 : 0; }

namespace {

const Point BOX_A{-1.0f, -1.0f, -1.0f};
const Point BOX_B{1.0f, 1.0f, 1.0f};

WPolygon triangle(std::int16_t textureIndex) {
  return WPolygon{textureIndex, {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}}};
}

WPortal portalTo(std::uint16_t target) {
  return WPortal{target, {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}};
}

// A world that uses every kind of record: two meshes named by several
// objects, sectors with polygons and portals, one sector reached by several
// portals.
WWorld richWorld() {
  WWorld w;
  w.meshes = {WMesh{{triangle(0), triangle(1)}}, WMesh{{triangle(2)}}};
  WSector s0{BOX_A, BOX_B, {}, {triangle(0)}, {portalTo(1), portalTo(2)}};
  s0.objects = {WObject{0, {1, 2, 3}, {10, 20, 30}, 1}, WObject{1, {0, 0, 0}, {0, 0, 0}, 0},
                WObject{0, {4, 5, 6}, {0, 90, 0}, 2}};
  WSector s1{{1, -1, -1}, {3, 1, 1}, {WObject{0, {}, {}, 0}}, {triangle(1)}, {portalTo(2)}};
  WSector s2{{3, -1, -1}, {5, 1, 1}, {}, {}, {portalTo(2), portalTo(0)}};
  w.sectors = {s0, s1, s2};
  return w;
}

class WorldLoad : public ::testing::Test {
 protected:
  ScratchDir dir;
  int filesBefore = 0;

  void SetUp() override {
    vyxMemFailAt(0);
    filesBefore = openFileCount();
  }
  void TearDown() override {
    vyxMemFailAt(0);
    EXPECT_EQ(openFileCount(), filesBefore) << "a world file was left open";
  }

  VYX_WORLD* load(const Bytes& bytes) {
    return vyxLoadWorld(dir.write("world.binwld", bytes).c_str());
  }
};

TEST_F(WorldLoad, EmptyWorldHasTwoEmptyListsAndNoTextures) {
  VYX_WORLD* world = load(binwldBytes(WWorld{}));
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->meshCount, 0);
  EXPECT_EQ(world->sectorCount, 0);
  EXPECT_EQ(world->meshes, nullptr);
  EXPECT_EQ(world->sectors, nullptr);
  EXPECT_EQ(world->textureCount, 0);
  EXPECT_EQ(world->textureIds, nullptr);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, VersionsZeroAndOneLoadAlikeAndTwoIsRefused) {
  for (std::uint16_t version : {0, 1, 2}) {
    WWorld w = richWorld();
    w.version = version;
    VYX_WORLD* world = load(binwldBytes(w));
    if (version <= 1) {
      ASSERT_NE(world, nullptr) << "version " << version;
      EXPECT_EQ(world->sectorCount, 3);
      EXPECT_EQ(world->meshCount, 2);
      vyxFreeWorld(world);
    } else {
      EXPECT_EQ(world, nullptr);
    }
    EXPECT_EQ(openFileCount(), filesBefore) << "version " << version;
  }
}

TEST_F(WorldLoad, WrongMagicByteOrShortFileOrMissingFileIsRefused) {
  Bytes good = binwldBytes(WWorld{});
  for (int i = 0; i < 6; ++i) {
    Bytes bad = good;
    bad[i] = static_cast<std::uint8_t>(bad[i] ^ 0x20);  // same letter, other case
    EXPECT_EQ(load(bad), nullptr) << "magic byte " << i;
  }
  EXPECT_EQ(load(Bytes(good.begin(), good.begin() + 5)), nullptr);
  EXPECT_EQ(vyxLoadWorld((dir.path + "/no-such-world").c_str()), nullptr);
}

TEST_F(WorldLoad, BytesBeforeWorldOffsetAreSkipped) {
  WWorld w = richWorld();
  // Read as a count these would be negative, so the load only succeeds when
  // they are skipped.
  w.gap = Bytes(6, 0xFF);
  Bytes bytes = binwldBytes(w);
  ASSERT_EQ(bytes[6], 16);
  ASSERT_EQ(bytes[7], 0);
  VYX_WORLD* world = load(bytes);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->meshCount, 2);
  EXPECT_EQ(world->sectorCount, 3);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, BytesBehindTheLastSectorAreNotRead) {
  Bytes bytes = binwldBytes(richWorld());
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0x01});
  VYX_WORLD* world = load(bytes);
  ASSERT_NE(world, nullptr);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, VertexFieldsComeFromFileOrderUvThenXyz) {
  WWorld w;
  w.meshes = {WMesh{{WPolygon{3, {{0.5f, 0.25f, 1, 2, 3}}}}}};
  VYX_WORLD* world = load(binwldBytes(w));
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->meshCount, 1);
  VYX_MESH* mesh = world->meshes[0];
  ASSERT_EQ(mesh->polygonCount, 1);
  VYX_POLYGON* polygon = mesh->polygons[0];
  EXPECT_EQ(polygon->textureIndex, 3);
  ASSERT_EQ(polygon->vertexCount, 1);
  const VYX_VERTEX* v = polygon->vertices[0];
  EXPECT_EQ(v->position[0], 1.0f);
  EXPECT_EQ(v->position[1], 2.0f);
  EXPECT_EQ(v->position[2], 3.0f);
  EXPECT_EQ(v->texCoord[0], 0.5f);
  EXPECT_EQ(v->texCoord[1], 0.25f);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, ObjectTakesPositionBeforeRotationAndIsMarkedChanged) {
  WWorld w;
  w.meshes = {WMesh{}, WMesh{}, WMesh{}};
  w.sectors = {WSector{BOX_A, BOX_B, {WObject{2, {1, 2, 3}, {10, 20, 30}, 1}}, {}, {}}};
  VYX_WORLD* world = load(binwldBytes(w));
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->sectors[0]->objectCount, 1);
  const VYX_OBJECT* object = world->sectors[0]->objects[0];
  EXPECT_EQ(object->meshIndex, 2);
  EXPECT_EQ(object->flags & VYX_ADDITIVE_BLENDING, VYX_ADDITIVE_BLENDING);
  EXPECT_EQ(object->flags, 1);
  EXPECT_EQ(object->transform.position[0], 1.0f);
  EXPECT_EQ(object->transform.position[1], 2.0f);
  EXPECT_EQ(object->transform.position[2], 3.0f);
  EXPECT_EQ(object->transform.rotation[0], 10.0f);
  EXPECT_EQ(object->transform.rotation[1], 20.0f);
  EXPECT_EQ(object->transform.rotation[2], 30.0f);
  EXPECT_EQ(object->transform.changed, 0xFF);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, PolygonNormalComesFromTheFirstThreeVertices) {
  WWorld w;
  WPolygon four{0, {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 7, -3, 9}}};
  WPolygon two{0, {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}}};
  WPolygon swapped{0, {{0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 1, 0, 0}}};
  w.meshes = {WMesh{{four, two, swapped}}};
  VYX_WORLD* world = load(binwldBytes(w));
  ASSERT_NE(world, nullptr);
  VYX_POLYGON** polygons = world->meshes[0]->polygons;
  EXPECT_FLOAT_EQ(polygons[0]->normal[0], 0.0f);
  EXPECT_FLOAT_EQ(polygons[0]->normal[1], 0.0f);
  EXPECT_FLOAT_EQ(polygons[0]->normal[2], 1.0f);
  EXPECT_EQ(polygons[0]->vertexCount, 4);
  EXPECT_EQ(polygons[1]->vertexCount, 2);
  EXPECT_EQ(polygons[1]->normal[2], 0.0f);  // no normal for fewer than three
  EXPECT_FLOAT_EQ(polygons[2]->normal[2], -1.0f);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, WholeWorldKeepsFileOrderAndLinksPortalsToSectors) {
  VYX_WORLD* world = load(binwldBytes(richWorld()));
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->meshCount, 2);
  EXPECT_EQ(world->meshes[0]->polygonCount, 2);
  EXPECT_EQ(world->meshes[0]->polygons[1]->textureIndex, 1);
  EXPECT_EQ(world->meshes[1]->polygons[0]->textureIndex, 2);
  ASSERT_EQ(world->sectorCount, 3);

  VYX_SECTOR* s0 = world->sectors[0];
  ASSERT_EQ(s0->objectCount, 3);
  EXPECT_EQ(s0->objects[1]->meshIndex, 1);
  EXPECT_EQ(s0->objects[2]->flags, 2);
  EXPECT_EQ(s0->objects[2]->transform.position[2], 6.0f);
  EXPECT_EQ(s0->polygonCount, 1);
  ASSERT_EQ(s0->portalCount, 2);
  EXPECT_EQ(s0->cornerA[0], -1.0f);
  EXPECT_EQ(s0->cornerB[2], 1.0f);

  VYX_SECTOR* s1 = world->sectors[1];
  EXPECT_EQ(s1->cornerA[0], 1.0f);
  EXPECT_EQ(s1->cornerB[0], 3.0f);
  ASSERT_EQ(s1->portalCount, 1);
  // A portal of sector 1 with target 0 and the sector's own portals.
  VYX_SECTOR* s2 = world->sectors[2];
  ASSERT_EQ(s2->portalCount, 2);
  EXPECT_EQ(s2->portals[1]->target, world->sectors[0]);
  EXPECT_EQ(s2->portals[0]->target, s2);
  EXPECT_EQ(s0->portals[0]->target, s1);
  EXPECT_EQ(s0->portals[1]->target, s2);
  EXPECT_EQ(s1->portals[0]->target, s2);

  const VYX_PORTAL* portal = s0->portals[0];
  ASSERT_EQ(portal->pointCount, 4);
  EXPECT_EQ(portal->points[1][0], 1.0f);
  EXPECT_EQ(portal->points[1][1], -1.0f);
  EXPECT_EQ(portal->points[3][1], 1.0f);
  EXPECT_EQ(portal->points[3][2], -1.0f);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, PortalOfSectorOneWithTargetZeroHoldsSectorZero) {
  WWorld w;
  w.sectors = {WSector{BOX_A, BOX_B, {}, {}, {}}, WSector{BOX_A, BOX_B, {}, {}, {portalTo(0)}}};
  VYX_WORLD* world = load(binwldBytes(w));
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->sectors[1]->portals[0]->target, world->sectors[0]);
  vyxFreeWorld(world);
}

TEST_F(WorldLoad, LoadingOneFileTwiceGivesWorldsThatShareNothing) {
  std::string path = dir.write("twice.binwld", binwldBytes(richWorld()));
  VYX_WORLD* first = vyxLoadWorld(path.c_str());
  VYX_WORLD* second = vyxLoadWorld(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->sectors[0], second->sectors[0]);
  EXPECT_EQ(second->sectors[0]->portals[0]->target, second->sectors[1]);
  vyxFreeWorld(first);
  EXPECT_EQ(second->meshes[0]->polygonCount, 2);
  vyxFreeWorld(second);
}

// Hand-made world files that break one rule each. Every one is refused
// with none, the file closed and nothing left allocated (LeakSanitizer
// checks the last part when the suite runs sanitized).
struct Malformed {
  const char* what;
  Bytes bytes;
};

ByteWriter header() {
  ByteWriter out;
  out.raw("BINWLD").u16(10).u16(1);
  return out;
}

// A world of no meshes whose only sector is written by the caller.
ByteWriter oneSector(std::int16_t objects, std::int16_t polygons, std::int16_t portals) {
  ByteWriter out = header();
  out.i16(0).i16(1).i16(objects).i16(polygons).i16(portals).point(BOX_A).point(BOX_B);
  return out;
}

std::vector<Malformed> malformedFiles() {
  std::vector<Malformed> cases;
  cases.push_back({"negative meshCount", header().i16(-1).i16(0).bytes});
  cases.push_back({"negative sectorCount", header().i16(0).i16(-32768).bytes});
  cases.push_back({"negative polygonCount of a mesh", header().i16(1).i16(-5).i16(0).bytes});
  {
    // 32768 vertices, which read as a signed count is negative.
    ByteWriter out = header();
    out.i16(1).i16(1).i16(0).u16(32768);
    cases.push_back({"negative vertexCount", out.bytes});
  }
  cases.push_back({"negative objectCount", oneSector(-1, 0, 0).bytes});
  cases.push_back({"negative polygonCount of a sector", oneSector(0, -2, 0).bytes});
  cases.push_back({"negative portalCount", oneSector(0, 0, -3).bytes});
  {
    ByteWriter out = oneSector(0, 0, 1);
    out.i16(-4).u16(0);
    cases.push_back({"negative pointCount", out.bytes});
  }
  {
    ByteWriter out = header();
    out.i16(0).i16(2);
    writeSector(out, WSector{BOX_A, BOX_B, {}, {}, {portalTo(1)}});
    writeSector(out, WSector{BOX_A, BOX_B, {}, {}, {portalTo(2)}});
    cases.push_back({"portal target equal to sectorCount", out.bytes});
  }
  {
    ByteWriter out = header();
    out.i16(0).i16(1);
    writeSector(out, WSector{BOX_A, BOX_B, {}, {}, {portalTo(0xFFFF)}});
    cases.push_back({"portal target far out", out.bytes});
  }
  {
    ByteWriter out = header();
    out.i16(2).i16(0).i16(0).i16(1);
    writeSector(out, WSector{BOX_A, BOX_B, {WObject{2, {}, {}, 0}}, {}, {}});
    cases.push_back({"meshIndex equal to meshCount", out.bytes});
  }
  {
    ByteWriter out = header();
    out.i16(0).i16(1);
    writeSector(out, WSector{BOX_A, BOX_B, {WObject{0, {}, {}, 0}}, {}, {}});
    cases.push_back({"meshIndex in a world without meshes", out.bytes});
  }
  for (int points = 0; points < 3; ++points) {
    WPortal portal = portalTo(0);
    portal.points.resize(static_cast<std::size_t>(points));
    ByteWriter out = header();
    out.i16(0).i16(1);
    writeSector(out, WSector{BOX_A, BOX_B, {}, {}, {portal}});
    cases.push_back({points == 2 ? "portal of two points" : "portal of fewer points", out.bytes});
  }
  {
    ByteWriter out;
    out.raw("BINWLD").u16(4000).u16(0);
    cases.push_back({"worldOffset behind the end of the file", out.bytes});
  }
  cases.push_back({"file ends inside the header", ByteWriter().raw("BINWLD").u16(10).bytes});
  cases.push_back({"file ends before sectorCount", header().i16(0).bytes});
  return cases;
}

TEST_F(WorldLoad, MalformedFilesAreRefusedWithEverythingReleased) {
  for (const Malformed& m : malformedFiles()) {
    EXPECT_EQ(load(m.bytes), nullptr) << m.what;
    EXPECT_EQ(openFileCount(), filesBefore) << m.what;
  }
}

TEST_F(WorldLoad, EveryPrefixOfAValidFileIsRefused) {
  Bytes whole = binwldBytes(richWorld());
  VYX_WORLD* world = load(whole);
  ASSERT_NE(world, nullptr);
  vyxFreeWorld(world);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(length));
    EXPECT_EQ(load(prefix), nullptr) << "prefix of " << length << " bytes";
  }
  EXPECT_EQ(openFileCount(), filesBefore);
}

// Counts are checked against the rest of the file before a list is made,
// so a header cannot make the loader ask for more than the file can fill.
TEST_F(WorldLoad, CountsBeyondTheFileAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    Bytes bytes;
    unsigned long allocations;  // the blocks asked for before the refusal
  };
  ByteWriter manyVertices = header();
  manyVertices.i16(1).i16(1).i16(0).i16(32767).raw(std::string(100, '\0'));
  ByteWriter manyPoints = oneSector(0, 0, 1);
  manyPoints.i16(32767).u16(0).raw(std::string(100, '\0'));
  // A file longer than the reader's read-ahead (64 kB): a mesh of 1100
  // triangles (70 kB) comes first, so the buffer has been compacted by the
  // time the last sector names 1000 polygons (4 kB at least) behind the end
  // of the file.
  constexpr unsigned long kTriangles = 1100;
  ByteWriter pastReadAhead = header();
  pastReadAhead.i16(1);
  writeMesh(pastReadAhead, WMesh{std::vector<WPolygon>(kTriangles, triangle(0))});
  pastReadAhead.i16(1).i16(0).i16(1000).i16(0).point(BOX_A).point(BOX_B);
  const Case cases[] = {
      {"32767 sectors in 40 bytes", header().i16(0).i16(32767).raw(std::string(30, '\0')).bytes, 1},
      {"32767 meshes", header().i16(32767).raw(std::string(200, '\0')).bytes, 1},
      // world, meshes list, mesh, polygons list, polygon
      {"32767 vertices", manyVertices.bytes, 5},
      // world, sectors list, sector, portals list, portal
      {"32767 portal points", manyPoints.bytes, 5},
      // world, sectors list, sector
      {"sector lists that do not fit", oneSector(1000, 1000, 1000).bytes, 3},
      // world, meshes list, mesh, polygons list, each triangle (record,
      // vertex list, three vertices), sectors list, sector
      {"sector polygons behind the end of a file past the read-ahead", pastReadAhead.bytes,
       6 + 5 * kTriangles},
  };
  for (const Case& c : cases) {
    vyxMemFailAt(0);
    EXPECT_EQ(load(c.bytes), nullptr) << c.what;
    EXPECT_EQ(vyxMemCount(), c.allocations) << c.what;
  }
}

// The allocations of a load, in order: world record, meshes list, each mesh
// (record, polygon list, polygons, ...), sectors list, each sector.
WWorld oneMeshOneSector() {
  WWorld w;
  w.meshes = {WMesh{}};
  w.sectors = {WSector{BOX_A, BOX_B, {}, {}, {portalTo(0)}}};
  return w;
}

TEST_F(WorldLoad, WorldRecordOrItsListsMissingGivesNone) {
  std::string path = dir.write("w.binwld", binwldBytes(oneMeshOneSector()));
  // 1: world record, 2: meshes list, 4: sectors list (3 is the mesh).
  for (unsigned long n : {1ul, 2ul, 4ul}) {
    vyxMemFailAt(n);
    EXPECT_EQ(vyxLoadWorld(path.c_str()), nullptr) << "allocation " << n;
    EXPECT_GE(vyxMemCount(), n);
  }
  vyxMemFailAt(0);
  VYX_WORLD* world = vyxLoadWorld(path.c_str());
  ASSERT_NE(world, nullptr);
  // world, meshes, mesh, sectors, sector, portals list, portal, its points
  // list and four points.
  EXPECT_EQ(vyxMemCount(), 12ul);
  vyxFreeWorld(world);
}

using WorldLoadDeathTest = WorldLoad;

TEST_F(WorldLoadDeathTest, ExhaustedHeapBelowTheWorldEndsTheProcessWithCode1) {
  std::string path = dir.write("w.binwld", binwldBytes(oneMeshOneSector()));
  // 3: the mesh, 5: the sector, 6: its portal list, 7: the portal,
  // 8: its points list, 9: the first point.
  for (unsigned long n : {3ul, 5ul, 6ul, 7ul, 8ul, 9ul, 12ul}) {
    EXPECT_EXIT(
        {
          vyxMemFailAt(n);
          vyxLoadWorld(path.c_str());
        },
        ::testing::ExitedWithCode(1), "")
        << "allocation " << n;
  }
  EXPECT_EXIT(
      {
        vyxMemFailAt(3, true);
        vyxLoadWorld(path.c_str());
      },
      ::testing::ExitedWithCode(1), "");
}

// A mesh that many objects name and a sector that several portals open into
// are released once each; LeakSanitizer and AddressSanitizer see to the
// rest (no leak, no double release).
TEST_F(WorldLoad, SharedMeshesAndPortalTargetsAreReleasedOnce) {
  WWorld w;
  w.meshes = {WMesh{{triangle(0)}}};
  WSector hub{BOX_A, BOX_B, {}, {triangle(0)}, {}};
  for (int i = 0; i < 8; ++i) hub.objects.push_back(WObject{0, {}, {}, 0});
  for (int i = 0; i < 5; ++i) hub.portals.push_back(portalTo(1));
  WSector target{BOX_A, BOX_B, {WObject{0, {}, {}, 1}}, {}, {portalTo(1), portalTo(0)}};
  w.sectors = {hub, target};
  VYX_WORLD* world = load(binwldBytes(w));
  ASSERT_NE(world, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(world->sectors[0]->portals[i]->target, world->sectors[1]);
  vyxFreeWorld(world);
}

// ---- Named pipes: no length to measure, no way back --------------------------

// Fails the test where two loaded worlds differ in any record, field or
// link (portal targets compared by their sector's index).
void expectSameWorld(const VYX_WORLD* a, const VYX_WORLD* b) {
  auto samePolygons = [](std::int16_t count, VYX_POLYGON** x, VYX_POLYGON** y) {
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(testing::Message() << "polygon " << i);
      EXPECT_EQ(x[i]->textureIndex, y[i]->textureIndex);
      ASSERT_EQ(x[i]->vertexCount, y[i]->vertexCount);
      EXPECT_EQ(std::memcmp(x[i]->normal, y[i]->normal, sizeof x[i]->normal), 0);
      for (int v = 0; v < x[i]->vertexCount; ++v) {
        EXPECT_EQ(std::memcmp(x[i]->vertices[v], y[i]->vertices[v], sizeof(VYX_VERTEX)), 0) << v;
      }
    }
  };
  auto sectorIndex = [](const VYX_WORLD* w, const VYX_SECTOR* s) {
    for (int i = 0; i < w->sectorCount; ++i) {
      if (w->sectors[i] == s) return i;
    }
    return -1;
  };
  ASSERT_EQ(a->meshCount, b->meshCount);
  ASSERT_EQ(a->sectorCount, b->sectorCount);
  for (int m = 0; m < a->meshCount; ++m) {
    SCOPED_TRACE(testing::Message() << "mesh " << m);
    ASSERT_EQ(a->meshes[m]->polygonCount, b->meshes[m]->polygonCount);
    samePolygons(a->meshes[m]->polygonCount, a->meshes[m]->polygons, b->meshes[m]->polygons);
  }
  for (int s = 0; s < a->sectorCount; ++s) {
    SCOPED_TRACE(testing::Message() << "sector " << s);
    const VYX_SECTOR* x = a->sectors[s];
    const VYX_SECTOR* y = b->sectors[s];
    EXPECT_EQ(std::memcmp(x->cornerA, y->cornerA, sizeof x->cornerA), 0);
    EXPECT_EQ(std::memcmp(x->cornerB, y->cornerB, sizeof x->cornerB), 0);
    ASSERT_EQ(x->objectCount, y->objectCount);
    for (int i = 0; i < x->objectCount; ++i) {
      EXPECT_EQ(x->objects[i]->meshIndex, y->objects[i]->meshIndex);
      EXPECT_EQ(x->objects[i]->flags, y->objects[i]->flags);
      EXPECT_EQ(x->objects[i]->transform.changed, y->objects[i]->transform.changed);
      EXPECT_EQ(std::memcmp(x->objects[i]->transform.position, y->objects[i]->transform.position,
                            sizeof(float) * 3), 0);
      EXPECT_EQ(std::memcmp(x->objects[i]->transform.rotation, y->objects[i]->transform.rotation,
                            sizeof(float) * 3), 0);
    }
    ASSERT_EQ(x->polygonCount, y->polygonCount);
    samePolygons(x->polygonCount, x->polygons, y->polygons);
    ASSERT_EQ(x->portalCount, y->portalCount);
    for (int i = 0; i < x->portalCount; ++i) {
      EXPECT_EQ(sectorIndex(a, x->portals[i]->target), sectorIndex(b, y->portals[i]->target));
      ASSERT_EQ(x->portals[i]->pointCount, y->portals[i]->pointCount);
      for (int p = 0; p < x->portals[i]->pointCount; ++p) {
        EXPECT_EQ(std::memcmp(x->portals[i]->points[p], y->portals[i]->points[p], 12), 0);
      }
    }
  }
}

// A world read through a pipe makes the same allocations in the same order
// and the same records as one read from a file: the rich world, one whose
// world block lies behind skipped bytes, and one whose worldOffset 8 points
// back into the header, where the version field 0 is read as its meshCount.
TEST_F(WorldLoad, NamedPipeLoadsExactlyAsAFile) {
  WWorld skipped = richWorld();
  skipped.gap = Bytes(300, 0xFF);
  ByteWriter backwards;
  backwards.raw("BINWLD").u16(8).u16(0).i16(1);
  writeSector(backwards, WSector{BOX_A, BOX_B, {}, {triangle(0)}, {portalTo(0)}});
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {{"rich world", binwldBytes(richWorld())},
               {"bytes skipped", binwldBytes(skipped)},
               {"empty world", binwldBytes(WWorld{})},
               {"worldOffset 8", backwards.bytes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vyxMemFailAt(0);
    VYX_WORLD* fromFile = load(c.bytes);
    const unsigned long fileBlocks = vyxMemCount();
    vyxMemFailAt(0);
    VYX_WORLD* fromPipe =
        throughPipe(dir.path, c.bytes, [](const std::string& p) { return vyxLoadWorld(p.c_str()); });
    EXPECT_EQ(vyxMemCount(), fileBlocks);
    EXPECT_EQ(openFileCount(), filesBefore);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromPipe, nullptr);
    expectSameWorld(fromFile, fromPipe);
    vyxFreeWorld(fromFile);
    vyxFreeWorld(fromPipe);
  }
}

// A file that reports size 0 while it holds the bytes (files under /proc)
// is read to its end like a pipe: the same allocations, the same records.
TEST_F(WorldLoad, FileReportingSizeZeroLoadsExactlyAsAFile) {
  Bytes bytes = binwldBytes(richWorld());
  bytes.push_back(0);  // the end of the child's last argument, behind the last sector
  vyxMemFailAt(0);
  VYX_WORLD* fromFile = load(bytes);
  const unsigned long fileBlocks = vyxMemCount();
  VYX_WORLD* fromProc = nullptr;
  {
    ZeroSizeFile file(bytes);
    ASSERT_TRUE(file.reportsSizeZero());
    vyxMemFailAt(0);
    fromProc = vyxLoadWorld(file.path().c_str());
    EXPECT_EQ(vyxMemCount(), fileBlocks);
  }
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromProc, nullptr);
  expectSameWorld(fromFile, fromProc);
  vyxFreeWorld(fromFile);
  vyxFreeWorld(fromProc);
}

// Without a length to check counts against, every refusal rests on the
// reads themselves.
TEST_F(WorldLoad, EveryPrefixThroughAPipeIsRefused) {
  Bytes whole = binwldBytes(richWorld());
  for (std::size_t length = 0; length < whole.size(); ++length) {
    Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(length));
    VYX_WORLD* world =
        throughPipe(dir.path, prefix, [](const std::string& p) { return vyxLoadWorld(p.c_str()); });
    EXPECT_EQ(world, nullptr) << "prefix of " << length << " bytes";
    if (world != nullptr) vyxFreeWorld(world);
  }
  EXPECT_EQ(openFileCount(), filesBefore);
}

// The last sector's counts are all zero, so no count check can refuse a
// file that ends inside its 30 bytes: only the sector's own read does.
TEST_F(WorldLoad, SectorCutShortInsideItsHeaderIsRefused) {
  WWorld w = richWorld();
  w.sectors.push_back(WSector{{5, -1, -1}, {7, 1, 1}, {}, {}, {}});
  const Bytes whole = binwldBytes(w);
  const std::size_t headerStart = whole.size() - 30;
  for (std::size_t cut = 0; cut <= 30; ++cut) {
    SCOPED_TRACE(testing::Message() << cut << " bytes of the header");
    Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(headerStart + cut));
    VYX_WORLD* fromFile = load(bytes);
    VYX_WORLD* fromPipe =
        throughPipe(dir.path, bytes, [](const std::string& p) { return vyxLoadWorld(p.c_str()); });
    if (cut < 30) {
      EXPECT_EQ(fromFile, nullptr);
      EXPECT_EQ(fromPipe, nullptr);
    } else {
      ASSERT_NE(fromFile, nullptr);
      ASSERT_NE(fromPipe, nullptr);
      EXPECT_EQ(fromFile->sectorCount, 4);
      EXPECT_EQ(fromFile->sectors[3]->objects, nullptr);
      EXPECT_EQ(fromFile->sectors[3]->cornerB[0], 7.0f);
      expectSameWorld(fromFile, fromPipe);
    }
    if (fromFile != nullptr) vyxFreeWorld(fromFile);
    if (fromPipe != nullptr) vyxFreeWorld(fromPipe);
    EXPECT_EQ(openFileCount(), filesBefore);
  }
}

// ---- Allocation failure over every block of a rich world ----------------------

// Every allocation of the rich world made to fail, once or from then on:
// the world record and its two lists give none with nothing leaked
// (LeakSanitizer watches in the sanitizer build) and the file closed; every
// record, list and portal point below them ends the process with code 1.
void sweepRichWorld(const ScratchDir& dir, int filesBefore, bool sticky) {
  const WWorld rich = richWorld();
  const std::string path = dir.write("rich.binwld", binwldBytes(rich));
  vyxMemFailAt(0);
  VYX_WORLD* world = vyxLoadWorld(path.c_str());
  ASSERT_NE(world, nullptr);
  const unsigned long total = vyxMemCount();
  vyxFreeWorld(world);
  // The sectors list follows the blocks of the world record, its meshes
  // list and the meshes: as many as a world of the same meshes alone makes.
  WWorld meshesOnly = rich;
  meshesOnly.sectors.clear();
  vyxMemFailAt(0);
  world = vyxLoadWorld(dir.write("meshes.binwld", binwldBytes(meshesOnly)).c_str());
  ASSERT_NE(world, nullptr);
  const unsigned long sectorsList = vyxMemCount() + 1;
  vyxFreeWorld(world);
  ASSERT_GT(total, 50ul);

  for (unsigned long n = 1; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    if (n == 1 || n == 2 || n == sectorsList) {
      vyxMemFailAt(n, sticky);
      EXPECT_EQ(vyxLoadWorld(path.c_str()), nullptr);
      EXPECT_EQ(vyxMemCount(), n);
      EXPECT_EQ(openFileCount(), filesBefore);
    } else {
      EXPECT_EXIT(
          {
            endingOnPurpose = true;
            vyxMemFailAt(n, sticky);
            vyxLoadWorld(path.c_str());
          },
          ::testing::ExitedWithCode(1), "");
    }
  }
}

TEST_F(WorldLoadDeathTest, EveryAllocationOfARichWorldFailingOnceFailsAsItShould) {
  sweepRichWorld(dir, filesBefore, false);
}

TEST_F(WorldLoadDeathTest, EveryAllocationOfARichWorldFailingFromThenOnFailsAsItShould) {
  sweepRichWorld(dir, filesBefore, true);
}

}  // namespace
