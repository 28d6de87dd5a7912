// The portal renderer in a real GL context. What was drawn is read back in
// feedback mode: every test polygon is a triangle whose texture coordinates
// all hold a tag naming the sector or mesh it belongs to, so the list of
// tags in feedback order says which sectors were drawn, how often and in
// what order.
#include <EGL/egl.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "glcontext.h"
#include "vyxmem.h"
#include "vyxtexture.h"
#include "vyxworld.h"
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

// With any budget, what is drawn is the start of what the whole frame
// draws: the budget ends the frame, it never changes what came before.
TEST_F(WorldRender, BudgetEndsTheFrameAfterWhatWasAlreadyDrawn) {
  VYX_WORLD* world = load(twoBranchWorld(11));
  Tags whole = render(world);
  std::int64_t needed = vyxPortalWork().used;
  // The eye's triangle, then the frustum of its first portal.
  const std::int64_t eyeRoom = VYX_WORK_POLYGON + 3 * VYX_WORK_VERTEX;
  const std::int64_t firstFrustum = VYX_WORK_FRUSTUM + 4 * VYX_WORK_FRUSTUM_PLANE;
  std::size_t previous = 0;
  for (std::int64_t budget :
       {std::int64_t{1}, eyeRoom, eyeRoom + 1, eyeRoom + firstFrustum / 2,
        eyeRoom + firstFrustum + 1, needed / 7, needed / 2, needed - 1, needed, needed + 1}) {
    vyxSetPortalBudget(budget);
    Tags drawn = render(world);
    VYX_PORTAL_WORK work = vyxPortalWork();
    ASSERT_LE(drawn.size(), whole.size()) << budget;
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), whole.begin())) << "budget " << budget;
    EXPECT_GE(drawn.size(), previous) << "budget " << budget;
    previous = drawn.size();
    EXPECT_EQ(work.spent, budget <= needed ? 1 : 0) << budget;
    if (budget <= eyeRoom + firstFrustum / 2) {
      EXPECT_EQ(drawn, (Tags{1})) << "budget " << budget;  // no frustum, nothing behind
    }
    if (budget <= needed / 2) {
      EXPECT_LT(drawn.size(), whole.size()) << budget;
    }
  }
  EXPECT_EQ(previous, whole.size());
}

// Worlds made to need exponentially many passes, or millions of plane
// tests: the frame ends once the budget is spent, whichever loop it is in,
// with every frustum released (AddressSanitizer, LeakSanitizer) and the
// matrix stack as it was. A smaller budget ends them sooner.
TEST_F(WorldRender, CraftedWorldsEndWhenTheBudgetIsSpent) {
  struct Case {
    const char* what;
    WWorld world;
    std::int64_t budget;
  };
  const Case cases[] = {
      {"30 rooms joined by two windows each", windowRowWorld(30), 0},
      {"two sectors with 2000 triangle portals into each other", trianglePairWorld(2000), 0},
      {"a hub with portals into 2000 sectors that lead back", hubWorld(2000), 0},
      {"two portals of 32767 points", giantPortalWorld(32767), 0},
      // Spent while the frustum of the first portal is being built.
      {"two portals of 32767 points, small budget", giantPortalWorld(32767), 100000},
      // Spent while the points of the portal back are being tested.
      {"two portals of 1000 points", giantPortalWorld(1000), 200000},
  };
  for (const Case& c : cases) {
    VYX_WORLD* world = load(c.world);
    vyxSetPortalBudget(c.budget);
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    drawPlain(world);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    VYX_PORTAL_WORK work = vyxPortalWork();
    EXPECT_EQ(work.spent, 1) << c.what;
    EXPECT_GE(work.used, c.budget > 0 ? c.budget : VYX_PORTAL_BUDGET) << c.what;
    EXPECT_EQ(depthAfter, depthBefore) << c.what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    release(world);
    vyxForgetWorld(&camera);
  }
}

// A frustum that cannot be allocated leaves its target out, and nothing is
// released twice or left behind (AddressSanitizer and LeakSanitizer).
TEST_F(WorldRender, FrustumThatCannotBeBuiltLeavesItsTargetOut) {
  WWorld w;
  w.sectors = {room(1, ROOM_A, ROOM_B, {facing(1, -1, 1, -1)}),
               room(2, {-1, -1, -1}, {1, 1, -2}, {facing(2, -0.5f, 0.5f, -2)}),
               room(3, {-1, -1, -2}, {1, 1, -9})};
  VYX_WORLD* world = load(w);
  // The chain takes two blocks (its steps and the set of its portals) when
  // the first portal is followed; a frustum of four points takes six:
  // record, plane list, planes.
  for (unsigned long n = 1; n <= 8; ++n) {
    vyxMemFailAt(n);
    EXPECT_EQ(render(world), (Tags{1})) << "allocation " << n;
  }
  for (unsigned long n = 9; n <= 14; ++n) {
    vyxMemFailAt(n);
    EXPECT_EQ(render(world), (Tags{1, 2})) << "allocation " << n;
  }
  vyxMemFailAt(0);
  EXPECT_EQ(render(world), (Tags{1, 2, 3}));
  EXPECT_EQ(vyxMemCount(), 14ul);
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

}  // namespace
