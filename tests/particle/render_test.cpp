// Particle drawing and the per-frame control, in a real OpenGL context.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "glcontext.h"
#include "host/scripted.h"
#include "particle_helpers.h"
#include "vyxp.h"

namespace {

// One vertex as feedback reports it, in normalised device coordinates.
struct FbVertex {
  // x, y and z are converted from feedback's window coordinates in feedback(); color is the vertex
  // RGBA and s, t are the first two texture coordinates.
  float x, y, z;
  float color[4];
  float s, t;
};
using FbPolygon = std::vector<FbVertex>;

// A column-major 4 by 4 identity, passed as the camera matrix so that a quad's corners lie at the
// particle's position plus or minus its size along x and y.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each test starts with identity projection and modelview matrices, so feedback positions equal
// the coordinates the library sends. Each test also gets a fresh manager, which TearDown destroys
// before the GL context's own teardown.
class ParticleGl : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Four system slots and a 64-record particle pool; the render tests stay well under both.
    manager = vyxPCreateManager(4, 64, 0);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    vyxPDestroyManager(manager);
    GlTest::TearDown();
  }

  // Runs `draw` in feedback mode and returns the polygons it produced.
  template <typename Draw>
  std::vector<FbPolygon> feedback(Draw draw) {
    // 65536 floats. In GL_3D_COLOR_TEXTURE each vertex takes 11 values (3 position, 4 colour, 4
    // texture), so a triangle with its token and count takes 35 and one particle's two triangles
    // take 70. That leaves room for over 900 particles.
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns how many floats were written, or a negative value if the
    // buffer filled. A negative count skips the parse loop and leaves no polygons.
    GLint count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "feedback buffer overflowed";
    std::vector<FbPolygon> polygons;
    // Only polygon tokens are expected. Any other token (a point, line or pass-through) fails the
    // test and stops parsing, since its record length differs.
    for (GLint i = 0; i < count;) {
      EXPECT_EQ(buffer[i], static_cast<GLfloat>(GL_POLYGON_TOKEN));
      if (buffer[i] != static_cast<GLfloat>(GL_POLYGON_TOKEN)) break;
      // The value after the token is the vertex count, 3 for each triangle of a strip.
      int n = static_cast<int>(buffer[i + 1]);
      i += 2;
      FbPolygon polygon;
      for (int v = 0; v < n; ++v, i += 11) {
        const GLfloat* f = &buffer[i];
        // The divisors map a 640 by 480 viewport back to [-1, 1], and depth [0, 1] to [-1, 1]; for
        // example, window x 160 gives 160 / 320 - 1 = -0.5. f[9] and f[10], the r and q texture
        // coordinates, are skipped.
        FbVertex out{f[0] / 320.0f - 1.0f, f[1] / 240.0f - 1.0f, f[2] * 2.0f - 1.0f,
                     {f[3], f[4], f[5], f[6]}, f[7], f[8]};
        polygon.push_back(out);
      }
      polygons.push_back(polygon);
    }
    return polygons;
  }

  // A running system with `count` particles from a burst, all at `position`
  // (the origin when none is given).
  std::uint16_t addWithParticles(VYXP_SYSTEM t, std::uint32_t count, const float* position = nullptr) {
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    if (!position) position = origin;
    std::uint16_t id = vyxPAddSystem(manager, &t);
    EXPECT_NE(id, VYXP_NO_SLOT);
    // The burst must produce every requested particle, or the quad counts the tests expect would
    // be wrong.
    EXPECT_EQ(vyxPGenerateParticles(manager, id, count), count);
    // Emission places particles at the template's emitter. Overwriting each position afterwards
    // puts them where the test wants, without touching velocity, colour or size.
    for (VYXP_PARTICLE* p = vyxPGetSystem(manager, id)->particleList; p; p = p->next)
      std::memcpy(p->position, position, sizeof p->position);
    return id;
  }

  VYXP_MANAGER* manager = nullptr;
};

// Positions pass through the viewport conversion and so get a looser tolerance than texture
// coordinates.
void expectVertex(const FbVertex& v, float x, float y, float s, float t, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.s, s, 1e-6f);
  EXPECT_NEAR(v.t, t, 1e-6f);
}

