// The exit steps: last registered first, each once; a failing step is reported
// by name and the later ones still run; the status passes through.
#include "platform/exit_steps.h"
#include "tests/support/captured_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing::HasSubstr;

TEST(ExitSteps, LastRegisteredFirstAndAFailureStopsNothing) {
  const test_support::captured_stream err(platform::std_stream::error);

  std::string order;
  platform::register_exit_step("logger.remove", [&] { order += "logger "; });
  platform::register_exit_step("colour reset", [&] { order += "colour "; });
  platform::register_exit_step("save_conversation_id", [&] {
    order += "save ";
    throw std::runtime_error("cannot write '/h/.cache/lingofold/conversation_id': Permission denied");
  });
  EXPECT_EQ(platform::run_exit_steps(2), 2);
  EXPECT_EQ(order, "save colour logger ");
  EXPECT_THAT(err.text(), HasSubstr("save_conversation_id"));
  EXPECT_THAT(err.text(), HasSubstr("cannot write '/h/.cache/lingofold/conversation_id': Permission denied"));

  // Each step runs once.
  order.clear();
  EXPECT_EQ(platform::run_exit_steps(0), 0);
  EXPECT_EQ(order, "");
}

}  // namespace
