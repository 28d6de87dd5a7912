// The portal renderer in a real GL context. What was drawn is read back in
// feedback mode: every test polygon's texture coordinate u holds a tag
// naming the sector or mesh it belongs to, so the list of tags in feedback
// order says which sectors were drawn, how often and in what order. Feedback
// gives a polygon of n vertices back as n - 2 triangles, each with the tag.
#include <EGL/egl.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "glcontext.h"
#include "vyxmem.h"
#include "vyxtexture.h"
#include "vyxworld.h"
#include "walkref.h"
#include "worldfiles.h"

namespace {

const Point ROOM_A{-1, -1, -1};
const Point ROOM_B{1, 1, 1};

WPolygon tagged(float tag, float z = -2.0f, std::int16_t textureIndex = 0) {
  return WPolygon{
      textureIndex,
      {{tag, tag, -0.5f, -0.5f, z}, {tag, tag, 0.5f, -0.5f, z}, {tag, tag, 0.0f, 0.5f, z}}};
}

// A sector whose box is [a, b] holding one polygon tagged with tag.
WSector room(float tag, const Point& a, const Point& b, std::vector<WPortal> portals = {}) {
  return WSector{a, b, {}, {tagged(tag)}, std::move(portals)};
}

// A square portal at depth z, x and y from lo to hi, counter-clockwise as
// seen from the origin looking down -z, so it faces an eye at the origin.
WPortal facing(std::uint16_t target, float lo, float hi, float z) {
  return WPortal{target, {{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}}};
}

WPortal reversed(WPortal portal) {
  return WPortal{portal.target, {portal.points.rbegin(), portal.points.rend()}};
}

// A portal held in memory, for the frustum and visibility functions.
struct HeldPortal {
  std::vector<std::array<float, 3>> points;
  std::vector<float*> pointers;
  VYX_PORTAL portal{};

  HeldPortal(std::initializer_list<std::array<float, 3>> list) : points(list) {
    for (auto& p : points) pointers.push_back(p.data());
    portal.points = pointers.data();
    portal.pointCount = static_cast<std::int16_t>(points.size());
  }
};

VYX_CAMERA newCamera(float x = 0, float y = 0, float z = 0) {
  VYX_CAMERA camera{};
  camera.view.changed = 0xFF;
  camera.view.position[0] = x;
  camera.view.position[1] = y;
  camera.view.position[2] = z;
  return camera;
}

class WorldRender : public GlTest {
 protected:
  ScratchDir dir;
  VYX_CAMERA camera = newCamera();
  std::vector<VYX_WORLD*> worlds;
  GLuint* names = nullptr;
  static const std::int16_t TEXTURES = 3;

