// The X11 test helpers: child processes, the X server, pictures read back.
#include <X11/Xlib.h>

#include "x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// ---- processes --------------------------------------------------------------

std::string sbBinDir() {
  // An unreadable /proc/self/exe link gives ".", so helper files are then looked for in the
  // current folder.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return self.parent_path().string();
}

// Resets *c, resolves the program, makes a fresh temporary root holding a run folder, fills that
// folder, then forks and execs with the run folder as the working folder. On any failure it
// returns false with *err set. Once mkdtemp has succeeded, c->root is already set, so
// sbRemoveFolder can still remove what was made.
bool sbStart(SbChild* c, const std::string& exe, bool withTexture,
             const std::vector<std::string>& args, std::string* err,
             const std::function<bool(const std::string& dir)>& prepare) {
  *c = SbChild();
  // A bare name is taken from the folder of the test binary, not from PATH. For example, "viewer"
  // becomes "<bindir>/viewer"; a name with a slash is used as given.
  std::string path = exe.find('/') == std::string::npos ? sbBinDir() + "/" + exe : exe;
  if (access(path.c_str(), X_OK) != 0) {
    *err = "no executable " + path;
    return false;
  }
  std::string tmpl = (fs::temp_directory_path() / "sbe2e-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable copy ending in a zero byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    *err = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  // Set before the later steps can fail, so that the caller can always clean up the root.
  c->root = buf.data();
  // Standard output goes into the root, beside the run folder rather than inside it, so the
  // program's working folder holds only the copied texture and what prepare writes.
  c->dir = c->root + "/run";
  c->outPath = c->root + "/stdout.txt";
  std::error_code ec;
  fs::create_directory(c->dir, ec);
  if (ec) {
    *err = "cannot make " + c->dir;
    return false;
  }
  if (withTexture) {
    fs::copy_file(sbBinDir() + "/particle.qtf", c->dir + "/particle.qtf", ec);
    if (ec) {
      *err = "cannot copy particle.qtf from " + sbBinDir() + ": " + ec.message();
      return false;
    }
  }
  // prepare gets the run folder before the program starts; returning false ends the start with an
  // error.
  if (prepare && !prepare(c->dir)) {
    *err = "cannot prepare " + c->dir;
    return false;
  }
  // The argument strings and pointers are built before fork, so the child has only to call exec.
  // argvStore must stay alive until execv, and argv[0] is the resolved path.
  std::vector<std::string> argvStore;
  argvStore.push_back(path);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Buffered stdio output is flushed first, so neither process writes it out a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    *err = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls from here to exec.
    if (chdir(c->dir.c_str()) != 0) _exit(126);
    int fd = open(c->outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    close(fd);
    // Standard input reads end of file at once. If /dev/null cannot be opened, the inherited input
    // stays.
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      dup2(devnull, 0);
      close(devnull);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  c->pid = pid;
  return true;
}

// Records how a reaped child ended. exitCode is -1 when a signal ended it, with termSignal naming
// that signal.
static void sbNote(SbChild* c, int status) {
  c->reaped = true;
  if (WIFEXITED(status)) {
    c->exitCode = WEXITSTATUS(status);
    c->termSignal = 0;
  } else if (WIFSIGNALED(status)) {
    c->exitCode = -1;
    c->termSignal = WTERMSIG(status);
  }
}

// Polls without blocking. If waitpid returns the pid, the child has just been reaped and its
// status is noted. If it returns 0, the child still runs. An error from waitpid reports the child
// as not running but leaves reaped false.
bool sbRunning(SbChild* c) {
  if (c->pid <= 0 || c->reaped) return false;
  int status = 0;
  pid_t r = waitpid(c->pid, &status, WNOHANG);
  if (r == c->pid) {
    sbNote(c, status);
    return false;
  }
  return r == 0;
}

bool sbWaitExit(SbChild* c, double timeoutSec) {
  if (c->pid <= 0) return false;
  if (c->reaped) return true;
  // Checks every 10 ms. It returns false only on timeout or when no child was started.
  return sbWaitFor([c] { return !sbRunning(c); }, timeoutSec, 10);
}

// Sends SIGKILL, then waits blocking so the child is reaped and its status recorded. A child that
// has already exited is reaped by sbRunning instead, with no signal sent.
void sbKill(SbChild* c) {
  if (c->pid <= 0 || c->reaped) return;
  if (sbRunning(c)) {
    kill(c->pid, SIGKILL);
    int status = 0;
    if (waitpid(c->pid, &status, 0) == c->pid) sbNote(c, status);
  }
}

void sbRemoveFolder(SbChild* c) {
  if (c->root.empty()) return;
  std::error_code ec;
  // Removes the root with stdout.txt and the run folder; errors are ignored.
  fs::remove_all(c->root, ec);
}

std::string sbReadFile(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  // An empty file and a missing one both give an empty string; only *exists tells them apart.
  if (exists) *exists = static_cast<bool>(in);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at '\n'. A last piece without a newline is kept and flagged. For example, "a\nb" gives
// {"a","b"} with unterminated true, "a\n\n" gives {"a",""} with false, and "" gives no lines.
std::vector<std::string> sbLines(const std::string& text, bool* unterminated) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(text.substr(start));
      if (unterminated) *unterminated = true;
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (unterminated) *unterminated = false;
  return out;
}

double sbNow() {
  using namespace std::chrono;
  // Seconds on the steady clock; only differences between two readings mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sbSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The condition is tested before the deadline, so a condition already true succeeds even with
// timeout 0, and one more test follows the last sleep. stepMs 0 polls with no pause.
bool sbWaitFor(const std::function<bool()>& cond, double timeoutSec, int stepMs) {
  double end = sbNow() + timeoutSec;
  for (;;) {
    if (cond()) return true;
    if (sbNow() >= end) return false;
    sbSleepMs(stepMs);
  }
}

// ---- the X server -----------------------------------------------------------

static std::atomic<int> sbXErrors{0};
// Event base of DAMAGE on the connection opened last by sbOpenDisplay; sbFrameRate relies on it,
// so it must be given that connection.
static int sbDamageEvent = 0;

// Windows come and go while the tree is walked; a BadWindow then is expected
// and must not end the test.
static int sbOnXError(Display*, XErrorEvent*) {
  // Counting errors lets sbReadImage see whether its own request failed, by comparing the count
  // before and after an XSync.
  ++sbXErrors;
  return 0;
}

// The connection's event code of DAMAGE notices. The server serves DAMAGE
// requests only after the client has told it which version it speaks.
static bool sbDamageReady(Display* dpy, int* eventBase) {
  int errorBase, major, minor;
  // The version is asked for only when the extension is present.
  return XDamageQueryExtension(dpy, eventBase, &errorBase) && XDamageQueryVersion(dpy, &major, &minor);
}

Display* sbOpenDisplay(std::string* err) {
  // The frame watch talks to the server from a thread of its own.
  static const bool threads = XInitThreads() != 0;
  (void)threads;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    *err = "DISPLAY is not set (the test must run under scripts/xvfb-run.sh)";
    return nullptr;
  }
  Display* dpy = XOpenDisplay(name);
  if (!dpy) {
    *err = std::string("cannot open display ") + name;
    return nullptr;
  }
  int ev, er, major, minor;
  if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
    XCloseDisplay(dpy);
    *err = "the X server has no XTest extension";
    return nullptr;
  }
  if (!sbDamageReady(dpy, &sbDamageEvent)) {
    XCloseDisplay(dpy);
    *err = "the X server has no DAMAGE extension";
    return nullptr;
  }
  // The handler is process-wide, so it also covers the frame watch's connection.
  XSetErrorHandler(sbOnXError);
  // Turns keyboard auto-repeat off on the server, so a key held by sbKeyHold gives one press and
  // one release.
  XAutoRepeatOff(dpy);
  XSync(dpy, False);
  return dpy;
}

void sbCloseDisplay(Display* dpy) {
  if (dpy) XCloseDisplay(dpy);
}

void sbSync(Display* dpy) { XSync(dpy, False); }

// Prefers _NET_WM_NAME as UTF-8 text. A missing property, or one of another type or format, falls
// back to WM_NAME through XFetchName.
static bool sbWindowName(Display* dpy, Window w, std::string* out) {
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so names longer than 4096 bytes are cut.
  if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    bool ok = type == utf8 && format == 8;
    if (ok) out->assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (ok) return true;
  }
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    out->assign(name);
    XFree(name);
    return true;
  }
  return false;
}

