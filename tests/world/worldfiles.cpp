#include "worldfiles.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

long peakVirtualKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmPeak:", 0) == 0) return std::atol(line.c_str() + 7);
  }
  return -1;
}