  void SetUp() override {
    GlTest::SetUp();
    vyxMemFailAt(0);
    // Everything within 100 units of the eye is seen, whatever the view.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    names = static_cast<GLuint*>(vyxMalloc(sizeof(GLuint) * TEXTURES));
    ASSERT_NE(names, nullptr);
    glGenTextures(TEXTURES, names);
    for (int i = 0; i < TEXTURES; ++i) {
      glBindTexture(GL_TEXTURE_2D, names[i]);  // make each name a texture
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  void TearDown() override {
    vyxMemFailAt(0);
    vyxSetPortalBudget(0);
    for (VYX_WORLD* world : worlds) vyxFreeWorld(world);
    vyxFreeTextures(TEXTURES, names);
    GlTest::TearDown();
  }

  // Loads the world and gives it the test's texture names.
  VYX_WORLD* load(const WWorld& description) {
    VYX_WORLD* world = vyxLoadWorld(
        dir.write("w" + std::to_string(worlds.size()), binwldBytes(description)).c_str());
    EXPECT_NE(world, nullptr);
    if (world == nullptr) return nullptr;
    world->textureCount = TEXTURES;
    world->textureIds = names;
    worlds.push_back(world);
    return world;
  }

  // Draws the world once without looking at what was drawn.
  void drawPlain(VYX_WORLD* world) {
    glPushMatrix();
    vyxRenderWorld(&camera, world);
    glPopMatrix();
    glFinish();
  }

  void release(VYX_WORLD* world) {
    for (auto it = worlds.begin(); it != worlds.end(); ++it) {
      if (*it == world) {
        worlds.erase(it);
        break;
      }
    }
    vyxFreeWorld(world);
  }

  // Draws the world once in feedback mode; gives the tag of every polygon
  // drawn, in order. The buffer holds `polygons` triangles.
  std::vector<float> render(VYX_WORLD* world, std::size_t polygons = 7000) {
    std::vector<GLfloat> buffer(polygons * (2 + 3 * 11));
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glPushMatrix();
    vyxRenderWorld(&camera, world);
    glPopMatrix();
    GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer too small";
    std::vector<float> tags;
    const int vertexSize = 11;  // x y z, r g b a, s t r q
    for (GLint i = 0; i < used;) {
      GLfloat token = buffer[static_cast<std::size_t>(i)];
      if (token == GL_POLYGON_TOKEN) {
        int count = static_cast<int>(buffer[static_cast<std::size_t>(i) + 1]);
        tags.push_back(buffer[static_cast<std::size_t>(i) + 2 + 7]);  // s of the first vertex
        i += 2 + count * vertexSize;
      } else if (token == GL_PASS_THROUGH_TOKEN) {
        i += 2;
      } else {
        ADD_FAILURE() << "unexpected feedback token " << token;
        break;
      }
    }
    return tags;
  }
};

using Tags = std::vector<float>;

// One vertex as feedback reports it: window x, y and texture s, t.
using FedVertex = std::array<float, 4>;

// Whether the polygon at the start of a feedback buffer holds the expected
// vertices in the same cyclic order (feedback may begin a polygon at
// another of its vertices).
::testing::AssertionResult polygonIs(const std::vector<GLfloat>& buffer,
                                     const std::vector<FedVertex>& expected) {
  if (buffer[0] != static_cast<GLfloat>(GL_POLYGON_TOKEN) ||
      buffer[1] != static_cast<GLfloat>(expected.size())) {
    return ::testing::AssertionFailure() << "not a polygon of " << expected.size() << " vertices";
  }
  std::size_t n = expected.size();
  for (std::size_t start = 0; start < n; ++start) {
    bool same = true;
    for (std::size_t v = 0; v < n && same; ++v) {
      const GLfloat* fed = &buffer[2 + 11 * ((start + v) % n)];
      const FedVertex& e = expected[v];
      same = std::fabs(fed[0] - e[0]) < 1e-3f && std::fabs(fed[1] - e[1]) < 1e-3f &&
             std::fabs(fed[7] - e[2]) < 1e-6f && std::fabs(fed[8] - e[3]) < 1e-6f;
    }
    if (same) return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (std::size_t v = 0; v < n; ++v) {
    const GLfloat* fed = &buffer[2 + 11 * v];
    failure << "(" << fed[0] << ", " << fed[1] << " | " << fed[7] << ", " << fed[8] << ") ";
  }
  return failure;
}

TEST_F(WorldRender, WorkedExampleFrustumPlanesAndPortalsThroughThem) {
  VYX_CAMERA eye = newCamera();
  HeldPortal portal{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
  VYX_PLANE facingPlane;
  vyxPlaneFromPoints(portal.points[2].data(), portal.points[1].data(), portal.points[0].data(),
                     &facingPlane);
  EXPECT_FLOAT_EQ(facingPlane.normal[2], -1.0f);
  EXPECT_FLOAT_EQ(facingPlane.distance, -1.0f);

  VYX_FRUSTUM* frustum = vyxBuildPortalFrustum(&eye, &portal.portal);
  ASSERT_NE(frustum, nullptr);
  ASSERT_EQ(frustum->planeCount, 4);
  const float h = 1.0f / std::sqrt(2.0f);
  const float expected[4][3] = {{-h, 0, h}, {0, -h, h}, {h, 0, h}, {0, h, h}};
  const float inside[3] = {0, 0, -1};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(frustum->planes[i]->normal[k], expected[i][k], 1e-6) << "plane " << i;
    }
    EXPECT_NEAR(frustum->planes[i]->distance, 0.0f, 1e-6) << "plane " << i;
    const float* n = frustum->planes[i]->normal;
    EXPECT_LT(n[0] * inside[0] + n[1] * inside[1] + n[2] * inside[2] + frustum->planes[i]->distance,
              0.0f);
  }

  HeldPortal far{{-0.5f, -0.5f, -3}, {0.5f, -0.5f, -3}, {0.5f, 0.5f, -3}, {-0.5f, 0.5f, -3}};
  HeldPortal farReversed{
      {-0.5f, 0.5f, -3}, {0.5f, 0.5f, -3}, {0.5f, -0.5f, -3}, {-0.5f, -0.5f, -3}};
  EXPECT_EQ(vyxPortalVisible(&eye, &far.portal, frustum), 1);
  EXPECT_EQ(vyxPortalVisible(&eye, &farReversed.portal, frustum), 0);
  vyxFreeFrustum(frustum);
}

TEST_F(WorldRender, BoxTestCountsFacesAndTakesCornersInEitherOrder) {
  const float a[3] = {-1, 2, 5};
  const float b[3] = {1, 4, 3};  // z given the other way round
  struct Case {
    std::array<float, 3> p;
    std::int32_t inside;
  };
  const Case cases[] = {{{0, 3, 4}, 1},     {{-1, 2, 5}, 1},    {{1, 4, 3}, 1},
                        {{1, 3, 4}, 1},     {{0, 3, 5}, 1},     {{1.01f, 3, 4}, 0},
                        {{0, 1.99f, 4}, 0}, {{0, 3, 5.01f}, 0}, {{0, 3, 2.99f}, 0},
                        {{NAN, 3, 4}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(vyxPointInBox(c.p.data(), a, b), c.inside)
        << c.p[0] << ", " << c.p[1] << ", " << c.p[2];
    EXPECT_EQ(vyxPointInBox(c.p.data(), b, a), c.inside);
  }
}

// The eye's sector: polygons, then objects, then what lies behind every one
// of its portals.
TEST_F(WorldRender, DrawsPolygonsThenObjectsThenPortalsOfTheEyeSector) {
  WWorld w;
  w.meshes = {WMesh{{tagged(10), tagged(11)}}};
  WSector eyeRoom = room(1, ROOM_A, ROOM_B, {facing(1, -1, 1, -1)});
  eyeRoom.objects = {WObject{0, {0, 0, 0}, {0, 0, 0}, 0}};
  w.sectors = {eyeRoom, room(2, {-1, -1, -1}, {1, 1, -3})};
  VYX_WORLD* world = load(w);
  world->sectors[0]->polygons[0]->textureIndex = 2;
  EXPECT_EQ(render(world), (Tags{1, 10, 11, 2}));
  EXPECT_EQ(currentWorld, world);
  EXPECT_EQ(world->sectors[0]->objects[0]->transform.changed, 0xF8);  // its matrix was built
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), names[0]);  // the last polygon's texture
}

TEST_F(WorldRender, PolygonVerticesGoOutInOrderWithTheirTextureCoordinates) {
  WWorld w;
  w.sectors = {WSector{
      ROOM_A,
      ROOM_B,
      {},
      {WPolygon{1, {{0.1f, 0.2f, 10, 0, 0}, {0.3f, 0.4f, 0, 20, 0}, {0.5f, 0.6f, 0, 0, 0}}}},
      {}}};
  VYX_WORLD* world = load(w);
  std::vector<GLfloat> buffer(256);
  glFeedbackBuffer(256, GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  vyxRenderWorld(&camera, world);
  ASSERT_EQ(glRenderMode(GL_RENDER), 2 + 3 * 11);
  // x = 10 of 100 is 32 pixels right of the centre, y = 20 is 48 up.
  EXPECT_TRUE(
      polygonIs(buffer, {{352, 240, 0.1f, 0.2f}, {320, 288, 0.3f, 0.4f}, {320, 240, 0.5f, 0.6f}}));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), names[1]);
}

TEST_F(WorldRender, CameraStaysAppliedAndTheMatrixStackIsAsBefore) {
  WWorld w;
  w.sectors = {WSector{{0, 0, 0}, {5, 5, 5}, {WObject{0, {}, {}, 1}}, {tagged(1)}, {}}};
  w.meshes = {WMesh{{tagged(2)}}};
  VYX_WORLD* world = load(w);
  camera = newCamera(1, 2, 3);
  GLint depthBefore = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  vyxRenderWorld(&camera, world);
  GLint depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[12], -1.0f);
  EXPECT_FLOAT_EQ(m[13], -2.0f);
  EXPECT_FLOAT_EQ(m[14], -3.0f);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
}

