// The projection, the GL state and the camera that the program starts with.
#include <cstring>

#include "sparkbench.h"

void setUpView(VYX_CAMERA* camera) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.2, 0.2, -0.2, 0.2, 0.5, 15.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glColor3f(0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_DECAL));
  glEnable(GL_TEXTURE_2D);

  // Eye at (0, 0, 2), looking 30 degrees up.
  std::memset(camera, 0, sizeof *camera);
  camera->view.changed = 0xFF;
  camera->view.position[2] = 2.0f;
  vyxCameraRotate(30.0f, VYX_X, camera);
}
