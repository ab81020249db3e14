// The web front and the games it starts as another process of their own user
// sees them: no attaching, no environment, no core file, and neither program
// runs under a tracer that was there from its start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace std::chrono_literals;

const std::filesystem::path webFront = KB_WEB_BINARY;
// The web front starts the game from beside itself.
const std::filesystem::path game = webFront.parent_path() / "knuckleboondock";
constexpr auto patience = 10s;
// Where root's tests become a user without CAP_SYS_PTRACE.
constexpr uid_t nobody = 65534;
constexpr const char* secret = "KNUCKLEBOONDOCK_MAGIC_PHRASE=open sesame";

// A directory of the programs' user, removed with what is in it.
class TheirDirectory {
 public:
  TheirDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kb_closed_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    if (::geteuid() == 0 && ::chown(path_.c_str(), nobody, nobody) != 0) path_.clear();
  }
  ~TheirDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::vector<std::string> coreFiles() const {
    std::vector<std::string> cores;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("core")) cores.push_back(name);
    }
    return cores;
  }

 private:
  std::filesystem::path path_;
};

// A line from `fd`, or nothing by the deadline.
std::optional<std::string> lineFrom(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char byte = 0;
    if (::read(fd, &byte, 1) != 1) return std::nullopt;
    if (byte == '\n') return line;
    line += byte;
  }
}