// An object is turned about its own origin and then moved to its position.
TEST_F(WorldRender, ObjectIsRotatedThenTranslated) {
  WWorld w;
  w.meshes = {WMesh{{WPolygon{0, {{7, 7, 1, 0, 0}, {7, 7, 0, 1, 0}, {7, 7, 0, 0, 1}}}}}};
  w.sectors = {WSector{ROOM_A, ROOM_B, {WObject{0, {5, 0, 0}, {0, 90, 0}, 0}}, {}, {}}};
  VYX_WORLD* world = load(w);
  std::vector<GLfloat> buffer(256);
  glFeedbackBuffer(256, GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  vyxRenderWorld(&camera, world);
  ASSERT_EQ(glRenderMode(GL_RENDER), 2 + 3 * 11);
  // The matrix of the angles (0, 90, 0) turns by -90 degrees about y:
  // (1,0,0) -> (0,0,1), (0,1,0) stays, (0,0,1) -> (-1,0,0); then +5 in x.
  // Window x = 320 + 3.2 per unit, y = 240 + 2.4 per unit.
  EXPECT_TRUE(
      polygonIs(buffer, {{336.0f, 240.0f, 7, 7}, {336.0f, 242.4f, 7, 7}, {332.8f, 240.0f, 7, 7}}));
}

// Below the eye's sector a portal is followed when it faces the eye and has
// a point inside the frustum of the portal that led there: a signed distance
// of 0 or more rejects, anything else (not-a-number included) does not. The
// first portal, at z = -1 from -1 to 1, makes a frustum of the directions
// whose x/-z and y/-z lie within (-1, 1).
TEST_F(WorldRender, PortalsBelowTheEyeSectorMustFaceTheEyeAndShowAPointInside) {
  struct Case {
    const char* what;
    WPortal second;
    bool followed;
    WPortal first;
  };
  const WPortal square = facing(1, -1, 1, -1);
  // The leading square with its first point given twice: its plane 1 runs
  // through two equal points and the eye, and comes out not-a-number.
  const WPortal repeated{1, {{-1, -1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}};
  const WPortal small = facing(2, -0.5f, 0.5f, -2);
  // A point in the middle of the first edge: the first three points lie on
  // one line and the facing plane comes out not-a-number.
  const WPortal midEdge{
      2,
      {{-0.5f, -0.5f, -2}, {0, -0.5f, -2}, {0.5f, -0.5f, -2}, {0.5f, 0.5f, -2}, {-0.5f, 0.5f, -2}}};
  const WPortal midEdgeAway{
      2,
      {{0.5f, -0.5f, -2}, {0, -0.5f, -2}, {-0.5f, -0.5f, -2}, {-0.5f, 0.5f, -2}, {0.5f, 0.5f, -2}}};
  const WPortal midEdgeOutside{2, {{4, 4, -2}, {6, 4, -2}, {8, 4, -2}, {8, 8, -2}, {4, 8, -2}}};
  const Case cases[] = {
      {"faces the eye, inside", small, true, square},
      {"faces away", reversed(small), false, square},
      {"its plane holds the eye",
       WPortal{2, {{0, -0.5f, -2}, {0, 0.5f, -2}, {0, 0.5f, -4}, {0, -0.5f, -4}}}, false, square},
      {"one point inside, the others outside", facing(2, 1.5f, 15, -3), true, square},
      {"only its last point inside",
       WPortal{2, {{3.5f, -5, -3}, {9, -5, -3}, {9, 5, -3}, {0, 0, -3}}}, true, square},
      {"covers the frustum, no point inside", facing(2, -10, 10, -3), false, square},
      {"a point on a frustum plane only", facing(2, 3, 15, -3), false, square},
      {"first three points on one line, points inside", midEdge, true, square},
      {"first three points on one line, wound away: the points decide", midEdgeAway, true, square},
      {"first three points on one line, every point outside", midEdgeOutside, false, square},
      {"leading portal with a repeated point, a point inside", small, true, repeated},
      {"leading portal with a repeated point, every point outside", facing(2, 4, 15, -3), false,
       repeated},
  };
  for (const Case& c : cases) {
    WWorld w;
    w.sectors = {room(1, ROOM_A, ROOM_B, {c.first}), room(2, {-1, -1, -1}, {1, 1, -2}, {c.second}),
                 room(3, {-2, -2, -2}, {2, 2, -9})};
    VYX_WORLD* world = load(w);
    camera = newCamera();
    EXPECT_EQ(render(world), c.followed ? (Tags{1, 2, 3}) : (Tags{1, 2})) << c.what;
  }
}

TEST_F(WorldRender, EveryPortalOfTheEyeSectorIsFollowedEvenFacingAway) {
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B, {reversed(facing(1, -1, 1, -1)), facing(2, -1, 1, 1)}),
               room(2, {-1, -1, -1}, {1, 1, -3}), room(3, {-1, -1, 1}, {1, 1, 3})};
  EXPECT_EQ(render(load(w)), (Tags{1, 2, 3}));
}

TEST_F(WorldRender, SectorReachedByTwoPortalsIsDrawnTwice) {
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B, {facing(1, -1, 1, -1), facing(1, -0.5f, 0.5f, -1)}),
               room(2, {-1, -1, -1}, {1, 1, -3})};
  EXPECT_EQ(render(load(w)), (Tags{1, 2, 2}));
}

TEST_F(WorldRender, SectorSearchRules) {
  // In x: sector 0 spans -1..1, sector 1 0.5..3 (its corners given the
  // other way round), sector 2 2..6.
  WWorld w;
  w.sectors = {room(1, {-1, -1, -1}, {1, 1, 1}), room(2, {3, 1, 1}, {0.5f, -1, -1}),
               room(3, {2, -1, -1}, {6, 1, 1})};
  VYX_WORLD* world = load(w);
  struct Step {
    float x;
    int current;
    const char* why;
  };
  const Step steps[] = {
      {-0.5f, 0, "only sector 0 holds the eye"},
      {0.75f, 0, "still inside the current box: no search, the lower index stays"},
      {1.0f, 0, "on a face of the current box: still inside"},
      {2.5f, 2, "left the box: of sectors 1 and 2 the higher index wins"},
      {50.0f, 2, "left every box: the last sector stays and is drawn from"},
      {0.75f, 1, "out of sector 2: of sectors 0 and 1 the higher index wins"},
      {0.5f, 1, "on a face of sector 1, given by its second corner"},
      {0.0f, 0, "out of sector 1: back to sector 0"},
  };
  for (const Step& s : steps) {
    camera.view.position[0] = s.x;
    EXPECT_EQ(render(world), (Tags{static_cast<float>(s.current + 1)}))
        << "x = " << s.x << ": " << s.why;
    EXPECT_EQ(camera.currentSector, world->sectors[s.current]) << "x = " << s.x;
    EXPECT_EQ(camera.lastWorld, world);
  }
}

TEST_F(WorldRender, NoSectorForTheEyeDrawsNothingAndSearchesAgainLater) {
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B)};
  VYX_WORLD* world = load(w);
  camera = newCamera(10, 0, 0);
  EXPECT_TRUE(render(world).empty());
  EXPECT_EQ(camera.currentSector, nullptr);
  EXPECT_EQ(camera.lastWorld, world);
  EXPECT_TRUE(render(world).empty());
  camera.view.position[0] = 0;
  EXPECT_EQ(render(world), (Tags{1}));

  // The sector of another world is never drawn from.
  WWorld other;
  other.sectors = {room(5, {4, 4, 4}, {6, 6, 6})};
  VYX_WORLD* second = load(other);
  EXPECT_TRUE(render(second).empty());
  EXPECT_EQ(camera.currentSector, nullptr);
  EXPECT_EQ(camera.lastWorld, second);
}

TEST_F(WorldRender, CameraOfAReleasedWorldCanBeReset) {
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B)};
  VYX_WORLD* first = load(w);
  EXPECT_EQ(render(first), (Tags{1}));
  release(first);
  vyxForgetWorld(&camera);
  EXPECT_EQ(camera.lastWorld, nullptr);
  EXPECT_EQ(camera.currentSector, nullptr);
  WWorld next;
  next.sectors = {room(4, {-2, -2, -2}, {2, 2, 2})};
  EXPECT_EQ(render(load(next)), (Tags{4}));
}

