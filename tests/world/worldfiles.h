// Builds BINWLD, TLST and QTF bytes from short descriptions, so that a test
// states a world in a few lines, and writes them into a scratch folder.
#ifndef SBTEST_WORLDFILES_H
#define SBTEST_WORLDFILES_H

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Point = std::array<float, 3>;

// Little-endian writer for hand-made and deliberately broken files.
struct ByteWriter {
  Bytes bytes;
  ByteWriter& raw(const std::string& text);
  ByteWriter& u8(std::uint8_t value);
  ByteWriter& u16(std::uint16_t value);
  ByteWriter& i16(std::int16_t value);
  ByteWriter& u32(std::uint32_t value);
  ByteWriter& f32(float value);
  ByteWriter& point(const Point& p);
};

struct WVertex {
  float u, v, x, y, z;
};

struct WPolygon {
  std::int16_t textureIndex;
  std::vector<WVertex> vertices;
};

struct WObject {
  std::uint16_t meshIndex;
  Point position;
  Point rotation;
  std::uint8_t flags;
};

struct WPortal {
  std::uint16_t target;
  std::vector<Point> points;
};

struct WSector {
  Point cornerA;
  Point cornerB;
  std::vector<WObject> objects;
  std::vector<WPolygon> polygons;
  std::vector<WPortal> portals;
};

struct WMesh {
  std::vector<WPolygon> polygons;
};

struct WWorld {
  std::vector<WMesh> meshes;
  std::vector<WSector> sectors;
  std::uint16_t version = 1;
  Bytes gap;  // bytes between the header and the world block
};

// The whole BINWLD file; worldOffset is 10 plus the gap.
Bytes binwldBytes(const WWorld& world);
// The parts, for files that are built by hand around them.
void writeMesh(ByteWriter& out, const WMesh& mesh);
void writeSector(ByteWriter& out, const WSector& sector);
void writePolygon(ByteWriter& out, const WPolygon& polygon);
void writePortal(ByteWriter& out, const WPortal& portal);
void writeObject(ByteWriter& out, const WObject& object);

// A TLST file naming the given files; count and block length follow the
// names.
Bytes tlstBytes(const std::vector<std::string>& names);
// A QTF image of width x height pixels of one colour (RGBA when alpha is
// nonzero, else RGB).
Bytes qtfBytes(std::uint16_t width, std::uint16_t height, std::uint8_t alpha,
               const std::array<std::uint8_t, 4>& colour);

// A square polygon in the plane z = z, corners (x0, y0)..(x1, y1), wound
// counter-clockwise as seen from +z, all of texture coordinate u = v = tag.
WPolygon squarePolygon(std::int16_t textureIndex, float x0, float y0, float x1, float y1, float z,
                       float tag);

// A scratch folder of its own, removed with everything in it at the end.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Writes the bytes into the named file of the folder; gives its path.
  std::string write(const std::string& name, const Bytes& bytes) const;
};

// Number of file descriptors the process holds open.
int openFileCount();

// ---- Files served through named pipes ---------------------------------------

// A named pipe in a folder that serves the given bytes once: a thread waits
// for a reader to open the pipe, writes the bytes (as many as the reader
// takes before it closes its end) and closes its own end. The destructor
// stops a writer that no reader came for, joins it and removes the pipe.
// SIGPIPE is ignored from the first feed on, so a reader that stops early
// only ends the writing.
class PipeFeed {
 public:
  PipeFeed(const std::string& dir, const std::string& name, const Bytes& bytes);
  ~PipeFeed();
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// Calls load(path) with the path of a named pipe that serves `bytes`, and
// returns what it returned once the writer is done and its end closed (so
// that open files can be counted right after).
template <typename Load>
auto throughPipe(const std::string& dir, const Bytes& bytes, Load load) {
  PipeFeed feed(dir, "feed.pipe", bytes);
  return load(feed.path());
}

// ---- Files that report size 0 while they hold bytes ------------------------

// /proc/<pid>/cmdline of a child that holds `bytes` as its arguments (cut at
// their zero bytes), a regular file whose reported size is 0, as files under
// /proc and on some virtual file systems are. `bytes` must end with a zero
// byte, the end of the last argument; the file then holds exactly `bytes`.
// The child runs until the destructor lets it go.
class ZeroSizeFile {
 public:
  explicit ZeroSizeFile(const Bytes& bytes);
  ~ZeroSizeFile();
  ZeroSizeFile(const ZeroSizeFile&) = delete;
  ZeroSizeFile& operator=(const ZeroSizeFile&) = delete;
  const std::string& path() const { return path_; }
  // Whether the file is a regular one that reports size 0, as it should.
  bool reportsSizeZero() const;

