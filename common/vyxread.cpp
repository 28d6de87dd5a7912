// The file reader shared by the engine's loaders: read-ahead, positions, bounded blocks.
#include "vyxread.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyxmem.h"

namespace {

// Reads at most `size` bytes from the source into `to`; the count read, 0
// once the source has ended (a read error ends it too).
std::size_t readSome(VYX_READER* reader, void* to, std::size_t size) {
  if (reader->ended || size == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(reader->fd, to, size);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    reader->ended = true;
    return 0;
  }
}

// Makes the buffer hold at least `need` unread bytes (need <= VYX_READ_AHEAD).
// The bytes already read are moved to the front only when the room behind
// them runs out, so the start of the file stays in the buffer as long as it
// can.
bool fill(VYX_READER* reader, std::size_t need) {
  if (need > VYX_READ_AHEAD) return false;
  if (reader->next + need > VYX_READ_AHEAD) {
    const std::size_t unread = reader->end - reader->next;
    std::memmove(reader->buffer, reader->buffer + reader->next, unread);
    reader->bufferStart += reader->next;
    reader->next = 0;
    reader->end = unread;
  }
  while (reader->end - reader->next < need) {
    const std::size_t got =
        readSome(reader, reader->buffer + reader->end, VYX_READ_AHEAD - reader->end);
    if (got == 0) return false;
    reader->end += got;
  }
  return true;
}

// Hands out every unread byte of the buffer and starts it afresh.
void emptyBuffer(VYX_READER* reader) {
  reader->bufferStart += reader->end;
  reader->next = 0;
  reader->end = 0;
}

}  // namespace

bool vyxReadOpen(VYX_READER* reader, const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  reader->fd = fd;
  reader->ended = false;
  reader->bufferStart = 0;
  reader->next = 0;
  reader->end = 0;
  // A regular file tells its length, unless it reports none: files under
  // /proc and on some virtual and network file systems report size 0 while
  // they hold bytes, so such a file is read like a pipe, to its end.
  struct stat status;
  reader->lengthKnown =
      ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
  reader->length = reader->lengthKnown ? static_cast<std::uint64_t>(status.st_size) : 0;
  return true;
}

void vyxReadClose(VYX_READER* reader) {
  ::close(reader->fd);
  reader->fd = -1;
}

bool vyxReadLength(const VYX_READER* reader, std::uint64_t* length) {
  if (!reader->lengthKnown) return false;
  *length = reader->length;
  return true;
}

bool vyxReadMayHold(const VYX_READER* reader, std::uint64_t bytes) {
  if (!reader->lengthKnown) return true;
  const std::uint64_t at = vyxReadPosition(reader);
  return at <= reader->length && bytes <= reader->length - at;
}

const std::uint8_t* vyxReadSpanRefill(VYX_READER* reader, std::size_t size) {
  if (!fill(reader, size)) return nullptr;
  const std::uint8_t* at = reader->buffer + reader->next;
  reader->next += size;
  return at;
}

bool vyxReadBytes(VYX_READER* reader, void* to, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(to);
  const std::size_t buffered = reader->end - reader->next;
  if (size <= buffered) {
    if (size > 0) std::memcpy(out, reader->buffer + reader->next, size);
    reader->next += size;
    return true;
  }
  // What the buffer holds first; a rest too large for the buffer goes from
  // the source straight to its place, a smaller one through the buffer.
  if (buffered > 0) std::memcpy(out, reader->buffer + reader->next, buffered);
  reader->next = reader->end;
  out += buffered;
  std::size_t rest = size - buffered;
  if (rest < VYX_READ_AHEAD) {
    const std::uint8_t* at = vyxReadSpanRefill(reader, rest);
    if (at == nullptr) return false;
    std::memcpy(out, at, rest);
    return true;
  }
  emptyBuffer(reader);
  while (rest > 0) {
    const std::size_t got = readSome(reader, out, rest);
    if (got == 0) return false;
    reader->bufferStart += got;
    out += got;
    rest -= got;
  }
  return true;
}

bool vyxReadMoveTo(VYX_READER* reader, std::uint64_t position) {
  const std::uint64_t at = vyxReadPosition(reader);
  if (position < at) {
    if (position < reader->bufferStart) return false;
    reader->next = static_cast<std::size_t>(position - reader->bufferStart);
    return true;
  }
  std::uint64_t skip = position - at;
  while (skip > 0) {
    const std::size_t buffered = reader->end - reader->next;
    if (buffered == 0) {
      emptyBuffer(reader);
      if (!fill(reader, 1)) return false;
      continue;
    }
    const std::size_t step = skip < buffered ? static_cast<std::size_t>(skip) : buffered;
    reader->next += step;
    skip -= step;
  }
  return true;
}

void* vyxReadBlock(VYX_READER* reader, std::size_t size) {
  if (reader->lengthKnown) {
    if (!vyxReadMayHold(reader, size)) return nullptr;
    void* block = vyxMalloc(size);
    if (block == nullptr) return nullptr;
    if (!vyxReadBytes(reader, block, size)) {
      vyxFree(block);
      return nullptr;
    }
    return block;
  }
  // Unknown length: the block starts at one buffer's worth and doubles, each
  // step only once the bytes before it have arrived.
  std::size_t room = size < VYX_READ_AHEAD ? size : VYX_READ_AHEAD;
  auto* block = static_cast<std::uint8_t*>(vyxMalloc(room));
  if (block == nullptr) return nullptr;
  std::size_t filled = 0;
  for (;;) {
    if (!vyxReadBytes(reader, block + filled, room - filled)) {
      vyxFree(block);
      return nullptr;
    }
    filled = room;
    if (filled == size) return block;
    room = size - filled < room ? size : 2 * room;
    auto* grown = static_cast<std::uint8_t*>(vyxRealloc(block, room));
    if (grown == nullptr) {
      vyxFree(block);
      return nullptr;
    }
    block = grown;
  }
}
