/*
 * Tests the camera functions of vyx. Turning wraps an angle once into its range, moving goes
 * relative to the view, translating goes along one world axis, and the plane normal comes from a
 * cross product. With a real GL context from the GlTest fixture, the tests compare the matrix that
 * vyxUpdateTransform builds with what glRotatef makes of the negated angles. In the `changed`
 * byte, bits 1, 2 and 4 mark a stale x, y or z angle. A rebuild clears only those three bits and
 * runs only while one of them is set, so vyxPositionCamera rebuilds lazily and then applies the
 * rotation followed by the negated eye.
 */
#include "glcontext.h"
#include "vyx.h"

#include <cmath>
#include <cstring>

namespace {

// Degrees to radians in double, so the expected values carry less rounding than the float code
// under test.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Starts from zeroed bytes. 0xFF sets every angle bit, so the first transform update always
// rebuilds. Tests that check exactly which bits a call sets clear `changed` themselves.
VYX_CAMERA freshCamera() {
  VYX_CAMERA camera;
  std::memset(&camera, 0, sizeof camera);
  camera.view.changed = 0xFF;
  return camera;
}

// ---- Turning ------------------------------------------------------------

struct TurnCase {
  float start;
  float degrees;
  float expected;
};

// The cases show the wrap is applied once. A sum above 359 loses 360 (359.5 gives -0.5, 365 gives
// 5). A sum of -1 or less gains 360 (-10 gives 350). Sums between, such as -0.5 and -0.75, stay as
// they are. 1000 only comes down to 640.
TEST(CameraRotate, WrapsOnceIntoItsRange) {
  const TurnCase cases[] = {
      {355.0f, 10.0f, 5.0f},     {10.0f, -20.0f, 350.0f},   {0.0f, -1.0f, 359.0f},
      {358.0f, 1.0f, 359.0f},    {359.0f, 0.5f, -0.5f},     {0.0f, -0.5f, -0.5f},
      {0.0f, 1000.0f, 640.0f},   {0.0f, -1000.0f, -640.0f}, {-0.5f, -0.25f, -0.75f},
      {359.0f, 0.0f, 359.0f},
  };
  for (const TurnCase& c : cases) {
    VYX_CAMERA camera = freshCamera();
    // Cleared so the expected 2 is exactly the bit of the y angle and nothing left over from
    // freshCamera.
    camera.view.changed = 0;
    camera.view.rotation[VYX_Y] = c.start;
    vyxCameraRotate(c.degrees, VYX_Y, &camera);
    EXPECT_FLOAT_EQ(camera.view.rotation[VYX_Y], c.expected) << c.start << " + " << c.degrees;
    EXPECT_EQ(camera.view.rotation[VYX_X], 0.0f);
    EXPECT_EQ(camera.view.rotation[VYX_Z], 0.0f);
    EXPECT_EQ(camera.view.changed, 2);
  }
}

// Axes x, y and z map to bits 1, 2 and 4. The bit is ORed in beside VYX_CHANGED_POSITION even when
// the angle does not change.
TEST(CameraRotate, SetsTheBitOfItsAxisEvenForZeroDegrees) {
  const std::int32_t axes[] = {VYX_X, VYX_Y, VYX_Z};
  const std::uint8_t bits[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    VYX_CAMERA camera = freshCamera();
    camera.view.changed = VYX_CHANGED_POSITION;
    vyxCameraRotate(0.0f, axes[i], &camera);
    EXPECT_EQ(camera.view.changed, VYX_CHANGED_POSITION | bits[i]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(camera.view.rotation[k], 0.0f);
  }
}

// Axis 3 and -1 fall outside x, y and z. Both rotate and translate must leave every byte alone,
// the change bits included.
TEST(CameraRotate, IgnoresAnAxisOutsideTheThree) {
  VYX_CAMERA camera = freshCamera();
  camera.view.changed = 0;
  const VYX_CAMERA before = camera;
  vyxCameraRotate(10.0f, 3, &camera);
  vyxCameraRotate(10.0f, -1, &camera);
  vyxCameraTranslate(1.0f, 3, &camera);
  vyxCameraTranslate(1.0f, -1, &camera);
  EXPECT_EQ(std::memcmp(&camera, &before, sizeof camera), 0);
}

// ---- Moving ---------------------------------------------------------------

struct MoveCase {
  float pitch;
  float heading;
  std::uint8_t direction;
  float distance;
  // The eye expected after moving `distance` from the origin.
  float x, y, z;
};

// Forward is (-sin h cos p, sin p, -cos h cos p), so heading 90 with distance 2 gives x = -2.
// Right is (cos h, 0, -sin h) with no pitch term, so heading 300 gives x = 0.5. Up and down follow
// world y. Directions 0 and 7 move nothing.
TEST(CameraMove, MovesRelativeToTheView) {
  const float s30 = static_cast<float>(std::sin(30 * kDeg));
  const float c30 = static_cast<float>(std::cos(30 * kDeg));
  const MoveCase cases[] = {
      {0, 0, VYX_CAMERA_MOVE_FORWARD, 1, 0, 3.1e-7f, -1},
      {0, 0, VYX_CAMERA_MOVE_BACKWARD, 1, 0, 3.1e-7f, 1},
      {30, 0, VYX_CAMERA_MOVE_FORWARD, 1, 0, s30, -c30},
      {30, 0, VYX_CAMERA_MOVE_BACKWARD, 1, 0, -s30, c30},
      {90, 0, VYX_CAMERA_MOVE_FORWARD, 1, 0, 1, 0},
      {0, 90, VYX_CAMERA_MOVE_FORWARD, 2, -2, 0, 0},  // heading 90: turned left
      {30, 90, VYX_CAMERA_MOVE_FORWARD, 1, -c30, s30, 0},
      {0, 0, VYX_CAMERA_MOVE_RIGHT, 1, 1, 0, 0},
      {0, 0, VYX_CAMERA_MOVE_LEFT, 1, -1, 0, 0},
      {45, 90, VYX_CAMERA_MOVE_RIGHT, 1, 0, 0, -1},  // pitch plays no part
      {0, 300, VYX_CAMERA_MOVE_RIGHT, 1, 0.5f, 0, -static_cast<float>(std::sin(300 * kDeg))},
      {0, 0, VYX_CAMERA_MOVE_UP, 1.5f, 0, 1.5f, 0},
      {0, 0, VYX_CAMERA_MOVE_DOWN, 1.5f, 0, -1.5f, 0},
      {0, 0, 0, 1, 0, 0, 0},
      {0, 0, 7, 1, 0, 0, 0},
  };
  for (const MoveCase& c : cases) {
    VYX_CAMERA camera = freshCamera();
    camera.view.changed = 0;
    camera.view.rotation[VYX_X] = c.pitch;
    camera.view.rotation[VYX_Y] = c.heading;
    camera.view.rotation[VYX_Z] = 77.0f;  // no part in any move
    vyxCameraMove(c.distance, c.direction, &camera);
    const float* p = camera.view.position;
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " heading " << c.heading
                                    << " direction " << int(c.direction));
    // The 1e-6 tolerance takes in the 3.1e-7 drift in y of the level forward and backward cases.
    EXPECT_NEAR(p[0], c.x, 1e-6);
    EXPECT_NEAR(p[1], c.y, 1e-6);
    EXPECT_NEAR(p[2], c.z, 1e-6);
    // Moving never makes the matrix stale and never turns the camera.
    EXPECT_EQ(camera.view.changed, VYX_CHANGED_POSITION);
    EXPECT_EQ(camera.view.rotation[VYX_X], c.pitch);
    EXPECT_EQ(camera.view.rotation[VYX_Y], c.heading);
  }
}

TEST(CameraMove, ForwardAtZeroAnglesDriftsInYFromTheShortPi) {
  // 3.141592 in single precision gives a pitch of -90 that misses -pi/2, so
  // y is not exactly 0; with the full pi it would be about 6e-17.
  VYX_CAMERA camera = freshCamera();
  vyxCameraMove(1.0f, VYX_CAMERA_MOVE_FORWARD, &camera);
  const double expectedY = std::cos(-90.0 * static_cast<double>(3.141592f) / 180.0);
  EXPECT_FLOAT_EQ(camera.view.position[1], static_cast<float>(expectedY));
  EXPECT_GT(camera.view.position[1], 3.0e-7f);
  EXPECT_LT(camera.view.position[1], 3.3e-7f);
  EXPECT_EQ(camera.view.position[0], 0.0f);
  EXPECT_EQ(camera.view.position[2], -1.0f);
  // The move ORs in its position bit, and the bits of 0xFF are already set, so the byte is
  // unchanged.
  EXPECT_EQ(camera.view.changed, 0xFF);
}

// Starting at (1, 2, 3): right 0.5 gives x = 1.5, up 0.25 gives y = 2.25, and forward 2 at zero
// angles gives z = 1. The y drift of that forward step stays under the tolerance.
TEST(CameraMove, AccumulatesFromTheCurrentPosition) {
  VYX_CAMERA camera = freshCamera();
  camera.view.position[0] = 1.0f;
  camera.view.position[1] = 2.0f;
  camera.view.position[2] = 3.0f;
  vyxCameraMove(0.5f, VYX_CAMERA_MOVE_RIGHT, &camera);
  vyxCameraMove(0.25f, VYX_CAMERA_MOVE_UP, &camera);
  vyxCameraMove(2.0f, VYX_CAMERA_MOVE_FORWARD, &camera);
  EXPECT_NEAR(camera.view.position[0], 1.5f, 1e-6);
  EXPECT_NEAR(camera.view.position[1], 2.25f, 1e-6);
  EXPECT_NEAR(camera.view.position[2], 1.0f, 1e-6);
}

// Heading 90 would turn a relative move, but translate ignores it, and it sets no change bit, so
// 0x10 survives.
TEST(CameraTranslate, MovesAlongOneWorldAxisWithoutChangeBits) {
  VYX_CAMERA camera = freshCamera();
  camera.view.changed = 0x10;
  camera.view.rotation[VYX_Y] = 90.0f;
  vyxCameraTranslate(1.0f, VYX_Z, &camera);
  vyxCameraTranslate(-2.0f, VYX_X, &camera);
  vyxCameraTranslate(0.5f, VYX_Y, &camera);
  EXPECT_EQ(camera.view.position[0], -2.0f);
  EXPECT_EQ(camera.view.position[1], 0.5f);
  EXPECT_EQ(camera.view.position[2], 1.0f);
  EXPECT_EQ(camera.view.rotation[VYX_Y], 90.0f);
  EXPECT_EQ(camera.view.changed, 0x10);
}

// ---- Plane normal -----------------------------------------------------------

TEST(CalcNormal, IsTheUnitCrossProductOfTheTwoEdges) {
  const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  float n[3];
  // The normal is (b - a) x (c - a), normalised. Swapping the second and third points flips its
  // sign.
  vyxCalcNormal(o, x, y, n);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[1], 0.0f);
  EXPECT_EQ(n[2], 1.0f);
  vyxCalcNormal(o, y, x, n);
  EXPECT_EQ(n[2], -1.0f);

