/*
 * Builds QBF font files for the tests: qbfHeader starts a byte vector, qbfAddRecord appends
 * code-plus-glyph records, qbfGlyphSize gives each glyph's expected size, and qbfWrite saves the
 * bytes.
 */
#include "qbfbuilder.h"

#include <cstdio>

QbfBytes qbfHeader(std::uint16_t width, std::uint16_t height, const char* magic) {
  return {static_cast<std::uint8_t>(magic[0]), static_cast<std::uint8_t>(magic[1]),
          static_cast<std::uint8_t>(magic[2]), static_cast<std::uint8_t>(width & 0xFF),
          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height & 0xFF),
          static_cast<std::uint8_t>(height >> 8)};
}

void qbfAddRecord(QbfBytes* file, std::uint8_t code, const QbfBytes& glyph) {
  file->push_back(code);
  file->insert(file->end(), glyph.begin(), glyph.end());
}

std::size_t qbfGlyphSize(std::uint16_t width, std::uint16_t height) {
  // Width 8, height 3 gives 3 * (8 / 16 + 1) = 3 bytes; width 16 gives 2 bytes a row.
  return static_cast<std::size_t>(height) * (width / 16 + 1);
}

bool qbfWrite(const std::string& path, const QbfBytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and a failed close also reports false.
  return std::fclose(file) == 0 && written;
}
