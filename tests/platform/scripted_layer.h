// Fixture for tests of the LL layer over the scripted platform stand-in:
// every case starts from an empty layer and a fresh platform.
#ifndef TESTS_PLATFORM_SCRIPTED_LAYER_H
#define TESTS_PLATFORM_SCRIPTED_LAYER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/scripted.h"
#include "ll.h"
#include "llgl.h"
#include "vyxmem.h"

namespace script = llhost::script;

inline const char kProgramTitle[] = "VYX Particle Test  By: Quarnfelt";

// Puts every variable of the layer back to its start value.
inline void llResetLayerState() {
  llInstance = nullptr;
  llWindow = nullptr;
  llDC = nullptr;
  llRC = nullptr;
  llWindowX = llWindowY = llWidth = llHeight = 0;
  llFullscreen = 0;
  llDirectInput = nullptr;
  llKeyboard = nullptr;
  llMouse = nullptr;
  if (llKeyBuffer != nullptr) vyxFree(llKeyBuffer);
  llKeyBuffer = nullptr;
  llMouseX = llMouseY = llHomeX = llHomeY = 0;
  llButtons = llLastButtons = 0;
}

class ScriptedLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    llResetLayerState();
    script::reset();
    script::setClock(0);
    vyxMemFailAt(0);
  }
  void TearDown() override {
    vyxMemFailAt(0);
    llResetLayerState();
    script::reset();
  }
  // The calls made since the given number of calls had been recorded.
  static std::vector<std::string> callsSince(size_t start) {
    const std::vector<std::string>& all = script::calls();
    return std::vector<std::string>(all.begin() + static_cast<long>(start), all.end());
  }
};

#endif