  // A tilted, offset plane: edges (2,0,2) and (0,3,0) give (-6,0,6)/|.|.
  const float a[3] = {1, 1, 1}, b[3] = {3, 1, 3}, c[3] = {1, 4, 1};
  vyxCalcNormal(a, b, c, n);
  const float h = static_cast<float>(1.0 / std::sqrt(2.0));
  EXPECT_FLOAT_EQ(n[0], -h);
  EXPECT_FLOAT_EQ(n[1], 0.0f);
  EXPECT_FLOAT_EQ(n[2], h);
}

TEST(CalcNormal, MayWriteOverOneOfItsPoints) {
  float a[3] = {1, 1, 1};
  const float b[3] = {3, 1, 3}, c[3] = {1, 4, 1};
  // Passing the first point as the output still gives the right normal, so the inputs are read
  // before the result is written.
  vyxCalcNormal(a, b, c, a);
  const float h = static_cast<float>(1.0 / std::sqrt(2.0));
  EXPECT_FLOAT_EQ(a[0], -h);
  EXPECT_FLOAT_EQ(a[1], 0.0f);
  EXPECT_FLOAT_EQ(a[2], h);
  float c2[3] = {0, 1, 0};
  const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0};
  vyxCalcNormal(o, x, c2, c2);
  EXPECT_EQ(c2[2], 1.0f);
}

