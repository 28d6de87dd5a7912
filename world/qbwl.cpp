// BINWLD reader: the header, the record readers that build a world, and portal linking.
#include "qbwl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "freeworld.h"
#include "vyxmem.h"

namespace {

// Sizes in the file: fixed records, and the least that a record with
// variable parts can take (every count 0; a portal of three points).
const std::uint64_t MESH_BYTES_MIN = 2;
const std::uint64_t SECTOR_BYTES = 30;  // the sector's own fields
const std::uint64_t OBJECT_BYTES = 27;
const std::uint64_t POLYGON_BYTES = 4;  // the polygon's own fields
const std::uint64_t VERTEX_BYTES = 20;
const std::uint64_t PORTAL_BYTES = 4;  // the portal's own fields
const std::uint64_t POINT_BYTES = 12;
const std::uint64_t PORTAL_BYTES_MIN = PORTAL_BYTES + 3 * POINT_BYTES;
const std::size_t HEADER_BYTES = 10;

// Whether a count read from the file can be taken: not negative, and, when
// the file's length is known, `count` records of at least `each` bytes plus
// `behind` bytes still fit in the rest of the file.
bool countFits(const VYX_READER* file, std::int16_t count, std::uint64_t each,
               std::uint64_t behind) {
  return count >= 0 && vyxReadMayHold(file, static_cast<std::uint64_t>(count) * each + behind);
}

// Heap blocks below the world record: the process cannot go on without
// them, so an exhausted heap ends it.
void* needBlock(std::size_t count, std::size_t size) {
  void* block = vyxCalloc(count, size);
  if (block == nullptr) std::exit(1);
  return block;
}

template <typename T>
T* needRecord() {
  return static_cast<T*>(needBlock(1, sizeof(T)));
}

// A list of count pointers; none for an empty list.
template <typename T>
T** needList(std::int16_t count) {
  if (count == 0) return nullptr;
  return static_cast<T**>(needBlock(static_cast<std::size_t>(count), sizeof(T*)));
}

// The one list reader: reads `count` elements with `readOne` into `list`,
// in list order. `*filled` follows the elements read so far, so that a
// record given up half way is released by its ordinary destroy routine.
// False at the first element the file does not hold whole.
template <auto readOne, typename T>
bool readElements(VYX_READER* file, T** list, std::int16_t count, std::int16_t* filled) {
  for (int i = 0; i < count; ++i) {
    T* element = readOne(file);
    if (element == nullptr) return false;
    list[i] = element;
    *filled = static_cast<std::int16_t>(i + 1);
  }
  return true;
}

// A portal point: its own block of three floats, allocated and then filled.
float* readPoint(VYX_READER* file) {
  float* point = static_cast<float*>(needBlock(3, sizeof(float)));
  const std::uint8_t* b = vyxReadSpan(file, POINT_BYTES);
  if (b == nullptr) {
    vyxFree(point);
    return nullptr;
  }
  vyxFloatsAt(b, point, 3);
  return point;
}

// The fillers behind the record readers: each reads its record's fields in
// file order straight into the new record, makes its lists and reads their
// elements; false where the file does not hold the record whole, with the
// record holding only what was read, for its destroy routine.

bool fillMesh(VYX_READER* file, VYX_MESH* mesh) {
  std::int16_t polygonCount;
  if (!vyxReadI16(file, &polygonCount) || !countFits(file, polygonCount, POLYGON_BYTES, 0)) {
    return false;
  }
  mesh->polygons = needList<VYX_POLYGON>(polygonCount);
  return readElements<vyxReadPolygon>(file, mesh->polygons, polygonCount, &mesh->polygonCount);
}

bool fillSector(VYX_READER* file, VYX_SECTOR* sector) {
  // objectCount, polygonCount, portalCount, cornerA, cornerB.
  const std::uint8_t* b = vyxReadSpan(file, SECTOR_BYTES);
  if (b == nullptr) return false;
  const std::int16_t objectCount = vyxI16At(b);
  const std::int16_t polygonCount = vyxI16At(b + 2);
  const std::int16_t portalCount = vyxI16At(b + 4);
  vyxFloatsAt(b + 6, sector->cornerA, 3);
  vyxFloatsAt(b + 18, sector->cornerB, 3);
  if (objectCount < 0 || polygonCount < 0 || portalCount < 0 ||
      !vyxReadMayHold(file, static_cast<std::uint64_t>(objectCount) * OBJECT_BYTES +
                                static_cast<std::uint64_t>(polygonCount) * POLYGON_BYTES +
                                static_cast<std::uint64_t>(portalCount) * PORTAL_BYTES_MIN)) {
    return false;
  }
  sector->objects = needList<VYX_OBJECT>(objectCount);
  sector->polygons = needList<VYX_POLYGON>(polygonCount);
  sector->portals = needList<VYX_PORTAL>(portalCount);
  return readElements<vyxReadObject>(file, sector->objects, objectCount, &sector->objectCount) &&
         readElements<vyxReadPolygon>(file, sector->polygons, polygonCount,
                                      &sector->polygonCount) &&
         readElements<vyxReadPortal>(file, sector->portals, portalCount, &sector->portalCount);
}

bool fillObject(VYX_READER* file, VYX_OBJECT* object) {
  const std::uint8_t* b = vyxReadSpan(file, OBJECT_BYTES);
  if (b == nullptr) return false;
  // The file gives the position before the rotation.
  object->meshIndex = vyxU16At(b);
  vyxFloatsAt(b + 2, object->transform.position, 3);
  vyxFloatsAt(b + 14, object->transform.rotation, 3);
  object->flags = b[26];
  object->transform.changed = 0xFF;
  return true;
}

bool fillPolygon(VYX_READER* file, VYX_POLYGON* polygon) {
  const std::uint8_t* b = vyxReadSpan(file, POLYGON_BYTES);
  if (b == nullptr) return false;
  polygon->textureIndex = vyxI16At(b);
  const std::int16_t vertexCount = vyxI16At(b + 2);
  if (!countFits(file, vertexCount, VERTEX_BYTES, 0)) return false;
  polygon->vertices = needList<VYX_VERTEX>(vertexCount);
  if (!readElements<vyxReadVertex>(file, polygon->vertices, vertexCount, &polygon->vertexCount)) {
    return false;
  }
  if (vertexCount >= 3) {
    vyxCalcNormal(polygon->vertices[0]->position, polygon->vertices[1]->position,
                  polygon->vertices[2]->position, polygon->normal);
  }
  return true;
}

bool fillVertex(VYX_READER* file, VYX_VERTEX* vertex) {
  const std::uint8_t* b = vyxReadSpan(file, VERTEX_BYTES);
  if (b == nullptr) return false;
  // The file gives u, v before x, y, z.
  vyxFloatsAt(b, vertex->texCoord, 2);
  vyxFloatsAt(b + 8, vertex->position, 3);
  return true;
}

bool fillPortal(VYX_READER* file, VYX_PORTAL* portal) {
  const std::uint8_t* b = vyxReadSpan(file, PORTAL_BYTES);
  if (b == nullptr) return false;
  const std::int16_t pointCount = vyxI16At(b);
  // The renderer reads a portal's first three points and its last one.
  if (pointCount < 3 || !countFits(file, pointCount, POINT_BYTES, 0)) return false;
  portal->target = reinterpret_cast<VYX_SECTOR*>(static_cast<std::uintptr_t>(vyxU16At(b + 2)));
  portal->points = needList<float>(pointCount);
  return readElements<readPoint>(file, portal->points, pointCount, &portal->pointCount);
}

// A record reader: allocates the record (an exhausted heap ends the
// process), fills it, and releases it again when the file does not hold it
// whole; none then.
template <typename T, bool (*fill)(VYX_READER*, T*), void (*destroy)(T*)>
T* readRecord(VYX_READER* file) {
  T* record = needRecord<T>();
  if (fill(file, record)) return record;
  destroy(record);
  return nullptr;
}

// One of the world's own lists: none only when the heap cannot give it.
template <typename T>
bool worldList(T*** list, std::int16_t count) {
  if (count == 0) return true;
  *list = static_cast<T**>(vyxCalloc(static_cast<std::size_t>(count), sizeof(T*)));
  return *list != nullptr;
}

std::uintptr_t targetIndex(const VYX_PORTAL* portal) {
  return reinterpret_cast<std::uintptr_t>(portal->target);
}

// Whether every object of the sector names a mesh of the world and every
// portal a sector of the world.
bool sectorFitsWorld(const VYX_SECTOR* sector, std::int16_t meshCount, std::int16_t sectorCount) {
  for (int i = 0; i < sector->objectCount; ++i) {
    if (sector->objects[i]->meshIndex >= meshCount) return false;
  }
  for (int i = 0; i < sector->portalCount; ++i) {
    if (targetIndex(sector->portals[i]) >= static_cast<std::uintptr_t>(sectorCount)) return false;
  }
  return true;
}

VYX_WORLD* giveUp(VYX_WORLD* world) {
  vyxDestroyWorld(world);
  return nullptr;
}

}  // namespace

