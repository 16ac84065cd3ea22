// Start-up's window rules: which windows are remembered, and the start minimised.
#include "app/window_rules.hpp"

#include <gtest/gtest.h>

namespace vorn::host {
namespace {

TEST(WindowRules, RememberOnlyTheMainKindOfWindow) {
  EXPECT_TRUE(windowStateFilter("main"));
  EXPECT_FALSE(windowStateFilter("customer"));
  EXPECT_FALSE(windowStateFilter("print-job-3"));
  EXPECT_TRUE(windowStateFilter("print-job"));  // 9 bytes: not a print window's label
  EXPECT_TRUE(hasMinimizedFlag({"vorn-pos", "--minimized"}));
  EXPECT_TRUE(hasMinimizedFlag({"vorn-pos", "--other", "--minimized"}));
  EXPECT_FALSE(hasMinimizedFlag({"vorn-pos", "--MINIMIZED"}));
  EXPECT_FALSE(hasMinimizedFlag({"vorn-pos", "--minimized=1"}));
  EXPECT_FALSE(hasMinimizedFlag({"--minimized"}));  // the program path itself does not count
}

}  // namespace
}  // namespace vorn::host