TEST(CalcNormal, PointsOnALineGiveNotANumber) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1}, c[3] = {2, 2, 2};
  float n[3];
  // Points on one line give a zero cross product. Normalising it divides 0 by 0, which gives NaN
  // in every component.
  vyxCalcNormal(a, b, c, n);
  EXPECT_TRUE(std::isnan(n[0]) && std::isnan(n[1]) && std::isnan(n[2]));
}

// ---- Matrices in a real GL context ------------------------------------------

using Mat = float[16];

// Multiplies column-major 4x4 matrices, out = l * r, summing in double. The result goes through
// `t`, so `out` may be `l` or `r`.
void multiply(const float* l, const float* r, float* out) {
  float t[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(l[4 * k + row]) * r[4 * c + k];
      t[4 * c + row] = static_cast<float>(s);
    }
  std::memcpy(out, t, sizeof t);
}

void expectMatrixNear(const float* got, const float* want, double tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

void modelview(float* m) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }

// What glRotatef by the negated angles, x then y then z, leaves on a fresh
// identity matrix.
void rotatedByGl(const float* angles, float* m) {
  glMatrixMode(GL_MODELVIEW);
  // The push and pop restore the caller's modelview, so only the read copy keeps the rotation.
  glPushMatrix();
  glLoadIdentity();
  glRotatef(-angles[0], 1, 0, 0);
  glRotatef(-angles[1], 0, 1, 0);
  glRotatef(-angles[2], 0, 0, 1);
  modelview(m);
  glPopMatrix();
}

