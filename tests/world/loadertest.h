// A GL test fixture for the file loaders: a scratch folder, the heap seam's
// failure switch off around each test, and a check that the test left no
// file open.
#ifndef SB_LOADERTEST_H
#define SB_LOADERTEST_H

#include "glcontext.h"
#include "vyxmem.h"
#include "worldfiles.h"

class LoaderGlTest : public GlTest {
 protected:
  ScratchDir dir;
  int filesBefore = 0;

  void SetUp() override {
    GlTest::SetUp();
    vyxMemFailAt(0);
    filesBefore = openFileCount();
  }
  void TearDown() override {
    vyxMemFailAt(0);
    EXPECT_EQ(openFileCount(), filesBefore) << "a file was left open";
    GlTest::TearDown();
  }
};

#endif
