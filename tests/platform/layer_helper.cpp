// Child process of the real-X tests of the layer, for what ends or blocks
// the process that runs it. Usage: platform_layer_helper LOG MODE
//   check    opens the window, writes a line to the C stdio file LOG (never
//            flushed by hand) and polls with LL_EVENT_CHECK, drawing a frame
//            a pass, until the window procedure ends the process; an exit
//            handler adds what the teardown left. LOG.ready says "polling"
//            once the loop runs.
//   wait     the same with LL_EVENT_WAIT, drawing a frame after every call;
//            each call that returns adds a line to LOG.returns with what it
//            read: its result, the W key, the buttons and the mouse position.
//   refused  asks for a full screen of 641 x 479, a mode the display does
//            not have, writes "returned N" to LOG once the call returns and
//            ends with that result.
//   closed   opens the window and closes it again, writes "closed" to
//            LOG.ready and waits for messages (LL_EVENT_WAIT) with no
//            window, for ever.
//   boxed    opens the window, writes "box" to LOG.ready and shows a box
//            titled "Error" with the window still open, as a failure after
//            the window step does; writes "answered" to LOG once the box is
//            answered.
//   pending  opens the window, sends itself SIGTERM, which waits as a close
//            request since nothing takes the window's messages before the
//            window is closed, writes "raised" to LOG, closes the window and
//            writes "survived" to LOG.
#include <GL/glx.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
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

int refused(const char* log) {
  const std::int32_t result =
      llCreateOpenGLWindow("LL box helper", LL_FULLSCREEN | LL_DOUBLEBUFFER, 100, 100, 641, 479);
  FILE* out = std::fopen(log, "w");
  if (out == nullptr) return 3;
  std::fprintf(out, "returned %d\n", result);
  std::fclose(out);
  return result;
}

// One line written to a file, straight through; false when it cannot be.
bool writeLine(const std::string& path, const char* mode, const char* line) {
  FILE* out = std::fopen(path.c_str(), mode);
  if (out == nullptr) return false;
  std::fputs(line, out);
  std::fputs("\n", out);
  return std::fclose(out) == 0;
}

// The modes that open the window and then leave no window taking its
// messages, with or without one standing.
int withoutMessages(const std::string& log, const std::string& mode) {
  if (llCreateOpenGLWindow("LL close helper", LL_DOUBLEBUFFER, 100, 100, 640, 480) != 0) return 4;
  if (mode == "closed") {
    llDestroyOpenGLWindow();
    if (!writeLine(log + ".ready", "w", "closed")) return 5;
    for (;;) llHandleEvents(LL_EVENT_WAIT);
  }
  if (mode == "boxed") {
    if (!writeLine(log + ".ready", "w", "box")) return 5;
    llhost::MessageBoxA(nullptr, "The box over the window.", "Error", llhost::MB_OK);
    writeLine(log, "w", "answered");
    llDestroyOpenGLWindow();
    return 0;
  }
  raise(SIGTERM);
  if (!writeLine(log, "w", "raised")) return 5;
  llDestroyOpenGLWindow();
  writeLine(log, "a", "survived");
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string log = argv[1];
  const std::string mode = argv[2];
  if (mode == "refused") return refused(argv[1]);
  if (mode == "closed" || mode == "boxed" || mode == "pending") return withoutMessages(log, mode);
  const bool wait = mode == "wait";
  if (!wait && mode != "check") return 2;

  logFile = std::fopen(log.c_str(), "w");
  if (logFile == nullptr) return 3;
  if (llCreateOpenGLWindow("LL close helper", LL_DOUBLEBUFFER | LL_DEPTHBUFFER, 100, 100, 640,
                           480) != 0) {
    return 4;
  }
  std::atexit(atExit);
  std::fprintf(logFile, "Fps: %d\n", 42);
  FILE* returns = nullptr;
  if (wait) {
    returns = std::fopen((log + ".returns").c_str(), "w");
    if (returns == nullptr) return 5;
    setvbuf(returns, nullptr, _IOLBF, 0);
  }
  FILE* ready = std::fopen((log + ".ready").c_str(), "w");
  if (ready == nullptr) return 5;
  std::fputs("polling\n", ready);
  std::fclose(ready);
  for (;;) {
    const std::int32_t result = llHandleEvents(wait ? LL_EVENT_WAIT : LL_EVENT_CHECK);
    if (result == LL_QUIT) return 6;
    if (wait) {
      std::fprintf(returns, "returned %d w %d buttons %d x %d y %d\n", result,
                   llKeyDown(LL_KEY_W) != 0, llButtons, llMouseGetXPos(), llMouseGetYPos());
    }
    glClear(GL_COLOR_BUFFER_BIT);
    llSwapBuffers();
  }
}
