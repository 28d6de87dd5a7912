// Camera and transforms: angles, position and a lazily rebuilt rotation
// matrix; turning, moving and applying a camera; the unit normal of a plane.
#ifndef VYXCAMERA_H
#define VYXCAMERA_H

#include <cstdint>

// World records of the portal renderer; the camera only points at them.
struct VYX_WORLD;
struct VYX_SECTOR;

// Axis indices into `rotation` and `position`.
constexpr std::int32_t VYX_X = 0;  // angle about x (pitch)
constexpr std::int32_t VYX_Y = 1;  // angle about y (heading)
constexpr std::int32_t VYX_Z = 2;  // angle about z

// Directions for vyxCameraMove.
constexpr std::uint8_t VYX_CAMERA_MOVE_BACKWARD = 1;  // against the view direction
constexpr std::uint8_t VYX_CAMERA_MOVE_FORWARD = 2;   // along the view direction
constexpr std::uint8_t VYX_CAMERA_MOVE_RIGHT = 3;     // horizontally to the right
constexpr std::uint8_t VYX_CAMERA_MOVE_LEFT = 4;      // horizontally to the left
constexpr std::uint8_t VYX_CAMERA_MOVE_UP = 5;        // up the world y axis
constexpr std::uint8_t VYX_CAMERA_MOVE_DOWN = 6;      // down the world y axis

// Bit 3 of `changed`: the position was moved. Bits 0-2 mark a changed angle
// about x, y, z and make `rmatrix` stale.
constexpr std::uint8_t VYX_CHANGED_POSITION = 8;

struct VYX_TRANSFORM {
  float rotation[3];     // degrees about x, y, z
  float position[3];     // x, y, z; for a camera, the eye
  std::uint8_t changed;  // change bits, see above
  float rmatrix[16];     // Rx(-rx) * Ry(-ry) * Rz(-rz), OpenGL column order
};

// Made by clearing the record to zero and setting view.changed to 0xFF, so
// the first vyxPositionCamera builds the matrix.
struct VYX_CAMERA {
  VYX_TRANSFORM view;          // first member: a camera pointer is a view pointer
  VYX_WORLD* lastWorld;        // world of the portal renderer's last eye search
  VYX_SECTOR* currentSector;   // sector that held the eye at that search
};

// Turns the camera by `degrees` about `axis` (VYX_X, VYX_Y or VYX_Z), wraps
// the angle once into (-1, 359] and marks the axis changed. Any other axis
// value is ignored.
void vyxCameraRotate(float degrees, std::int32_t axis, VYX_CAMERA* camera);
// Moves the camera by `distance` in a direction relative to where it looks;
// always sets VYX_CHANGED_POSITION, even for an unknown direction.
void vyxCameraMove(float distance, std::uint8_t direction, VYX_CAMERA* camera);
// Moves the camera along one world axis; sets no change bit. Any other axis
// value is ignored.
void vyxCameraTranslate(float distance, std::int32_t axis, VYX_CAMERA* camera);
// Rebuilds `rmatrix` on the modelview stack when bits 0-2 of `changed` are
// set, then clears them. Makes no GL call otherwise. Needs a current context
// and one free modelview stack entry.
void vyxUpdateTransform(VYX_TRANSFORM* transform);
// current matrix := current * rmatrix * translation(-eye), rebuilding a stale
// matrix first. Pushes nothing.
void vyxPositionCamera(VYX_CAMERA* camera);
// n := the unit normal (b - a) x (c - a). n may alias a, b or c. Points on
// one line give not-a-number components.
void vyxCalcNormal(const float* a, const float* b, const float* c, float* n);

#endif
