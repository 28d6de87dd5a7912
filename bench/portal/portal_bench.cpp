// The portal renderer in the headless Mesa context, timed in the same run as
// plain references (see sbbench.h).
//
// portal_frame/<world>: one vyxRenderWorld of the world from an eye at the
//   origin (near a corner for the buildings), then glFinish, per frame,
//   against "bare_gl": the polygons that frame drew, in the same order, sent
//   with a bare glBegin / glTexCoord2fv / glVertex3fv / glEnd loop, then
//   glFinish. The ratio is the cost of finding what to draw. Worlds
//   (tests/world/worldfiles.h):
//     two_branch    the eye's sector opens into a row of 11 rooms joined by
//                   two windows each (2047 passes) and into room C;
//     corridor      20,000 rooms in a row, one portal each;
//     open_room     a large open room holding the eye, its floor of 64,000
//                   triangles (half of them in two meshes placed by
//                   objects) spending the budget alone, with a door into
//                   each of four side rooms;
//     wide_doors    16 x 16 box rooms of 96 quads, a door 0.6 wide and 0.9
//                   high in every inner wall, from an eye near a corner:
//                   the whole walk reaches every room through 36,403
//                   chains, far past the budget;
//     narrow_doors72  72 x 72 such rooms with doors 0.4 x 0.7, from near a
//                   corner: the budget is spent just before the end;
//     window_row30  30 rooms joined by two windows each (2^29 passes whole);
//     triangle_pair two sectors, each with 32,767 triangle portals into the
//                   other;
//     hub           a sector with portals into 32,766 sectors that each lead
//                   back;
//     sieve         a sector with 16,384 portals that face away from the
//                   eye and portals into 16,383 sectors that each lead back:
//                   the walk tests the first again each time it comes back;
//     giant_portal  two sectors joined by one portal of 32,767 points each
//                   way, the second tested point by point against nearly
//                   every plane of the first.
//   The last five are made to cost as much as a file can. Past the budget
//   the first three follow each portal once and are drawn whole; the sieve
//   and the giant portals end at the frame's ceiling. Counters: work (units
//   charged), budget_pct (of VYX_PORTAL_BUDGET), ceiling_pct (the frame's
//   ceiling, the same way), portal_pct (the work of planes, tests and marks
//   alone, without the drawing), spent, ended, passes, polygons, and ns per
//   unit of work (the frame's time over its units: about the same for every
//   world when the weights fit).
// portal_unit/<work>: each kind of work the budget counts, per item, against the
//   same records and formulas done bare: frustum planes (vyxBuildPortalFrustum
//   and vyxFreeFrustum of a portal of 64 points, per plane, against making
//   the same heap blocks and computing the same planes inline); point tests
//   (vyxPortalVisible of a portal whose points all fail late, per
//   point-against-plane test, against the same loop inline); polygons
//   (vyxDrawPolygons of 1000 triangles then glFinish, per polygon) and
//   vertices (one polygon of 20,000 vertices, per vertex), against the bare
//   GL loop. The weights of vyxworld.h are these times over that of a point
//   test.
//
// The view is an orthographic box 200 units wide around the eye, as in the
// renderer's tests: the tagged triangles of the test worlds cover a few
// pixels each, so that the figures show the renderer and the driver, not
// the fill rate.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "glcontext.h"
#include "sbbench.h"
#include "vyxmem.h"
#include "vyxworld.h"
#include "worldfiles.h"