// The four corners of one particle's strip, in the order they were sent:
// the first triangle gives three, the second the one it adds.
std::array<FbVertex, 4> stripCorners(const FbPolygon& first, const FbPolygon& second) {
  std::array<FbVertex, 4> out{};
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(second.size(), 3u);
  // On a wrong triangle size the expectations above have already failed; the zero-filled array is
  // returned rather than reading past a short polygon.
  if (first.size() != 3 || second.size() != 3) return out;
  out[0] = first[0];
  out[1] = first[1];
  out[2] = first[2];
  int fresh = 0;
  for (const FbVertex& v : second) {
    bool seen = false;
    // A vertex of the second triangle counts as reused when its x and y exactly match the first
    // triangle's 2nd or 3rd vertex. Exact comparison works because both copies come from one strip
    // vertex.
    for (int i = 1; i < 3; ++i) seen = seen || (v.x == first[i].x && v.y == first[i].y);
    if (!seen) {
      out[3] = v;
      ++fresh;
    }
  }
  EXPECT_EQ(fresh, 1) << "the second triangle must reuse the strip's 2nd and 3rd vertices";
  return out;
}

// Size 0.5 gives corners at plus or minus 0.5. The texture coordinates run with s along y and t
// along x, so upper left is (1, 0) and lower right is (0, 1). Every vertex carries the system
// colour unchanged.
TEST_F(ParticleGl, IdentityMatrixQuadHasTheCornersTexCoordsAndColourInStripOrder) {
  VYXP_SYSTEM t = particleTemplate();
  t.size = 0.5f;
  const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  std::memcpy(t.color, colour, sizeof colour);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  addWithParticles(t, 1, origin);

  // Gives this render-only call a fixed clock reading. The particle is not aged, so its colour is
  // still the start colour checked below.
  llhost::script::setClock(1000);
  std::vector<FbPolygon> polygons =
      feedback([&] { vyxPParticleControll(manager, VYXP_RENDER, kIdentity); });
  // Feedback splits the particle's triangle strip into two triangles.
  ASSERT_EQ(polygons.size(), 2u);
  std::array<FbVertex, 4> v = stripCorners(polygons[0], polygons[1]);
  expectVertex(v[0], -0.5f, -0.5f, 0.0f, 0.0f, "1st: lower left");
  expectVertex(v[1], -0.5f, 0.5f, 1.0f, 0.0f, "2nd: upper left");
  expectVertex(v[2], 0.5f, -0.5f, 0.0f, 1.0f, "3rd: lower right");
  expectVertex(v[3], 0.5f, 0.5f, 1.0f, 1.0f, "4th: upper right");
  for (const FbVertex& vertex : v) {
    EXPECT_NEAR(vertex.z, 0.0f, 1e-6f);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(vertex.color[c], colour[c], 1e-6f);
  }
}

// Under any camera rotation the quad lies parallel to the screen: in eye
// coordinates its corners are the centre plus or minus the half-size.
TEST_F(ParticleGl, QuadFacesTheCameraForAnyRotation) {
  // Rotations in degrees about x, y and z; the last case combines all three axes.
  const float angles[][3] = {{30.0f, 0.0f, 0.0f}, {0.0f, 90.0f, 0.0f}, {-20.0f, 135.0f, 10.0f}};
  VYXP_SYSTEM t = particleTemplate();
  t.size = 0.125f;
  const float where[3] = {0.1f, -0.2f, 0.15f};
  addWithParticles(t, 1, where);
  for (const auto& a : angles) {
    SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
    float m[16];
    glLoadIdentity();
    // The negated angles build the camera's inverse rotation. The matrix stays on the GL modelview
    // while drawing and is also passed to the library, so feedback shows eye coordinates.
    glRotatef(-a[0], 1, 0, 0);
    glRotatef(-a[1], 0, 1, 0);
    glRotatef(-a[2], 0, 0, 1);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);

    std::vector<FbPolygon> polygons = feedback([&] { vyxPParticleControll(manager, VYXP_RENDER, m); });
    ASSERT_EQ(polygons.size(), 2u);
    std::array<FbVertex, 4> v = stripCorners(polygons[0], polygons[1]);
    // The midpoint of the lower left and upper right corners is the quad's centre.
    float cx = (v[0].x + v[3].x) / 2, cy = (v[0].y + v[3].y) / 2;
    // The centre is the particle's position seen by the camera.
    EXPECT_NEAR(cx, m[0] * where[0] + m[4] * where[1] + m[8] * where[2], 1e-5f);
    EXPECT_NEAR(cy, m[1] * where[0] + m[5] * where[1] + m[9] * where[2], 1e-5f);
    expectVertex(v[0], cx - 0.125f, cy - 0.125f, 0, 0, "lower left");
    expectVertex(v[1], cx - 0.125f, cy + 0.125f, 1, 0, "upper left");
    expectVertex(v[2], cx + 0.125f, cy - 0.125f, 0, 1, "lower right");
    expectVertex(v[3], cx + 0.125f, cy + 0.125f, 1, 1, "upper right");
    // Equal depth at all four corners shows that the quad is parallel to the screen.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(v[i].z, v[0].z, 1e-5f);
  }
}

