// The whole program, start-up to exit: each run with its own HOME and working
// folder, against the test relay on 127.0.0.1.
#include "lingofold/id_file.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using lingofold::pickle_conversation_id;
using testing::HasSubstr;
using testing::Not;

// The fixed 1 is the version digit, and the group after it must start with 8, 9, a or b, the
// variant bits of a standard UUID. A random UUID, version 4, would not match.
const std::regex uuid_v1("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// The part of the record from the padded level to the function name; the line number after it is
// left open so that edits to the source do not break the tests.
const std::string failed_load_record = "DEBUG    | lingofold:<module>:";
const std::string failed_load_message = " -  Failed loading conversation id: ";

// Each test gets its own scratch folder, relay and options, all built before the constructor body
// uses them. A test shapes the environment and files, calls run, and then looks at the status, the
// error text, the id file and the requests the relay received.
class StartupProcess : public testing::Test {
 protected:
  StartupProcess() {
    fs::create_directories(home());
    fs::create_directories(work());
    options.env = base_env(home().string());
    // Applied after the base environment, so the relay's entries win where both name a variable.
    for (const auto& [name, value] : relay_env(relay)) options.env[name] = value;
    options.cwd = work().string();
    // The answer for tests that script none: it carries conv-1, which is then the id expected in
    // the file after a successful run.
    relay.script({{.body = event_stream_answer("Good morning", "conv-1")}});
  }

  fs::path home() const { return scratch.path() / "home"; }
  // Kept apart from HOME, so a .env in the working folder and the cache under HOME can be changed
  // independently.
  fs::path work() const { return scratch.path() / "work"; }
  fs::path id_file() const { return home() / ".cache" / "lingofold" / "conversation_id"; }

  // Creates the folder first, as a fresh HOME has no .cache. The relative path written here must
  // stay the same place that id_file names.
  void put_id_file(const std::string& bytes) const {
    fs::create_directories(id_file().parent_path());
    scratch.write("home/.cache/lingofold/conversation_id", bytes);
  }
  std::string id_file_bytes() const { return read_file(id_file()); }

  // Replaces only the arguments. Environment changes stay in options, so a later run in the same
  // test inherits them unless the test resets them.
  run_result run(std::vector<std::string> args) {
    options.args = std::move(args);
    return run_lingofold(options);
  }

  // The conversation id that the n-th request carried, or nothing when it had none.
  std::optional<std::string> request_conversation_id(std::size_t n) const {
    const auto requests = relay.requests();
    // Throws instead of returning nothing, so that a request that was never made cannot pass for
    // one without an id.
    if (n >= requests.size()) throw std::runtime_error("no request " + std::to_string(n));
    const auto body = nlohmann::json::parse(requests[n].body);
    // Only an absent key counts as no id. A JSON null would make the conversion to text throw, so
    // sending null fails the test.
    if (!body.contains("conversation_id")) return std::nullopt;
    return body["conversation_id"].get<std::string>();
  }

  // Returns the first header with exactly this spelling. A missing header gives a readable marker
  // that shows up in the failed comparison, while a missing request throws.
  std::string header(std::size_t n, const std::string& name) const {
    const auto requests = relay.requests();
    for (const auto& [field, value] : requests.at(n).headers) {
      if (field == name) return value;
    }
    return "(no " + name + ")";
  }

  scratch_dir scratch;
  test_relay relay;
  run_options options;
};

// ---------------------------------------------------------------------------
// The id file from one run to the next

TEST_F(StartupProcess, FirstRunWithoutCacheThenTheNextRunContinuesTheConversation) {
  // Level 10 lets debug records through; the failed load and the save are reported only at that
  // level.
  options.env["LOGLEVEL"] = "10";
  ASSERT_FALSE(fs::exists(home() / ".cache"));

  const auto first = run({"hello"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr(failed_load_message));
  EXPECT_THAT(first.err, HasSubstr(id_file().string()));
  // The first request carries the UUID text that the start-up made.
  const auto made = request_conversation_id(0);
  // Stops here if the request had no id, since the next line dereferences it.
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(std::regex_match(*made, uuid_v1)) << *made;
  // At exit the file holds the reply's id.
  EXPECT_EQ(id_file_bytes(), pickle_conversation_id("conv-1"));
  EXPECT_THAT(first.err, HasSubstr(" -  ns.conversation_id: conv-1 saved\n"));

  relay.script({{.body = event_stream_answer("Good evening", "conv-2")}});
  const auto second = run({"good evening"});
  ASSERT_EQ(second.status, 0) << second.err;
  // The relay counts requests across runs, so the second run's request has index 1. It carries the
  // id that the first run saved, not a new UUID.
  EXPECT_EQ(request_conversation_id(1), "conv-1");
  EXPECT_THAT(second.err, Not(HasSubstr(failed_load_message)));
  EXPECT_EQ(id_file_bytes(), pickle_conversation_id("conv-2"));
}

// Uses runs that end before any request, to show that saving depends on the start-up having
// finished and not on a conversation.
TEST_F(StartupProcess, EveryEndAfterTheStartUpSavesTheId) {
  struct end_case {
    std::string name;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<end_case> cases = {
      {"--help", {"--help"}, 0},
      {"--version", {"--version"}, 0},
      {"a usage error", {"--bogus"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would load the UUID saved by the first and would not test a
    // fresh one.
    fs::remove_all(home() / ".cache");
    const auto result = run(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    // A fresh HOME: the UUID text made at start-up, in the 51-byte form.
    const std::string bytes = id_file_bytes();
    // 13 bytes of head, 36 of UUID text and 2 of ending make 51. The check stops the test on
    // another size, because the substr calls below rely on it.
    ASSERT_EQ(bytes.size(), 51u);
    // The length is given explicitly because the head contains zero bytes; a plain literal would
    // end at the first of them.
    EXPECT_EQ(bytes.substr(0, 13), std::string("\x80\x04\x95\x28\0\0\0\0\0\0\0\x8c\x24", 13));
    EXPECT_TRUE(std::regex_match(bytes.substr(13, 36), uuid_v1)) << bytes.substr(13, 36);
    EXPECT_EQ(bytes.substr(49), "\x94\x2e");
  }
  EXPECT_TRUE(relay.requests().empty());

  // A loaded id is written back unchanged.
  put_id_file(pickle_conversation_id("kept"));
  EXPECT_EQ(run({"--help"}).status, 0);
  EXPECT_EQ(id_file_bytes(), pickle_conversation_id("kept"));
}

TEST_F(StartupProcess, PickledNullGivesARequestWithoutConversationId) {
  options.env["LOGLEVEL"] = "10";
  // A saved null differs from a missing file: no UUID is made, the request goes out without an id,
  // and the same four bytes are written back when the reply has none either.
  put_id_file("\x80\x04\x4e\x2e");
  relay.script({{.body = event_stream_answer_null_id("Good morning")}});
  const auto result = run({"hello"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(request_conversation_id(0), std::nullopt);
  EXPECT_THAT(result.err, Not(HasSubstr(failed_load_message))) << "null is a saved id, not a failure";
  EXPECT_EQ(id_file_bytes(), "\x80\x04\x4e\x2e");
  EXPECT_THAT(result.err, HasSubstr(" -  ns.conversation_id: null saved\n"));
}

TEST_F(StartupProcess, UnreadableIdFileGivesAFreshIdAndIsReplaced) {
  options.env["LOGLEVEL"] = "10";
  // The content is well-formed but neither text nor null, so it is handled like a failed load and
  // the file is overwritten at exit.
  put_id_file("\x80\x04\x4b\x05\x2e");  // the pickled number 5
  const auto result = run({"hello"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr(failed_load_record));
  const auto made = request_conversation_id(0);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(std::regex_match(*made, uuid_v1)) << *made;
  EXPECT_EQ(id_file_bytes(), pickle_conversation_id("conv-1"));
}

// ---------------------------------------------------------------------------
// Start-up failures: status 1, and the id file as it was

TEST_F(StartupProcess, FolderOfTheIdFileCannotBeMade) {
  struct blocked_case {
    std::string name;
    std::string file;  // a file where a folder should be
  };
  // The block sits at two depths, so that creating either folder of the path can be the step that
  // fails.
  const std::vector<blocked_case> cases = {
      {"a file named lingofold in .cache", "home/.cache/lingofold"},
      {"a file named .cache", "home/.cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file together with any folder around it; on the first pass there
    // is nothing to remove, which is no error.
    fs::remove_all(home() / ".cache");
    scratch.write(c.file, "not a folder");
    const auto result = run({"hello"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr((scratch.path() / c.file).string()));
    EXPECT_EQ(scratch.read(c.file), "not a folder");
    EXPECT_THAT(result.err, Not(HasSubstr("save_conversation_id"))) << "the exit hook did not exist yet";
  }
  EXPECT_TRUE(relay.requests().empty());
}

TEST_F(StartupProcess, LoguruLevel) {
  // Holds a token and an invalid level. If the file were read, the token would let the run go on
  // to a request, so the refusal below shows that it was not.
  scratch.write("work/.env", "OPENAI_ACCESS_TOKEN=from-dotenv\nLOGURU_LEVEL=nonsense\n");
  // Leaves the .env file as the only source of a token.
  options.env.erase("OPENAI_ACCESS_TOKEN");

  // Present and valid: debug records from the start, the .env file unread.
  options.env["LOGURU_LEVEL"] = "DEBUG";
  put_id_file("\x78\x9c");  // unreadable, so the start-up writes its debug record
  auto result = run({"hello"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr(failed_load_record));
  EXPECT_THAT(result.err, HasSubstr("acceses_token is None, cant proceed")) << "the token only in .env is not read";
  EXPECT_TRUE(relay.requests().empty());
  EXPECT_EQ(id_file_bytes().size(), 51u) << "the exit hook saved the fresh id";

  // Present and not a level name exactly as written.
  put_id_file(pickle_conversation_id("before"));
  // The empty value is included because a variable that is present but empty is not treated as
  // absent: it is looked up as a level name and refused.
  for (const std::string value : {"debug", "10", ""}) {
    SCOPED_TRACE("LOGURU_LEVEL='" + value + "'");
    options.env["LOGURU_LEVEL"] = value;
    result = run({"hello"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Level '" + value + "' does not exist"));
    // The file keeps its old content in each case, so the start-up ends without the save that
    // replaced it in the run before.
    EXPECT_EQ(id_file_bytes(), pickle_conversation_id("before"));
  }
  EXPECT_TRUE(relay.requests().empty());
}

// The level is checked before the cache folder is made, so a refused start leaves a fresh HOME
// untouched, even for --help.
TEST_F(StartupProcess, LoguruLevelRejectedOnAFreshHomeMakesNoFolder) {
  options.env["LOGURU_LEVEL"] = "info";
  const auto result = run({"--help"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_FALSE(fs::exists(home() / ".cache"));
}

TEST_F(StartupProcess, LogLevelDecidesTheDebugRecords) {
  // Absent: INFO, so neither the failed load nor the save is recorded.
  auto result = run({"--help"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, Not(HasSubstr(failed_load_message)));
  EXPECT_THAT(result.err, Not(HasSubstr("saved")));

  // The first run saved an id that the second would load without trouble. Removing it makes the
  // load fail again, so that there is a record to look for.
  fs::remove_all(home() / ".cache");
  options.env["LOGLEVEL"] = "10";
  result = run({"--help"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr(failed_load_message));
  EXPECT_THAT(result.err, HasSubstr(" saved\n"));
}

TEST_F(StartupProcess, NegativeLogLevelEndsTheStartUp) {
  put_id_file(pickle_conversation_id("before"));
  // An empty second member stands for the environment case; otherwise it is the text of the .env
  // file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"in the environment", ""},
      {"in the .env file", "LOGLEVEL=-5\n"},
  };
  for (const auto& [name, dotenv] : cases) {
    SCOPED_TRACE(name);
    if (dotenv.empty()) {
      options.env["LOGLEVEL"] = "-5";
      // Nothing is there on the first pass, and remove just returns false then.
      fs::remove(work() / ".env");
    } else {
      // Needed because a value in the environment wins over the file; the -5 from the case before
      // would otherwise hide the one under test.
      options.env.erase("LOGLEVEL");
      scratch.write("work/.env", dotenv);
    }
    const auto result = run({"hello"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Invalid level value, it should be a positive integer, not: -5"));
    EXPECT_EQ(id_file_bytes(), pickle_conversation_id("before"));
  }
  EXPECT_TRUE(relay.requests().empty());
}

TEST_F(StartupProcess, AccessTokenFromTheDotEnvFile) {
  // A LOGURU_LEVEL in the file comes too late to count.
  scratch.write("work/.env", "OPENAI_ACCESS_TOKEN=from-dotenv\nLOGURU_LEVEL=nonsense\n");
  options.env.erase("OPENAI_ACCESS_TOKEN");
  auto result = run({"hello"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(header(0, "Authorization"), "Bearer from-dotenv");

  // The .env file still holds its own token, so this run shows which of the two wins.
  options.env["OPENAI_ACCESS_TOKEN"] = "from-environment";
  result = run({"hello"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(header(1, "Authorization"), "Bearer from-environment");
}

TEST_F(StartupProcess, DotEnvThatIsNotUtf8EndsTheStartUp) {
  put_id_file(pickle_conversation_id("before"));
  // Neither 0xFF nor 0xFE can occur in UTF-8, so the load fails as a whole and the token on the
  // same line is not used.
  scratch.write("work/.env", "OPENAI_ACCESS_TOKEN=\xff\xfe\n");
  const auto result = run({"hello"});
  EXPECT_EQ(result.status, 1) << result.err;
  // The package's own error record, then the report of the start-up.
  EXPECT_THAT(result.err, testing::StartsWith("[E "));
  EXPECT_THAT(result.err, HasSubstr(" set_loglevel:"));
  EXPECT_EQ(id_file_bytes(), pickle_conversation_id("before"));
  EXPECT_TRUE(relay.requests().empty());
}

// ---------------------------------------------------------------------------
// A save that fails: reported, the status as the run set it

TEST_F(StartupProcess, SaveCutShortLeavesThePreviousIdFile) {
  put_id_file(pickle_conversation_id("before"));
  // An id this long makes the new content exceed the limit while the old one stays well below it.
  // Text over 255 bytes needs a four-byte length in the pickle format, so 300 characters take 18
  // more bytes and give 318.
  relay.script({{.body = event_stream_answer("Good morning", std::string(300, 'n'))}});
  options.file_size_limit = 100;  // the new content is 318 bytes
  const auto result = run({"hello"});
  // The failed save is reported but does not change the status that the run had already earned.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("save_conversation_id"));
  EXPECT_THAT(result.err, HasSubstr(id_file().string()));
  EXPECT_THAT(result.err, HasSubstr("File too large"));
  EXPECT_EQ(id_file_bytes(), pickle_conversation_id("before"));
  int entries = 0;
  // Counts whatever lies beside the id file, so a leftover temporary file under any name would be
  // noticed.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(id_file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no partial file stays behind";
}

TEST_F(StartupProcess, IdFileThatCannotBeWrittenAtExit) {
  // Root ignores permission bits, so as root a folder takes the id file's place.
  struct sabotage_case {
    std::string name;
    std::string system_text;
    // Changes the file system while the run is waiting for its answer. The function refers to the
    // fixture, so it must not outlive the test.
    std::function<void()> apply;
  };
  // Each case has a different system error, which shows that the report carries the actual cause.
  // The removed folder is not made again at exit, so the save fails there too.
  std::vector<sabotage_case> cases = {
      {"a folder in the id file's place", "Is a directory",
       [&] {
         fs::remove(id_file());
         fs::create_directory(id_file());
       }},
      {"the id file's folder removed", "No such file or directory",
       [&] { fs::remove_all(id_file().parent_path()); }},
  };
  // The read-only case would save successfully as root, so it is added only for other users.
  if (::geteuid() != 0) {
    cases.push_back({"the id file made read-only", "Permission denied",
                     [&] { fs::permissions(id_file(), fs::perms::owner_read | fs::perms::group_read); }});
  }

  // While a relay holds its answer back, the test changes the file; an interrupt
  // then ends the run (status 1), and the exit hook finds it changed. Each case
  // has its own relay, as a held answer keeps a relay busy.
  options.env["LOGLEVEL"] = "10";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_relay holding;
    // Much longer than the 20 seconds the test is willing to wait below, so no answer can arrive
    // before the interrupt.
    holding.script({{.pause_before = std::chrono::milliseconds(60000)}});
    // Points this run at the case's own relay instead of the fixture's.
    for (const auto& [name, value] : relay_env(holding)) options.env[name] = value;
    fs::remove_all(home() / ".cache");
    put_id_file(pickle_conversation_id("before"));
    options.args = {"hello"};
    // Started without waiting for its end, as the test has to act while it runs.
    child process(lingofold_binary(), options);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The arrival of the request is the signal that the start-up is over and the id has been read;
    // changing the file sooner would make the load fail instead of the save.
    while (holding.requests().empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(holding.requests().empty()) << "the run made no request";
    // Must come before the interrupt, or the exit hook could save before the change takes effect.
    c.apply();
    process.send_signal(SIGINT);
    const auto result = process.wait();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Aborted."));
    EXPECT_THAT(result.err, HasSubstr("save_conversation_id"));
    EXPECT_THAT(result.err, HasSubstr(id_file().string()));
    EXPECT_THAT(result.err, HasSubstr(c.system_text));
    EXPECT_THAT(result.err, Not(HasSubstr(" saved\n"))) << "no debug record after a failed save";
  }

  // The same from the start of a run that ends with status 0.
  fs::remove_all(home() / ".cache");
  // Makes a folder with the id file's own name before the run begins, so the load finds it as well
  // as the save.
  fs::create_directories(id_file());
  const auto result = run({"--help"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("save_conversation_id"));
  // The failed save leaves the obstacle in place and does not remove it to make room for a file.
  EXPECT_TRUE(fs::is_directory(id_file()));
}

}  // namespace
