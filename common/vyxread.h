// The one reader of the engine's file formats: a file opened by name and read
// front to back through a private read-ahead buffer, with little-endian
// fields, its own count of the bytes handed out, and the bytes left known
// whenever the source can tell (a regular file that reports its size) and
// unknown, which is no error, when it cannot (a pipe, or a file that reports
// size 0 while it holds bytes, as files under /proc do). It never seeks: a
// jump forward reads past the bytes, and a jump back is only possible into
// what the buffer still holds.
//
// Every read either delivers all the bytes it asks for or fails; after a
// failed read the position is unspecified and the reader is only fit to be
// closed. Fields are decoded from
// bytes, never laid over them, so the host's byte order and alignment do not
// matter.
#ifndef VYXREAD_H
#define VYXREAD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes of read-ahead; also the largest span vyxReadSpan hands out whole.
const std::size_t VYX_READ_AHEAD = 64 * 1024;

struct VYX_READER {
  int fd;
  bool lengthKnown;
  bool ended;                  // the source has no more bytes
  std::uint64_t length;        // the file's length in bytes, when lengthKnown
  std::uint64_t bufferStart;   // position of buffer[0] in the file
  std::size_t next;            // the next unread byte of the buffer
  std::size_t end;             // one past the last byte the buffer holds
  std::uint8_t buffer[VYX_READ_AHEAD];
};

// Opens the file at `path` for reading; false when it cannot be opened (the
// reader then holds nothing to close).
bool vyxReadOpen(VYX_READER* reader, const char* path);
void vyxReadClose(VYX_READER* reader);

// Bytes handed out since the start of the file.
inline std::uint64_t vyxReadPosition(const VYX_READER* reader) {
  return reader->bufferStart + reader->next;
}

// The file's whole length; false when the source cannot tell it.
bool vyxReadLength(const VYX_READER* reader, std::uint64_t* length);

// Whether the rest of the file may still hold `bytes` more bytes: false only
// when the length is known and too little of the file is left. A count read
// from the file is checked with this before anything is allocated for it;
// where the length is unknown the allocations must follow the bytes that
// really arrive instead.
bool vyxReadMayHold(const VYX_READER* reader, std::uint64_t bytes);

// The out-of-line part of vyxReadSpan: refills the buffer.
const std::uint8_t* vyxReadSpanRefill(VYX_READER* reader, std::size_t size);

// The next `size` bytes (at most VYX_READ_AHEAD), in the buffer, valid until
// the next read; none when the source ends first.
inline const std::uint8_t* vyxReadSpan(VYX_READER* reader, std::size_t size) {
  if (reader->end - reader->next >= size) {
    const std::uint8_t* at = reader->buffer + reader->next;
    reader->next += size;
    return at;
  }
  return vyxReadSpanRefill(reader, size);
}

// Copies the next `size` bytes (any number) to `to`; false when the source
// ends first.
bool vyxReadBytes(VYX_READER* reader, void* to, std::size_t size);

// Moves the position to `position`: forward by reading past the bytes, back
// only as far as the buffer still holds them. False when the source ends
// first or the bytes are gone.
bool vyxReadMoveTo(VYX_READER* reader, std::uint64_t position);

// The next `size` bytes in a new heap block (vyxMalloc; the caller frees it
// with vyxFree), or none when the source ends first or the heap cannot give
// the block; nothing stays allocated on failure. When the length is known, a
// size beyond the rest of the file is refused before anything is allocated,
// and the block is one allocation of `size` bytes; when it is not, the block
// grows in bounded steps as the bytes arrive, so a source that announces
// more than it delivers costs no more than it delivered.
void* vyxReadBlock(VYX_READER* reader, std::size_t size);

// Little-endian fields decoded from bytes in memory.
inline std::uint16_t vyxU16At(const std::uint8_t* b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::int16_t vyxI16At(const std::uint8_t* b) {
  const std::uint16_t bits = vyxU16At(b);
  std::int16_t value;
  std::memcpy(&value, &bits, 2);
  return value;
}

inline std::uint32_t vyxU32At(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// `count` IEEE single-precision floats, four bytes each.
inline void vyxFloatsAt(const std::uint8_t* b, float* values, int count) {
  for (int i = 0; i < count; ++i, b += 4) {
    const std::uint32_t bits = vyxU32At(b);
    std::memcpy(&values[i], &bits, 4);
  }
}

// Fields read from the reader; false when the source ends first.
inline bool vyxReadU8(VYX_READER* reader, std::uint8_t* value) {
  const std::uint8_t* b = vyxReadSpan(reader, 1);
  if (b == nullptr) return false;
  *value = b[0];
  return true;
}

inline bool vyxReadU16(VYX_READER* reader, std::uint16_t* value) {
  const std::uint8_t* b = vyxReadSpan(reader, 2);
  if (b == nullptr) return false;
  *value = vyxU16At(b);
  return true;
}

inline bool vyxReadI16(VYX_READER* reader, std::int16_t* value) {
  std::uint16_t bits;
  if (!vyxReadU16(reader, &bits)) return false;
  std::memcpy(value, &bits, 2);
  return true;
}

#endif