using CameraGl = GlTest;

TEST_F(CameraGl, UpdateTransformBuildsTheRotationsOfTheNegatedAngles) {
  // The sets include -0.5 and 359, which rotate would not have wrapped. The rebuild takes the
  // stored angles as they stand.
  const float angleSets[][3] = {{30, 45, 60}, {-0.5f, 359, 10}, {90, 0, 0}, {0, 0, 0}};
  for (const auto& angles : angleSets) {
    VYX_TRANSFORM t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.rotation, angles, sizeof t.rotation);
    t.changed = 0xFF;
    vyxUpdateTransform(&t);
    Mat want;
    rotatedByGl(angles, want);
    expectMatrixNear(t.rmatrix, want, 1e-6);
    // 0xFF becomes 0xF8: the three angle bits are cleared and the others are kept.
    EXPECT_EQ(t.changed, 0xF8);
  }
}

TEST_F(CameraGl, RowsAreTheCameraAxes) {
  // Pitch 30, heading 40: the third row is the backward axis, the negated
  // view direction (-sin ry cos rx, sin rx, -cos ry cos rx).
  VYX_TRANSFORM t;
  std::memset(&t, 0, sizeof t);
  t.rotation[0] = 30;
  t.rotation[1] = 40;
  t.changed = 1;
  vyxUpdateTransform(&t);
  const double rx = 30 * kDeg, ry = 40 * kDeg;
  // rmatrix is column-major, so elements 2, 6 and 10 form the third row.
  EXPECT_NEAR(t.rmatrix[2], std::sin(ry) * std::cos(rx), 1e-6);
  EXPECT_NEAR(t.rmatrix[6], -std::sin(rx), 1e-6);
  EXPECT_NEAR(t.rmatrix[10], std::cos(ry) * std::cos(rx), 1e-6);
  // Right axis: horizontal, (cos ry, 0, -sin ry).
  EXPECT_NEAR(t.rmatrix[0], std::cos(ry), 1e-6);
  EXPECT_NEAR(t.rmatrix[4], 0.0, 1e-6);
  EXPECT_NEAR(t.rmatrix[8], -std::sin(ry), 1e-6);
  for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(t.rmatrix[i], 0.0f) << i;
  EXPECT_EQ(t.rmatrix[15], 1.0f);

  // Pitch 30 alone: the up axis is (0, cos 30, sin 30).
  t.rotation[1] = 0;
  t.changed = 2;
  vyxUpdateTransform(&t);
  EXPECT_NEAR(t.rmatrix[1], 0.0, 1e-6);
  EXPECT_NEAR(t.rmatrix[5], std::cos(30 * kDeg), 1e-6);
  EXPECT_NEAR(t.rmatrix[9], std::sin(30 * kDeg), 1e-6);
  // Only bit 2 was set, and the rebuild clears it, leaving 0.
  EXPECT_EQ(t.changed, 0);
}

