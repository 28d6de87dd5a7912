// A plain X11 window that the harness self-test drives: it shows a solid
// colour that follows the Left key (blue before any press, red while held,
// green after release), prints "closed" and exits 0 on a WM_DELETE_WINDOW
// request, and exits 3 on Escape. With "animate" after the title it redraws
// itself 50 times a second. Usage: e2e_fixture_window TITLE [animate]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool animate = argc > 2 && std::strcmp(argv[2], "animate") == 0;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  int screen = DefaultScreen(dpy);
  Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 100, 100, 640, 480, 0, 0, 0);
  XStoreName(dpy, w, argv[1]);
  Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  XSetWMProtocols(dpy, w, &del, 1);
  XSelectInput(dpy, w, ExposureMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(dpy, w);
  GC gc = XCreateGC(dpy, w, 0, nullptr);
  unsigned long colour = 0x0000FF;
  for (;;) {
    if (animate && !XPending(dpy)) {
      usleep(20000);
      XSetForeground(dpy, gc, colour);
      XFillRectangle(dpy, w, gc, 0, 0, 640, 480);
      XFlush(dpy);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    bool redraw = false;
    if (ev.type == Expose || ev.type == MapNotify) {
      redraw = true;
    } else if (ev.type == KeyPress || ev.type == KeyRelease) {
      KeySym sym = XLookupKeysym(&ev.xkey, 0);
      if (sym == XK_Escape && ev.type == KeyPress) return 3;
      if (sym == XK_Left) {
        colour = ev.type == KeyPress ? 0xFF0000 : 0x00FF00;
        redraw = true;
      }
    } else if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
               static_cast<Atom>(ev.xclient.data.l[0]) == del) {
      std::printf("closed\n");
      std::fflush(stdout);
      XCloseDisplay(dpy);
      return 0;
    }
    if (redraw) {
      XSetForeground(dpy, gc, colour);
      XFillRectangle(dpy, w, gc, 0, 0, 640, 480);
      XFlush(dpy);
    }
  }
}