// Additive objects blend onto what is there and write no depth; afterwards
// blending is off and depth writes on, whatever they were before. Flags 2
// draws exactly like 0 and leaves that state alone.
TEST_F(WorldRender, AdditiveObjectsBlendWithoutDepthWritesAndOtherBitsMeanNothing) {
  struct Case {
    std::uint8_t flags;
    bool blendBefore;
    std::array<int, 3> pixel;  // red, green, blue at the centre
    bool depthWritten;
    GLboolean blendAfter;
  };
  const Case cases[] = {
      {1, false, {128, 128, 0}, false, GL_FALSE}, {1, true, {128, 128, 0}, false, GL_FALSE},
      {0, false, {0, 128, 0}, true, GL_FALSE},    {2, false, {0, 128, 0}, true, GL_FALSE},
      {0, true, {128, 128, 0}, true, GL_TRUE},    {2, true, {128, 128, 0}, true, GL_TRUE},
  };
  for (const Case& c : cases) {
    WWorld w;
    w.meshes = {
        WMesh{{WPolygon{0, {{0, 0, -50, -50, -5}, {0, 0, 50, -50, -5}, {0, 0, 0, 50, -5}}}}}};
    w.sectors = {WSector{ROOM_A, ROOM_B, {WObject{0, {}, {}, c.flags}}, {}, {}}};
    VYX_WORLD* world = load(w);
    camera = newCamera();
    glClearColor(128 / 255.0f, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_ONE, GL_ZERO);
    if (c.blendBefore) {
      // An already blending caller adds as well, so the pixel cannot tell
      // them apart; the state afterwards can.
      glBlendFunc(GL_ONE, GL_ONE);
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glColor4f(0, 128 / 255.0f, 0, 1);
    glPushMatrix();
    vyxRenderWorld(&camera, world);
    glPopMatrix();
    std::uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    GLfloat depth = 0;
    glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    std::string what =
        "flags " + std::to_string(c.flags) + (c.blendBefore ? ", blending before" : "");
    EXPECT_NEAR(pixel[0], c.pixel[0], 1) << what;
    EXPECT_NEAR(pixel[1], c.pixel[1], 1) << what;
    EXPECT_NEAR(pixel[2], c.pixel[2], 1) << what;
    EXPECT_EQ(depth < 1.0f, c.depthWritten) << what;
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blendAfter) << what;
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE) << what;
    if (c.flags == 1) {
      GLint source = 0, destination = 0;
      glGetIntegerv(GL_BLEND_SRC, &source);
      glGetIntegerv(GL_BLEND_DST, &destination);
      EXPECT_EQ(source, GL_SRC_ALPHA);
      EXPECT_EQ(destination, GL_ONE);
    }
    release(world);
    vyxForgetWorld(&camera);
  }
  glDisable(GL_DEPTH_TEST);
}

TEST_F(WorldRender, TextureAndMeshIndexesOutsideTheirListsAreSkipped) {
  WWorld w;
  w.meshes = {WMesh{{tagged(10)}}, WMesh{{tagged(11)}}};
  WSector s{ROOM_A, ROOM_B, {}, {}, {}};
  s.polygons = {tagged(1, -2, 0), tagged(2, -2, 3), tagged(3, -2, -1), tagged(4, -2, 2),
                tagged(5, -2, 32767)};
  s.objects = {WObject{0, {}, {}, 0}, WObject{1, {}, {}, 0}, WObject{1, {}, {}, 1}};
  w.sectors = {s};
  VYX_WORLD* world = load(w);
  world->sectors[0]->objects[1]->meshIndex = 2;  // one past the meshes
  world->sectors[0]->objects[2]->meshIndex = 0xFFFF;
  EXPECT_EQ(render(world), (Tags{1, 4, 10}));

  // A world drawn before its texture list is loaded draws no polygon.
  world->textureCount = 0;
  world->textureIds = nullptr;
  EXPECT_TRUE(render(world).empty());
}

// Two portals that each show a corner of the other, in two sectors that
// lead into each other: every chain passes both tests for ever.
WWorld cyclicWorld(int portalsEach) {
  // In directions x/-z, y/-z: the first spans (0..1)^2, the second
  // (0.5..1.5)^2, each with a corner strictly inside the other.
  WPortal near = facing(1, 0, 2, -2);
  WPortal far = facing(0, 2, 6, -4);
  WWorld w;
  WSector a = room(1, {-1, -1, -1}, {1, 1, 1});
  WSector b = room(2, {-1, -1, -1}, {8, 8, -2});
  for (int i = 0; i < portalsEach; ++i) {
    a.portals.push_back(near);
    b.portals.push_back(far);
  }
  w.sectors = {a, b};
  return w;
}

// What cyclicWorld(k) draws once chains are cut where they come back to a
// portal on them: the eye's sector, then one sector for every chain that
// never repeats a portal. A chain alternates near and far portals, so one
// of length L uses ceil(L/2) distinct near portals and floor(L/2) distinct
// far ones, each chosen in order from k; it ends in the far room when L is
// odd.
struct CycleDraws {
  std::size_t total;
  std::size_t farRoom;
};

CycleDraws cutCyclicDraws(int k) {
  auto ordered = [](int n, int m) {
    std::size_t count = 1;
    for (int i = 0; i < m; ++i) count *= static_cast<std::size_t>(n - i);
    return count;
  };
  CycleDraws draws{1, 0};
  for (int length = 1; length <= 2 * k; ++length) {
    std::size_t chains = ordered(k, (length + 1) / 2) * ordered(k, length / 2);
    draws.total += chains;
    if (length % 2 == 1) draws.farRoom += chains;
  }
  return draws;
}

// A chain that comes back to a portal on it would run for ever: it ends
// there, every room of the cycle drawn as often as before the repeat.
TEST_F(WorldRender, EndlessChainEndsAtTheFirstRepeatedPortal) {
  EXPECT_EQ(render(load(cyclicWorld(1))), (Tags{1, 2, 1}));
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.passes, 2);
  EXPECT_EQ(work.cuts, 1);
  EXPECT_EQ(work.spent, 0);

  // Copies of a portal are portals of their own: with two each, a chain
  // runs through all four before it comes back to one.
  ASSERT_EQ(cutCyclicDraws(2).total, 15u);
  ASSERT_EQ(cutCyclicDraws(3).total, 139u);
  for (int each = 2; each <= 4; ++each) {
    VYX_WORLD* world = load(cyclicWorld(each));
    Tags drawn = render(world);
    CycleDraws expected = cutCyclicDraws(each);
    ASSERT_EQ(drawn.size(), expected.total) << each << " portals each";
    EXPECT_EQ(static_cast<std::size_t>(std::count(drawn.begin(), drawn.end(), 2.0f)),
              expected.farRoom)
        << each;
    EXPECT_EQ(vyxPortalWork().longest, 2 * each);
    EXPECT_EQ(vyxPortalWork().spent, 0);
    EXPECT_EQ(render(world), drawn) << "the next frame draws the same";
  }
}