// The first window named `title` in the tree below `w`; with `viewable` only
// a mapped one whose ancestors are mapped too.
static Window sbSearch(Display* dpy, Window w, const std::string& title, bool viewable) {
  std::string name;
  if (sbWindowName(dpy, w, &name) && name == title) {
    XWindowAttributes a;
    if (!viewable || (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = sbSearch(dpy, kids[i], title, viewable);
  if (kids) XFree(kids);
  return found;
}

Window sbFindWindow(Display* dpy, const std::string& title, double timeoutSec) {
  Window found = 0;
  // Searches every 50 ms until the window is viewable; gives 0 on timeout.
  sbWaitFor(
      [&] {
        found = sbSearch(dpy, DefaultRootWindow(dpy), title, true);
        // Flushes errors raised by windows that disappeared during the walk.
        XSync(dpy, False);
        return found != 0;
      },
      timeoutSec, 50);
  return found;
}

void sbFocus(Display* dpy, Window w) {
  XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
  XSync(dpy, False);
}

// The decoy window is made and mapped once, then reused on later calls. The 50 ms pause gives the
// server time to map it before focus is set on it.
void sbFocusElsewhere(Display* dpy) {
  static Window other = 0;
  if (other == 0) {
    other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 900, 700, 10, 10, 0, 0, 0);
    XMapWindow(dpy, other);
    XSync(dpy, False);
    sbSleepMs(50);
  }
  XSetInputFocus(dpy, other, RevertToParent, CurrentTime);
  XSync(dpy, False);
}

static bool sbKey(Display* dpy, unsigned long keysym, bool down) {
  KeyCode code = XKeysymToKeycode(dpy, static_cast<KeySym>(keysym));
  // A keysym with no keycode in the current map sends nothing and gives false.
  if (code == 0) return false;
  XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
  XSync(dpy, False);
  return true;
}

bool sbKeyDown(Display* dpy, unsigned long keysym) { return sbKey(dpy, keysym, true); }
bool sbKeyUp(Display* dpy, unsigned long keysym) { return sbKey(dpy, keysym, false); }

void sbKeyTap(Display* dpy, unsigned long keysym) {
  // Long enough for a program that samples the keyboard once per frame.
  sbKeyHold(dpy, keysym, 150);
}

void sbKeyHold(Display* dpy, unsigned long keysym, int ms) {
  sbKeyDown(dpy, keysym);
  sbSleepMs(ms);
  sbKeyUp(dpy, keysym);
}

void sbFakeMotion(Display* dpy, int x, int y) {
  // Screen -1 moves the pointer on the screen it is already on; x and y are root coordinates.
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
}

void sbFakeButton(Display* dpy, unsigned int button, bool down) {
  XTestFakeButtonEvent(dpy, button, down ? True : False, CurrentTime);
  XSync(dpy, False);
}

void sbPointerToCentre(Display* dpy, Window w) {
  int x, y, width, height;
  if (!sbGeometry(dpy, w, &x, &y, &width, &height)) return;
  // Coordinates are relative to w; a 640 x 480 window puts the pointer at (320, 240).
  XWarpPointer(dpy, None, w, 0, 0, 0, 0, width / 2, height / 2);
  XSync(dpy, False);
}

bool sbPointer(Display* dpy, int* x, int* y) {
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  // x and y come back in root coordinates.
  return XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, x, y, &wx, &wy, &mask);
}

// Maps a 40 x 40 window over the top-left corner of w for 50 ms, then destroys it, so that part of
// w is uncovered again.
void sbUncover(Display* dpy, Window w) {
  int x = 0, y = 0, width = 0, height = 0;
  if (!sbGeometry(dpy, w, &x, &y, &width, &height)) return;
  Window cover = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, 40, 40, 0, 0, 0);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  sbSleepMs(50);
  XDestroyWindow(dpy, cover);
  XSync(dpy, False);
}

