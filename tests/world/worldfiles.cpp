#include "worldfiles.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

ByteWriter& ByteWriter::raw(const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  return *this;
}

ByteWriter& ByteWriter::u8(std::uint8_t value) {
  bytes.push_back(value);
  return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  return *this;
}

ByteWriter& ByteWriter::i16(std::int16_t value) {
  return u16(static_cast<std::uint16_t>(value));
}

ByteWriter& ByteWriter::u32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::f32(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return u32(bits);
}

ByteWriter& ByteWriter::point(const Point& p) { return f32(p[0]).f32(p[1]).f32(p[2]); }

void writePolygon(ByteWriter& out, const WPolygon& polygon) {
  out.i16(polygon.textureIndex).i16(static_cast<std::int16_t>(polygon.vertices.size()));
  for (const WVertex& v : polygon.vertices) out.f32(v.u).f32(v.v).f32(v.x).f32(v.y).f32(v.z);
}

void writeObject(ByteWriter& out, const WObject& object) {
  out.u16(object.meshIndex).point(object.position).point(object.rotation).u8(object.flags);
}

void writePortal(ByteWriter& out, const WPortal& portal) {
  out.i16(static_cast<std::int16_t>(portal.points.size())).u16(portal.target);
  for (const Point& p : portal.points) out.point(p);
}

void writeMesh(ByteWriter& out, const WMesh& mesh) {
  out.i16(static_cast<std::int16_t>(mesh.polygons.size()));
  for (const WPolygon& polygon : mesh.polygons) writePolygon(out, polygon);
}

void writeSector(ByteWriter& out, const WSector& sector) {
  out.i16(static_cast<std::int16_t>(sector.objects.size()))
      .i16(static_cast<std::int16_t>(sector.polygons.size()))
      .i16(static_cast<std::int16_t>(sector.portals.size()))
      .point(sector.cornerA)
      .point(sector.cornerB);
  for (const WObject& object : sector.objects) writeObject(out, object);
  for (const WPolygon& polygon : sector.polygons) writePolygon(out, polygon);
  for (const WPortal& portal : sector.portals) writePortal(out, portal);
}

Bytes binwldBytes(const WWorld& world) {
  ByteWriter out;
  out.raw("BINWLD").u16(static_cast<std::uint16_t>(10 + world.gap.size())).u16(world.version);
  out.bytes.insert(out.bytes.end(), world.gap.begin(), world.gap.end());
  out.i16(static_cast<std::int16_t>(world.meshes.size()));
  for (const WMesh& mesh : world.meshes) writeMesh(out, mesh);
  out.i16(static_cast<std::int16_t>(world.sectors.size()));
  for (const WSector& sector : world.sectors) writeSector(out, sector);
  return out.bytes;
}

Bytes tlstBytes(const std::vector<std::string>& names) {
  std::string block;
  for (const std::string& name : names) block += name + '\0';
  ByteWriter out;
  out.raw("TLST").i16(static_cast<std::int16_t>(names.size()));
  out.u32(static_cast<std::uint32_t>(block.size())).raw(block);
  return out.bytes;
}

Bytes qtfBytes(std::uint16_t width, std::uint16_t height, std::uint8_t alpha,
               const std::array<std::uint8_t, 4>& colour) {
  ByteWriter out;
  out.u16(width).u16(height).u8(alpha);
  int channels = alpha != 0 ? 4 : 3;
  for (int i = 0; i < width * height; ++i) {
    for (int c = 0; c < channels; ++c) out.u8(colour[c]);
  }
  return out.bytes;
}

WPolygon squarePolygon(std::int16_t textureIndex, float x0, float y0, float x1, float y1, float z,
                       float tag) {
  return WPolygon{textureIndex,
                  {{tag, tag, x0, y0, z}, {tag, tag, x1, y0, z}, {tag, tag, x1, y1, z},
                   {tag, tag, x0, y1, z}}};
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sbworld-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) std::abort();
  path = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  std::string file = path + "/" + name;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return file;
}