// The eye's sector opens into a row of 11 rooms, each joined to the next by
// two windows (2047 passes), and into room C beside the eye: all of it is
// drawn, room C last. Its planes and tests take under 1 % of the budget;
// drawing its 2049 polygons takes a few per cent more.
TEST_F(WorldRender, TwoBranchWorldIsDrawnWholeWithTheRoomBesideTheEye) {
  VYX_WORLD* world = load(twoBranchWorld(11));
  Tags drawn = render(world);
  ASSERT_EQ(drawn.size(), 2049u);
  std::map<float, int> times;
  for (float tag : drawn) ++times[tag];
  EXPECT_EQ(times[1], 1);
  EXPECT_EQ(times[3], 1);
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(times[100.0f + k], 1 << (k - 1)) << "room " << k;
  EXPECT_EQ(drawn.front(), 1);
  EXPECT_EQ(drawn[1], 101);
  EXPECT_EQ(drawn.back(), 3);
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.passes, 2048);
  EXPECT_EQ(work.longest, 11);
  EXPECT_EQ(work.spent, 0);
  EXPECT_LT(work.used - work.drawing, VYX_PORTAL_BUDGET / 100);
  EXPECT_EQ(work.drawing, 2049 * (VYX_WORK_POLYGON + 3 * VYX_WORK_VERTEX));
  EXPECT_LT(work.used, VYX_PORTAL_BUDGET / 10);
}

TEST_F(WorldRender, LongCorridorIsDrawnToItsEnd) {
  Tags drawn = render(load(corridorWorld(70)));
  ASSERT_EQ(drawn.size(), 70u);
  for (std::size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k], k + 1.0f);
  EXPECT_EQ(vyxPortalWork().longest, 69);
}

// The chain lives on the heap: a corridor of 20,000 rooms is drawn whole on
// a thread whose stack is 256 KB, with the GL context made current there.
struct ThreadRun {
  EGLDisplay display;
  EGLSurface surface;
  EGLContext context;
  std::function<void()> job;
  bool current;
};