// Sends the WM_DELETE_WINDOW message a window manager would send. With an empty event mask it goes
// to the client that made w. True only means the request was sent, not that the program acted on
// it.
bool sbSendClose(Display* dpy, Window w) {
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  Status s = XSendEvent(dpy, w, False, NoEventMask, &ev);
  XSync(dpy, False);
  return s != 0;
}

// Signal 0 marks the entry that ends the program by closing its window instead of by a signal.
const SbEndRequest sbEndRequests[4] = {
    {"WindowClose", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

bool sbRequestEnd(Display* dpy, Window w, SbChild* c, const SbEndRequest& request) {
  if (request.signal != 0) return c->pid > 0 && kill(c->pid, request.signal) == 0;
  return w != 0 && sbSendClose(dpy, w);
}

std::string sbXpropClass(Window w) {
  char command[64];
  // The hex id fits the 64-byte buffer. Redirecting stderr makes xprop's error text come back in
  // the result.
  std::snprintf(command, sizeof command, "xprop -id 0x%lx WM_CLASS 2>&1", w);
  std::string out;
  std::FILE* pipe = popen(command, "r");
  if (!pipe) return out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Counts frames for `seconds` and returns frames per second; other events read from dpy meanwhile
// are dropped. For example, damage at 0.000, 0.001 and 0.020 s counts as 2 frames.
double sbFrameRate(Display* dpy, Window w, double seconds) {
  Damage damage = XDamageCreate(dpy, w, XDamageReportNonEmpty);
  XSync(dpy, False);
  long frames = 0;
  double lastAt = -1.0;
  double end = sbNow() + seconds;
  while (sbNow() < end) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == sbDamageEvent + XDamageNotify) {
        // Several updates within a few milliseconds belong to one frame.
        double at = sbNow();
        if (lastAt < 0 || at - lastAt > 0.003) ++frames;
        lastAt = at;
        // Empties the damage, since XDamageReportNonEmpty reports again only after the damage
        // region has gone empty.
        XDamageSubtract(dpy, damage, None, None);
        XFlush(dpy);
      }
    }
    pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    // Waits at most 5 ms for more data, so the deadline is checked often.
    poll(&pfd, 1, 5);
  }
  XDamageDestroy(dpy, damage);
  XSync(dpy, False);
  return frames / seconds;
}

