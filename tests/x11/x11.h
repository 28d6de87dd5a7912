// Helpers for every test that runs in a real X server: the programs under
// test as child processes, and the server itself. Each test case runs inside
// a private Xvfb (scripts/xvfb-run.sh sets DISPLAY, without a window
// manager); keys and the pointer go through the XTest extension, the picture
// is read back with XGetImage, and a close request is the client message a
// window manager would send.
#ifndef SBTEST_X11_H
#define SBTEST_X11_H

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Xlib's types, named without its header (whose macros clash with names of
// the test framework and of the platform stand-in); a test that calls Xlib
// itself includes <X11/Xlib.h> as well.
struct _XDisplay;
using Display = _XDisplay;
using Window = unsigned long;

// ---- processes --------------------------------------------------------------

// A program started in a fresh temporary folder of its own.
struct SbChild {
  pid_t pid = -1;
  std::string root;     // temporary folder that holds everything below
  std::string dir;      // the child's working directory (root/run)
  std::string outPath;  // the child's standard output (root/stdout.txt)
  bool reaped = false;
  int exitCode = -1;    // once reaped: the exit code, or -1 after a signal
  int termSignal = 0;   // once reaped: the signal that ended it, else 0
};

// The folder that holds the test executable, and with it every program and
// "particle.qtf".
std::string sbBinDir();

// Starts `exe` (a name in sbBinDir(), or a path) with the given arguments in
// a fresh working directory. With `withTexture` the folder gets a copy of
// sbBinDir()/particle.qtf first, then `prepare` (when given) may put more
// into the folder. Standard output goes to c->outPath, standard error stays
// the test's. False with *err on failure.
bool sbStart(SbChild* c, const std::string& exe, bool withTexture,
             const std::vector<std::string>& args, std::string* err,
             const std::function<bool(const std::string& dir)>& prepare = nullptr);

// Waits up to `timeoutSec` for the child to end; true when it did.
bool sbWaitExit(SbChild* c, double timeoutSec);

// True while the child has not ended (reaps it when it has).
bool sbRunning(SbChild* c);

// Ends a child that is still running (SIGKILL) and reaps it. Harmless when
// it has already ended.
void sbKill(SbChild* c);

// Removes the child's temporary folder.
void sbRemoveFolder(SbChild* c);

// Whole file as a string; empty when it cannot be read. *exists tells apart
// a missing file from an empty one.
std::string sbReadFile(const std::string& path, bool* exists = nullptr);

// The lines of a text, without their line ends. A last line without a line
// end is kept and marked by *unterminated.
std::vector<std::string> sbLines(const std::string& text, bool* unterminated = nullptr);

// Seconds of a monotonic clock.
double sbNow();
void sbSleepMs(int ms);

// Calls `cond` every `stepMs` until it holds or `timeoutSec` have passed; a
// timeout of 0 asks once.
bool sbWaitFor(const std::function<bool()>& cond, double timeoutSec, int stepMs = 50);

// ---- the X server -----------------------------------------------------------

// Opens $DISPLAY, checks for XTest and DAMAGE, turns key auto-repeat off (a held key is
// one press and one release) and installs an error handler that records X
// errors instead of ending the process. Null with *err on failure.
Display* sbOpenDisplay(std::string* err);
void sbCloseDisplay(Display* dpy);
// Waits until the server has handled every request sent so far.
void sbSync(Display* dpy);

// A viewable window whose name (WM_NAME or _NET_WM_NAME) is exactly `title`,
// searched through the whole window tree; 0 when none shows up in time.
Window sbFindWindow(Display* dpy, const std::string& title, double timeoutSec);

// Position and size of the window on the screen; false when it is gone.
bool sbGeometry(Display* dpy, Window w, int* x, int* y, int* width, int* height);

// Gives the window the keyboard focus.
void sbFocus(Display* dpy, Window w);
// Gives the keyboard focus to a small window of the test's own, made on
// first use in a corner of the screen away from the windows under test.
void sbFocusElsewhere(Display* dpy);

// Key presses through XTest, by key symbol (XK_Up, XK_Escape, ...). Down and
// up are false for a key symbol that no key of the server makes.
bool sbKeyDown(Display* dpy, unsigned long keysym);
bool sbKeyUp(Display* dpy, unsigned long keysym);
void sbKeyTap(Display* dpy, unsigned long keysym);
void sbKeyHold(Display* dpy, unsigned long keysym, int ms);

