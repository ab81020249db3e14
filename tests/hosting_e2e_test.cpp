// Hosting for the public, on loopback, with the ready-made files of the SysOp
// guide: the door script behind inetd and Debian's telnet server with the
// telnet client in a real terminal, and behind sshd with the forced-command
// snippet. A caller who goes away ends the game within a second.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/temporary_directory.h"
#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  for (auto waited = 0ms; waited < limit; waited += 20ms) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// A listening TCP socket on 127.0.0.1 with a port the kernel chose.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no loopback socket");
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int fd() const { return fd_; }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// A free port on loopback, for a server to take.
int freePort() {
  Listener probe;
  return probe.port();
}

// One of the ready-made files of doc/examples, with the paths of an
// installed system replaced by the test's own.
std::string exampleFile(const std::string& name, const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::ifstream file(fs::path(KB_SOURCE_DIR) / "doc" / "examples" / name);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (const auto& [from, to] : replacements) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// Starts a server in the background with its messages in `log`.
pid_t startServer(const std::vector<std::string>& command, const fs::path& log) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(output, 1);
  ::dup2(output, 2);
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  ::execv(arguments[0], arguments.data());
  _exit(127);
}

// The running games whose working directory is `directory`.
std::vector<pid_t> gamesIn(const fs::path& directory) {
  std::vector<pid_t> games;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "cwd", ignored) != directory) continue;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ignored);
    if (exe.filename() != "knuckleboondock") continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    stat >> pid >> comm >> state;
    if (state != "Z") games.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return games;
}

std::string fileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class Hosting : public InTemporaryDirectory {
 protected:
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    // Games whose server has gone come to this process, which reaps them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The door script, playing in this directory.
    doorScript_ = directory() / "knuckleboondock-door";
    std::ofstream(doorScript_) << exampleFile("knuckleboondock-door", {{"/var/games/knuckleboondock", directory()},
                                                                      {"/usr/games/knuckleboondock", binary}});
    fs::permissions(doorScript_, fs::perms::owner_all);
  }
  void TearDown() override {
    for (pid_t game : gamesIn(directory())) ::kill(game, SIGKILL);
    for (pid_t server : servers_) ::kill(server, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    InTemporaryDirectory::TearDown();
  }

  // The client goes away without a word: the game must be gone within a
  // second, as for a dropped carrier.
  void expectHangUpEndsTheGame(Tmux& caller) {
    const std::vector<pid_t> games = gamesIn(directory());
    ASSERT_EQ(games.size(), 1u);
    caller.close();
    EXPECT_TRUE(eventually([&] { return gamesIn(directory()).empty(); }, 1s)) << "the game outlived its caller";
  }

  std::vector<pid_t> servers_;
  fs::path doorScript_;
};

