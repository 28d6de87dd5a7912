// Helpers for tests that talk to the X server directly: finding a top-level
// window by its title, where it is, sending real key presses (XTest) and a
// window-close request.
#ifndef TESTS_PLATFORM_XSERVER_H
#define TESTS_PLATFORM_XSERVER_H

#include <string>

// Xlib's types, named without its header (whose macros clash with the test
// framework's names).
struct _XDisplay;
using Display = _XDisplay;
using Window = unsigned long;
using KeySym = unsigned long;

// A connection to the server named by DISPLAY, or null; closed by sbCloseDisplay.
Display* sbOpenDisplay();
void sbCloseDisplay(Display* display);
// Waits until the server has handled every request sent so far.
void sbSync(Display* display);

// The first viewable top-level window titled `title`, or 0. There is no
// window manager, so top-level windows are children of the root.
Window sbFindWindow(Display* display, const std::string& title);
// Waits (up to `ms`) for such a window to exist and be mapped.
Window sbWaitForWindow(Display* display, const std::string& title, int ms);
// Outer position of the window on the screen and its size.
bool sbWindowGeometry(Display* display, Window window, int* x, int* y, int* width, int* height);
// Presses (down) or releases the key of an X keysym through XTest.
bool sbFakeKey(Display* display, KeySym keysym, bool down);
// Moves the pointer to a screen point, or presses (down) or releases a
// pointer button (1 left, 2 middle, 3 right), through XTest.
void sbFakeMotion(Display* display, int x, int y);
void sbFakeButton(Display* display, unsigned int button, bool down);
// Where the pointer is on the screen.
bool sbPointer(Display* display, int* x, int* y);
// Gives the keyboard focus to a small window of the test's own (made on
// first use), or back to `window`.
void sbFocusElsewhere(Display* display);
void sbFocus(Display* display, Window window);
// Asks the window to close, as a window manager does for the user: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
void sbSendDeleteWindow(Display* display, Window window);
// The colour (0xRRGGBB) of one pixel of the window, read from the server.
unsigned long sbWindowPixel(Display* display, Window window, int x, int y);

#endif
