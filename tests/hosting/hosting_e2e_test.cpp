// Hosting as the SysOp guide sets it up: its own commands, run as root on
// this machine, with the account and the directory it names; a new player
// plays over each route and the entry must be in the guide's NAME.DAT. These
// tests change the machine (a system user, /var/games, /etc), so they run
// only where CI or KNUCKLEBOONDOCK_HOSTING_TESTS=1 is set, and undo what
// they did. With KNUCKLEBOONDOCK_HOSTING_PREFIX=/usr they use the installed
// packages (and leave the account and its directory to the packages);
// otherwise they install this build with the guide's `cmake --install`.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/hosting.h"
#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string account = "knuckleboondock";
const fs::path gameDirectory = "/var/games/knuckleboondock";
const fs::path sshdSnippet = "/etc/ssh/sshd_config.d/knuckleboondock.conf";
const fs::path playerKeys = "/etc/ssh/knuckleboondock_authorized_keys";
// What the guide's proxy step makes.
const fs::path proxyFiles[] = {"/etc/nginx/sites-enabled/knuckleboondock", "/etc/nginx/sites-available/knuckleboondock",
                               "/etc/ssl/private/knuckleboondock.key", "/etc/ssl/certs/knuckleboondock.pem",
                               "/etc/systemd/system/knuckleboondock-web.service.d"};
const std::string publicName = "games.example.org";

// A whole entry of a new female player, as the game appends it.
std::string newPlayersEntry(const std::string& name) {
  return "\x1b[35;1m    " + name +
         " ******** f  100   0 \r\n\x1b[10;10m<---------===========--------->\r\n\x1b[0;0m\r\n";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool asked() {
  for (const char* name : {"CI", "KNUCKLEBOONDOCK_HOSTING_TESTS"}) {
    const char* value = std::getenv(name);
    if (value && *value && std::string(value) != "0") return true;
  }
  return false;
}

bool accountExists() { return ::getpwnam(account.c_str()) != nullptr; }

// The running games whose working directory is `directory`.
std::vector<pid_t> gamesIn(const fs::path& directory) {
  std::vector<pid_t> games;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "cwd", ignored) != directory) continue;
    if (fs::read_symlink(entry.path() / "exe", ignored).filename() != "knuckleboondock") continue;
    const std::vector<std::string> stat = processStat(name);
    if (stat.size() > 3 && stat[3] != "Z") games.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return games;
}

