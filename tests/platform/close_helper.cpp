// Child process of the close test: opens the window, writes a line to a C
// stdio file (never flushed by hand), then polls until the window procedure
// ends the process. An exit handler records what the teardown left.
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ll.h"
#include "llgl.h"

namespace {
FILE* logFile = nullptr;

void atExit() {
  std::fprintf(logFile,
               "at exit: window %d, dc %d, rc %d, keyboard %d, mouse %d, input %d, keys %d, "
               "context %d\n",
               llWindow != nullptr, llDC != nullptr, llRC != nullptr, llKeyboard != nullptr,
               llMouse != nullptr, llDirectInput != nullptr, llKeyBuffer != nullptr,
               glXGetCurrentContext() != nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  logFile = std::fopen(argv[1], "w");
  if (logFile == nullptr) return 3;
  if (llCreateOpenGLWindow("LL close helper", LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640,
                           480) != 0) {
    return 4;
  }
  std::atexit(atExit);
  std::fprintf(logFile, "Fps: %d\n", 42);
  FILE* ready = std::fopen((std::string(argv[1]) + ".ready").c_str(), "w");
  if (ready == nullptr) return 5;
  std::fputs("polling\n", ready);
  std::fclose(ready);
  for (;;) {
    if (llHandleEvents(LL_EVENT_CHECK) == LL_QUIT) return 6;
    glClear(GL_COLOR_BUFFER_BIT);
    llSwapBuffers();
  }
}
