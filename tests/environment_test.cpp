// SPDX-License-Identifier: MIT
#include "displays/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Environment, AVariableSetToNothingCountsAsNotSet) {
  constexpr const char* kName = "ORBIT_ENVIRONMENT_TEST";
  unsetenv(kName);
  EXPECT_EQ(displays::envValue(kName), nullptr);
  EXPECT_FALSE(displays::envSet(kName));
  setenv(kName, "", 1);
  EXPECT_EQ(displays::envValue(kName), nullptr);
  EXPECT_FALSE(displays::envSet(kName));
  setenv(kName, "localhost:10", 1);
  ASSERT_NE(displays::envValue(kName), nullptr);
  EXPECT_EQ(std::string(displays::envValue(kName)), "localhost:10");
  EXPECT_TRUE(displays::envSet(kName));
  unsetenv(kName);
}

}  // namespace
