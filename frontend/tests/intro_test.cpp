// The intro movie's stop callback: a key waiting in the key queue stops the
// clip (and is taken, so it does not reach the menus); with no key and no
// pad button the clip plays on.
#include <gtest/gtest.h>

#include "frontend/standin_intro.h"
#include "platform/window.h"

namespace {

TEST(IntroStop, AKeyPressStopsTheIntroOnce) {
  while (getkey() != 0) {
  }
  EXPECT_EQ(FE_standinIntroStop(), 0);
  queuekey(' ', 0x39);
  queuekey('a', 0x1E);
  EXPECT_EQ(FE_standinIntroStop(), 1);
  EXPECT_EQ(peekkey(), 0u);
  EXPECT_EQ(FE_standinIntroStop(), 0);
}

}  // namespace
