/*
 * One test that succeeds by itself once the program links.
 */
#include <gtest/gtest.h>
TEST(AppShellBuild, Links) { SUCCEED(); }
