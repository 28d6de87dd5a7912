// Feeds arbitrary bytes to the QTF texture loader in a headless OpenGL
// context. The input is written to a scratch file (the loader reads files by
// name) and loaded in one of the three modes, once or twice in one batch,
// chosen from the input's length; every texture is freed again.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzfile.h"
#include "glcontext.h"
#include "vyxtexture.h"

namespace {

std::string texturePath;
std::string namesBlock;  // the scratch file's name twice, each ended by a zero byte

void removeTextureFile() { std::remove(texturePath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!sbGlCreate()) std::abort();
  const char* tmp = std::getenv("TMPDIR");
  texturePath = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qtf-fuzz-" +
                std::to_string(static_cast<long>(getpid())) + ".qtf";
  namesBlock = texturePath;
  namesBlock.push_back('\0');
  namesBlock += texturePath;
  namesBlock.push_back('\0');
  std::atexit(removeTextureFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!sbFuzzWriteFile(texturePath.c_str(), data, size)) std::abort();
  const std::int32_t mode = static_cast<std::int32_t>(size % 3);
  const std::int16_t count = static_cast<std::int16_t>(1 + (size / 3) % 2);
  GLuint* textures = nullptr;
  vyxLoadTextures(namesBlock.c_str(), count, &textures, mode);
  if (textures != nullptr) vyxFreeTextures(count, textures);
  return 0;
}