TEST_F(WorldRender, CorridorOf20000RoomsIsDrawnOnASmallStack) {
  VYX_WORLD* world = load(corridorWorld(20000));
  ASSERT_NE(world, nullptr);
  Tags drawn;
  ThreadRun run{eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentContext(),
                [&] { drawn = render(world, 20000); }, false};
  ASSERT_NE(run.context, EGL_NO_CONTEXT);
  ASSERT_TRUE(eglMakeCurrent(run.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  auto body = [](void* argument) -> void* {
    ThreadRun* r = static_cast<ThreadRun*>(argument);
    r->current = eglMakeCurrent(r->display, r->surface, r->surface, r->context) == EGL_TRUE;
    if (r->current) {
      r->job();
      eglMakeCurrent(r->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_TRUE(eglMakeCurrent(run.display, run.surface, run.surface, run.context));
  ASSERT_TRUE(run.current) << "the context could not be made current on the thread";
  ASSERT_EQ(drawn.size(), 20000u);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    ASSERT_EQ(drawn[k], k + 1.0f) << k;
  }
  EXPECT_EQ(vyxPortalWork().longest, 19999);
  EXPECT_EQ(vyxPortalWork().spent, 0);
}

// Past the budget the walk goes on in the same order but follows no portal
// a second time, and draws no sector a second time. In the two-branch world
// of three rooms the whole walk draws the eye's room, 101, then 102 and its
// two windows' 103 once for each window of 101, then C. Past the budget the
// second window into 103 and the second into 102 are followed (neither was
// before), but neither room is drawn again, and nothing behind the second
// 102 is followed.
TEST_F(WorldRender, PastTheBudgetNoPortalIsFollowedTwice) {
  VYX_WORLD* world = load(twoBranchWorld(3));
  EXPECT_EQ(render(world), (Tags{1, 101, 102, 103, 103, 102, 103, 103, 3}));
  VYX_PORTAL_WORK whole = vyxPortalWork();
  EXPECT_EQ(whole.passes, 8);
  EXPECT_EQ(whole.spent, 0);

  const std::int64_t triangle = VYX_WORK_POLYGON + 3 * VYX_WORK_VERTEX;
  const std::int64_t frustum = VYX_WORK_FRUSTUM + 4 * VYX_WORK_FRUSTUM_PLANE;
  // Each window's first point is inside the frustum before it (four
  // tests). Past the budget each look for a sector's next portal not yet
  // followed reads one word of marks: twice in the eye's room, in 101 and in
  // the first 102, once in the second 102, where it finds none; portals
  // already followed cost nothing more.
  const std::int64_t test = VYX_WORK_FACING_PLANE + 4 * VYX_WORK_POINT_TEST;
  const std::int64_t walk = 5 * triangle + 6 * frustum + 4 * test;
  struct Case {
    std::int64_t budget;
    std::int64_t words;
  };
  // Spent in the eye's room, and once room 101 is drawn.
  for (const Case& c : {Case{1, 7}, Case{2 * triangle + frustum, 6}}) {
    vyxSetPortalBudget(c.budget);
    EXPECT_EQ(render(world), (Tags{1, 101, 102, 103, 3})) << c.budget;
    VYX_PORTAL_WORK work = vyxPortalWork();
    EXPECT_EQ(work.used, walk + c.words * VYX_WORK_MARK_WORD) << c.budget;
    EXPECT_EQ(work.passes, 6) << c.budget;
    EXPECT_EQ(work.skips, 2) << c.budget;  // 102's windows, the second time
    EXPECT_EQ(work.redraws, 2) << c.budget;
    EXPECT_EQ(work.spent, 1) << c.budget;
    EXPECT_EQ(work.ended, 0) << c.budget;
  }
  vyxSetPortalBudget(whole.used + 1);
  EXPECT_EQ(render(world).size(), 9u);
  EXPECT_EQ(vyxPortalWork().spent, 0);
}

// Whatever the budget, every sector the whole walk reaches is drawn, and
// nothing else; what is drawn is the whole walk with some of its repeats
// left out (in the same order), and past the budget each portal is
// followed at most once.
TEST_F(WorldRender, AnyBudgetDrawsEverySectorOfTheWholeWalkInItsOrder) {
  struct Case {
    const char* what;
    WWorld world;
  };
  const Case cases[] = {{"two-branch world of 11 rooms", twoBranchWorld(11)},
                        {"two sectors, 3 portals into each other", cyclicWorld(3)},
                        {"12 rooms joined by two windows each", windowRowWorld(12)}};
  for (const Case& c : cases) {
    VYX_WORLD* world = load(c.world);
    std::vector<float> whole = everyChainTags(world, world->sectors[0], camera.view.position,
                                              100000);
    std::set<float> reached =
        tagsOf(world, sectorsReached(world->sectors[0], camera.view.position));
    int portals = 0;
    for (int i = 0; i < world->sectorCount; ++i) portals += world->sectors[i]->portalCount;
    vyxSetPortalBudget(0);
    drawPlain(world);
    std::int64_t needed = vyxPortalWork().used;
    for (std::int64_t budget : {std::int64_t{1}, std::int64_t{900}, needed / 1000, needed / 7,
                                needed / 2, needed - 1, needed, needed + 1}) {
      if (budget <= 0) continue;
      vyxSetPortalBudget(budget);
      Tags drawn = render(world, 70000);
      VYX_PORTAL_WORK work = vyxPortalWork();
      std::string what = std::string(c.what) + ", budget " + std::to_string(budget);
      EXPECT_EQ(std::set<float>(drawn.begin(), drawn.end()), reached) << what;
      EXPECT_TRUE(isSubsequence(drawn, whole)) << what;
      std::size_t same = static_cast<std::size_t>(
          std::mismatch(drawn.begin(), drawn.end(), whole.begin(), whole.end()).first -
          drawn.begin());
      EXPECT_LE(drawn.size(), same + static_cast<std::size_t>(portals)) << what;
      EXPECT_EQ(work.spent, budget <= needed ? 1 : 0) << what;
      EXPECT_EQ(work.ended, 0) << what;
      if (budget > needed) {
        EXPECT_EQ(drawn, whole) << what;
      }
    }
  }
}

// Each charge of a small frame, in units: the eye's room and the two rooms
// behind it (a triangle each), two frustums of four planes, and three
// visibility tests below the first portal: one passed by the first point
// after four planes, one facing away (its facing plane alone), and one
// whose four points fail at the fourth, first, second and third plane.
TEST_F(WorldRender, EveryChargeOfASmallFrameCounts) {
  const WPortal small = facing(2, -0.5f, 0.5f, -2);
  const WPortal diamond{2, {{0, 6, -3}, {-6, 0, -3}, {0, -6, -3}, {6, 0, -3}}};
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B, {facing(1, -1, 1, -1)}),
               room(2, {-1, -1, -1}, {1, 1, -2}, {small, reversed(small), diamond}),
               room(3, {-2, -2, -2}, {2, 2, -9})};
  EXPECT_EQ(render(load(w)), (Tags{1, 2, 3}));
  const std::int64_t triangle = VYX_WORK_POLYGON + 3 * VYX_WORK_VERTEX;
  const std::int64_t frustum = VYX_WORK_FRUSTUM + 4 * VYX_WORK_FRUSTUM_PLANE;
  const std::int64_t tests = (VYX_WORK_FACING_PLANE + 4 * VYX_WORK_POINT_TEST) +
                             VYX_WORK_FACING_PLANE +
                             (VYX_WORK_FACING_PLANE + (4 + 1 + 2 + 3) * VYX_WORK_POINT_TEST);
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.used, 3 * triangle + 2 * frustum + tests);
  EXPECT_EQ(work.used, 2852);
  EXPECT_EQ(work.drawing, 3 * triangle);
  EXPECT_EQ(work.passes, 2);
}

// The ceiling of a frame is the budget plus a multiple of the world's
// size: every polygon and vertex drawn once (a mesh once for each object
// that places it, one no object places not at all) and a frustum plane for
// each portal point. It is worked out once for a world, and anew for a
// world loaded after the last one was released.
TEST_F(WorldRender, CeilingIsTheBudgetPlusAMultipleOfTheWorldSize) {
  WWorld w;
  w.meshes = {WMesh{{tagged(10)}}, WMesh{{tagged(11), tagged(12)}}};
  WSector eyeRoom = room(1, ROOM_A, ROOM_B, {facing(1, -1, 1, -1)});
  eyeRoom.polygons.push_back(squarePolygon(0, -1, -1, 1, 1, -3, 4));
  eyeRoom.objects = {WObject{0, {}, {}, 0}, WObject{0, {}, {}, 1}};
  WPortal back = reversed(facing(0, -1, 1, -1));
  back.points.push_back({0, -1.5f, -1});
  w.sectors = {eyeRoom, room(2, {-1, -1, -1}, {1, 1, -3}, {back})};
  const std::int64_t triangle = VYX_WORK_POLYGON + 3 * VYX_WORK_VERTEX;
  const std::int64_t square = VYX_WORK_POLYGON + 4 * VYX_WORK_VERTEX;
  const std::int64_t size = triangle + square + 2 * triangle + triangle + 9 * VYX_WORK_FRUSTUM_PLANE;

  VYX_WORLD* world = load(w);
  vyxSetPortalBudget(1);
  // Without room to work the size out (the first allocation of the frame,
  // once the eye's triangle spends the budget) it counts as 0: the frame
  // ends at its budget, after the eye's room, and the next frame tries
  // again.
  vyxMemFailAt(1);
  EXPECT_EQ(render(world), (Tags{1, 4, 4, 10, 10}));
  EXPECT_EQ(vyxPortalWork().ceiling, 1);
  EXPECT_EQ(vyxPortalWork().ended, 1);
  vyxMemFailAt(0);
  EXPECT_EQ(render(world), (Tags{1, 4, 4, 10, 10, 2}));  // the square as two triangles
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.spent, 1);
  EXPECT_EQ(work.ended, 0);
  EXPECT_EQ(work.ceiling, 1 + VYX_PORTAL_CEILING_MULTIPLE * size);

  // Not measured again: a point less in the portal back changes nothing.
  world->sectors[1]->portals[0]->pointCount = 4;
  render(world);
  EXPECT_EQ(vyxPortalWork().ceiling, 1 + VYX_PORTAL_CEILING_MULTIPLE * size);
  vyxSetPortalBudget(1000);
  render(world);
  EXPECT_EQ(vyxPortalWork().ceiling, 1000 + VYX_PORTAL_CEILING_MULTIPLE * size);
  world->sectors[1]->portals[0]->pointCount = 5;

  // Released, and a world without the objects loaded (often at the same
  // address): measured anew.
  release(world);
  vyxForgetWorld(&camera);
  w.sectors[0].objects.clear();
  VYX_WORLD* second = load(w);
  render(second);
  EXPECT_EQ(vyxPortalWork().ceiling,
            1000 + VYX_PORTAL_CEILING_MULTIPLE * (size - 2 * triangle));
}