namespace {

struct Scene {
  ScratchDir dir;
  GLuint texture = 0;
  VYX_WORLD* world = nullptr;
  VYX_CAMERA camera{};
};

// A context with the renderer tests' view, one texture, and the world
// loaded with that texture as its list. False, with the reason, when
// something cannot be had.
bool openScene(Scene* scene, const WWorld& description, const char** why) {
  *why = nullptr;
  if (!sbGlCreate(640, 480)) {
    *why = "no headless OpenGL context";
    return false;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-100, 100, -100, 100, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glGenTextures(1, &scene->texture);
  glBindTexture(GL_TEXTURE_2D, scene->texture);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  scene->world = vyxLoadWorld(scene->dir.write("world", binwldBytes(description)).c_str());
  if (scene->world == nullptr) {
    *why = "the world did not load";
    sbGlDestroy();
    return false;
  }
  scene->world->textureCount = 1;
  scene->world->textureIds = &scene->texture;
  scene->camera.view.changed = 0xFF;
  return true;
}

void closeScene(Scene* scene) {
  if (scene->world != nullptr) {
    scene->world->textureCount = 0;
    scene->world->textureIds = nullptr;
    vyxFreeWorld(scene->world);
  }
  glDeleteTextures(1, &scene->texture);
  sbGlDestroy();
}

void drawFrame(Scene* scene) {
  glPushMatrix();
  vyxRenderWorld(&scene->camera, scene->world);
  glPopMatrix();
  glFinish();
}

// The polygons one frame draws, in order: read back in feedback mode, where
// each comes out with its texture coordinates (tag, index), as many
// triangles as it has vertices less two, and looked up by them.
std::vector<const VYX_POLYGON*> polygonsDrawn(Scene* scene, std::int64_t triangles) {
  std::map<std::pair<float, float>, const VYX_POLYGON*> byTag;
  auto add = [&](std::int16_t count, VYX_POLYGON** polygons) {
    for (int p = 0; p < count; ++p) {
      const float* uv = polygons[p]->vertices[0]->texCoord;
      byTag[{uv[0], uv[1]}] = polygons[p];
    }
  };
  for (int i = 0; i < scene->world->sectorCount; ++i) {
    add(scene->world->sectors[i]->polygonCount, scene->world->sectors[i]->polygons);
  }
  for (int i = 0; i < scene->world->meshCount; ++i) {
    add(scene->world->meshes[i]->polygonCount, scene->world->meshes[i]->polygons);
  }
  const std::size_t vertexFloats = 11;  // x y z, r g b a, s t r q
  std::vector<GLfloat> buffer(static_cast<std::size_t>(triangles) * (2 + 3 * vertexFloats));
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glPushMatrix();
  vyxRenderWorld(&scene->camera, scene->world);
  glPopMatrix();
  GLint used = glRenderMode(GL_RENDER);
  std::vector<const VYX_POLYGON*> drawn;
  int rest = 0;  // triangles still to come of the last polygon
  for (GLint i = 0; i < used;) {
    if (buffer[static_cast<std::size_t>(i)] != GL_POLYGON_TOKEN) break;
    auto count = static_cast<std::size_t>(buffer[static_cast<std::size_t>(i) + 1]);
    const GLfloat* uv = &buffer[static_cast<std::size_t>(i) + 2 + 7];
    if (rest > 0) {
      --rest;
    } else {
      const VYX_POLYGON* polygon = byTag[{uv[0], uv[1]}];
      drawn.push_back(polygon);
      rest = polygon->vertexCount - 3;
    }
    i += static_cast<GLint>(2 + count * vertexFloats);
  }
  return drawn;
}

void bareDraw(const std::vector<const VYX_POLYGON*>& polygons, GLuint texture) {
  for (const VYX_POLYGON* polygon : polygons) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_POLYGON);
    for (int v = 0; v < polygon->vertexCount; ++v) {
      glTexCoord2fv(polygon->vertices[v]->texCoord);
      glVertex3fv(polygon->vertices[v]->position);
    }
    glEnd();
  }
}

void frame(benchmark::State& state, WWorld (*make)(), Point eye) {
  Scene scene;
  const char* why;
  if (!openScene(&scene, make(), &why)) {
    state.SkipWithError(why);
    return;
  }
  for (int axis = 0; axis < 3; ++axis) scene.camera.view.position[axis] = eye[axis];
  drawFrame(&scene);
  VYX_PORTAL_WORK work = vyxPortalWork();
  // A polygon of n vertices, n - 2 triangles, is charged more than n - 2
  // vertices.
  const std::vector<const VYX_POLYGON*> drawn =
      polygonsDrawn(&scene, work.drawing / VYX_WORK_VERTEX + 16);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();

  SbTally tally = sbTally("bare_gl");
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      if (side == 0) {
        drawFrame(&scene);
      } else {
        bareDraw(drawn, scene.texture);
        glFinish();
      }
      return 1.0;
    });
  }
  sbReport(state, tally, "frame");
  work = vyxPortalWork();
  state.counters["work"] = static_cast<double>(work.used);
  state.counters["budget_pct"] =
      100.0 * static_cast<double>(work.used) / static_cast<double>(VYX_PORTAL_BUDGET);
  state.counters["portal_pct"] = 100.0 * static_cast<double>(work.used - work.drawing) /
                                 static_cast<double>(VYX_PORTAL_BUDGET);
  state.counters["spent"] = work.spent;
  state.counters["ended"] = work.ended;
  state.counters["ceiling_pct"] =
      100.0 * static_cast<double>(work.ceiling) / static_cast<double>(VYX_PORTAL_BUDGET);
  state.counters["passes"] = work.passes;
  state.counters["polygons"] = static_cast<double>(drawn.size());
  state.counters["ns_per_unit"] = state.counters["ours"] / static_cast<double>(work.used);
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
  closeScene(&scene);
}

