// The headless run (scripts/headless-run.sh) with stand-ins for the
// program: a program that opens its window, one that shows the error box,
// one that ends at once, and ones that never end. However the program
// behaves, the run ends, with the code and the report that fit, and leaves
// no program behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "x11.h"

namespace {

// The stand-in's folder and the picture, relative to the run's folder.
const char kBin[] = "bin";
const char kPicture[] = "shot.png";

// Starts the headless run of `program`, a shell script that becomes the
// stand-in's "sparkbench". The run's error stream goes with its output.
// `before` is shell text run first in the run's folder.
bool startRun(SbChild* c, const std::string& program, std::string* err,
              const std::string& before = "") {
  auto prepare = [&](const std::string& dir) {
    const std::string bin = dir + "/" + kBin;
    if (mkdir(bin.c_str(), 0755) != 0) return false;
    std::ofstream out(bin + "/sparkbench");
    out << "#!/bin/sh\n" << program << "\n";
    out.close();
    return out.good() && chmod((bin + "/sparkbench").c_str(), 0755) == 0;
  };
  const std::string command = before + "exec /bin/bash " SB_HEADLESS_RUN " " + kBin + " " +
                              kPicture + " 2>&1";
  return sbStart(c, "/bin/bash", false, {"-c", command}, err, prepare);
}

std::string helper() { return sbBinDir() + "/platform_layer_helper"; }

// The process id the stand-in wrote to bin/pid, or 0.
pid_t programId(const SbChild& c) {
  const long pid = std::strtol(sbReadFile(c.dir + "/" + kBin + "/pid").c_str(), nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Whether that process is gone.
bool programGone(const SbChild& c) {
  const pid_t pid = programId(c);
  return pid != 0 && sbWaitFor([&] { return kill(pid, 0) != 0 && errno == ESRCH; }, 5.0);
}

// A run that ends within `seconds`; its output then in *out. A run that
// does not is ended by ending the stand-in, which lets the run stop its
// server.
bool ends(SbChild* c, double seconds, std::string* out) {
  const bool ended = sbWaitExit(c, seconds);
  if (!ended && programId(*c) != 0) {
    kill(programId(*c), SIGKILL);
    sbWaitExit(c, 10.0);
  }
  sbKill(c);
  *out = sbReadFile(c->outPath);
  return ended;
}

bool isPng(const std::string& path) { return sbReadFile(path).rfind("\x89PNG", 0) == 0; }

TEST(HeadlessRun, ProgramIsPicturedAndEndedWithEscape) {
  SbChild c;
  std::string err, out;
  ASSERT_TRUE(startRun(&c, "exec ./sparkbench.real", &err,
                       std::string("ln -s ") + sbBinDir() + "/sparkbench bin/sparkbench.real && cp " +
                           sbBinDir() + "/particle.qtf bin/ && "))
      << err;
  ASSERT_TRUE(ends(&c, 60.0, &out)) << out;
  EXPECT_EQ(c.exitCode, 0) << out;
  EXPECT_NE(out.find("sparkbench ended with exit code 0."), std::string::npos) << out;
  EXPECT_TRUE(isPng(c.dir + "/" + kPicture));
  bool fpsLog = false;
  sbReadFile(c.dir + "/" + kBin + "/fps.log", &fpsLog);
  EXPECT_TRUE(fpsLog) << "the program did not run in its folder";
  sbRemoveFolder(&c);
}

TEST(HeadlessRun, ErrorBoxIsPicturedAnsweredAndTheRunEndsWithOne) {
  SbChild c;
  std::string err, out;
  ASSERT_TRUE(startRun(&c, "exec " + helper() + " box.log refused", &err)) << err;
  ASSERT_TRUE(ends(&c, 60.0, &out)) << out;
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(out.find("showed an error box (answered) and ended with exit code 1"), std::string::npos)
      << out;
  EXPECT_TRUE(isPng(c.dir + "/" + kPicture));
  // The call that showed the box returned once the box was answered.
  EXPECT_EQ(sbReadFile(c.dir + "/" + kBin + "/box.log"), "returned 1\n");
  sbRemoveFolder(&c);
}

TEST(HeadlessRun, ProgramThatEndsWithoutAWindowIsReported) {
  SbChild c;
  std::string err, out;
  ASSERT_TRUE(startRun(&c, "exit 3", &err)) << err;
  ASSERT_TRUE(ends(&c, 60.0, &out)) << out;
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(out.find("did not open its window (exit code 3)"), std::string::npos) << out;
  sbRemoveFolder(&c);
}

// The run looks for a window or a box for 20 seconds, waits 5 more for the
// program to end, asks it to end and, as it ignores that, ends it.
TEST(HeadlessRun, ProgramThatNeitherOpensAWindowNorEndsIsStopped) {
  SbChild c;
  std::string err, out;
  ASSERT_TRUE(startRun(&c, "trap '' TERM\necho $$ > pid\nexec sleep 1000", &err)) << err;
  ASSERT_TRUE(ends(&c, 90.0, &out)) << "the run did not end: " << out;
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(out.find("did not open its window and did not end; stopping it"), std::string::npos)
      << out;
  EXPECT_TRUE(programGone(c));
  sbRemoveFolder(&c);
}

TEST(HeadlessRun, ProgramThatDoesNotEndOnceItsBoxIsAnsweredIsStopped) {
  SbChild c;
  std::string err, out;
  ASSERT_TRUE(startRun(&c, "echo $$ > pid\n" + helper() + " box.log refused\nexec sleep 1000", &err))
      << err;
  ASSERT_TRUE(ends(&c, 60.0, &out)) << "the run did not end: " << out;
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(out.find("showed an error box (answered) and did not end; stopping it"),
            std::string::npos)
      << out;
  EXPECT_EQ(sbReadFile(c.dir + "/" + kBin + "/box.log"), "returned 1\n");
  EXPECT_TRUE(programGone(c));
  sbRemoveFolder(&c);
}

// Every tool the run uses is looked for first: here the one that finds the
// error box is missing from the path.
TEST(HeadlessRun, MissingToolIsNamedBeforeAnythingRuns) {
  SbChild c;
  std::string err, out;
  ASSERT_TRUE(startRun(&c, "touch started", &err,
                       "mkdir tools && for t in dirname Xvfb xdotool import; do "
                       "ln -s \"$(command -v $t)\" tools/ || exit 9; done && PATH=$PWD/tools "))
      << err;
  ASSERT_TRUE(ends(&c, 60.0, &out)) << out;
  EXPECT_EQ(c.exitCode, 1) << out;
  EXPECT_NE(out.find("xwininfo is missing"), std::string::npos) << out;
  bool started = true;
  sbReadFile(c.dir + "/" + kBin + "/started", &started);
  EXPECT_FALSE(started);
  sbRemoveFolder(&c);
}

}  // namespace