bool sbWaitFrameRate(Display* dpy, Window w, double fps, double timeoutSec) {
  // Each test measures for 0.5 s, so no pause is needed between tests; a run may end up to 0.5 s
  // past the timeout.
  return sbWaitFor([&] { return sbFrameRate(dpy, w, 0.5) >= fps; }, timeoutSec, 0);
}

bool sbGeometry(Display* dpy, Window w, int* x, int* y, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  Window child;
  // Translates w's inner origin to root coordinates; width and height are the inner size.
  if (!XTranslateCoordinates(dpy, w, a.root, 0, 0, x, y, &child)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

// ---- pictures ---------------------------------------------------------------

static int sbShift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// The rectangle [x, x + width) x [y, y + height) of the window.
static bool sbReadImage(Display* dpy, Window w, int x, int y, int width, int height, SbImage* img) {
  // XGetImage errors reach sbOnXError only when the XSync below is done, so the count is compared
  // after it.
  int before = sbXErrors.load();
  XImage* xi = XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                         AllPlanes, ZPixmap);
  XSync(dpy, False);
  if (!xi || sbXErrors != before) {
    if (xi) XDestroyImage(xi);
    return false;
  }
  // Each channel is scaled from its mask width to 0..255. With red mask 0xF800, rs is 11 and rm is
  // 31, so a value of 31 gives 255 and 16 gives 131.
  int rs = sbShift(xi->red_mask), gs = sbShift(xi->green_mask), bs = sbShift(xi->blue_mask);
  unsigned long rm = xi->red_mask >> rs, gm = xi->green_mask >> gs, bm = xi->blue_mask >> bs;
  img->width = width;
  img->height = height;
  img->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  // The common case, 32 bits a pixel in the machine's byte order, is read
  // straight from the image; XGetPixel per pixel is slow.
  const std::uint16_t one = 1;
  // The low byte comes first when the machine is little-endian.
  const bool hostLsb = *reinterpret_cast<const unsigned char*>(&one) == 1;
  // Reading the raw words directly is correct only when the image's byte order matches the
  // machine's; otherwise XGetPixel decodes each pixel.
  const bool direct = xi->bits_per_pixel == 32 && (xi->byte_order == LSBFirst) == hostLsb;
  for (int j = 0; j < height; ++j) {
    // bytes_per_line can exceed width * 4 because rows may be padded.
    const char* row = xi->data + static_cast<size_t>(j) * xi->bytes_per_line;
    for (int i = 0; i < width; ++i) {
      unsigned long p;
      if (direct) {
        std::uint32_t v;
        std::memcpy(&v, row + static_cast<size_t>(i) * 4, 4);
        p = v;
      } else {
        p = XGetPixel(xi, i, j);
      }
      unsigned char* o = &img->rgb[(static_cast<size_t>(j) * width + i) * 3];
      o[0] = static_cast<unsigned char>(((p >> rs) & rm) * 255 / (rm ? rm : 1));
      o[1] = static_cast<unsigned char>(((p >> gs) & gm) * 255 / (gm ? gm : 1));
      o[2] = static_cast<unsigned char>(((p >> bs) & bm) * 255 / (bm ? bm : 1));
    }
  }
  XDestroyImage(xi);
  return true;
}

bool sbGrab(Display* dpy, Window w, SbImage* img) {
  int x, y, width, height;
  if (!sbGeometry(dpy, w, &x, &y, &width, &height)) return false;
  return sbReadImage(dpy, w, 0, 0, width, height, img);
}

unsigned long sbWindowPixel(Display* dpy, Window w, int x, int y) {
  SbImage img;
  // 0xFFFFFFFF cannot be a real result, since colours are packed as 0xRRGGBB in 24 bits.
  if (!sbReadImage(dpy, w, x, y, 1, 1, &img)) return 0xFFFFFFFFul;
  const unsigned char* p = img.at(0, 0);
  return (static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2];
}

// The glyphs of `text` as the box's font draws them: true where a glyph
// sets a pixel, within the text's ink box.
static bool sbDrawText(Display* dpy, const std::string& text, std::vector<bool>* lit, int* width,
                       int* height) {
  // The box takes its font set in the locale of the environment, as here.
  const char* current = setlocale(LC_ALL, nullptr);
  // A copy is kept because the next setlocale call may overwrite the string it returned.
  const std::string saved = current != nullptr ? current : "C";
  // Uses the environment's locale, the one the box takes its font set from.
  setlocale(LC_ALL, "");
  char** missing = nullptr;
  int missingCount = 0;
  char* fallback = nullptr;
  XFontSet fonts = XCreateFontSet(dpy, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*", &missing,
                                  &missingCount, &fallback);
  // Missing charsets are only freed; the font set is still used with what it has.
  if (missing != nullptr) XFreeStringList(missing);
  bool drawn = false;
  if (fonts != nullptr) {
    XRectangle ink, logical;
    Xutf8TextExtents(fonts, text.data(), static_cast<int>(text.size()), &ink, &logical);
    // Text without ink, such as spaces or an empty string, cannot be drawn and gives false.
    if (ink.width > 0 && ink.height > 0) {
      Window root = DefaultRootWindow(dpy);
      int screen = DefaultScreen(dpy);
      Pixmap pixmap = XCreatePixmap(dpy, root, ink.width, ink.height,
                                    static_cast<unsigned>(DefaultDepth(dpy, screen)));
      GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
      XSetForeground(dpy, gc, BlackPixel(dpy, screen));
      XFillRectangle(dpy, pixmap, gc, 0, 0, ink.width, ink.height);
      XSetForeground(dpy, gc, WhitePixel(dpy, screen));
      // Drawing at (-ink.x, -ink.y) puts the top-left of the ink box at pixel (0, 0) of the
      // pixmap.
      Xutf8DrawString(dpy, pixmap, fonts, gc, -ink.x, -ink.y, text.data(),
                      static_cast<int>(text.size()));
      XImage* xi = XGetImage(dpy, pixmap, 0, 0, ink.width, ink.height, AllPlanes, ZPixmap);
      if (xi != nullptr) {
        *width = ink.width;
        *height = ink.height;
        lit->assign(static_cast<size_t>(ink.width) * ink.height, false);
        for (int j = 0; j < ink.height; ++j) {
          for (int i = 0; i < ink.width; ++i) {
            (*lit)[static_cast<size_t>(j) * ink.width + i] = XGetPixel(xi, i, j) != BlackPixel(dpy, screen);
          }
        }
        XDestroyImage(xi);
        drawn = true;
      }
      XFreeGC(dpy, gc);
      XFreePixmap(dpy, pixmap);
    }
    XFreeFontSet(dpy, fonts);
  }
  // The saved locale is restored whether drawing succeeded or not.
  setlocale(LC_ALL, saved.c_str());
  return drawn;
}

// The pixel at (0, 0) is taken as background; every other colour counts as text. The glyph mask
// must match exactly at some offset, its unlit pixels included, so a single stray pixel inside the
// box fails that offset.
bool sbShowsText(Display* dpy, Window w, const std::string& text) {
  SbImage shown;
  std::vector<bool> lit;
  int width = 0, height = 0;
  if (!sbGrab(dpy, w, &shown) || !sbDrawText(dpy, text, &lit, &width, &height)) return false;
  const unsigned char* background = shown.at(0, 0);
  auto isText = [&](int x, int y) { return std::memcmp(shown.at(x, y), background, 3) != 0; };
  for (int y = 0; y + height <= shown.height; ++y) {
    for (int x = 0; x + width <= shown.width; ++x) {
      bool match = true;
      for (int j = 0; j < height && match; ++j) {
        for (int i = 0; i < width && match; ++i) {
          match = isText(x + i, y + j) == lit[static_cast<size_t>(j) * width + i];
        }
      }
      if (match) return true;
    }
  }
  return false;
}

bool sbWritePpm(const SbImage& img, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // P6 means binary RGB, one byte per channel with maximum 255, followed by rows top to bottom.
  std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
  size_t n = std::fwrite(img.rgb.data(), 1, img.rgb.size(), f);
  // True only if every byte was written and the file closed cleanly.
  return std::fclose(f) == 0 && n == img.rgb.size();
}

// ---- the frame watch ----------------------------------------------------------

SbFrameWatch::~SbFrameWatch() { stop(); }

bool SbFrameWatch::start(const std::string& title, std::string* err) {
  // Any earlier watch is stopped first, so there is at most one thread per watch.
  stop();
  // The watch uses a connection of its own, opened from DISPLAY. The thread owns it and closes it
  // when run ends.
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    *err = "the frame watch cannot open the display";
    return false;
  }
  if (!sbDamageReady(dpy, &damageEvent_)) {
    XCloseDisplay(dpy);
    *err = "the X server has no DAMAGE extension";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  // Reset before the thread starts, since an earlier stop left it true.
  quit_ = false;
  thread_ = std::thread([this, dpy, title] { run(dpy, title); });
  return true;
}

void SbFrameWatch::stop() {
  // Without a running thread, this only sets the flag.
  quit_ = true;
  if (thread_.joinable()) thread_.join();
}

void SbFrameWatch::note(double at) {
  // The mutex guards events_ against frames() and worstStepSince(), which are called from the
  // test's thread.
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(at);
}

void SbFrameWatch::run(Display* dpy, const std::string& title) {
  // The window is looked for from the moment the program starts, mapped or
  // not, so that its first frames are seen; and again whenever the one
  // found is destroyed, since a program may make its window anew while it
  // sets up its OpenGL context.
  Window w = 0;
  Damage damage = 0;
  double lastDamage = -1.0;
  double checked = 0.0;
  // Times are taken with sbNow, so they compare with the test's own sbNow readings.
  while (!quit_) {
    // A window destroyed before the watch could select its events sends no
    // DestroyNotify; check now and then that it is still there.
    if (w && sbNow() - checked > 0.1) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, w, &a)) {
        w = 0;
        damage = 0;
      }
      checked = sbNow();
    }
    if (!w) {
      // Unmapped windows are accepted, so the watch is in place before the first map.
      w = sbSearch(dpy, DefaultRootWindow(dpy), title, false);
      XSync(dpy, False);
      if (!w) {
        sbSleepMs(2);
        continue;
      }
      // StructureNotify brings MapNotify and DestroyNotify for this window.
      XSelectInput(dpy, w, StructureNotifyMask);
      damage = XDamageCreate(dpy, w, XDamageReportNonEmpty);
      XWindowAttributes a;
      // A window already mapped when found counts as one frame, since its MapNotify came before
      // the watch.
      if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) note(sbNow());
      XSync(dpy, False);
    }
    while (w && XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      // Skips events of other windows, such as a destroyed earlier one, while damage notices pass
      // whatever drawable they name.
      if (ev.xany.window != w && ev.type != damageEvent_ + XDamageNotify) continue;
      if (ev.type == MapNotify) {
        note(sbNow());
      } else if (ev.type == DestroyNotify) {
        w = 0;
        // The damage object is not destroyed here, since the server freed it with its window.
        damage = 0;  // went with the window
      } else if (ev.type == damageEvent_ + XDamageNotify) {
        // Updates within a few milliseconds of each other are one frame.
        double at = sbNow();
        // Updates within 3 ms of the last update count as one frame, the same grouping sbFrameRate
        // uses.
        if (lastDamage < 0 || at - lastDamage > 0.003) note(at);
        lastDamage = at;
        XDamageSubtract(dpy, damage, None, None);
        XFlush(dpy);
      }
    }
    pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, 5);
  }
  // Runs only once quit_ is set; the connection ends with the thread.
  if (damage) XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
}

long SbFrameWatch::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // One event per map notice or damage burst.
  return static_cast<long>(events_.size());
}

// -1 lets in every event timed later than -1 on the steady clock.
double SbFrameWatch::worstStep() const { return worstStepSince(-1.0); }

// The worst time spanned by two consecutive steps, events_[j] - events_[j - 2], with the first
// pair taken alone. For times 0, 0.1, 0.15 and 0.5 this gives 0.1, 0.15 and 0.4, so the result is
// 0.4. Only steps ending after `since` count, and fewer than two events give 0.
double SbFrameWatch::worstStepSince(double since) const {
  std::lock_guard<std::mutex> lock(mutex_);
  double worst = 0.0;
  for (size_t j = 1; j < events_.size(); ++j) {
    if (events_[j] <= since) continue;
    size_t i = j >= 2 ? j - 2 : 0;
    worst = std::max(worst, events_[j] - events_[i]);
  }
  return worst;
}