WWorld twoBranch() { return twoBranchWorld(11); }
WWorld corridor() { return corridorWorld(20000); }
WWorld windowRow() { return windowRowWorld(30); }
WWorld trianglePair() { return trianglePairWorld(32767); }
WWorld hub() { return hubWorld(32766); }
WWorld sieve() { return sieveWorld(16383, 16384); }
WWorld giantPortal() { return giantPortalWorld(32767); }
WWorld openRoom() { return openRoomWorld(64000); }
WWorld wideDoors() { return buildingWorld(16, 16, 0.6f, 0.9f); }
WWorld narrowDoors() { return buildingWorld(72, 72, 0.4f, 0.7f); }
const Point ORIGIN{0, 0, 0};
const Point NEAR_CORNER{0.15f, 0.5f, -0.15f};

// ---- The kinds of work the budget counts ----

// A portal held in memory.
struct HeldPortal {
  std::vector<std::array<float, 3>> points;
  std::vector<float*> pointers;
  VYX_PORTAL portal{};

  explicit HeldPortal(const WPortal& description) {
    for (const Point& p : description.points) points.push_back({p[0], p[1], p[2]});
    for (auto& p : points) pointers.push_back(p.data());
    portal.points = pointers.data();
    portal.pointCount = static_cast<std::int16_t>(points.size());
  }
};

VYX_PLANE* barePlane(const float* a, const float* b, const float* c) {
  VYX_PLANE* plane = static_cast<VYX_PLANE*>(std::malloc(sizeof(VYX_PLANE)));
  float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float* n = plane->normal;
  n[0] = u[1] * v[2] - v[1] * u[2];
  n[1] = v[0] * u[2] - u[0] * v[2];
  n[2] = u[0] * v[1] - v[0] * u[1];
  auto length = static_cast<float>(std::sqrt(static_cast<double>(n[0]) * n[0] +
                                             static_cast<double>(n[1]) * n[1] +
                                             static_cast<double>(n[2]) * n[2]));
  n[0] /= length;
  n[1] /= length;
  n[2] /= length;
  plane->distance = -(n[0] * b[0] + n[1] * b[1] + n[2] * b[2]);
  return plane;
}

void unitFrustumPlane(benchmark::State& state) {
  const int points = 64;
  const int frustums = 200;
  WWorld w = giantPortalWorld(points * 4);
  WPortal circle = w.sectors[0].portals[0];
  circle.points.resize(points);
  HeldPortal held(circle);
  VYX_CAMERA camera{};
  SbTally tally = sbTally("bare_planes");
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      for (int f = 0; f < frustums; ++f) {
        if (side == 0) {
          VYX_FRUSTUM* frustum = vyxBuildPortalFrustum(&camera, &held.portal);
          benchmark::DoNotOptimize(frustum->planes[points - 1]->distance);
          vyxFreeFrustum(frustum);
        } else {
          VYX_FRUSTUM* frustum = static_cast<VYX_FRUSTUM*>(std::malloc(sizeof(VYX_FRUSTUM)));
          frustum->planeCount = points;
          frustum->planes = static_cast<VYX_PLANE**>(std::malloc(sizeof(VYX_PLANE*) * points));
          for (int i = 0; i < points; ++i) {
            frustum->planes[i] = barePlane(held.pointers[i == 0 ? points - 1 : i - 1],
                                           held.pointers[i], camera.view.position);
          }
          benchmark::DoNotOptimize(frustum->planes[points - 1]->distance);
          for (int i = 0; i < points; ++i) std::free(frustum->planes[i]);
          std::free(frustum->planes);
          std::free(frustum);
        }
      }
      return static_cast<double>(points) * frustums;
    });
  }
  sbReport(state, tally, "plane");
}

void unitPointTest(benchmark::State& state) {
  WWorld w = giantPortalWorld(1000);
  HeldPortal circle(w.sectors[0].portals[0]);
  HeldPortal outside(w.sectors[1].portals[0]);
  VYX_CAMERA camera{};
  VYX_FRUSTUM* frustum = vyxBuildPortalFrustum(&camera, &circle.portal);
  if (frustum == nullptr) {
    state.SkipWithError("no frustum");
    return;
  }
  // The tests one call makes: its work less the facing plane.
  vyxPortalVisible(&camera, &outside.portal, frustum);
  const std::int64_t tests = vyxPortalWork().used - VYX_WORK_FACING_PLANE;
  SbTally tally = sbTally("bare_tests");
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      std::int32_t visible = 0;
      if (side == 0) {
        visible = vyxPortalVisible(&camera, &outside.portal, frustum);
      } else {
        for (int i = 0; i < outside.portal.pointCount && visible == 0; ++i) {
          const float* p = outside.pointers[i];
          int j = 0;
          while (j < frustum->planeCount) {
            const VYX_PLANE* plane = frustum->planes[j];
            if (plane->normal[0] * p[0] + plane->normal[1] * p[1] + plane->normal[2] * p[2] +
                    plane->distance >=
                0.0f) {
              break;
            }
            ++j;
          }
          if (j == frustum->planeCount) visible = 1;
        }
      }
      benchmark::DoNotOptimize(visible);
      return static_cast<double>(tests);
    });
  }
  sbReport(state, tally, "test");
  state.counters["tests"] = static_cast<double>(tests);
  vyxFreeFrustum(frustum);
}