// Without VYXP_RESIZEING every quad uses the system's size 0.2; with it, each particle uses its
// own size. The list is newest first and is drawn in list order, so expected[0] belongs to the
// head particle.
TEST_F(ParticleGl, HalfSizeIsTheSystemsUnlessParticlesResize) {
  struct Case {
    std::uint8_t options;
    float expected[2];  // newest first
  };
  const Case cases[] = {{0, {0.2f, 0.2f}}, {VYXP_RESIZEING, {0.3f, 0.1f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.options));
    VYXP_SYSTEM t = particleTemplate();
    t.size = 0.2f;
    t.options = c.options;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    std::uint16_t id = addWithParticles(t, 2, origin);
    // A burst pushes each new particle onto the list head, so the head is the newest particle and
    // its next is the older one.
    VYXP_PARTICLE* newest = vyxPGetSystem(manager, id)->particleList;
    newest->size = 0.3f;
    newest->next->size = 0.1f;

    std::vector<FbPolygon> polygons =
        feedback([&] { vyxPParticleControll(manager, VYXP_RENDER, kIdentity); });
    ASSERT_EQ(polygons.size(), 4u);
    for (int q = 0; q < 2; ++q) {
      std::array<FbVertex, 4> v = stripCorners(polygons[2 * q], polygons[2 * q + 1]);
      float h = c.expected[q];
      expectVertex(v[0], -h, -h, 0, 0, "lower left");
      expectVertex(v[3], h, h, 1, 1, "upper right");
    }
    // Removing the system makes the next case draw only its own two particles.
    vyxPRemoveSystem(manager, id);
  }
}

TEST_F(ParticleGl, FreeSlotMakesNoGlCallAndAnEmptySystemOnlyBindsItsTexture) {
  // Inside glBegin/glEnd any state call (a bind included) is an error, so a
  // clean glGetError after the calls shows that none was made.
  GLuint names[2];
  // names[0] stays bound as a marker and names[1] is the system's texture, so any bind by the
  // library shows in GL_TEXTURE_BINDING_2D.
  glGenTextures(2, names);
  glBegin(GL_POINTS);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glEnd();
  // Reading the error also clears it, so the later check sees only errors from the library calls.
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "the detector itself";

  VYXP_SYSTEM t = particleTemplate();
  t.texture = names[1];
  std::uint16_t id = vyxPAddSystem(manager, &t);
  // A second system is added and removed again, taken to occupy slot 1. Ids 1 (removed), 2 (never
  // used), 4 (past the four slots) and 0xFFFF then have no running system.
  vyxPAddSystem(manager, &t);
  vyxPRemoveSystem(manager, 1);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  // Six floats passed as the third argument; no quad is drawn in either call, so their values do
  // not matter here.
  const float corners[6] = {1, 1, 0, 1, -1, 0};
  std::vector<FbPolygon> polygons = feedback([&] {
    glBegin(GL_POINTS);
    for (std::uint16_t bad : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{4}, std::uint16_t{0xFFFF}})
      vyxPRenderSystem(manager, bad, corners);
    glEnd();
  });
  // No error means the library issued no GL call between glBegin and glEnd for any of the bad ids.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(polygons.empty());
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), names[0]);

  // Outside glBegin/glEnd, the running system with no particles draws nothing yet switches the
  // binding to its own texture.
  polygons = feedback([&] { vyxPRenderSystem(manager, id, corners); });
  EXPECT_TRUE(polygons.empty());
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), names[1]);
  glDeleteTextures(2, names);
}

