// The retry of a busy clipboard, on a fake clock: how often, how long, which error.
#include "platform/clipboard.h"
#include "platform/clipboard_retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::clipboard_error;

// A clock that moves only when the loop pauses, or when an attempt takes time.
struct fake_clock {
  // Starts at the clock's zero point, so its distance from there is the time the test has
  // simulated.
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> pauses;

  // Both functions hold a pointer to this object, so it must stay in place for as long as the
  // returned clock is used.
  platform::retry_clock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds pause) {
              pauses.push_back(pause);
              now += pause;
            }};
  }
};

// Fails `failures` times (each taking `cost`), then succeeds.
struct busy_clipboard {
  int failures;
  std::chrono::milliseconds cost;
  // A reference, so the cost of an attempt moves the same clock that the retry loop reads.
  fake_clock& time;
  int attempts = 0;

  // A text means failure and nullopt success. The text carries the attempt's number, counted from
  // 1, so a test can tell which error was reported.
  std::optional<std::string> operator()() {
    ++attempts;
    time.now += cost;
    if (attempts <= failures) return "busy #" + std::to_string(attempts);
    return std::nullopt;
  }
};

TEST(ClipboardRetry, FreeClipboardIsOpenedOnceWithoutPause) {
  fake_clock time;
  busy_clipboard clipboard{0, 0ms, time};
  // std::ref keeps the count in this object; a copied callable would leave attempts at 0 here.
  platform::retry_clipboard(std::ref(clipboard), {}, time.clock());
  EXPECT_EQ(clipboard.attempts, 1);
  EXPECT_TRUE(time.pauses.empty());
}

TEST(ClipboardRetry, ClipboardHeldForAMomentIsRetriedEveryTenMilliseconds) {
  fake_clock time;
  busy_clipboard clipboard{7, 0ms, time};
  platform::retry_clipboard(std::ref(clipboard), {}, time.clock());
  EXPECT_EQ(clipboard.attempts, 8);
  EXPECT_EQ(time.pauses, std::vector<std::chrono::milliseconds>(7, 10ms));
}

TEST(ClipboardRetry, GivesUpOnceHalfASecondHasPassedSinceTheFirstAttempt) {
  fake_clock time;
  busy_clipboard clipboard{1000, 0ms, time};
  try {
    platform::retry_clipboard(std::ref(clipboard), {}, time.clock());
    FAIL() << "no error";
  } catch (const clipboard_error& exc) {
    // Attempts at 0, 10, ..., 500 ms: the one at 500 is the last.
    EXPECT_EQ(clipboard.attempts, 51);
    // The last error is the one thrown, not the first.
    EXPECT_STREQ(exc.what(), "busy #51");
  }
  EXPECT_EQ(time.now - std::chrono::steady_clock::time_point{}, 500ms);
}

TEST(ClipboardRetry, SlowAttemptsCountTowardsTheHalfSecond) {
  fake_clock time;
  busy_clipboard clipboard{1000, 200ms, time};
  // The time runs from before the first attempt. Measured from its end, 620 - 200 = 420 ms would
  // still be under the limit and allow a fourth attempt.
  EXPECT_THROW(platform::retry_clipboard(std::ref(clipboard), {}, time.clock()), clipboard_error);
  // 200, 410 (after a pause), 620: past the limit.
  EXPECT_EQ(clipboard.attempts, 3);
}

TEST(ClipboardRetry, SuccessJustBeforeTheLimitCounts) {
  fake_clock time;
  // Fifty failures and fifty pauses of 10 ms put the successful attempt at exactly 500 ms; one
  // more failure would have ended in the error.
  busy_clipboard clipboard{50, 0ms, time};
  platform::retry_clipboard(std::ref(clipboard), {}, time.clock());
  EXPECT_EQ(clipboard.attempts, 51);
}

// A thrown exception is no failed attempt: it is neither retried nor turned into a
// clipboard_error, so an interruption can leave the loop.
TEST(ClipboardRetry, WhatAnAttemptThrowsPassesThroughAtOnce) {
  fake_clock time;
  int attempts = 0;
  struct interrupted {};
  EXPECT_THROW(platform::retry_clipboard(
                   [&]() -> std::optional<std::string> {
                     ++attempts;
                     throw interrupted{};
                   },
                   {}, time.clock()),
               interrupted);
  EXPECT_EQ(attempts, 1);
}

TEST(ClipboardRetry, WindowsOpeningThatNeverSucceeds) {
  fake_clock time;
  const auto open_clipboard = []() -> std::optional<std::string> {
    return platform::open_clipboard_failure("Access is denied.");
  };
  try {
    // The interval and limit are spelled out here. The thrown error carries the text of the failed
    // attempt unchanged.
    platform::retry_clipboard(open_clipboard, {10ms, 500ms}, time.clock());
    FAIL() << "no error";
  } catch (const clipboard_error& exc) {
    EXPECT_STREQ(exc.what(), "Error calling OpenClipboard (Access is denied.)");
  }
}

}  // namespace