// Worlds made to need exponentially many passes, or millions of plane
// tests. Past the budget the window row, the triangle pair and the hub
// follow each portal once and are drawn whole. The sieve (whose blind
// portals are tested again each time the walk comes back) and the giant
// portals (each point of one tested against the planes of the other) would
// still be quadratic in their size: they end at the ceiling, whichever
// loop they are in, with every frustum released (AddressSanitizer,
// LeakSanitizer) and the matrix stack as it was.
TEST_F(WorldRender, CraftedWorldsEndAtTheirCeiling) {
  struct Case {
    const char* what;
    WWorld world;
    std::int64_t budget;
    bool ended;
  };
  const Case cases[] = {
      {"30 rooms joined by two windows each", windowRowWorld(30), 0, false},
      {"two sectors with 2000 triangle portals into each other", trianglePairWorld(2000), 0, false},
      {"a hub with portals into 2000 sectors that lead back", hubWorld(2000), 0, false},
      {"a sieve of 3000 blind portals and 3000 spokes", sieveWorld(3000, 3000), 0, true},
      {"two portals of 32767 points", giantPortalWorld(32767), 0, true},
      // Spent while the frustum of the first portal is being built.
      {"two portals of 32767 points, small budget", giantPortalWorld(32767), 100000, true},
      // Spent while the points of the portal back are being tested.
      {"two portals of 1000 points", giantPortalWorld(1000), 200000, true},
  };
  for (const Case& c : cases) {
    VYX_WORLD* world = load(c.world);
    vyxSetPortalBudget(c.budget);
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    Tags drawn = render(world, 120000);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    VYX_PORTAL_WORK work = vyxPortalWork();
    std::int64_t budget = c.budget > 0 ? c.budget : VYX_PORTAL_BUDGET;
    EXPECT_EQ(work.spent, 1) << c.what;
    EXPECT_EQ(work.ended, c.ended ? 1 : 0) << c.what;
    EXPECT_GT(work.ceiling, budget) << c.what;
    if (c.ended) {
      EXPECT_GE(work.used, work.ceiling) << c.what;
    } else {
      EXPECT_EQ(std::set<float>(drawn.begin(), drawn.end()),
                tagsOf(world, sectorsReached(world->sectors[0], camera.view.position)))
          << c.what;
    }
    EXPECT_EQ(depthAfter, depthBefore) << c.what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    release(world);
    vyxForgetWorld(&camera);
  }
  // Two portals of 32767 points each way, in two sectors of a triangle each.
  const std::int64_t size = 2 * (VYX_WORK_POLYGON + 3 * VYX_WORK_VERTEX) +
                            2 * 32767 * VYX_WORK_FRUSTUM_PLANE;
  VYX_WORLD* giant = load(giantPortalWorld(32767));
  vyxSetPortalBudget(0);
  drawPlain(giant);
  EXPECT_EQ(vyxPortalWork().ceiling, VYX_PORTAL_BUDGET + VYX_PORTAL_CEILING_MULTIPLE * size);
}

// A frustum that cannot be allocated leaves its target out, and nothing is
// released twice or left behind (AddressSanitizer and LeakSanitizer).
TEST_F(WorldRender, FrustumThatCannotBeBuiltLeavesItsTargetOut) {
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B, {facing(1, -1, 1, -1)}),
               room(2, {-1, -1, -1}, {1, 1, -2}, {facing(2, -0.5f, 0.5f, -2)}),
               room(3, {-1, -1, -2}, {1, 1, -9})};
  VYX_WORLD* world = load(w);
  // The walk takes two blocks for the marks of the portals it follows (its
  // table of sectors and their words) as it starts, and one for its chain
  // when the first portal is followed; a frustum of four points takes six:
  // record, plane list, planes.
  for (unsigned long n = 1; n <= 9; ++n) {
    vyxMemFailAt(n);
    EXPECT_EQ(render(world), (Tags{1})) << "allocation " << n;
  }
  for (unsigned long n = 10; n <= 15; ++n) {
    vyxMemFailAt(n);
    EXPECT_EQ(render(world), (Tags{1, 2})) << "allocation " << n;
  }
  vyxMemFailAt(0);
  EXPECT_EQ(render(world), (Tags{1, 2, 3}));
  EXPECT_EQ(vyxMemCount(), 15ul);
}

// Any allocation of a long walk (frustums, and the chain growing as it
// gets longer) may fail: the portal it was for is left out, what came
// before stays as drawn, and nothing is left allocated.
TEST_F(WorldRender, AnyFailedAllocationOfALongWalkLeavesItsPortalOut) {
  VYX_WORLD* world = load(corridorWorld(40));
  vyxMemFailAt(0);  // count the walk's allocations alone
  Tags whole = render(world);
  ASSERT_EQ(whole.size(), 40u);
  unsigned long total = vyxMemCount();
  ASSERT_GT(total, 39u * 6u) << total;
  for (unsigned long n = 1; n <= total; ++n) {
    vyxMemFailAt(n);
    Tags drawn = render(world);
    ASSERT_LT(drawn.size(), whole.size()) << "allocation " << n;
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), whole.begin())) << "allocation " << n;
  }
}

// Called from outside, the walk behind a portal counts that portal as on
// its chain: a loop that comes back through it ends there.
TEST_F(WorldRender, ThroughAPortalItsLoopEndsAtThatPortal) {
  VYX_WORLD* world = load(cyclicWorld(1));
  currentWorld = world;
  std::vector<GLfloat> buffer(10 * (2 + 3 * 11));
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  vyxDrawThroughPortal(&camera, world->sectors[0]->portals[0]);
  GLint used = glRenderMode(GL_RENDER);
  ASSERT_EQ(used, 2 * (2 + 3 * 11)) << "two triangles";
  EXPECT_EQ(buffer[2 + 7], 2.0f);
  EXPECT_EQ(buffer[35 + 2 + 7], 1.0f);
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.passes, 2);
  EXPECT_EQ(work.cuts, 1);
  EXPECT_EQ(work.longest, 2);
}

// Three square portals, in directions from the eye 0..1, 0.25..1.25 and
// 0.5..1.5 across and up: each shows a corner strictly inside the frustum of
// either other one.
WPortal shaped(std::uint16_t target, int shape) {
  switch (shape % 3) {
    case 0:
      return facing(target, 0, 2, -2);
    case 1:
      return facing(target, 0.75f, 3.75f, -3);
    default:
      return facing(target, 2, 6, -4);
  }
}

// A chain of `rooms` sectors, each with one portal into the next, of the
// three shapes in turn; the last sector has a portal back into each other
// sector, in order, of a shape that shows that sector's portal and shows
// through the portal that led to the last sector: the chain comes back to
// every one of its portals in turn.
WWorld loopWorld(int rooms) {
  WWorld w;
  for (int k = 0; k + 1 < rooms; ++k) {
    WPortal portal = shaped(static_cast<std::uint16_t>(k + 1), k);
    w.sectors.push_back(k == 0 ? room(1, ROOM_A, ROOM_B, {portal})
                               : room(static_cast<float>(k + 1), {-1, -1, -1}, {8, 8, -2},
                                      {portal}));
  }
  int last = (rooms - 2) % 3;
  std::vector<WPortal> backs;
  for (int j = 0; j <= rooms - 2; ++j) {
    int other = 0;
    while (other == last || other == j % 3) ++other;
    backs.push_back(shaped(static_cast<std::uint16_t>(j), other));
  }
  w.sectors.push_back(room(static_cast<float>(rooms), {-1, -1, -1}, {8, 8, -2}, backs));
  return w;
}

