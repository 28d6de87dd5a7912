/*
 * Test helpers built directly on Xlib and XTest, for tests that drive a running program through a
 * real X server. They find a top-level window by its title, read its position, size and pixels,
 * inject key, pointer and button events, move the keyboard focus, and ask a window to close. Every
 * call that sends input or a message flushes right away, so the server sees it before the helper
 * returns. sbOpenDisplay installs an error handler that ignores every X error before it connects.
 */
#include <X11/Xlib.h>

#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

// Only direct children of the root are searched; the first one that has this exact title and is
// viewable wins.
Window sbFindWindow(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display);
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A failed tree query is treated as not found.
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      // The name is freed whether or not it matched.
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

Window sbWaitForWindow(Display* display, const std::string& title, int ms) {
  // Polls every 20 ms: with ms = 100, the window is looked for at 0, 20, 40, 60, 80 and 100 ms,
  // six tries in all.
  for (int waited = 0; waited <= ms; waited += 20) {
    Window window = sbFindWindow(display, title);
    if (window != 0) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

bool sbWindowGeometry(Display* display, Window window, int* x, int* y, int* width, int* height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  Window child = 0;
  // Translating the window's origin (0, 0) into root coordinates gives its position on the screen.
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child)) {
    return false;
  }
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool sbFakeKey(Display* display, KeySym keysym, bool down) {
  KeyCode code = XKeysymToKeycode(display, keysym);
  // A keysym with no keycode on this server returns false and sends nothing.
  if (code == 0) return false;
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XFlush(display);
  return true;
}

void sbSendDeleteWindow(Display* display, Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The client message carries the delete-window atom in the first long and a timestamp in the
  // second.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the event goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

unsigned long sbWindowPixel(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  // A failed read gives a value above the 24-bit range, so it can never be mistaken for a real
  // colour.
  if (image == nullptr) return 0xFFFFFFFFul;
  // Only the low 24 bits, the colour, are kept.
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

namespace {
// Windows of the program under test come and go while the test looks at
// them; a request about a window that has just gone is not an error here.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

Display* sbOpenDisplay() {
  XSetErrorHandler(ignoreErrors);
  return XOpenDisplay(nullptr);
}

void sbCloseDisplay(Display* display) { XCloseDisplay(display); }

void sbSync(Display* display) { XSync(display, False); }

void sbFakeMotion(Display* display, int x, int y) {
  // Screen -1 moves the pointer on the current screen.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

void sbFakeButton(Display* display, unsigned int button, bool down) {
  XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
  XFlush(display);
}

bool sbPointer(Display* display, int* x, int* y) {
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  return XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask);
}

void sbFocusElsewhere(Display* display) {
  // The window is created and mapped once, then reused. The sync and short wait let it become
  // viewable before focus is first set on it.
  static Window other = 0;
  if (other == 0) {
    other = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 700, 10, 10, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XSetInputFocus(display, other, RevertToParent, CurrentTime);
  XSync(display, False);
}

void sbFocus(Display* display, Window window) {
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
}