TEST_F(CameraGl, UpdateTransformLeavesTheCallersMatrixAndSelectsModelview) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glScalef(2, 2, 2);
  Mat before;
  modelview(before);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  Mat projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection);

  VYX_TRANSFORM t;
  std::memset(&t, 0, sizeof t);
  t.rotation[2] = 90;
  t.changed = 4;
  vyxUpdateTransform(&t);

  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  Mat after, projectionAfter;
  modelview(after);
  glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
  expectMatrixNear(after, before, 0);
  expectMatrixNear(projectionAfter, projection, 0);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  // A depth of 1 shows that the pushes and pops inside the rebuild balance.
  EXPECT_EQ(depth, 1);
  // Rotation of -90 about z: x goes to -y.
  EXPECT_NEAR(t.rmatrix[0], 0.0, 1e-6);
  EXPECT_NEAR(t.rmatrix[1], -1.0, 1e-6);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CameraGl, UpdateTransformMakesNoGlCallWhileNoAngleChanged) {
  // Any GL call of a rebuild would show: the matrix mode would switch to
  // modelview, and with a full modelview stack the push would overflow.
  GLint maxDepth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth);
  glMatrixMode(GL_MODELVIEW);
  // Leaves the modelview stack at its maximum depth, so one more push would raise a GL error.
  for (GLint i = 1; i < maxDepth; ++i) glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // None of these values has bit 1, 2 or 4 set, so none may trigger a rebuild.
  for (std::uint8_t bits : {0x00, 0x08, 0xF8, 0x10}) {
    VYX_TRANSFORM t;
    std::memset(&t, 0, sizeof t);
    t.rotation[0] = 45;
    for (float& e : t.rmatrix) e = 7.0f;
    t.changed = bits;
    vyxUpdateTransform(&t);
    EXPECT_EQ(t.changed, bits);
    for (float e : t.rmatrix) EXPECT_EQ(e, 7.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(CameraGl, PositionCameraAppliesRotationThenTheNegatedEye) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.5f, -1, 4);
  glRotatef(20, 0, 0, 1);
  Mat current;
  modelview(current);

  VYX_CAMERA camera = freshCamera();
  camera.view.position[0] = 1;
  camera.view.position[1] = 2;
  camera.view.position[2] = 5;
  vyxCameraRotate(30, VYX_X, &camera);
  // The y angle 0 + (-45) is -1 or less, so it wraps once to 315. That is why the check below uses
  // ry = 315.
  vyxCameraRotate(-45, VYX_Y, &camera);
  vyxPositionCamera(&camera);
  // The rebuild inside vyxPositionCamera clears the angle bits and keeps the position bit, so 0xFF
  // becomes 0xF8.
  EXPECT_EQ(camera.view.changed, 0xF8);

  Mat rotation;
  rotatedByGl(camera.view.rotation, rotation);
  expectMatrixNear(camera.view.rmatrix, rotation, 1e-6);
  Mat translation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -5, 1};
  Mat want;
  // Applied in the order current * rotation * translate(-eye). A point is first moved so the eye
  // sits at the origin, then turned.
  multiply(current, rotation, want);
  multiply(want, translation, want);
  Mat got;
  modelview(got);
  expectMatrixNear(got, want, 1e-5);

  // The eye itself lands on the origin of eye space, and a point straight
  // ahead of the camera on the -z axis.
  glLoadIdentity();
  vyxPositionCamera(&camera);
  modelview(got);
  const double rx = 30 * kDeg, ry = 315 * kDeg;
  // The eye plus one unit along the forward direction (-sin ry cos rx, sin rx, -cos ry cos rx).
  const double ahead[3] = {1 - std::sin(ry) * std::cos(rx), 2 + std::sin(rx),
                           5 - std::cos(ry) * std::cos(rx)};
  double eye[3];
  for (int r = 0; r < 3; ++r)
    eye[r] = got[r] * ahead[0] + got[4 + r] * ahead[1] + got[8 + r] * ahead[2] + got[12 + r];
  EXPECT_NEAR(eye[0], 0.0, 1e-5);
  EXPECT_NEAR(eye[1], 0.0, 1e-5);
  EXPECT_NEAR(eye[2], -1.0, 1e-5);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

TEST_F(CameraGl, PositionCameraUsesAFreshMatrixWithoutRebuilding) {
  // With bits 0-2 clear, the stored matrix is applied as it is, even when
  // the angles say otherwise: the rebuild is lazy.
  VYX_CAMERA camera = freshCamera();
  camera.view.changed = VYX_CHANGED_POSITION;
  camera.view.rotation[VYX_Y] = 90;
  const Mat scale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  std::memcpy(camera.view.rmatrix, scale, sizeof scale);
  camera.view.position[0] = 1;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  vyxPositionCamera(&camera);
  Mat got;
  modelview(got);
  // The stored scale of 2 times the eye's translation of -1 gives -2 in element 12.
  const Mat want = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -2, 0, 0, 1};
  expectMatrixNear(got, want, 0);
  // Applying the camera clears no bit it did not rebuild, so the position bit stays set.
  EXPECT_EQ(camera.view.changed, VYX_CHANGED_POSITION);

  // A cleared camera marked 0xFF builds the identity on its first apply.
  VYX_CAMERA fresh = freshCamera();
  glLoadIdentity();
  vyxPositionCamera(&fresh);
  modelview(got);
  const Mat identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expectMatrixNear(got, identity, 0);
  expectMatrixNear(fresh.view.rmatrix, identity, 0);
}

}  // namespace