// The portals on a chain are kept in a table that grows with it: with up to
// 80 portals on it, every one of them ends the chain when it comes back to
// it.
TEST_F(WorldRender, LongLoopEndsAtEveryPortalItComesBackTo) {
  for (int rooms = 17; rooms <= 80; ++rooms) {
    VYX_WORLD* world = load(loopWorld(rooms));
    Tags expected;
    for (int k = 1; k <= rooms; ++k) expected.push_back(static_cast<float>(k));
    for (int k = 1; k < rooms; ++k) expected.push_back(static_cast<float>(k));
    ASSERT_EQ(render(world, 200), expected) << rooms << " rooms";
    VYX_PORTAL_WORK work = vyxPortalWork();
    EXPECT_EQ(work.passes, 2 * (rooms - 1)) << rooms;
    EXPECT_EQ(work.cuts, rooms - 1) << rooms;
    EXPECT_EQ(work.longest, rooms) << rooms;
    release(world);
  }
}

// A large open room whose floor alone spends the budget (64,000 triangles
// at 836 units each): its four side rooms are drawn all the same, as the
// whole walk draws them.
TEST_F(WorldRender, LargeOpenRoomShowsEverySideRoom) {
  VYX_WORLD* world = load(openRoomWorld(64000));
  ASSERT_NE(world, nullptr);
  Tags drawn = render(world, 64100);
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.spent, 1);
  EXPECT_EQ(work.ended, 0);
  EXPECT_GT(work.drawing, VYX_PORTAL_BUDGET);
  std::map<float, int> times;
  for (float tag : drawn) ++times[tag];
  EXPECT_EQ(times[1], 32000);
  EXPECT_EQ(times[10], 16000);
  EXPECT_EQ(times[11], 16000);
  for (float side = 2; side <= 5; ++side) {
    EXPECT_EQ(times[side], 3 * 2) << "side room " << side;  // three quads of two triangles
  }
  EXPECT_EQ(drawn, everyChainTags(world, world->sectors[0], camera.view.position, 100000));
}

// A building of 16 x 16 rooms with wide doors, seen from near a corner:
// the whole walk reaches every room through exponentially many chains, far
// past the budget. Every room it reaches is drawn, and no other, in the
// whole walk's order with its repeats left out.
TEST_F(WorldRender, WideDoorBuildingShowsEveryRoomTheWalkReaches) {
  VYX_WORLD* world = load(buildingWorld(16, 16, 0.6f, 0.9f));
  ASSERT_NE(world, nullptr);
  camera = newCamera(0.15f, 0.5f, -0.15f);
  std::set<const VYX_SECTOR*> reached = sectorsReached(world->sectors[0], camera.view.position);
  EXPECT_EQ(reached.size(), 256u);
  Tags drawn = render(world, 200000);
  VYX_PORTAL_WORK work = vyxPortalWork();
  EXPECT_EQ(work.spent, 1);
  EXPECT_EQ(work.ended, 0);
  EXPECT_GT(work.skips, 0);
  EXPECT_EQ(std::set<float>(drawn.begin(), drawn.end()), tagsOf(world, reached));
  std::vector<float> whole =
      everyChainTags(world, world->sectors[0], camera.view.position, 10000000);
  ASSERT_LT(whole.size(), 10000000u) << "the whole walk should end";
  EXPECT_GT(whole.size(), 20 * drawn.size());
  EXPECT_TRUE(isSubsequence(drawn, whole));
}

// Random worlds of a few sectors, each with a few portals of random place,
// size and winding into random sectors: where the whole walk fits the
// budget it is drawn exactly; with a budget spent early, every sector it
// reaches is drawn, in its order.
TEST_F(WorldRender, RandomWorldsDrawTheWholeWalk) {
  std::mt19937 random(20261214);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  int compared = 0;
  int pastBudget = 0;
  for (int attempt = 0; attempt < 400; ++attempt) {
    int sectors = 2 + static_cast<int>(random() % 6);
    WWorld w;
    for (int k = 0; k < sectors; ++k) {
      std::vector<WPortal> portals;
      int count = static_cast<int>(random() % 4);
      for (int p = 0; p < count; ++p) {
        float z = uniform(-6, -1);
        float x0 = uniform(-1.5f, 1.2f), y0 = uniform(-1.5f, 1.2f);
        float x1 = x0 + uniform(0.1f, 1.5f), y1 = y0 + uniform(0.1f, 1.5f);
        WPortal portal = windowAt(static_cast<std::uint16_t>(random() % sectors), x0, y0, x1, y1, z);
        if (random() % 4 == 0) portal = reversed(portal);
        portals.push_back(portal);
      }
      w.sectors.push_back(k == 0 ? room(1, ROOM_A, ROOM_B, portals)
                                 : room(static_cast<float>(k + 1), {-9, -9, -2}, {9, 9, -20},
                                        portals));
    }
    VYX_WORLD* world = load(w);
    std::vector<float> whole =
        everyChainTags(world, world->sectors[0], camera.view.position, 20001);
    if (whole.size() > 20000) {
      release(world);
      continue;
    }
    ++compared;
    vyxSetPortalBudget(0);
    Tags drawn = render(world, 20001);
    ASSERT_EQ(drawn, whole) << "world " << attempt;
    std::int64_t needed = vyxPortalWork().used;
    ASSERT_EQ(vyxPortalWork().spent, 0);
    std::set<float> reached =
        tagsOf(world, sectorsReached(world->sectors[0], camera.view.position));
    for (std::int64_t budget : {std::int64_t{1}, needed / 3}) {
      if (budget <= 0) continue;
      vyxSetPortalBudget(budget);
      Tags part = render(world, 20001);
      ASSERT_EQ(std::set<float>(part.begin(), part.end()), reached)
          << "world " << attempt << ", budget " << budget;
      ASSERT_TRUE(isSubsequence(part, whole)) << "world " << attempt << ", budget " << budget;
      if (part.size() < whole.size()) ++pastBudget;
    }
    release(world);
    vyxForgetWorld(&camera);
  }
  EXPECT_GT(compared, 300);
  EXPECT_GE(pastBudget, 25) << "few worlds left repeats out of " << compared;
}

// Past the budget, any allocation of the walk (frustums, the chain, the
// table of portals followed) may fail: that portal is left out where it
// failed, and nothing is left allocated.
TEST_F(WorldRender, AnyFailedAllocationPastTheBudgetLeavesItsPortalOut) {
  VYX_WORLD* world = load(twoBranchWorld(6));
  Tags whole = render(world);
  vyxSetPortalBudget(2000);
  vyxMemFailAt(0);
  Tags pruned = render(world);
  unsigned long total = vyxMemCount();
  ASSERT_LT(pruned.size(), whole.size());
  for (unsigned long n = 1; n <= total; ++n) {
    vyxMemFailAt(n);
    Tags drawn = render(world);
    EXPECT_TRUE(isSubsequence(drawn, whole)) << "allocation " << n;
    EXPECT_EQ(drawn.front(), 1.0f) << "allocation " << n;
  }
}

}  // namespace
