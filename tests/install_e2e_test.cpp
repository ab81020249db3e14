// `cmake --install` to a prefix of its own: every installed hosting file
// names the paths of that install, the installed door script starts the
// installed game, the installed web front serves its installed page, and
// systemd accepts the installed units.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/hosting.h"
#include "tests/harness/temporary_directory.h"
#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class InstalledFromSource : public InTemporaryDirectory {
 protected:
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    prefix_ = directory() / "prefix";
    const Result installed =
        shell("cmake --install " + quoted(KB_BUILD_DIR) + " --prefix " + quoted(prefix_.string()) + " 2>&1");
    ASSERT_EQ(installed.status, 0) << installed.output;
  }
  fs::path prefix_;
};

// The hosting files as installed, each with the paths its text must name.
TEST_F(InstalledFromSource, EveryHostingFileNamesThisInstallsPaths) {
  const std::string game = (prefix_ / "games" / "knuckleboondock").string();
  const std::string door = (prefix_ / "lib" / "knuckleboondock" / "knuckleboondock-door").string();
  const struct {
    fs::path file;
    std::vector<std::string> names;
  } files[] = {
      {"lib/knuckleboondock/knuckleboondock-door",
       {"exec " + game + " \"$@\"", "cd /var/games/knuckleboondock",
        "KNUCKLEBOONDOCK_SETTINGS_FILE=/etc/default/knuckleboondock:" + door + ".settings\n"}},
      {"lib/knuckleboondock/knuckleboondock-account", {"door=" + door}},
      {"lib/systemd/system/knuckleboondock-telnet@.service", {"-E " + door + "\n"}},
      {"share/knuckleboondock/inetd.conf", {" -E " + door + "\n"}},
      {"share/knuckleboondock/sshd_config-knuckleboondock.conf", {"ForceCommand " + door + "\n"}},
      {"lib/systemd/system/knuckleboondock-web.service", {"ExecStart=" + game + "-web\n"}},
  };
  const bool withWebFront = fs::exists(prefix_ / "games" / "knuckleboondock-web");
  for (const auto& [file, names] : files) {
    if (file.filename() == "knuckleboondock-web.service" && !withWebFront) continue;  // a build without Boost or npm
    const std::string text = fileText(prefix_ / file);
    ASSERT_FALSE(text.empty()) << file << " is not installed";
    for (const std::string& name : names) EXPECT_NE(text.find(name), std::string::npos) << file << " lacks " << name;
    // No path of another install, nor a template's placeholder, is left.
    for (const char* other : {"/usr/games/", "/usr/lib/knuckleboondock", "/usr/local/", "@KB_"})
      EXPECT_EQ(text.find(other), std::string::npos) << file << " names " << other << ":\n" << text;
  }
  // The door script and the account script run as programs.
  for (const char* script : {"knuckleboondock-door", "knuckleboondock-account"})
    EXPECT_EQ(::access((prefix_ / "lib" / "knuckleboondock" / script).c_str(), X_OK), 0) << script;
}

TEST_F(InstalledFromSource, TheDoorScriptStartsTheInstalledGame) {
  // The door script as installed, but playing here instead of in the shared
  // directory, which this test does not make.
  std::string door = fileText(prefix_ / "lib/knuckleboondock/knuckleboondock-door");
  const std::string directoryLine = "cd /var/games/knuckleboondock ";
  ASSERT_NE(door.find(directoryLine), std::string::npos);
  door.replace(door.find(directoryLine), directoryLine.size(), "cd " + quoted(directory().string()) + " ");
  std::ofstream(directory() / "door") << door;
  fs::permissions(directory() / "door", fs::perms::owner_all);

  // A caller with a drop file's path as a BBS gives it, who hangs up at once:
  // the game draws its title and ends with status 0.
  const Result played =
      shell(quoted((directory() / "door").string()) + " /tmp/DOOR.SYS </dev/null; echo \"status $?\"");
  EXPECT_NE(played.output.find("Knuckleboondock"), std::string::npos) << played.output;
  EXPECT_NE(played.output.find("status 0"), std::string::npos) << played.output;
}

TEST_F(InstalledFromSource, TheInstalledWebFrontServesItsInstalledPage) {
  const fs::path program = prefix_ / "games" / "knuckleboondock-web";
  if (!fs::exists(program)) GTEST_SKIP() << "this build has no web front (libboost-dev, npm)";
  // Nothing beside the installed program: the page it serves can only be the
  // one in the installed data directory.
  ASSERT_FALSE(fs::exists(prefix_ / "games" / "web"));
  const fs::path log = directory() / "web.log";
  Launch launch;
  launch.environment =
      std::vector<std::string>{"KNUCKLEBOONDOCK_WEB_PORT=0", "KNUCKLEBOONDOCK_WEB_DIRECTORY=" + directory().string()};
  const pid_t web = startServer({program.string()}, log, launch);
  const std::optional<int> port = printedPort(log);
  ASSERT_TRUE(port) << fileText(log);
  for (const char* file : {"index.html", "page.js"}) {
    const std::string target = std::string(file) == "index.html" ? "/" : std::string("/") + file;
    const std::string answer = httpGet(*port, target);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    EXPECT_EQ(httpBody(answer), fileText(prefix_ / "share/knuckleboondock/web" / file)) << file;
  }
  ::kill(web, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(web, &status, 0), web);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText(log);
}

TEST_F(InstalledFromSource, SystemdAcceptsEveryInstalledUnit) {
  // The verifier runs man for each unit's Documentation=.
  if (shell("command -v systemd-analyze && command -v man").status != 0)
    GTEST_SKIP() << "systemd-analyze or man is not installed (systemd, man-db)";
  std::string units;
  for (const auto& entry : fs::directory_iterator(prefix_ / "lib/systemd/system")) units += " " + quoted(entry.path());
  ASSERT_FALSE(units.empty());
  // verify also checks that each ExecStart names an existing program and
  // each Documentation= manual page is there, here in the install's own.
  const Result verified = shell("MANPATH=" + quoted((prefix_ / "share/man").string()) +
                                " SYSTEMD_LOG_LEVEL=warning systemd-analyze verify" + units + " 2>&1");
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_EQ(verified.output, "");
}

}  // namespace
