// Loads every input as a BINWLD world, gives it a texture list and draws it
// from a few eye positions in a headless GL context, with one camera that
// keeps its sector from one position to the next.
//
// The frame budget is a twentieth of the engine's: a sanitizer build runs
// many times slower than a release build, and a smaller budget keeps every
// input within the time limit while its frames still run into it often.
//
// At start the target writes, into the current folder, two small QTF
// textures and a TLST list of three names that uses them ("portal-a.qtf",
// "portal-b.qtf", "portal-textures.tlst"), so texture indexes 0 to 2 are in
// the list and every other index is outside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzzfile.h"
#include "glcontext.h"
#include "vyxtexture.h"
#include "vyxworld.h"

namespace {

const char* const INPUT_PATH = "portal-fuzz-input.binwld";
const char* const LIST_PATH = "portal-textures.tlst";

std::vector<std::uint8_t> textureList() {
  const char names[] = "portal-a.qtf\0portal-b.qtf\0portal-a.qtf";
  std::vector<std::uint8_t> bytes{'T', 'L', 'S', 'T', 3, 0, sizeof(names), 0, 0, 0};
  bytes.insert(bytes.end(), names, names + sizeof(names));
  return bytes;
}

// The eye positions of one input: the origin, the centre of the first, the
// middle and the last sector, and a point far outside any test world.
std::vector<std::array<float, 3>> eyes(const VYX_WORLD* world) {
  std::vector<std::array<float, 3>> list{{0, 0, 0}};
  int count = world->sectorCount;
  for (int i : {0, count / 2, count - 1}) {
    if (i < 0 || i >= count) continue;
    const VYX_SECTOR* s = world->sectors[i];
    list.push_back({(s->cornerA[0] + s->cornerB[0]) / 2, (s->cornerA[1] + s->cornerB[1]) / 2,
                    (s->cornerA[2] + s->cornerB[2]) / 2});
  }
  list.push_back({1e6f, -1e6f, 1e6f});
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (!sbGlCreate(32, 32)) return 1;
  sbFuzzWriteFile("portal-a.qtf", {2, 0, 2, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
  sbFuzzWriteFile("portal-b.qtf", {1, 0, 1, 0, 1, 10, 20, 30, 40});
  sbFuzzWriteFile(LIST_PATH, textureList());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.2, 0.2, -0.2, 0.2, 0.5, 15);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  vyxSetPortalBudget(VYX_PORTAL_BUDGET / 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sbFuzzWriteFile(INPUT_PATH, std::vector<std::uint8_t>(data, data + size));
  VYX_WORLD* world = vyxLoadWorld(INPUT_PATH);
  if (world == nullptr) return 0;
  vyxLoadTextureList(LIST_PATH, world);

  VYX_CAMERA camera{};
  camera.view.changed = 0xFF;
  const float angles[][3] = {{0, 0, 0}, {30, 45, 0}, {-20, 200, 10}, {90, 0, 0}, {0, 270, 0}};
  int turn = 0;
  for (const auto& eye : eyes(world)) {
    for (int axis = 0; axis < 3; ++axis) {
      camera.view.position[axis] = eye[axis];
      camera.view.rotation[axis] = angles[turn % 5][axis];
    }
    camera.view.changed = 0xFF;
    ++turn;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    vyxRenderWorld(&camera, world);
    glPopMatrix();
  }
  glFinish();

  if (world->textureIds != nullptr) vyxFreeTextures(world->textureCount, world->textureIds);
  vyxFreeWorld(world);
  return 0;
}