VYX_WORLD* vyxLoadBinaryWorld(const char* path) {
  VYX_READER file;
  if (!vyxReadOpen(&file, path)) return nullptr;
  // "BINWLD", worldOffset, version; the world block lies at worldOffset,
  // which moving there reads past (or, below 10, finds in the bytes still
  // buffered).
  const std::uint8_t* header = vyxReadSpan(&file, HEADER_BYTES);
  if (header == nullptr || std::memcmp(header, "BINWLD", 6) != 0 || vyxU16At(header + 8) > 1 ||
      !vyxReadMoveTo(&file, vyxU16At(header + 6))) {
    vyxReadClose(&file);
    return nullptr;
  }
  VYX_WORLD* world = vyxReadWorld(&file);
  vyxReadClose(&file);
  if (world != nullptr) vyxLinkPortals(world);
  return world;
}

VYX_WORLD* vyxReadWorld(VYX_READER* file) {
  VYX_WORLD* world = static_cast<VYX_WORLD*>(vyxCalloc(1, sizeof(VYX_WORLD)));
  if (world == nullptr) return nullptr;

  // The counts stay at the number of elements read so far, so that a world
  // given up half way is released by the ordinary destroy routine.
  std::int16_t meshCount;
  if (!vyxReadI16(file, &meshCount) || !countFits(file, meshCount, MESH_BYTES_MIN, 2) ||
      !worldList(&world->meshes, meshCount) ||
      !readElements<vyxReadMesh>(file, world->meshes, meshCount, &world->meshCount)) {
    return giveUp(world);
  }
  std::int16_t sectorCount;
  if (!vyxReadI16(file, &sectorCount) || !countFits(file, sectorCount, SECTOR_BYTES, 0) ||
      !worldList(&world->sectors, sectorCount) ||
      !readElements<vyxReadSector>(file, world->sectors, sectorCount, &world->sectorCount)) {
    return giveUp(world);
  }
  for (int i = 0; i < sectorCount; ++i) {
    if (!sectorFitsWorld(world->sectors[i], meshCount, sectorCount)) return giveUp(world);
  }
  return world;
}

