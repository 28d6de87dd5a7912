// Builds small QBF font files for the font tests and the fuzz seeds.
#ifndef SBTEST_QBFBUILDER_H
#define SBTEST_QBFBUILDER_H

#include <cstdint>
#include <string>
#include <vector>

using QbfBytes = std::vector<std::uint8_t>;

// The 7-byte header: magic, width and height (little-endian).
QbfBytes qbfHeader(std::uint16_t width, std::uint16_t height, const char* magic = "QBF");

// Appends one record: the code byte, then the glyph's bytes.
void qbfAddRecord(QbfBytes* file, std::uint8_t code, const QbfBytes& glyph);

// Glyph size of a width and height: height * (width / 16 + 1) bytes.
std::size_t qbfGlyphSize(std::uint16_t width, std::uint16_t height);

// Writes `bytes` to `path`; false when the file cannot be written.
bool qbfWrite(const std::string& path, const QbfBytes& bytes);

#endif