// vyxDrawPolygons of the first sector's polygons in a world made of them,
// per polygon or per vertex.
void unitDraw(benchmark::State& state, const WWorld& description, bool perVertex) {
  Scene scene;
  const char* why;
  if (!openScene(&scene, description, &why)) {
    state.SkipWithError(why);
    return;
  }
  currentWorld = scene.world;
  const VYX_SECTOR* sector = scene.world->sectors[0];
  std::vector<const VYX_POLYGON*> polygons(sector->polygons,
                                           sector->polygons + sector->polygonCount);
  double units = 0;
  for (const VYX_POLYGON* p : polygons) units += perVertex ? p->vertexCount : 1;
  SbTally tally = sbTally("bare_gl");
  for (auto _ : state) {
    sbRound(state, tally, [&](int side) -> double {
      if (side == 0) {
        vyxDrawPolygons(sector->polygonCount, sector->polygons);
      } else {
        bareDraw(polygons, scene.texture);
      }
      glFinish();
      return units;
    });
  }
  sbReport(state, tally, perVertex ? "vertex" : "polygon");
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
  closeScene(&scene);
}

void unitPolygon(benchmark::State& state) {
  WSector sector{{-1, -1, -1}, {1, 1, 1}, {}, {}, {}};
  for (int i = 0; i < 1000; ++i) sector.polygons.push_back(tagTriangle(static_cast<float>(i)));
  WWorld w;
  w.sectors = {sector};
  unitDraw(state, w, false);
}

void unitVertex(benchmark::State& state) {
  // A small disc of 20,000 vertices.
  const double pi = 3.14159265358979323846;
  WPolygon disc{0, {}};
  for (int i = 0; i < 20000; ++i) {
    double a = 2 * pi * i / 20000;
    disc.vertices.push_back(
        {0, 0, static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), -2});
  }
  WWorld w;
  w.sectors = {WSector{{-1, -1, -1}, {1, 1, 1}, {}, {disc}, {}}};
  unitDraw(state, w, true);
}

// Frames that run into the budget take tens of milliseconds: fewer rounds.
void frameSettings(benchmark::internal::Benchmark* b) { sbConfigure(b, 10); }

}  // namespace

BENCHMARK_CAPTURE(frame, two_branch, twoBranch, ORIGIN)
    ->Name("portal_frame/two_branch")
    ->Apply([](auto* b) { sbConfigure(b, 200); });
BENCHMARK_CAPTURE(frame, corridor, corridor, ORIGIN)
    ->Name("portal_frame/corridor")
    ->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, open_room, openRoom, ORIGIN)
    ->Name("portal_frame/open_room")
    ->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, wide_doors, wideDoors, NEAR_CORNER)
    ->Name("portal_frame/wide_doors")
    ->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, narrow_doors, narrowDoors, NEAR_CORNER)
    ->Name("portal_frame/narrow_doors72")
    ->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, window_row30, windowRow, ORIGIN)
    ->Name("portal_frame/window_row30")
    ->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, triangle_pair, trianglePair, ORIGIN)
    ->Name("portal_frame/triangle_pair")
    ->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, hub, hub, ORIGIN)->Name("portal_frame/hub")->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, sieve, sieve, ORIGIN)->Name("portal_frame/sieve")->Apply(frameSettings);
BENCHMARK_CAPTURE(frame, giant_portal, giantPortal, ORIGIN)
    ->Name("portal_frame/giant_portal")
    ->Apply(frameSettings);
BENCHMARK(unitFrustumPlane)->Name("portal_unit/frustum_plane")->Apply([](auto* b) {
  sbConfigure(b, 200);
});
BENCHMARK(unitPointTest)->Name("portal_unit/point_test")->Apply([](auto* b) { sbConfigure(b, 200); });
BENCHMARK(unitPolygon)->Name("portal_unit/polygon")->Apply([](auto* b) { sbConfigure(b, 200); });
BENCHMARK(unitVertex)->Name("portal_unit/vertex")->Apply([](auto* b) { sbConfigure(b, 200); });