// The pointer through XTest: moved to a screen point, or a button (1 left,
// 2 middle, 3 right) pressed (down) or released.
void sbFakeMotion(Display* dpy, int x, int y);
void sbFakeButton(Display* dpy, unsigned int button, bool down);
// Puts the pointer on the middle of the window, straight away (no motion
// through the points between).
void sbPointerToCentre(Display* dpy, Window w);
// Where the pointer is on the screen.
bool sbPointer(Display* dpy, int* x, int* y);

// Puts a small window of the test's own over the top-left corner of `w`
// and takes it away again, so that the server asks `w` to redraw what was
// covered.
void sbUncover(Display* dpy, Window w);

// Sends the window a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW,
// as a window manager does when the user closes it.
bool sbSendClose(Display* dpy, Window w);

// The ways a user asks a program to end: the window's close button (the
// request above), or Ctrl+C, `kill` and a closed terminal (a signal).
struct SbEndRequest {
  const char* name;  // a name fit for a test's: letters, digits, underscores
  int signal;        // 0 for the close request
};
extern const SbEndRequest sbEndRequests[4];
// Makes the request of the child, or of its window; false when it could
// not be sent.
bool sbRequestEnd(Display* dpy, Window w, SbChild* c, const SbEndRequest& request);
// Names a test case by its request (`info` has a field `param`).
struct SbEndRequestName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};
inline std::ostream& operator<<(std::ostream& os, const SbEndRequest& r) { return os << r.name; }

// The window's class as a user's tool shows it: the output of
// `xprop -id <window> WM_CLASS`, e.g. `WM_CLASS(STRING) = "name", "class"`.
std::string sbXpropClass(Window w);

// How many times a second the window's contents are replaced, counted over
// `seconds` through the DAMAGE extension: every buffer swap of an OpenGL
// program redraws the window. A program that has only just started may draw
// a frame a second while the rest of the machine is busy; timed key presses
// mean something only once it draws at a steady pace.
double sbFrameRate(Display* dpy, Window w, double seconds);
// Waits until sbFrameRate over half a second reaches `fps`.
bool sbWaitFrameRate(Display* dpy, Window w, double fps, double timeoutSec);

// Watches a program's window from a thread of its own, with its own
// connection to the server, from before the window exists until it is
// destroyed: when it is mapped and when its contents are replaced (every
// buffer swap of an OpenGL program). A frame loop that reads its clock once
// a pass, between two swaps, measures steps that each lie within the span
// of two consecutive updates (the map counting as the first), so
// worstStep() bounds the longest step it can have taken since its window
// was mapped. Start the watch before the program, with the title of the
// window to watch.
class SbFrameWatch {
 public:
  SbFrameWatch() = default;
  SbFrameWatch(const SbFrameWatch&) = delete;
  SbFrameWatch& operator=(const SbFrameWatch&) = delete;
  ~SbFrameWatch();
  bool start(const std::string& title, std::string* err);
  void stop();
  long frames() const;       // map and update events seen so far
  double worstStep() const;  // seconds
  // The same bound for the steps that ended after `since` (an sbNow time).
  double worstStepSince(double since) const;

 private:
  void run(Display* dpy, const std::string& title);
  void note(double at);
  std::thread thread_;
  std::atomic<bool> quit_{false};
  mutable std::mutex mutex_;
  std::vector<double> events_;
  int damageEvent_ = 0;
};

// ---- pictures ---------------------------------------------------------------

struct SbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3, rows top down
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The window's contents as the X server holds them.
bool sbGrab(Display* dpy, Window w, SbImage* img);
// One pixel of the window as 0xRRGGBB; 0xFFFFFFFF when it cannot be read.
unsigned long sbWindowPixel(Display* dpy, Window w, int x, int y);

// Whether the window shows `text` on one line, drawn in the X core font
// that SDL's message box takes (medium, roman, 12 point, as the locale's
// font set): somewhere in the window every pixel of the text's glyphs
// differs from the window's background (its top-left pixel) and every other
// pixel of the text's box is background.
bool sbShowsText(Display* dpy, Window w, const std::string& text);

// Writes a binary PPM, for looking at a failed case.
bool sbWritePpm(const SbImage& img, const std::string& path);

#endif
