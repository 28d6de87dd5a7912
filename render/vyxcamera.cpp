// Camera and transforms: turning, moving, the matrix rebuild, applying the view, plane normals.
#include "vyxcamera.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// The angle-to-radian factor uses this single-precision value, not the full
// pi: a camera at pitch 0 moving forward drifts by about 3.1e-7 in y.
constexpr float kPi = 3.141592f;

double toRadians(float degrees) { return degrees * static_cast<double>(kPi) / 180.0; }

bool validAxis(std::int32_t axis) { return axis >= VYX_X && axis <= VYX_Z; }

// FORWARD step with the shifted pitch `a` and heading `h`; BACKWARD uses it
// with `a` turned by half a circle.
void moveAlong(float a, float h, float distance, float* position) {
  const double ar = toRadians(a);
  const double hr = toRadians(h);
  const double s = std::sin(ar) * distance;
  position[0] = static_cast<float>(position[0] + std::sin(hr) * s);
  position[1] = static_cast<float>(position[1] + std::cos(ar) * distance);
  position[2] = static_cast<float>(position[2] + std::cos(hr) * s);
}

void moveSideways(float h, float distance, float* position) {
  const double hr = toRadians(h);
  position[0] = static_cast<float>(position[0] + std::sin(hr) * distance);
  position[2] = static_cast<float>(position[2] + std::cos(hr) * distance);
}

}  // namespace

void vyxCameraRotate(float degrees, std::int32_t axis, VYX_CAMERA* camera) {
  if (!validAxis(axis)) return;
  float angle = camera->view.rotation[axis] + degrees;
  // One wrap each way, in this order: a result in (359, 360) becomes the
  // equal negative angle, and one in (-1, 0) stays where it is.
  if (angle < 0.0) angle = static_cast<float>(angle + 360.0);
  if (angle > 359.0) angle = static_cast<float>(angle - 360.0);
  camera->view.rotation[axis] = angle;
  camera->view.changed = static_cast<std::uint8_t>(camera->view.changed | (1u << axis));
}

void vyxCameraMove(float distance, std::uint8_t direction, VYX_CAMERA* camera) {
  VYX_TRANSFORM& view = camera->view;
  float a = static_cast<float>(view.rotation[0] - 90.0);
  const float h = view.rotation[1];
  switch (direction) {
    case VYX_CAMERA_MOVE_BACKWARD:
      a = static_cast<float>(a + 180.0);
      if (a > 359.0) a = static_cast<float>(a - 360.0);
      moveAlong(a, h, distance, view.position);
      break;
    case VYX_CAMERA_MOVE_FORWARD:
      moveAlong(a, h, distance, view.position);
      break;
    case VYX_CAMERA_MOVE_RIGHT:
    case VYX_CAMERA_MOVE_LEFT: {
      float side = static_cast<float>(h + (direction == VYX_CAMERA_MOVE_RIGHT ? 90.0 : 270.0));
      if (side > 359.0) side = static_cast<float>(side - 360.0);
      moveSideways(side, distance, view.position);
      break;
    }
    case VYX_CAMERA_MOVE_UP:
      view.position[1] = static_cast<float>(view.position[1] + static_cast<double>(distance));
      break;
    case VYX_CAMERA_MOVE_DOWN:
      view.position[1] = static_cast<float>(view.position[1] - static_cast<double>(distance));
      break;
    default:
      break;
  }
  view.changed = static_cast<std::uint8_t>(view.changed | VYX_CHANGED_POSITION);
}

void vyxCameraTranslate(float distance, std::int32_t axis, VYX_CAMERA* camera) {
  if (!validAxis(axis)) return;
  camera->view.position[axis] += distance;
}

void vyxUpdateTransform(VYX_TRANSFORM* transform) {
  if ((transform->changed & 0x07) == 0) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(-transform->rotation[0], 1.0f, 0.0f, 0.0f);
  glRotatef(-transform->rotation[1], 0.0f, 1.0f, 0.0f);
  glRotatef(-transform->rotation[2], 0.0f, 0.0f, 1.0f);
  glGetFloatv(GL_MODELVIEW_MATRIX, transform->rmatrix);
  glPopMatrix();
  transform->changed = static_cast<std::uint8_t>(transform->changed & 0xF8);
}

void vyxPositionCamera(VYX_CAMERA* camera) {
  VYX_TRANSFORM& view = camera->view;
  vyxUpdateTransform(&view);
  glMultMatrixf(view.rmatrix);
  glTranslatef(-view.position[0], -view.position[1], -view.position[2]);
}

void vyxCalcNormal(const float* a, const float* b, const float* c, float* n) {
  // Both edges are taken before n is written, so n may alias a point.
  const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const float nx = uy * vz - vy * uz;
  const float ny = vx * uz - ux * vz;
  const float nz = ux * vy - vx * uy;
  const float length = static_cast<float>(std::sqrt(static_cast<double>(nx) * nx +
                                                    static_cast<double>(ny) * ny +
                                                    static_cast<double>(nz) * nz));
  n[0] = nx / length;
  n[1] = ny / length;
  n[2] = nz / length;
}