int openFileCount() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// ---- Files served through named pipes ---------------------------------------

namespace {

// Writes the bytes once a reader has opened the pipe; gives up when `stop`
// is set before any reader came.
void servePipe(const std::string& path, const Bytes& bytes, const std::atomic<bool>* stop) {
  int fd = -1;
  while (fd < 0) {
    // Opening for writing without blocking fails (ENXIO) until a reader has
    // the pipe open.
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno != ENXIO || stop->load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;  // the reader closed its end
    done += static_cast<std::size_t>(wrote);
  }
  close(fd);
}

}  // namespace

PipeFeed::PipeFeed(const std::string& dir, const std::string& name, const Bytes& bytes)
    : path_(dir + "/" + name) {
  signal(SIGPIPE, SIG_IGN);
  unlink(path_.c_str());
  if (mkfifo(path_.c_str(), 0600) != 0) std::abort();
  writer_ = std::thread(servePipe, path_, bytes, &stop_);
}

PipeFeed::~PipeFeed() {
  stop_.store(true);
  writer_.join();
  unlink(path_.c_str());
}

// ---- Files that report size 0 while they hold bytes ------------------------

ZeroSizeFile::ZeroSizeFile(const Bytes& bytes) {
  if (bytes.empty() || bytes.back() != 0) std::abort();
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(bytes[i]));
    }
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child sits beside the test program.
  const std::string child =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/sbtest_hold_args";
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, child.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  if (spawned != 0) std::abort();
  pid_ = pid;
  hold_ = input[1];
  path_ = "/proc/" + std::to_string(pid) + "/cmdline";
  // The spawn can return while the kernel is still setting up the child's
  // new program, before its command line is in place; its first byte on
  // standard output says it runs.
  char byte = 0;
  ssize_t got;
  while ((got = read(output[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  close(output[0]);
  if (got != 1) std::abort();
}

bool ZeroSizeFile::reportsSizeZero() const {
  struct stat status;
  return stat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

ZeroSizeFile::~ZeroSizeFile() {
  close(hold_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

long peakVirtualKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmPeak:", 0) == 0) return std::atol(line.c_str() + 7);
  }
  return -1;
}

// ---- Portal worlds (renderer tests and bench/portal) ----

namespace {

const Point EYE_BOX_A{-1, -1, -1};
const Point EYE_BOX_B{1, 1, 1};

// A sector with the tagged triangle, in a box that lies behind the eye
// (z from zFar to zNear, both below 0) so that it never holds it.
WSector taggedRoom(float tag, float zNear, float zFar, std::vector<WPortal> portals = {}) {
  float side = 2.0f * std::fabs(zFar) + 2.0f;
  return WSector{
      {-side, -side, zNear}, {side, side, zFar}, {}, {tagTriangle(tag)}, std::move(portals)};
}

WSector eyeRoom(std::vector<WPortal> portals) {
  return WSector{EYE_BOX_A, EYE_BOX_B, {}, {tagTriangle(1)}, std::move(portals)};
}

// The rooms of a row joined by two windows each, starting at sector
// `first`; room k (from 0) lies between depths -(k + 1) and -(k + 2).
// Window pairs shrink by a tenth a room; of a pair, one spans -r..r/2 across
// and the other -r/2..r, so each has a corner strictly inside the frustum of
// either window of the room before.
void appendWindowRow(WWorld& w, int rooms, int first, float firstTag) {
  float r = 0.9f;
  for (int k = 0; k < rooms; ++k) {
    float zNear = -(k + 1.0f);
    float zFar = -(k + 2.0f);
    std::vector<WPortal> windows;
    if (k + 1 < rooms) {
      auto next = static_cast<std::uint16_t>(first + k + 1);
      windows.push_back(windowAt(next, -r, -r, r / 2, r, zFar));
      windows.push_back(windowAt(next, -r / 2, -r, r, r, zFar));
      r *= 0.9f;
    }
    w.sectors.push_back(taggedRoom(firstTag + static_cast<float>(k), zNear, zFar, windows));
  }
}

// The two triangles of the crafted worlds, as directions: each has a
// corner strictly inside the other.
WPortal firstTriangle(std::uint16_t target, float z) {
  float d = -z;
  return WPortal{target, {{0, 0, z}, {2 * d, 0, z}, {0, 2 * d, z}}};
}

WPortal secondTriangle(std::uint16_t target, float z) {
  float d = -z;
  return WPortal{target,
                 {{0.5f * d, 0.5f * d, z}, {-1.5f * d, 0.5f * d, z}, {0.5f * d, -1.5f * d, z}}};
}

}  // namespace

WPolygon tagTriangle(float tag, float z) {
  return WPolygon{
      0, {{tag, tag, -0.5f, -0.5f, z}, {tag, tag, 0.5f, -0.5f, z}, {tag, tag, 0.0f, 0.5f, z}}};
}

WPortal windowAt(std::uint16_t target, float x0, float y0, float x1, float y1, float z) {
  float d = -z;
  return WPortal{
      target, {{x0 * d, y0 * d, z}, {x1 * d, y0 * d, z}, {x1 * d, y1 * d, z}, {x0 * d, y1 * d, z}}};
}

WWorld twoBranchWorld(int rooms) {
  WWorld w;
  auto roomC = static_cast<std::uint16_t>(rooms + 1);
  w.sectors.push_back(eyeRoom({windowAt(1, -1, -1, 1, 1, -1), windowAt(roomC, -1, -1, 1, 1, 1)}));
  appendWindowRow(w, rooms, 1, 101);
  w.sectors.push_back(WSector{{-3, -3, 1}, {3, 3, 3}, {}, {tagTriangle(3, 2)}, {}});
  return w;
}

WWorld corridorWorld(int rooms) {
  // Portal k (from room k into room k + 1) lies at depth -(1 + k / 100) and
  // spans the directions -h..h with h falling from 1 by 1 / (2 rooms) a
  // portal: strictly inside the one before, down to 0.5.
  WWorld w;
  for (int k = 0; k < rooms; ++k) {
    float zNear = k == 0 ? 1.0f : -(1.0f + (k - 1) / 100.0f);
    float zFar = -(1.0f + k / 100.0f);
    std::vector<WPortal> portals;
    if (k + 1 < rooms) {
      float h = 1.0f - static_cast<float>(k) / (2.0f * rooms);
      portals.push_back(windowAt(static_cast<std::uint16_t>(k + 1), -h, -h, h, h, zFar));
    }
    float tag = static_cast<float>(k + 1);
    if (k == 0) {
      w.sectors.push_back(eyeRoom(portals));
    } else {
      w.sectors.push_back(taggedRoom(tag, zNear, zFar - 0.001f, portals));
    }
  }
  return w;
}

WWorld windowRowWorld(int rooms) {
  WWorld w;
  appendWindowRow(w, rooms, 0, 1);
  w.sectors[0].cornerA = {-1, -1, 1};  // from behind the eye to the first windows
  w.sectors[0].cornerB = {1, 1, -2};
  return w;
}

WWorld trianglePairWorld(int portals) {
  WWorld w;
  std::vector<WPortal> there(static_cast<std::size_t>(portals), firstTriangle(1, -2));
  std::vector<WPortal> back(static_cast<std::size_t>(portals), secondTriangle(0, -4));
  w.sectors.push_back(eyeRoom(there));
  w.sectors.push_back(taggedRoom(2, -2, -4, back));
  return w;
}

WWorld hubWorld(int spokes) {
  WWorld w;
  std::vector<WPortal> out;
  for (int i = 0; i < spokes; ++i)
    out.push_back(firstTriangle(static_cast<std::uint16_t>(i + 1), -2));
  w.sectors.push_back(eyeRoom(out));
  for (int i = 0; i < spokes; ++i)
    w.sectors.push_back(taggedRoom(2, -2, -4, {secondTriangle(0, -4)}));
  return w;
}

WWorld sieveWorld(int spokes, int blind) {
  WWorld w;
  w.sectors.push_back(eyeRoom({windowAt(1, -1, -1, 1, 1, -1)}));
  std::vector<WPortal> portals;
  for (int i = 0; i < blind; ++i) {
    WPortal away = firstTriangle(2, -2);
    std::reverse(away.points.begin(), away.points.end());
    portals.push_back(away);
  }
  for (int i = 0; i < spokes; ++i) {
    portals.push_back(firstTriangle(static_cast<std::uint16_t>(i + 2), -2));
  }
  w.sectors.push_back(taggedRoom(2, -1, -2, portals));
  for (int i = 0; i < spokes; ++i) {
    w.sectors.push_back(taggedRoom(3, -2, -4, {secondTriangle(1, -4)}));
  }
  return w;
}

WWorld giantPortalWorld(int points) {
  // The circle: direction radius 1 at depth -2, counter-clockwise as the
  // eye sees it. Plane i of its frustum runs along the edge from point i - 1
  // to point i.
  const double pi = 3.14159265358979323846;
  WPortal circle{1, {}};
  for (int i = 0; i < points; ++i) {
    double a = 2 * pi * i / points;
    circle.points.push_back(
        {static_cast<float>(2 * std::cos(a)), static_cast<float>(2 * std::sin(a)), -2});
  }
  // Just outside the middle of the edge 100 before the last, at depth -4:
  // outside only the planes of the 30 or so edges on either side of it, so
  // the test of each point runs through nearly all the planes before it
  // fails. The first three points make a small triangle that faces the eye;
  // the rest repeat the first.
  double a = 2 * pi * (points - 100.5) / points;
  auto at = [&](double angle, double radius) {
    return Point{static_cast<float>(4 * radius * std::cos(angle)),
                 static_cast<float>(4 * radius * std::sin(angle)), -4};
  };
  double step = 2 * pi / points;
  WPortal outside{0, {at(a, 1.00002), at(a - step / 4, 1.00004), at(a + step / 4, 1.00004)}};
  while (static_cast<int>(outside.points.size()) < points)
    outside.points.push_back(outside.points[0]);
  WWorld w;
  w.sectors.push_back(eyeRoom({circle}));
  w.sectors.push_back(taggedRoom(2, -2, -4, {outside}));
  return w;
}

// ---- Level-like worlds ----

namespace {

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The corners of a face, in an order that faces a point on the given side
// of it: the point lies on the negative side of the plane through the
// third, second and first corner.
std::vector<Point> facingFrom(std::vector<Point> corners, const Point& side) {
  Point u = minus(corners[1], corners[2]);
  Point v = minus(corners[0], corners[2]);
  Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  Point d = minus(side, corners[1]);
  if (n[0] * d[0] + n[1] * d[1] + n[2] * d[2] > 0) {
    return std::vector<Point>(corners.rbegin(), corners.rend());
  }
  return corners;
}

// A polygon whose texture coordinates are all (tag, index): the tag names
// its sector or mesh, the index tells it from the others there.
WPolygon tagged(std::int16_t textureIndex, const std::vector<Point>& corners, float tag,
                std::size_t index) {
  WPolygon polygon{textureIndex, {}};
  auto v = static_cast<float>(index);
  for (const Point& c : corners) polygon.vertices.push_back({tag, v, c[0], c[1], c[2]});
  return polygon;
}

// A rectangle as four corners: `origin`, then one step along `across`, one
// along both, one along `up`.
std::vector<Point> rectangle(const Point& origin, const Point& across, const Point& up) {
  return {origin,
          {origin[0] + across[0], origin[1] + across[1], origin[2] + across[2]},
          {origin[0] + across[0] + up[0], origin[1] + across[1] + up[1],
           origin[2] + across[2] + up[2]},
          {origin[0] + up[0], origin[1] + up[1], origin[2] + up[2]}};
}

// `count` triangles tiling the rectangle x0..x1, z0..z1 at height y in a
// grid of cells, two to a cell.
std::vector<WPolygon> triangleFloor(int count, float x0, float x1, float z0, float z1, float y,
                                     float tag) {
  int cells = (count + 1) / 2;
  int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
  int rows = (cells + columns - 1) / columns;
  float dx = (x1 - x0) / static_cast<float>(columns);
  float dz = (z1 - z0) / static_cast<float>(rows);
  std::vector<WPolygon> triangles;
  for (int k = 0; k < count; ++k) {
    int cell = k / 2;
    float x = x0 + dx * static_cast<float>(cell % columns);
    float z = z0 + dz * static_cast<float>(cell / columns);
    if (k % 2 == 0) {
      triangles.push_back(tagged(0, {{x, y, z}, {x, y, z + dz}, {x + dx, y, z}}, tag, triangles.size()));
    } else {
      triangles.push_back(
          tagged(0, {{x + dx, y, z}, {x, y, z + dz}, {x + dx, y, z + dz}}, tag, triangles.size()));
    }
  }
  return triangles;
}

}  // namespace

WWorld openRoomWorld(int floorTriangles) {
  const float half = 20.0f;  // the room: x and z from -20 to 20, y from -1 to 4
  const float low = -1.0f;
  const float high = 4.0f;
  WWorld w;
  int quarter = floorTriangles / 4;
  w.meshes = {WMesh{triangleFloor(quarter, -half, 0, 0, half, low, 10)},
              WMesh{triangleFloor(quarter, 0, half, 0, half, low, 11)}};
  WSector room{{-half, low, -half}, {half, high, half}, {}, {}, {}};
  room.polygons = triangleFloor(floorTriangles - 2 * quarter, -half, half, -half, 0, low, 1);
  room.objects = {WObject{0, {0, 0, 0}, {0, 0, 0}, 0}, WObject{1, {0, 0, 0}, {0, 0, 0}, 0}};
  // The doors, 2 wide and 2 high, in the middle of the walls x = 20,
  // x = -20, z = 20 and z = -20; side room k + 1 lies behind door k.
  struct Door {
    Point origin, across, outward;
  };
  const Door doors[] = {{{half, low, -1}, {0, 0, 2}, {1, 0, 0}},
                        {{-half, low, -1}, {0, 0, 2}, {-1, 0, 0}},
                        {{-1, low, half}, {2, 0, 0}, {0, 0, 1}},
                        {{-1, low, -half}, {2, 0, 0}, {0, 0, -1}}};
  const Point inRoom{0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const Door& d = doors[k];
    std::vector<Point> opening = rectangle(d.origin, d.across, {0, 2, 0});
    // Beyond the door a room 4 deep and 8 wide, centred on it: `along` is
    // the unit step along the wall.
    Point along{d.across[0] / 2, 0, d.across[2] / 2};
    Point centre{d.origin[0] + along[0] + 2 * d.outward[0], 1,
                 d.origin[2] + along[2] + 2 * d.outward[2]};
    Point a{centre[0] - 2 * std::fabs(d.outward[0]) - 4 * along[0], low,
            centre[2] - 2 * std::fabs(d.outward[2]) - 4 * along[2]};
    Point b{centre[0] + 2 * std::fabs(d.outward[0]) + 4 * along[0], high,
            centre[2] + 2 * std::fabs(d.outward[2]) + 4 * along[2]};
    auto target = static_cast<std::uint16_t>(k + 1);
    room.portals.push_back(WPortal{target, facingFrom(opening, inRoom)});
    float tag = static_cast<float>(k + 2);
    WSector side{a, b, {}, {}, {WPortal{0, facingFrom(opening, centre)}}};
    // Its far wall, floor and ceiling.
    Point farCorner{centre[0] + 2 * d.outward[0] - 4 * along[0], low,
                    centre[2] + 2 * d.outward[2] - 4 * along[2]};
    Point wall{8 * along[0], 0, 8 * along[2]};
    side.polygons.push_back(
        tagged(0, facingFrom(rectangle(farCorner, wall, {0, 5, 0}), centre), tag, 0));
    for (float y : {low, high}) {
      std::vector<Point> corners =
          rectangle({a[0], y, a[2]}, {b[0] - a[0], 0, 0}, {0, 0, b[2] - a[2]});
      side.polygons.push_back(tagged(0, facingFrom(corners, centre), tag, side.polygons.size()));
    }
    w.sectors.push_back(side);
  }
  w.sectors.insert(w.sectors.begin(), room);
  return w;
}

WWorld buildingWorld(int columns, int rows, float doorWidth, float doorHeight) {
  WWorld w;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      auto x = static_cast<float>(i);
      float z = -static_cast<float>(j);  // the room runs from z to z - 1
      Point centre{x + 0.5f, 0.5f, z - 0.5f};
      float tag = static_cast<float>(j * columns + i + 1);
      WSector room{{x, 0, z - 1}, {x + 1, 1, z}, {}, {}, {}};
      // Each face split 4 x 4: floor, ceiling and the four walls.
      struct Face {
        Point origin, across, up;
      };
      const Face faces[] = {{{x, 0, z - 1}, {1, 0, 0}, {0, 0, 1}}, {{x, 1, z - 1}, {1, 0, 0}, {0, 0, 1}},
                            {{x, 0, z - 1}, {0, 0, 1}, {0, 1, 0}}, {{x + 1, 0, z - 1}, {0, 0, 1}, {0, 1, 0}},
                            {{x, 0, z}, {1, 0, 0}, {0, 1, 0}},     {{x, 0, z - 1}, {1, 0, 0}, {0, 1, 0}}};
      for (const Face& f : faces) {
        for (int a = 0; a < 4; ++a) {
          for (int b = 0; b < 4; ++b) {
            Point origin{f.origin[0] + (f.across[0] * a + f.up[0] * b) / 4,
                         f.origin[1] + (f.across[1] * a + f.up[1] * b) / 4,
                         f.origin[2] + (f.across[2] * a + f.up[2] * b) / 4};
            Point across{f.across[0] / 4, f.across[1] / 4, f.across[2] / 4};
            Point up{f.up[0] / 4, f.up[1] / 4, f.up[2] / 4};
            room.polygons.push_back(tagged(0, facingFrom(rectangle(origin, across, up), centre),
                                           tag, room.polygons.size()));
          }
        }
      }
      // A door in each inner wall: in x = x + 1 and x = x across z, in
      // z = z - 1 and z = z across x; from the floor, centred.
      auto door = [&](int di, int dj) {
        int ni = i + di;
        int nj = j + dj;
        if (ni < 0 || ni >= columns || nj < 0 || nj >= rows) return;
        std::vector<Point> opening;
        if (di != 0) {
          float wall = di > 0 ? x + 1 : x;
          opening = rectangle({wall, 0, z - 0.5f - doorWidth / 2}, {0, 0, doorWidth}, {0, doorHeight, 0});
        } else {
          float wall = dj > 0 ? z - 1 : z;
          opening = rectangle({x + 0.5f - doorWidth / 2, 0, wall}, {doorWidth, 0, 0}, {0, doorHeight, 0});
        }
        room.portals.push_back(
            WPortal{static_cast<std::uint16_t>(nj * columns + ni), facingFrom(opening, centre)});
      };
      door(1, 0);
      door(-1, 0);
      door(0, 1);
      door(0, -1);
      w.sectors.push_back(room);
    }
  }
  return w;
}