TEST_F(Hosting, ANewPlayerPlaysThroughTelnetAndAHangUpEndsTheGame) {
  if (!fs::exists("/usr/sbin/telnetd") || !fs::exists("/usr/sbin/inetutils-inetd") ||
      shell("command -v telnet").status != 0)
    GTEST_SKIP() << "inetutils-telnetd, inetutils-inetd or telnet is not installed";
  // The guide's inetd line, on a loopback port and as the test's own user.
  const int port = freePort();
  const fs::path config = directory() / "inetd.conf";
  std::ofstream(config) << exampleFile("inetd.conf", {{"\n2323 ", "\n127.0.0.1:" + std::to_string(port) + " "},
                                                      {"nowait knuckleboondock", "nowait root"},
                                                      {"/usr/local/bin/knuckleboondock-door", doorScript_}});
  servers_.push_back(startServer({"/usr/sbin/inetutils-inetd", "-d", "-p", directory() / "inetd.pid", config},
                                 directory() / "inetd.log"));
  ASSERT_TRUE(eventually([&] { return listening(port); }, 5s)) << fileText(directory() / "inetd.log");
  const std::string client = "telnet 127.0.0.1 " + std::to_string(port);

  {
    Tmux caller(80, 25, client);
    ASSERT_TRUE(caller.toFirstMenu()) << caller.screen();
    EXPECT_EQ(caller.line(3), "                                ║KNUCKLEBOONDOCK║");
    ASSERT_TRUE(caller.newCharacter("Telly Caller", "f", "secret")) << caller.screen();
    ASSERT_TRUE(caller.waitFor("[N]ag The Master"));
    caller.text("q");
    caller.keys("Enter");
    ASSERT_TRUE(caller.waitFor("Are you sure (Y/N)?"));
    caller.text("y");
    caller.keys("Enter");
    EXPECT_TRUE(eventually([&] { return gamesIn(directory()).empty(); }, 5s));
  }
  const std::string log = fileText(directory() / "NAME.DAT");
  EXPECT_NE(log.find("    Telly Caller ******** f  100   0 \r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);

  Tmux caller(80, 25, client);
  ASSERT_TRUE(caller.toFirstMenu()) << caller.screen();
  expectHangUpEndsTheGame(caller);
}

TEST_F(Hosting, AnSshAccountWithAForcedCommandPlaysAndAHangUpEndsTheGame) {
  if (!fs::exists("/usr/sbin/sshd") || shell("command -v ssh && command -v ssh-keygen").status != 0)
    GTEST_SKIP() << "openssh-server or openssh-client is not installed";
  const fs::path keys = directory() / "keys";
  fs::create_directory(keys);
  ASSERT_EQ(shell("ssh-keygen -q -t ed25519 -N '' -f " + (keys / "host").string() + " && ssh-keygen -q -t ed25519 -N '' -f " +
                  (keys / "caller").string() + " && cp " + (keys / "caller.pub").string() + " " +
                  (keys / "authorized").string())
                .status,
            0);
  // sshd wants its privilege-separation directory, which its service makes.
  fs::create_directories("/run/sshd");

  // The guide's snippet, for the test's own user, included as Debian's
  // sshd_config includes sshd_config.d, ahead of the settings of its own.
  const int port = freePort();
  const fs::path snippet = keys / "knuckleboondock.conf";
  std::ofstream(snippet) << exampleFile("sshd_config-knuckleboondock.conf",
                                        {{"Match User knuckleboondock", "Match User root"},
                                         {"/usr/local/bin/knuckleboondock-door", doorScript_}});
  const fs::path config = keys / "sshd_config";
  std::ofstream(config) << "Include " << snippet.string() << "\n"
                        << "ListenAddress 127.0.0.1:" << port << "\n"
                        << "HostKey " << (keys / "host").string() << "\n"
                        << "PidFile none\n"
                        << "AuthorizedKeysFile " << (keys / "authorized").string() << "\n"
                        << "StrictModes no\n"
                        << "UsePAM no\n"
                        << "PasswordAuthentication no\n"
                        << "KbdInteractiveAuthentication no\n"
                        << "PermitRootLogin prohibit-password\n"
                        << "AllowUsers root\n";
  servers_.push_back(startServer({"/usr/sbin/sshd", "-D", "-e", "-f", config}, keys / "sshd.log"));

  // Whatever command the caller asks for, the forced one runs.
  const std::string client = "ssh -tt -p " + std::to_string(port) + " -i " + (keys / "caller").string() +
                             " -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                             " -o LogLevel=ERROR root@127.0.0.1 /bin/sh";
  ASSERT_TRUE(eventually([&] { return listening(port); }, 5s)) << fileText(keys / "sshd.log");
  Tmux caller(80, 25, client);
  ASSERT_TRUE(caller.toFirstMenu()) << caller.screen() << fileText(keys / "sshd.log");
  EXPECT_EQ(caller.line(3), "                                ║KNUCKLEBOONDOCK║");
  expectHangUpEndsTheGame(caller);
}

}  // namespace