// Runs `body` in a child as the programs' own user would be: root drops to
// nobody, anyone else stays who they are. Its words come back; a body that
// cannot look at all says "skip: " and why.
std::string asTheirUser(const std::function<std::string()>& body) {
  int words[2];
  if (::pipe(words) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    // A group of its own, so that a body stuck on a program that should
    // have answered goes with everything it started.
    ::setpgid(0, 0);
    ::close(words[0]);
    std::string said;
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
      said = "skip: cannot become nobody";
    } else {
      // Changing user left this process undumpable; an ordinary process of
      // the user is not.
      ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      said = body();
    }
    said += '\n';
    for (std::size_t sent = 0; sent < said.size();) {
      const ssize_t wrote = ::write(words[1], said.data() + sent, said.size() - sent);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(words[1]);
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + 3 * patience;
  while (const auto line = lineFrom(words[0], deadline)) said += *line + "\n";
  if (std::chrono::steady_clock::now() > deadline) {
    ::kill(-child, SIGKILL);
    said += "(stuck)";
  }
  ::close(words[0]);
  ::waitpid(child, nullptr, 0);
  if (said.ends_with('\n')) said.pop_back();
  return said;
}

// What this process may do to `pid`: seize it, attach to it, read its
// environment.
std::string reachInto(pid_t pid) {
  std::string report;
  if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0) return "seized";
  report += std::string("seize: ") + ::strerrorname_np(errno);
  if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0) return report + ", attached";
  report += std::string(", attach: ") + ::strerrorname_np(errno);
  std::ifstream environment("/proc/" + std::to_string(pid) + "/environ");
  std::string entries((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
  report += entries.empty() ? ", environ: unreadable" : ", environ: read";
  return report;
}

// Attaching to a plain child works for this user here, or nothing this file
// finds means anything.
std::optional<std::string> attachingIsRefusedHere() {
  const pid_t plain = ::fork();
  if (plain == 0) {
    ::pause();
    ::_exit(0);
  }
  const bool attached = ::ptrace(PTRACE_ATTACH, plain, nullptr, nullptr) == 0;
  ::kill(plain, SIGKILL);
  ::waitpid(plain, nullptr, 0);
  if (attached) return std::nullopt;
  return "skip: this user cannot attach even to a plain child of its own here";
}

// knuckleboondock-web as its SysOp starts it, with a phrase in its
// environment; its first line (where it listens) read.
class WebFront {
 public:
  explicit WebFront(const std::filesystem::path& directory) {
    int out[2];
    int log[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(log, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(log[1], STDERR_FILENO);
      if (::chdir(directory.c_str()) != 0) ::_exit(97);
      const std::string directorySetting = "KNUCKLEBOONDOCK_WEB_DIRECTORY=" + directory.string();
      const char* environment[] = {"PATH=/usr/bin:/bin", "KNUCKLEBOONDOCK_WEB_PORT=0", directorySetting.c_str(), secret,
                                   nullptr};
      ::execle(webFront.c_str(), webFront.c_str(), static_cast<char*>(nullptr), environment);
      ::_exit(98);
    }
    ::close(out[1]);
    ::close(log[1]);
    out_ = out[0];
    log_ = log[0];
    const auto first = lineFrom(out_, std::chrono::steady_clock::now() + patience);
    const auto at = first ? first->find("http://127.0.0.1:") : std::string::npos;
    if (at != std::string::npos) port_ = static_cast<unsigned short>(std::stoi(first->substr(at + 17)));
  }
  ~WebFront() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (log_ >= 0) ::close(log_);
  }
  WebFront(const WebFront&) = delete;
  WebFront& operator=(const WebFront&) = delete;

  pid_t pid() const { return pid_; }
  unsigned short port() const { return port_; }
  // The next line of its log that holds `part`.
  std::optional<std::string> logLineWith(const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (const auto line = lineFrom(log_, deadline)) {
      if (line->find(part) != std::string::npos) return line;
    }
    return std::nullopt;
  }
  // The pid of the next game its log says started.
  std::optional<pid_t> nextGame() {
    const auto line = logLineWith(" started");
    const auto at = line ? line->find("game ") : std::string::npos;
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(line->substr(at + 5));
  }
  // Kills it with `signal`; how it ended.
  int kill(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int log_ = -1;
  unsigned short port_ = 0;
};

// A browser that opens a game and waits for its first bytes: by then the
// game has protected itself. (Between the web front's fork and that, a game
// run from a file its user may read can be reached; an installed game's file
// is not readable by its user, which closes that moment too.)
class Visitor {
 public:
  explicit Visitor(unsigned short port) {
    beast::error_code error;
    beast::get_lowest_layer(socket_).connect({asio::ip::make_address("127.0.0.1"), port}, error);
    if (!error) socket_.handshake("127.0.0.1", "/play", error);
    // The web front's own notices come as text; the game's bytes as binary.
    bool gameBytes = false;
    while (!error && !gameBytes) {
      beast::flat_buffer buffer;
      socket_.read(buffer, error);
      gameBytes = !socket_.got_text();
    }
    connected_ = !error;
  }
  bool connected() const { return connected_; }

 private:
  asio::io_context io_;
  beast::websocket::stream<beast::tcp_stream> socket_{io_};
  bool connected_ = false;
};

void skipOn(const std::string& said) {
  if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
}

TEST(ClosedToItsUser, NoProcessOfTheUserAttachesToTheWebFrontOrItsGamesOrReadsTheirEnvironment) {
  TheirDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  const std::string said = asTheirUser([&]() -> std::string {
    if (auto refused = attachingIsRefusedHere()) return *refused;
    WebFront web(directory.path());
    if (web.port() == 0) return "the web front did not start";
    std::string report = "web front: " + reachInto(web.pid());
    Visitor visitor(web.port());
    const auto started = web.nextGame();
    if (!visitor.connected() || !started) return report + "; no game started";
    return report + "; game: " + reachInto(*started);
  });
  skipOn(said);
  const std::string closed = "seize: EPERM, attach: EPERM, environ: unreadable";
  EXPECT_EQ(said, "web front: " + closed + "; game: " + closed);
}

TEST(ClosedToItsUser, NeitherTheWebFrontNorItsGamesLeaveACoreFile) {
  std::ifstream patternFile("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(patternFile, pattern);
  if (pattern.starts_with("|")) GTEST_SKIP() << "the kernel pipes core files to " << pattern;
  if (pattern.find('/') != std::string::npos) GTEST_SKIP() << "the kernel writes core files to " << pattern;
  TheirDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  const std::string said = asTheirUser([&]() -> std::string {
    const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_CORE, &any) != 0 || ::chdir(directory.path().c_str()) != 0) return "no set-up";
    // An ordinary process of the user leaves its core here, or this kernel
    // keeps them from the test whatever the programs do.
    const pid_t plain = ::fork();
    if (plain == 0) {
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(plain, &status, 0);
    if (!WIFSIGNALED(status) || !WCOREDUMP(status)) return "skip: no core file is written here for any process";
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
      std::filesystem::remove(entry.path());

    WebFront web(directory.path());
    if (web.port() == 0) return "the web front did not start";
    Visitor visitor(web.port());
    const auto started = web.nextGame();
    if (!visitor.connected() || !started) return "no game started";
    ::kill(*started, SIGSEGV);
    // The web front logs the game's end once it has reaped it.
    const auto ended = web.logLineWith("game " + std::to_string(*started) + " ended");
    if (!ended) return "the game did not end";
    std::string report = ended->find("Segmentation") == std::string::npos ? "the game ended otherwise" : "";
    status = web.kill(SIGSEGV);
    if (WIFSIGNALED(status) && WCOREDUMP(status)) report += "the web front dumped core";
    return report.empty() ? "no core dumped" : report;
  });
  skipOn(said);
  EXPECT_EQ(said, "no core dumped");
  EXPECT_EQ(directory.coreFiles(), std::vector<std::string>{});
}

// Starts `program` as a tracer's child, traced from its first instruction as
// `strace` or a debugger starts it, and lets it run: its exit status and the
// first line it wrote to standard error. A program that does not end in time
// is killed (status -1).
struct TracedRun {
  int status = -1;
  std::string message;
};
TracedRun runTraced(const std::filesystem::path& program, const std::filesystem::path& directory) {
  int log[2];
  int keys[2];
  if (::pipe(log) != 0 || ::pipe(keys) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(keys[0], STDIN_FILENO);
    ::dup2(log[1], STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(97);
    const std::string directorySetting = "KNUCKLEBOONDOCK_WEB_DIRECTORY=" + directory.string();
    const char* environment[] = {"PATH=/usr/bin:/bin", "KNUCKLEBOONDOCK_WEB_PORT=0", directorySetting.c_str(),
                                 "KNUCKLEBOONDOCK_CHARSET=utf8", nullptr};
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), environment);
    ::_exit(98);
  }
  ::close(log[1]);
  ::close(keys[0]);
  TracedRun run;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child && WIFSTOPPED(status)) {
      // The stop at exec is the tracer's own; any other signal goes on to it.
      const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
      continue;
    }
    if (got == child) {
      if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (auto line = lineFrom(log[0], std::chrono::steady_clock::now() + 1s)) run.message = *line;
  ::close(log[0]);
  ::close(keys[1]);
  return run;
}

TEST(ClosedToItsUser, NeitherProgramRunsTracedFromItsStart) {
  TheirDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  struct Case {
    std::filesystem::path program;
    std::string name;
  };
  for (const Case& test : {Case{webFront, "knuckleboondock-web"}, Case{game, "knuckleboondock"}}) {
    SCOPED_TRACE(test.name);
    const TracedRun run = runTraced(test.program, directory.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.message.starts_with(test.name + ": process ")) << run.message;
    EXPECT_NE(run.message.find("is tracing this one"), std::string::npos) << run.message;
  }
}

}  // namespace