VYX_MESH* vyxReadMesh(VYX_READER* file) { return readRecord<VYX_MESH, fillMesh, vyxDestroyMesh>(file); }

VYX_SECTOR* vyxReadSector(VYX_READER* file) {
  return readRecord<VYX_SECTOR, fillSector, vyxDestroySector>(file);
}

VYX_OBJECT* vyxReadObject(VYX_READER* file) {
  return readRecord<VYX_OBJECT, fillObject, vyxDestroyObject>(file);
}

VYX_POLYGON* vyxReadPolygon(VYX_READER* file) {
  return readRecord<VYX_POLYGON, fillPolygon, vyxDestroyPolygon>(file);
}

VYX_VERTEX* vyxReadVertex(VYX_READER* file) {
  return readRecord<VYX_VERTEX, fillVertex, vyxDestroyVertex>(file);
}

VYX_PORTAL* vyxReadPortal(VYX_READER* file) {
  return readRecord<VYX_PORTAL, fillPortal, vyxDestroyPortal>(file);
}

void vyxLinkPortals(VYX_WORLD* world) {
  for (int s = 0; s < world->sectorCount; ++s) {
    VYX_SECTOR* sector = world->sectors[s];
    for (int p = 0; p < sector->portalCount; ++p) {
      VYX_PORTAL* portal = sector->portals[p];
      std::uintptr_t index = targetIndex(portal);
      portal->target =
          index < static_cast<std::uintptr_t>(world->sectorCount) ? world->sectors[index] : nullptr;
    }
  }
}