 private:
  int pid_ = -1;
  int hold_ = -1;  // the write end of the child's standard input
  std::string path_;
};

// The peak virtual memory of the process in kB (VmPeak): a block allocated
// at any time, even one never touched, raises it by its size.
long peakVirtualKb();

// ---- Portal worlds (renderer tests and bench/portal) ----
// The eye is at the origin, inside the box of sector 0 only; portals lie
// ahead of it (towards -z) unless said otherwise. Every sector holds one
// triangle, all of whose texture coordinates are the sector's tag, so that
// feedback tells which sectors were drawn. Window sizes are given as
// directions seen from the eye: a window at depth z spanning x0..x1, y0..y1
// has the corners (x * -z, y * -z, z), wound counter-clockwise as the eye
// sees them.

// The tagged triangle of a sector, a small one at depth z.
WPolygon tagTriangle(float tag, float z = -2.0f);
WPortal windowAt(std::uint16_t target, float x0, float y0, float x1, float y1, float z);

// Sector 0 (tag 1) holds the eye. Its portal 1 opens into a row of `rooms`
// rooms, sectors 1 to rooms (tags 101, 102, ...), each joined to the next by
// two windows; its portal 2 opens into room C, the last sector (tag 3).
// Room k of the row is reached 2^(k-1) times, so the world needs
// 2^rooms - 1 passes for the row and one for C.
WWorld twoBranchWorld(int rooms);
// `rooms` rooms in a straight row, sector k (tag k + 1) joined to the next
// by one portal that lies strictly inside the one before it.
WWorld corridorWorld(int rooms);
// The row of twoBranchWorld alone, its first room holding the eye: rooms
// joined by two windows each, 2^(rooms-1) - 1 passes in all.
WWorld windowRowWorld(int rooms);

// Worlds made to cost the renderer as much as a file can. Two triangles
// are used for their portals, each with a corner strictly inside the
// other's frustum, so that every chain passes both tests until it comes
// back to a portal on it.
// Two sectors, each with `portals` triangle portals into the other.
WWorld trianglePairWorld(int portals);
// Sector 0 with portals into `spokes` sectors, each of which has one portal
// back into sector 0.
WWorld hubWorld(int spokes);
// Sector 0 with a portal into sector 1, the sieve (tag 2): `blind` portals
// that face away from the eye, then portals into `spokes` sectors (tag 3),
// each of which has one portal back into the sieve. Every time the walk
// comes back into the sieve it tests the blind portals again, which no
// frustum ever passes.
WWorld sieveWorld(int spokes, int blind);
// Two sectors joined by one portal of `points` points each way: the first
// a circle (at least 200 points), the second with all of its points just
// outside the circle's frustum, near its last planes, so that every point
// is tested against nearly all of them before it fails.
WWorld giantPortalWorld(int points);

// ---- Level-like worlds ----
// Every polygon's texture coordinates are (tag, index): u names its sector
// or mesh, v tells it from the others there. Every portal faces the sector
// it belongs to (wound counter-clockwise as seen from inside).

// A large open room holding the eye at the origin (x and z from -20 to 20,
// y from -1 to 4), with a floor of `floorTriangles` triangles: half of them
// in the sector (tag 1), a quarter in each of two meshes placed by two
// objects (tags 10 and 11). A door 2 wide and 2 high in the middle of each
// wall opens into a side room (sectors 1 to 4, tags 2 to 5) of three
// polygons, with a portal back.
WWorld openRoomWorld(int floorTriangles);
// A building of columns x rows box rooms, each one unit wide, deep and high
// and made of 96 quads (each face split 4 x 4): room (i, j) spans x from i
// to i + 1, y from 0 to 1 and z from -j - 1 to -j, and is sector
// j * columns + i with tag sector + 1. Every inner wall has a door
// doorWidth wide and doorHeight high, centred and from the floor, with a
// portal each way.
WWorld buildingWorld(int columns, int rows, float doorWidth, float doorHeight);

#endif