// Two systems with different textures; after a drawing mode, the second one's texture is left
// bound.
TEST_F(ParticleGl, DrawingLeavesDepthOffAdditiveBlendingAndTheLastTextureBound) {
  GLuint names[2];
  glGenTextures(2, names);
  VYXP_SYSTEM t = particleTemplate();
  t.texture = names[0];
  addWithParticles(t, 1);
  t.texture = names[1];
  addWithParticles(t, 1);

  struct Case {
    std::uint8_t mode;
    bool draws;
  };
  // UPDATE and 0 must leave every state untouched. RENDER and UPDATE_AND_RENDER switch off depth
  // testing and set additive blending, source alpha onto one.
  for (const Case& c : {Case{VYXP_UPDATE, false}, Case{0, false}, Case{VYXP_RENDER, true},
                        Case{VYXP_UPDATE_AND_RENDER, true}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Each case first sets the opposite of what drawing leaves, so a change shows regardless of
    // what the case before did.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindTexture(GL_TEXTURE_2D, 0);
    vyxPParticleControll(manager, c.mode, kIdentity);
    GLint src = 0, dst = 0, bound = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.draws ? GL_FALSE : GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.draws ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(src, c.draws ? GL_SRC_ALPHA : GL_ONE);
    EXPECT_EQ(dst, c.draws ? GL_ONE : GL_ZERO);
    EXPECT_EQ(static_cast<GLuint>(bound), c.draws ? names[1] : 0u);
  }
  glDeleteTextures(2, names);
}

// Every mode byte: bit 0 or 2 advances, bit 1 or 2 draws, the rest is
// ignored, and the clock mark moves whatever the mode.
TEST_F(ParticleGl, ModeBitsChooseAdvanceAndDrawAndEveryCallMovesLastTime) {
  struct Case {
    std::uint8_t mode;
    bool advances;
    bool draws;
  };
  const Case cases[] = {{0, false, false},   {1, true, false},    {2, false, true},
                        {3, true, true},     {4, true, true},     {5, true, true},
                        {6, true, true},     {7, true, true},     {8, false, false},
                        {0xF8, false, false}, {0xF9, true, false}, {0xFA, false, true}};
  VYXP_SYSTEM t = particleTemplate();
  // 5000 ms outlives twelve 100 ms steps, so the one particle survives and advancing modes keep
  // returning 1.
  t.lifetime = 5000;
  std::uint16_t id = addWithParticles(t, 1);
  VYXP_PARTICLE* p = vyxPGetSystem(manager, id)->particleList;
  std::uint32_t now = 1000;
  llhost::script::setClock(now);
  // A first call stores the clock at 1000, so each case then sees exactly 100 ms elapsed.
  vyxPParticleControll(manager, 0, kIdentity);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    std::int32_t before = p->lifetime;
    now += 100;
    llhost::script::setClock(now);
    std::uint32_t total = 0;
    std::vector<FbPolygon> polygons =
        feedback([&] { total = vyxPParticleControll(manager, c.mode, kIdentity); });
    // lastTime is written even when nothing advances, so the next call's elapsed time counts from
    // this call.
    EXPECT_EQ(manager->lastTime, now);
    // The return counts the live particles of advanced systems: the one particle, or 0 when the
    // mode does not advance.
    EXPECT_EQ(total, c.advances ? 1u : 0u);
    EXPECT_EQ(p->lifetime, c.advances ? before - 100 : before);
    EXPECT_EQ(polygons.size(), c.draws ? 2u : 0u);
  }
}

// Runs one scenario twice, once with the two flags ORed and once with VYXP_UPDATE_AND_RENDER, and
// demands identical totals, particle bytes and drawn vertices.
TEST_F(ParticleGl, ModeThreeActsExactlyLikeUpdateAndRender) {
  std::vector<FbPolygon> drawn[2];
  std::uint32_t totals[2];
  std::vector<std::vector<unsigned char>> states[2];
  const std::uint8_t modes[2] = {VYXP_UPDATE | VYXP_RENDER, VYXP_UPDATE_AND_RENDER};
  for (int run = 0; run < 2; ++run) {
    // A fresh manager, seed and clock per run make both runs start from the same pool order and
    // random sequence.
    vyxPDestroyManager(manager);
    manager = vyxPCreateManager(2, 64, 0);
    ASSERT_NE(manager, nullptr);
    VYXP_SYSTEM t = particleTemplate();
    // Rate emission, acceleration and resizing make the particle state depend on every advance, so
    // any difference between the modes shows.
    t.autoGenerate = 100;
    t.lifetime = 300;
    t.velocity = 0.5f;
    t.options = VYXP_ACCELERATING | VYXP_RESIZEING;
    t.acceleration[1] = -1.0f;
    t.emittPos[0] = t.emittPos[1] = t.emittPos[2] = 0.0f;
    vyxPAddSystem(manager, &t);
    vyxPSeedRandom(5);
    llhost::script::setClock(2000, 0);
    totals[run] = 0;
    for (int frame = 0; frame < 12; ++frame) {
      // Twelve frames 37 ms apart. Only the last frame's polygons are kept, while totals add up
      // over every frame.
      llhost::script::setClock(2000 + 37 * frame);
      drawn[run] = feedback([&] { totals[run] += vyxPParticleControll(manager, modes[run], kIdentity); });
    }
    for (VYXP_PARTICLE* p = manager->systems[0].particleList; p; p = p->next) {
      // Every field up to the link; the padding before `next` is left out,
      // since its bytes are not part of the particle's state.
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
      states[run].emplace_back(bytes, bytes + offsetof(VYXP_PARTICLE, lifetime) + sizeof p->lifetime);
    }
  }
  EXPECT_GT(totals[0], 0u);
  EXPECT_EQ(totals[0], totals[1]);
  EXPECT_EQ(states[0], states[1]);
  ASSERT_FALSE(drawn[0].empty());
  ASSERT_EQ(drawn[0].size(), drawn[1].size());
  for (std::size_t i = 0; i < drawn[0].size(); ++i) {
    ASSERT_EQ(drawn[0][i].size(), drawn[1][i].size());
    for (std::size_t k = 0; k < drawn[0][i].size(); ++k)
      EXPECT_EQ(std::memcmp(&drawn[0][i][k], &drawn[1][i][k], sizeof(FbVertex)), 0);
  }
}

