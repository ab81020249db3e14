// The released program from outside: its command line as a BBS calls it, and
// the idle limit in a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/harness/temporary_directory.h"
#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;
using namespace std::chrono_literals;

// Waits (up to `limit`) until `condition` holds.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
  for (auto waited = 0ms; waited < limit; waited += 50ms) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

std::string firstLine(const std::string& path) {
  std::string line;
  std::ifstream file(path);
  std::getline(file >> std::ws, line);
  return line;
}

TEST(Release, HelpAndVersionAnswerAndExitWithoutTouchingTheTerminal) {
  const Result version = shell(binary + " --version </dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "knuckleboondock " KB_VERSION "\n");

  // --help wins wherever it stands, and does not look at the settings.
  const Result help = shell("KNUCKLEBOONDOCK_CHARSET=latin1 " + binary + " /sbbs/node3/door32.sys --help </dev/null");
  EXPECT_EQ(help.status, 0);
  for (const char* setting : {"KNUCKLEBOONDOCK_CHARSET", "KNUCKLEBOONDOCK_MAGIC_PHRASE", "KNUCKLEBOONDOCK_GRAPHICS",
                              "KNUCKLEBOONDOCK_IDLE_MINUTES"})
    EXPECT_NE(help.output.find(setting), std::string::npos) << setting;
  EXPECT_EQ(help.output.find("\x1b"), std::string::npos);
}

TEST(Release, AnyOtherArgumentIsIgnoredAsABbsDropFilePathIs) {
  // Enter at the title, then quit from the first menu.
  const Result result = shell("printf '\\rq\\ry\\r' | (cd /tmp && " + binary + " /sbbs/node3/DOOR32.SYS -x 7 2>&1)");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Are you sure (Y/N)?"), std::string::npos);
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool underSanitizers = true;
#else
constexpr bool underSanitizers = false;
#endif

// The game with a limit on open files so low that only the standard
// descriptors fit, and the loader's one at a time: the terminal's wake-up
// pipe cannot be made. Returns the exit status and what went to stderr.
Result runWithoutSpareDescriptors() {
  int errors[2];
  if (pipe(errors) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    ::dup2(errors[1], 2);
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::close_range(3, ~0U, 0);
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(errors[1]);
  Result result;
  char buffer[512];
  for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(got));
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The exit statuses the manual promises, for the ends brought about from
// outside (the game's own ends are tested with the screens).
TEST(Release, ExitStatuses) {
  const Result endOfInput = shell("cd /tmp && " + binary + " </dev/null >/dev/null");
  EXPECT_EQ(endOfInput.status, 0);
  const Result badSetting = shell("KNUCKLEBOONDOCK_IDLE_MINUTES=1 " + binary + " </dev/null 2>&1");
  EXPECT_EQ(badSetting.status, 2);
  EXPECT_NE(badSetting.output.find("knuckleboondock: KNUCKLEBOONDOCK_IDLE_MINUTES"), std::string::npos);
  // The sanitizers' runtime needs descriptors of its own to check memory,
  // so under it this case reports on the runtime rather than the game.
  if (!underSanitizers) {
    const Result internalError = runWithoutSpareDescriptors();
    EXPECT_EQ(internalError.status, 1);
    EXPECT_NE(internalError.output.find("knuckleboondock: "), std::string::npos) << internalError.output;
  }
}

// faketime runs the game's clocks and timed waits thirty times as fast, so a
// two-minute limit warns after two seconds and ends two seconds later.
using ReleaseInDirectory = InTemporaryDirectory;

TEST_F(ReleaseInDirectory, AnIdleCallerIsWarnedOnTheBottomRowThenTheGameEndsAsAHangUp) {
  KB_SKIP_WITHOUT_TMUX();
  if (shell("command -v faketime").status != 0) GTEST_SKIP() << "faketime is not installed";
  const std::string log = directory() / "run";
  // The sanitizers' runtime must come first, which a preloaded library defeats.
  Tmux tmux(80, 25,
            "stty -g > " + log + ".before; cd " + directory().string() +
                " && ASAN_OPTIONS=verify_asan_link_order=0 KNUCKLEBOONDOCK_IDLE_MINUTES=2 "
                "KNUCKLEBOONDOCK_CHARSET=utf8 faketime -f '+0 x30' " +
                binary + "; echo status=$? > " + log + ".status; stty -g > " + log + ".after; touch " + log +
                ".done; sleep 30");
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  const std::string warning = "Still there? The game ends in one minute unless a key is pressed.";
  ASSERT_TRUE(eventually([&] { return tmux.line(25) == warning; })) << tmux.screen();
  // The game's own rows are as they were.
  EXPECT_EQ(tmux.line(4), "                               Knuckleboondock");
  // Any key, even one the title ignores, takes the warning away.
  tmux.text("x");
  EXPECT_TRUE(eventually([&] { return tmux.line(25).empty(); }, 1500ms)) << tmux.screen();
  EXPECT_EQ(tmux.line(4), "                               Knuckleboondock");

  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(log + ".done"); }, 15s)) << tmux.screen();
  EXPECT_EQ(firstLine(log + ".status"), "status=0");
  EXPECT_EQ(firstLine(log + ".before"), firstLine(log + ".after"));
  EXPECT_FALSE(firstLine(log + ".before").empty());
  EXPECT_FALSE(std::filesystem::exists(directory() / "NAME.DAT"));
}

// The idle limit is one timed wait: the game sleeps in the kernel until a
// key comes or the warning is due, and is not woken meanwhile.
TEST(Release, TheIdleLimitDoesNotWakeTheWaitingGame) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, "cd /tmp && exec env KNUCKLEBOONDOCK_IDLE_MINUTES=5 KNUCKLEBOONDOCK_CHARSET=utf8 " + binary);
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  const std::string pid = tmux.pid();
  const auto wakeUps = [&] {
    std::ifstream status("/proc/" + pid + "/status");
    long count = -1;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count = std::stol(line.substr(line.find(':') + 1));
    return count;
  };
  std::this_thread::sleep_for(300ms);  // let the title's frame settle
  const long before = wakeUps();
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(wakeUps(), before);
}

}  // namespace
