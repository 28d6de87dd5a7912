// Keyboard control of the camera: W, S, A, D move it, the arrow keys turn it.
#include "ll.h"
#include "sparkbench.h"

void steerCamera(VYX_CAMERA* camera, float secTime) {
  // Each key on its own, in this order, so that keys held together all act
  // in the same pass, one after the other.
  if (llKeyDown(LL_KEY_W)) vyxCameraMove(MOVE * secTime, VYX_CAMERA_MOVE_FORWARD, camera);
  if (llKeyDown(LL_KEY_S)) vyxCameraMove(MOVE * secTime, VYX_CAMERA_MOVE_BACKWARD, camera);
  if (llKeyDown(LL_KEY_A)) vyxCameraMove(MOVE * secTime, VYX_CAMERA_MOVE_LEFT, camera);
  if (llKeyDown(LL_KEY_D)) vyxCameraMove(MOVE * secTime, VYX_CAMERA_MOVE_RIGHT, camera);
  if (llKeyDown(LL_KEY_LEFT)) vyxCameraRotate(-ROTATE * secTime, VYX_Y, camera);
  if (llKeyDown(LL_KEY_RIGHT)) vyxCameraRotate(ROTATE * secTime, VYX_Y, camera);
  if (llKeyDown(LL_KEY_UP)) vyxCameraRotate(-ROTATE * secTime, VYX_X, camera);
  if (llKeyDown(LL_KEY_DOWN)) vyxCameraRotate(ROTATE * secTime, VYX_X, camera);
}