TEST_F(ParticleGl, FirstCallAndAStoredZeroReadingAdvanceByNothing) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 5000;
  std::uint16_t id = addWithParticles(t, 1);
  VYXP_PARTICLE* p = vyxPGetSystem(manager, id)->particleList;

  // The first call: elapsed 0, but the systems are advanced and drawn.
  llhost::script::setClock(70000);
  std::uint32_t total = 0;
  std::vector<FbPolygon> polygons =
      feedback([&] { total = vyxPParticleControll(manager, VYXP_UPDATE_AND_RENDER, kIdentity); });
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(p->lifetime, 5000);
  EXPECT_EQ(polygons.size(), 2u);
  EXPECT_EQ(manager->lastTime, 70000u);

  // A reading of 0 is stored (by a call that advances nothing), and then
  // counts as no previous call.
  llhost::script::setClock(0);
  vyxPParticleControll(manager, 0, kIdentity);
  EXPECT_EQ(manager->lastTime, 0u);
  llhost::script::setClock(700);
  // 700 after a stored 0 counts as a first call: the particle is advanced (and counted as 1), but
  // by 0 ms.
  EXPECT_EQ(vyxPParticleControll(manager, VYXP_UPDATE, kIdentity), 1u);
  EXPECT_EQ(p->lifetime, 5000);
  llhost::script::setClock(750);
  vyxPParticleControll(manager, VYXP_UPDATE, kIdentity);
  // 750 - 700 = 50 ms.
  EXPECT_EQ(p->lifetime, 5000 - 50);
}

// The elapsed time is the unsigned difference of the readings: 256 - (2^32 - 256) wraps to 512 ms.
TEST_F(ParticleGl, ElapsedTimeIsRightAcrossTheClocksWrap) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 5000;
  std::uint16_t id = addWithParticles(t, 1);
  VYXP_PARTICLE* p = vyxPGetSystem(manager, id)->particleList;
  llhost::script::setClock(0xFFFFFFFFu - 255u);  // 2^32 - 256
  // The first call only stores the reading, since lastTime is still 0.
  vyxPParticleControll(manager, VYXP_UPDATE, kIdentity);
  EXPECT_EQ(p->lifetime, 5000);
  llhost::script::setClock(256);
  EXPECT_EQ(vyxPParticleControll(manager, VYXP_UPDATE, kIdentity), 1u);
  EXPECT_EQ(p->lifetime, 5000 - 512);
}

// The dying system's three particles live 50 ms, less than the 100 ms step, so they die and the
// system ends within the update. The render that follows draws only the other system.
TEST_F(ParticleGl, SystemThatEndsInTheUpdateIsNotDrawnAndAddsNothing) {
  VYXP_SYSTEM t = particleTemplate();
  t.lifetime = 50;
  std::uint16_t dying = addWithParticles(t, 3);
  t.lifetime = 5000;
  t.size = 0.1f;
  addWithParticles(t, 10);

  llhost::script::setClock(500);
  // Stores 500 so the next call advances exactly 100 ms.
  vyxPParticleControll(manager, 0, kIdentity);
  llhost::script::setClock(600);
  std::uint32_t total = 0;
  std::vector<FbPolygon> polygons =
      feedback([&] { total = vyxPParticleControll(manager, VYXP_UPDATE_AND_RENDER, kIdentity); });
  // Only the surviving system's 10 particles are counted.
  EXPECT_EQ(total, 10u);
  EXPECT_EQ(vyxPGetSystem(manager, dying), nullptr);
  // Ten quads, two triangles each.
  ASSERT_EQ(polygons.size(), 20u);
  for (const FbPolygon& polygon : polygons)
    for (const FbVertex& v : polygon) EXPECT_NEAR(std::max(std::abs(v.x), std::abs(v.y)), 0.1f, 1e-5f);
}

}  // namespace
