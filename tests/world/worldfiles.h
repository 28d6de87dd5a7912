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

// The peak virtual memory of the process in kB (VmPeak): a block allocated
// at any time, even one never touched, raises it by its size.
long peakVirtualKb();

#endif
