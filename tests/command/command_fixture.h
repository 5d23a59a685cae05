// Runs the built program in a home of its own against a fresh test relay, and
// reads back what reached the relay and the log.
#pragma once

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace command_test {

// The default prompt with `to_lang` and `numb` filled in.
std::string default_prompt(const std::string& to_lang = "中文", const std::string& numb = "3");

// The messages of the log records of `level` ("ERROR", "WARNING", ...) in `err`.
std::vector<std::string> records(const std::string& err, const std::string& level);

// The green, bold hint of an empty source text, without its styling.
inline constexpr const char* empty_hint =
    "Either supply some text from the terminal or set -c (--clipb) to translate clipboard content (make sure the "
    "clipboard is not empty).";

class command_fixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // The environment of a run: PATH, HOME, LANG, the relay, LOGURU_LEVEL=DEBUG, no display.
  std::map<std::string, std::string> env() const;

  test_support::run_result run(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                               std::optional<std::string> input = std::nullopt) const;
  test_support::run_result run(const std::vector<std::string>& args) const { return run(args, env()); }

  // The relay answers every request with `reply` as text, or as any JSON value.
  void answer_with(const std::string& reply);
  void answer_with_value(const nlohmann::json& reply);

  // The chat message of the n-th request that reached the relay.
  std::string sent_message(std::size_t n = 0) const;

  test_support::scratch_dir home_;
  test_support::test_relay relay_;
};

}  // namespace command_test