class GuidedHosting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!asked()) GTEST_SKIP() << "changes the machine: runs where CI or KNUCKLEBOONDOCK_HOSTING_TESTS=1 is set";
    if (::geteuid() != 0) GTEST_SKIP() << "the guide's commands are root's";
    std::string pattern = (fs::temp_directory_path() / "kb_hosting_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
    // There is no systemd to reload here: the guide's systemctl lines are
    // noted, and the test starts each server as its service would.
    fs::create_directory(work_ / "bin");
    std::ofstream(work_ / "bin" / "systemctl")
        << "#!/bin/sh\necho \"$*\" >>" << quoted((work_ / "systemctl.log").string()) << "\n";
    fs::permissions(work_ / "bin" / "systemctl", fs::perms::owner_all);
    // Games whose server has gone come to this process, which reaps them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    if (const char* installed = std::getenv("KNUCKLEBOONDOCK_HOSTING_PREFIX"); installed && *installed) {
      prefix_ = installed;
      ASSERT_TRUE(fs::exists(prefix_ / "games" / "knuckleboondock")) << "nothing is installed in " << prefix_;
      ASSERT_TRUE(accountExists()) << "the package did not make the account";
    } else {
      prefix_ = "/usr/local";
      // Never take over a host that is really serving the game.
      ASSERT_FALSE(accountExists()) << "the account " << account << " exists already; the test would remove it";
      ASSERT_FALSE(fs::exists(gameDirectory)) << gameDirectory << " exists already; the test would remove it";
      installedHere_ = true;
      for (const char* made :
           {"games", "bin", "lib/knuckleboondock", "lib/systemd/system", "lib/systemd", "share/knuckleboondock/web",
            "share/knuckleboondock", "share/doc/knuckleboondock", "share/man/man6"})
        if (!fs::exists(prefix_ / made)) madeDirectories_.push_back(prefix_ / made);
      fs::create_directory_symlink(KB_BUILD_DIR, work_ / "build");
      const Result install = runGuideStep("from-source", prefix_, work_, work_ / "bin");
      ASSERT_EQ(install.status, 0) << install.output;
    }
    if (fs::exists("/etc/inetd.conf")) fs::copy_file("/etc/inetd.conf", work_ / "inetd.conf.before");
  }

  void TearDown() override {
    if (work_.empty()) return;
    for (pid_t server : servers_) ::kill(server, SIGTERM);
    for (pid_t server : servers_) ::waitpid(server, nullptr, 0);
    for (pid_t game : gamesIn(gameDirectory)) ::kill(game, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::error_code ignored;
    if (fs::exists(work_ / "inetd.conf.before"))
      fs::copy_file(work_ / "inetd.conf.before", "/etc/inetd.conf", fs::copy_options::overwrite_existing, ignored);
    fs::remove(sshdSnippet, ignored);
    fs::remove(playerKeys, ignored);
    for (const fs::path& file : proxyFiles) fs::remove_all(file, ignored);
    if (installedHere_) {
      // What `cmake --install` put in place, then the account and its
      // directory with every entry the tests made.
      std::ifstream manifest(fs::path(KB_BUILD_DIR) / "install_manifest.txt");
      for (std::string file; std::getline(manifest, file);) fs::remove(file, ignored);
      for (const fs::path& made : madeDirectories_) fs::remove(made, ignored);
      shell("userdel " + account + " 2>&1; groupdel " + account + " 2>/dev/null");
      fs::remove_all(gameDirectory, ignored);
    }
    fs::remove_all(work_, ignored);
  }

  Result step(const std::string& name) { return runGuideStep(name, prefix_, work_, work_ / "bin"); }

  // The installed web front started as its unit and drop-ins say (the user,
  // the directory, the umask and the environment; systemd's sandboxing is
  // left to systemd-analyze's check of the unit), on `port`.
  pid_t startWebFrontAsItsUnit(int port, const fs::path& log) {
    std::vector<fs::path> units{prefix_ / "lib/systemd/system/knuckleboondock-web.service"};
    const fs::path dropIns = "/etc/systemd/system/knuckleboondock-web.service.d";
    if (fs::exists(dropIns))
      for (const auto& entry : fs::directory_iterator(dropIns)) units.push_back(entry.path());
    const auto settings = serviceSettings(units);
    const auto one = [&](const std::string& key) {
      const auto found = settings.find(key);
      return found == settings.end() ? std::string() : found->second;
    };
    Launch launch;
    launch.user = one("User");
    launch.directory = one("WorkingDirectory");
    launch.umask = static_cast<mode_t>(std::stoul(one("UMask"), nullptr, 8));
    std::vector<std::string> environment{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin"};
    for (auto [at, end] = settings.equal_range("EnvironmentFile"); at != end; ++at) {
      std::ifstream file(at->second.substr(at->second[0] == '-' ? 1 : 0));
      for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#') environment.push_back(line);
    }
    for (auto [at, end] = settings.equal_range("Environment"); at != end; ++at) environment.push_back(at->second);
    environment.push_back("KNUCKLEBOONDOCK_WEB_PORT=" + std::to_string(port));
    launch.environment = environment;
    return startServer({one("ExecStart")}, log, launch);
  }

  // The entry a new player of that name and sex leaves, in the guide's
  // NAME.DAT, which stays the group's and nobody else's.
  void expectEntry(const std::string& name, const std::string& sex) {
    const fs::path log = gameDirectory / "NAME.DAT";
    ASSERT_TRUE(eventually([&] { return fileText(log).find(name) != std::string::npos; }, 5s))
        << "no entry for " << name << " in " << log << ":\n"
        << fileText(log);
    EXPECT_NE(fileText(log).find("    " + name + " ******** " + sex + "  100   0 \r\n"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    const group* owners = ::getgrgid(status.st_gid);
    EXPECT_EQ(owners ? owners->gr_name : "", account);
    EXPECT_EQ(status.st_mode & 0777, 0660u) << std::oct << (status.st_mode & 0777);
  }

  // A new player's whole game in `client`'s terminal, from the title to the
  // quit (`log` is the server's, shown if the title never comes).
  void playToTheQuit(const std::string& client, const std::string& name, const std::string& log) {
    Tmux caller(80, 25, client);
    ASSERT_TRUE(caller.toFirstMenu()) << caller.screen() << fileText(work_ / log);
    EXPECT_EQ(caller.line(3), "                                ║KNUCKLEBOONDOCK║");
    ASSERT_TRUE(caller.newCharacter(name, "f", "secret")) << caller.screen();
    ASSERT_TRUE(caller.waitFor("[N]ag The Master"));
    caller.text("q");
    caller.keys("Enter");
    ASSERT_TRUE(caller.waitFor("Are you sure (Y/N)?"));
    caller.text("y");
    caller.keys("Enter");
    EXPECT_TRUE(eventually([&] { return gamesIn(gameDirectory).empty(); }, 5s));
  }

  // That game, then a second caller who hangs up: that game must be gone within a
  // second, as for a dropped carrier.
  void playAndHangUp(const std::string& client, const std::string& name, const std::string& log) {
    playToTheQuit(client, name, log);
    expectEntry(name, "f");
    EXPECT_EQ(fileText(gameDirectory / "NAME.DAT").find("secret"), std::string::npos);

    Tmux caller(80, 25, client);
    ASSERT_TRUE(caller.toFirstMenu()) << caller.screen();
    ASSERT_EQ(gamesIn(gameDirectory).size(), 1u);
    caller.close();
    EXPECT_TRUE(eventually([&] { return gamesIn(gameDirectory).empty(); }, 1s)) << "the game outlived its caller";
  }

  fs::path work_;
  fs::path prefix_;
  bool installedHere_ = false;
  std::vector<fs::path> madeDirectories_;  // by the install, innermost first
  std::vector<pid_t> servers_;
};

TEST_F(GuidedHosting, TheAccountIsTheGameAloneAndItsDirectoryTheGroups) {
  const passwd* user = ::getpwnam(account.c_str());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(fs::path(user->pw_shell), prefix_ / "lib/knuckleboondock/knuckleboondock-door");
  EXPECT_EQ(fs::path(user->pw_dir), gameDirectory);
  EXPECT_EQ(shell("passwd --status " + account + " | cut -d' ' -f2").output, "L\n") << "the password is not locked";
  struct stat status {};
  ASSERT_EQ(::stat(gameDirectory.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_gid, user->pw_gid);
  EXPECT_EQ(status.st_mode & 07777, 02770u) << std::oct << (status.st_mode & 07777);
  // Any login of the account is the game: `su` gets the title, not a shell.
  const Result login = shell("su " + account + " -c 'echo a shell' </dev/null 2>&1");
  EXPECT_EQ(login.output.find("a shell"), std::string::npos) << login.output;
  EXPECT_NE(login.output.find("Knuckleboondock"), std::string::npos) << login.output;
}

TEST_F(GuidedHosting, TheAccountScriptPutsRightAnOlderSetupAndKeepsEveryEntry) {
  // What the earlier guide left: a directory of root's, a log of root's, and
  // an account with no shell. (Entries already there, from the packages'
  // earlier games, stay too.)
  const std::string entries = fileText(gameDirectory / "NAME.DAT") + newPlayersEntry("Old Timer");
  std::ofstream(gameDirectory / "NAME.DAT", std::ios::binary) << entries;
  ASSERT_EQ(shell("chown root:root " + gameDirectory.string() + "/NAME.DAT " + gameDirectory.string() +
                  " && chmod 755 " + gameDirectory.string() + " && chmod 644 " + gameDirectory.string() +
                  "/NAME.DAT && usermod --shell /usr/sbin/nologin " + account)
                .status,
            0);
  const Result again = shell(quoted((prefix_ / "lib/knuckleboondock/knuckleboondock-account").string()) + " 2>&1");
  ASSERT_EQ(again.status, 0) << again.output;

  EXPECT_EQ(fileText(gameDirectory / "NAME.DAT"), entries);
  EXPECT_EQ(fs::path(::getpwnam(account.c_str())->pw_shell), prefix_ / "lib/knuckleboondock/knuckleboondock-door");
  struct stat status {};
  ASSERT_EQ(::stat(gameDirectory.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 02770u) << std::oct << (status.st_mode & 07777);
  // The game's user may append to it again.
  EXPECT_EQ(shell("su -s /bin/sh " + account + " -c 'test -w " + gameDirectory.string() + "/NAME.DAT'").status, 0);
}

// The installed logrotate rule, forced between two quits: the first entry
// goes whole with the renamed file, and the second starts a new NAME.DAT
// that is the game's user's and group's, rw-rw----, as the first was.
TEST_F(GuidedHosting, TheInstalledLogrotateRuleRenamesBetweenTwoQuits) {
  if (shell("command -v logrotate").status != 0) GTEST_SKIP() << "logrotate is not installed";
  const fs::path rule = "/etc/logrotate.d/knuckleboondock";
  ASSERT_TRUE(fs::exists(rule)) << "the install put no rule where logrotate reads";
  const fs::path log = gameDirectory / "NAME.DAT";
  const fs::path renamed = gameDirectory / "NAME.DAT.1";
  fs::remove(renamed);
  const std::string earlier = fileText(log);
  // The account's login shell is the door script: su gives the game.
  playToTheQuit("su " + account, "Early Bird", "none");
  ASSERT_EQ(fileText(log), earlier + newPlayersEntry("Early Bird"));

  const Result rotated = shell("logrotate --force --state " + quoted((work_ / "logrotate.state").string()) + " " +
                               rule.string() + " 2>&1");
  ASSERT_EQ(rotated.status, 0) << rotated.output;
  EXPECT_EQ(rotated.output, "");
  EXPECT_EQ(fileText(renamed), earlier + newPlayersEntry("Early Bird"));
  const passwd* user = ::getpwnam(account.c_str());
  ASSERT_NE(user, nullptr);
  const auto expectTheGroupsFile = [&](const fs::path& file) {
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
    EXPECT_EQ(status.st_uid, user->pw_uid) << file;
    EXPECT_EQ(status.st_gid, user->pw_gid) << file;
    EXPECT_EQ(status.st_mode & 07777, 0660u) << file << " " << std::oct << (status.st_mode & 07777);
  };
  expectTheGroupsFile(log);
  EXPECT_EQ(fileText(log), "");

  playToTheQuit("su " + account, "Night Owl", "none");
  EXPECT_EQ(fileText(log), newPlayersEntry("Night Owl"));
  expectTheGroupsFile(log);
  EXPECT_EQ(fileText(renamed), earlier + newPlayersEntry("Early Bird"));
}

TEST_F(GuidedHosting, TheDoorScriptTakesTheSysOpsSettingsFile) {
  const fs::path settings = "/etc/default/knuckleboondock";
  const bool had = fs::exists(settings);
  if (had) fs::copy_file(settings, work_ / "settings.before");
  // A value the game refuses shows that the file was read: the game stops
  // at once, naming the setting, where the caller's environment has none.
  std::ofstream(settings) << "KNUCKLEBOONDOCK_IDLE_MINUTES=1\n";
  const Result refused = shell("su -s /bin/sh " + account + " -c " +
                               quoted((prefix_ / "lib/knuckleboondock/knuckleboondock-door").string()) +
                               " </dev/null 2>&1; echo \"status $?\"");
  std::error_code ignored;
  if (had)
    fs::copy_file(work_ / "settings.before", settings, fs::copy_options::overwrite_existing, ignored);
  else
    fs::remove(settings, ignored);
  EXPECT_NE(refused.output.find("KNUCKLEBOONDOCK_IDLE_MINUTES"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("status 2"), std::string::npos) << refused.output;
}

TEST_F(GuidedHosting, ANewPlayerQuitsOverTelnetIntoTheGuidesDirectory) {
  if (!fs::exists("/usr/sbin/telnetd") || !fs::exists("/usr/sbin/inetutils-inetd") ||
      shell("command -v telnet").status != 0)
    GTEST_SKIP() << "inetutils-telnetd, inetutils-inetd or telnet is not installed";
  const Result added = step("telnet-inetd");
  ASSERT_EQ(added.status, 0) << added.output;
  // The guide's reload, as inetd's service does it: inetd on its own file.
  servers_.push_back(
      startServer({"/usr/sbin/inetutils-inetd", "-d", "-p", (work_ / "inetd.pid").string(), "/etc/inetd.conf"},
                  work_ / "inetd.log"));
  ASSERT_TRUE(eventually([] { return listening(2323); }, 5s)) << fileText(work_ / "inetd.log");
  playAndHangUp("telnet 127.0.0.1 2323", "Telly Caller", "inetd.log");
}

TEST_F(GuidedHosting, ANewPlayerQuitsOverTheTelnetSocketUnit) {
  if (!fs::exists("/usr/sbin/telnetd") || shell("command -v telnet && command -v systemd-socket-activate").status != 0)
    GTEST_SKIP() << "inetutils-telnetd, telnet or systemd-socket-activate is not installed";
  // The installed units as systemd would run them, a service per caller
  // (Accept=yes) with the connection as its standard input and output: the
  // user, the directory, the umask and the command they name. Only the
  // sandboxing is left out; systemd-analyze checks it.
  std::ifstream socketUnit(prefix_ / "lib/systemd/system/knuckleboondock-telnet.socket");
  std::string listen;
  for (std::string line; std::getline(socketUnit, line);)
    if (line.rfind("ListenStream=", 0) == 0) listen = line.substr(13);
  ASSERT_EQ(listen, "2323");
  const auto service = serviceSettings({prefix_ / "lib/systemd/system/knuckleboondock-telnet@.service"});
  const auto one = [&](const std::string& key) {
    const auto found = service.find(key);
    return found == service.end() ? std::string() : found->second;
  };
  std::vector<std::string> command{"/usr/bin/systemd-socket-activate", "--accept", "--inetd",
                                   "--listen=127.0.0.1:" + listen};
  std::istringstream words(one("ExecStart").substr(one("ExecStart")[0] == '-' ? 1 : 0));
  for (std::string word; words >> word;) command.push_back(word);
  Launch launch;
  launch.user = one("User");
  launch.directory = one("WorkingDirectory");
  launch.umask = static_cast<mode_t>(std::stoul(one("UMask"), nullptr, 8));
  launch.environment = std::vector<std::string>{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin"};
  servers_.push_back(startServer(command, work_ / "socket.log", launch));
  ASSERT_TRUE(eventually([&] { return listening(std::stoi(listen)); }, 5s)) << fileText(work_ / "socket.log");
  playAndHangUp("telnet 127.0.0.1 " + listen, "Sock Ettee", "socket.log");
}

TEST_F(GuidedHosting, ANewPlayerQuitsOverSshIntoTheGuidesDirectory) {
  if (!fs::exists("/usr/sbin/sshd") || shell("command -v ssh && command -v ssh-keygen").status != 0)
    GTEST_SKIP() << "openssh-server or openssh-client is not installed";
  const Result configured = step("ssh");
  ASSERT_EQ(configured.status, 0) << configured.output;
  ASSERT_EQ(shell("ssh-keygen -q -t ed25519 -N '' -C player -f " + quoted((work_ / "player").string())).status, 0);
  const Result player = step("ssh-player");
  ASSERT_EQ(player.status, 0) << player.output;

  // The guide's reload, as ssh's service starts sshd: the machine's own
  // configuration, which includes the guide's file, on a port of the test's.
  fs::create_directories("/run/sshd");
  const int port = freePort();
  servers_.push_back(startServer(
      {"/usr/sbin/sshd", "-D", "-e", "-o", "ListenAddress=127.0.0.1:" + std::to_string(port), "-o", "PidFile=none"},
      work_ / "sshd.log"));
  ASSERT_TRUE(eventually([&] { return listening(port); }, 5s)) << fileText(work_ / "sshd.log");
  const std::string client = "ssh -p " + std::to_string(port) + " -i " + quoted((work_ / "player").string()) +
                             " -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                             " -o LogLevel=ERROR ";
  // Whatever command the caller asks for, the forced one runs.
  playAndHangUp(client + "-tt " + account + "@127.0.0.1 /bin/sh", "Essie Hatch", "sshd.log");
  // And the account reaches nothing else: a forwarding is refused.
  const Result forwarded =
      shell(client + "-W 127.0.0.1:" + std::to_string(port) + " " + account + "@127.0.0.1 </dev/null 2>&1");
  EXPECT_NE(forwarded.status, 0);
  EXPECT_NE(forwarded.output.find("forwarding failed"), std::string::npos) << forwarded.output;
}

TEST_F(GuidedHosting, TwoWebFrontsBehindTheGuidesProxyServeHttpsAndKeepEveryEntryWhole) {
  const fs::path webFront = prefix_ / "games/knuckleboondock-web";
  if (!fs::exists(webFront)) GTEST_SKIP() << "the web front is not installed";
  if (shell("command -v nginx && command -v openssl && command -v curl && command -v node && command -v chromium")
          .status != 0)
    GTEST_SKIP() << "nginx, openssl, curl, node or chromium is not installed";
  const Result proxied = step("proxy");
  ASSERT_EQ(proxied.status, 0) << proxied.output;
  // A second web front, as the guide says: one more server line.
  const fs::path site = "/etc/nginx/sites-available/knuckleboondock";
  std::string config = fileText(site);
  const std::string second = "# server 127.0.0.1:8081;";
  ASSERT_NE(config.find(second), std::string::npos);
  config.replace(config.find(second), second.size(), "server 127.0.0.1:8081;");
  std::ofstream(site) << config;

  // Every player here comes from one address, as players behind one router
  // do: the SysOp raises the cap with a drop-in of their own.
  std::ofstream("/etc/systemd/system/knuckleboondock-web.service.d/players.conf")
      << "[Service]\nEnvironment=KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS=10\n";
  servers_.push_back(startWebFrontAsItsUnit(8080, work_ / "web-8080.log"));
  servers_.push_back(startWebFrontAsItsUnit(8081, work_ / "web-8081.log"));
  servers_.push_back(startServer({"/usr/sbin/nginx", "-g", "daemon off;"}, work_ / "nginx.log"));
  for (int port : {8080, 8081, 443})
    ASSERT_TRUE(eventually([&] { return listening(port); }, 10s))
        << port << fileText(work_ / "web-8080.log") << fileText(work_ / "nginx.log");
  // The name the guide gives `pgrep -x` for the web fronts, which is not the
  // games' name.
  for (const pid_t webFrontProcess : {servers_[0], servers_[1]})
    EXPECT_EQ(fileText("/proc/" + std::to_string(webFrontProcess) + "/comm"), "kb-web\n");

  // The bridge's rules hold behind the proxy: the public name is answered,
  // another is not, and a WebSocket from another site's page is refused.
  const auto status = [](const std::string& host, const std::string& extra = "") {
    return shell("curl -sk -o /dev/null -w '%{http_code}' --resolve " + host + ":443:127.0.0.1 " + extra + " https://" +
                 host + "/")
        .output;
  };
  const std::string upgrade =
      "-H 'Connection: Upgrade' -H 'Upgrade: websocket' -H 'Sec-WebSocket-Version: 13'"
      " -H 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==' --max-time 2";
  const auto upgradeFrom = [&](const std::string& origin) {
    return shell("curl -sk -o /dev/null -w '%{http_code}' --resolve " + publicName + ":443:127.0.0.1 " + upgrade +
                 " -H 'Origin: " + origin + "' https://" + publicName + "/play")
        .output;
  };
  EXPECT_EQ(status(publicName), "200");
  EXPECT_EQ(status("elsewhere.example.net"), "403");
  EXPECT_EQ(upgradeFrom("https://" + publicName), "101");
  EXPECT_EQ(upgradeFrom("https://elsewhere.example.net"), "403");

  // Players on both web fronts at once, quitting at the same moment.
  constexpr int players = 6;
  const Result played = shell("node " + quoted(fs::path(KB_SOURCE_DIR) / "tests/hosting/hosting_browser.mjs") + " " +
                              quoted(KB_NODE_MODULES) + " " + publicName + " " + std::to_string(players) + " 2>&1");
  if (played.status == 77) GTEST_SKIP() << played.output;
  ASSERT_EQ(played.status, 0) << played.output << fileText(work_ / "nginx.log") << fileText(work_ / "web-8080.log")
                              << fileText(work_ / "web-8081.log");

  const std::string log = fileText(gameDirectory / "NAME.DAT");
  for (int player = 1; player <= players; ++player) {
    const std::string name = "Web Player " + std::to_string(player);
    EXPECT_EQ(occurrences(log, newPlayersEntry(name)), 1u) << name << " in:\n" << log;
  }
  // Both web fronts had games.
  for (const char* front : {"web-8080.log", "web-8081.log"})
    EXPECT_NE(fileText(work_ / front).find("started"), std::string::npos) << front << ":\n" << fileText(work_ / front);
}

}  // namespace
