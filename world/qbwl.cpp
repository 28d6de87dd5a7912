#include "qbwl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "freeworld.h"
#include "vyxmem.h"

namespace {

// Sizes in the file: fixed records, and the least that a record with
// variable parts can take (every count 0; a portal of three points).
const long MESH_BYTES_MIN = 2;
const long SECTOR_BYTES_MIN = 30;
const long OBJECT_BYTES = 27;
const long POLYGON_BYTES_MIN = 4;
const long VERTEX_BYTES = 20;
const long POINT_BYTES = 12;
const long PORTAL_BYTES_MIN = 4 + 3 * POINT_BYTES;
const long HEADER_BYTES = 10;

// The file belongs to this load alone, so its reads skip stdio's locking.
bool readBytes(std::FILE* file, void* to, std::size_t size) {
  return fread_unlocked(to, 1, size, file) == size;
}

// Little-endian fields decoded from bytes already read.
std::uint16_t u16At(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

std::int16_t i16At(const std::uint8_t* b) {
  std::uint16_t bits = u16At(b);
  std::int16_t value;
  std::memcpy(&value, &bits, 2);
  return value;
}

void floatsAt(const std::uint8_t* b, float* values, int count) {
  for (int i = 0; i < count; ++i, b += 4) {
    std::uint32_t bits = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                         (static_cast<std::uint32_t>(b[2]) << 16) |
                         (static_cast<std::uint32_t>(b[3]) << 24);
    std::memcpy(&values[i], &bits, 4);
  }
}

bool readU8(std::FILE* file, std::uint8_t* value) { return readBytes(file, value, 1); }

bool readU16(std::FILE* file, std::uint16_t* value) {
  std::uint8_t b[2];
  if (!readBytes(file, b, 2)) return false;
  *value = u16At(b);
  return true;
}

bool readI16(std::FILE* file, std::int16_t* value) {
  std::uint8_t b[2];
  if (!readBytes(file, b, 2)) return false;
  *value = i16At(b);
  return true;
}

// Up to eight floats in one read.
bool readFloats(std::FILE* file, float* values, int count) {
  std::uint8_t bytes[4 * 8];
  if (count > 8 || !readBytes(file, bytes, 4 * static_cast<std::size_t>(count))) return false;
  floatsAt(bytes, values, count);
  return true;
}

// Whether the file still holds the given number of bytes from the current
// position on. A count is checked with this before its list is allocated,
// so a header cannot make the loader ask for more than the file can fill.
bool fileHolds(std::FILE* file, long fileEnd, long bytes) {
  long at = std::ftell(file);
  return at >= 0 && at <= fileEnd && bytes <= fileEnd - at;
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

}  // namespace

VYX_WORLD* vyxLoadBinaryWorld(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  long fileEnd = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) fileEnd = std::ftell(file);
  if (fileEnd < HEADER_BYTES || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  char magic[6];
  std::uint16_t worldOffset = 0;
  std::uint16_t version = 0;
  if (!readBytes(file, magic, 6) || std::memcmp(magic, "BINWLD", 6) != 0 ||
      !readU16(file, &worldOffset) || !readU16(file, &version) || version > 1 ||
      std::fseek(file, worldOffset, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  VYX_WORLD* world = vyxReadWorld(file, fileEnd);
  if (world == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  vyxLinkPortals(world);
  std::fclose(file);
  return world;
}

VYX_WORLD* vyxReadWorld(std::FILE* file, long fileEnd) {
  VYX_WORLD* world = static_cast<VYX_WORLD*>(vyxCalloc(1, sizeof(VYX_WORLD)));
  if (world == nullptr) return nullptr;

  // The counts stay at the number of elements read so far, so that a world
  // given up half way is released by the ordinary destroy routine.
  std::int16_t meshCount;
  if (!readI16(file, &meshCount) || meshCount < 0 ||
      !fileHolds(file, fileEnd, meshCount * MESH_BYTES_MIN + 2)) {
    vyxDestroyWorld(world);
    return nullptr;
  }
  if (meshCount > 0) {
    world->meshes = static_cast<VYX_MESH**>(vyxCalloc(meshCount, sizeof(VYX_MESH*)));
    if (world->meshes == nullptr) {
      vyxDestroyWorld(world);
      return nullptr;
    }
  }
  for (int i = 0; i < meshCount; ++i) {
    VYX_MESH* mesh = vyxReadMesh(file, fileEnd);
    if (mesh == nullptr) {
      vyxDestroyWorld(world);
      return nullptr;
    }
    world->meshes[i] = mesh;
    world->meshCount = static_cast<std::int16_t>(i + 1);
  }

  std::int16_t sectorCount;
  if (!readI16(file, &sectorCount) || sectorCount < 0 ||
      !fileHolds(file, fileEnd, sectorCount * SECTOR_BYTES_MIN)) {
    vyxDestroyWorld(world);
    return nullptr;
  }
  if (sectorCount > 0) {
    world->sectors = static_cast<VYX_SECTOR**>(vyxCalloc(sectorCount, sizeof(VYX_SECTOR*)));
    if (world->sectors == nullptr) {
      vyxDestroyWorld(world);
      return nullptr;
    }
  }
  for (int i = 0; i < sectorCount; ++i) {
    VYX_SECTOR* sector = vyxReadSector(file, fileEnd);
    if (sector == nullptr) {
      vyxDestroyWorld(world);
      return nullptr;
    }
    world->sectors[i] = sector;
    world->sectorCount = static_cast<std::int16_t>(i + 1);
    if (!sectorFitsWorld(sector, meshCount, sectorCount)) {
      vyxDestroyWorld(world);
      return nullptr;
    }
  }
  return world;
}

VYX_MESH* vyxReadMesh(std::FILE* file, long fileEnd) {
  VYX_MESH* mesh = needRecord<VYX_MESH>();
  std::int16_t polygonCount;
  if (!readI16(file, &polygonCount) || polygonCount < 0 ||
      !fileHolds(file, fileEnd, polygonCount * POLYGON_BYTES_MIN)) {
    vyxDestroyMesh(mesh);
    return nullptr;
  }
  mesh->polygons = needList<VYX_POLYGON>(polygonCount);
  for (int i = 0; i < polygonCount; ++i) {
    VYX_POLYGON* polygon = vyxReadPolygon(file, fileEnd);
    if (polygon == nullptr) {
      vyxDestroyMesh(mesh);
      return nullptr;
    }
    mesh->polygons[i] = polygon;
    mesh->polygonCount = static_cast<std::int16_t>(i + 1);
  }
  return mesh;
}

VYX_SECTOR* vyxReadSector(std::FILE* file, long fileEnd) {
  VYX_SECTOR* sector = needRecord<VYX_SECTOR>();
  std::int16_t objectCount;
  std::int16_t polygonCount;
  std::int16_t portalCount;
  std::uint8_t sb[30];
  const bool got = readBytes(file, sb, 30);
  objectCount = got ? i16At(sb) : -1;
  polygonCount = got ? i16At(sb + 2) : -1;
  portalCount = got ? i16At(sb + 4) : -1;
  if (got) {
    floatsAt(sb + 6, sector->cornerA, 3);
    floatsAt(sb + 18, sector->cornerB, 3);
  }
  if (!got || objectCount < 0 || polygonCount < 0 ||
      portalCount < 0 ||
      !fileHolds(file, fileEnd,
                 objectCount * OBJECT_BYTES + polygonCount * POLYGON_BYTES_MIN +
                     portalCount * PORTAL_BYTES_MIN)) {
    vyxDestroySector(sector);
    return nullptr;
  }
  sector->objects = needList<VYX_OBJECT>(objectCount);
  sector->polygons = needList<VYX_POLYGON>(polygonCount);
  sector->portals = needList<VYX_PORTAL>(portalCount);
  for (int i = 0; i < objectCount; ++i) {
    VYX_OBJECT* object = vyxReadObject(file, fileEnd);
    if (object == nullptr) {
      vyxDestroySector(sector);
      return nullptr;
    }
    sector->objects[i] = object;
    sector->objectCount = static_cast<std::int16_t>(i + 1);
  }
  for (int i = 0; i < polygonCount; ++i) {
    VYX_POLYGON* polygon = vyxReadPolygon(file, fileEnd);
    if (polygon == nullptr) {
      vyxDestroySector(sector);
      return nullptr;
    }
    sector->polygons[i] = polygon;
    sector->polygonCount = static_cast<std::int16_t>(i + 1);
  }
  for (int i = 0; i < portalCount; ++i) {
    VYX_PORTAL* portal = vyxReadPortal(file, fileEnd);
    if (portal == nullptr) {
      vyxDestroySector(sector);
      return nullptr;
    }
    sector->portals[i] = portal;
    sector->portalCount = static_cast<std::int16_t>(i + 1);
  }
  return sector;
}

VYX_OBJECT* vyxReadObject(std::FILE* file, long /*fileEnd*/) {
  VYX_OBJECT* object = needRecord<VYX_OBJECT>();
  // The file gives the position before the rotation.
  if (!readU16(file, &object->meshIndex) || !readFloats(file, object->transform.position, 3) ||
      !readFloats(file, object->transform.rotation, 3) || !readU8(file, &object->flags)) {
    vyxDestroyObject(object);
    return nullptr;
  }
  object->transform.changed = 0xFF;
  return object;
}

VYX_POLYGON* vyxReadPolygon(std::FILE* file, long fileEnd) {
  VYX_POLYGON* polygon = needRecord<VYX_POLYGON>();
  std::int16_t vertexCount = -1;
  std::uint8_t hb[4];
  if (readBytes(file, hb, 4)) {
    polygon->textureIndex = i16At(hb);
    vertexCount = i16At(hb + 2);
  }
  if (vertexCount < 0 || !fileHolds(file, fileEnd, vertexCount * VERTEX_BYTES)) {
    vyxDestroyPolygon(polygon);
    return nullptr;
  }
  polygon->vertices = needList<VYX_VERTEX>(vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    VYX_VERTEX* vertex = vyxReadVertex(file, fileEnd);
    if (vertex == nullptr) {
      vyxDestroyPolygon(polygon);
      return nullptr;
    }
    polygon->vertices[i] = vertex;
    polygon->vertexCount = static_cast<std::int16_t>(i + 1);
  }
  if (vertexCount >= 3) {
    vyxCalcNormal(polygon->vertices[0]->position, polygon->vertices[1]->position,
                  polygon->vertices[2]->position, polygon->normal);
  }
  return polygon;
}

VYX_VERTEX* vyxReadVertex(std::FILE* file, long /*fileEnd*/) {
  VYX_VERTEX* vertex = needRecord<VYX_VERTEX>();
  // The file gives u, v before x, y, z.
  std::uint8_t b[20];
  if (!readBytes(file, b, 20)) {
    vyxDestroyVertex(vertex);
    return nullptr;
  }
  floatsAt(b, vertex->texCoord, 2);
  floatsAt(b + 8, vertex->position, 3);
  return vertex;
}

VYX_PORTAL* vyxReadPortal(std::FILE* file, long fileEnd) {
  VYX_PORTAL* portal = needRecord<VYX_PORTAL>();
  std::int16_t pointCount;
  std::uint16_t target;
  // The renderer reads a portal's first three points and its last one.
  if (!readI16(file, &pointCount) || !readU16(file, &target) || pointCount < 3 ||
      !fileHolds(file, fileEnd, pointCount * POINT_BYTES)) {
    vyxDestroyPortal(portal);
    return nullptr;
  }
  portal->target = reinterpret_cast<VYX_SECTOR*>(static_cast<std::uintptr_t>(target));
  portal->points = needList<float>(pointCount);
  for (int i = 0; i < pointCount; ++i) {
    float* point = static_cast<float*>(needBlock(3, sizeof(float)));
    portal->points[i] = point;
    portal->pointCount = static_cast<std::int16_t>(i + 1);
    if (!readFloats(file, point, 3)) {
      vyxDestroyPortal(portal);
      return nullptr;
    }
  }
  return portal;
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
