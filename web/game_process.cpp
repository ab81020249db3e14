// Starting a game with posix_spawn and watching its end through a pidfd, so
// the event loop learns of it without a SIGCHLD handler or polling.
#include "web/game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
// glibc 2.36's header lacks the C++ guards its other headers have.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "console/terminal/file_descriptor.h"

namespace kb::web {
namespace {

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

struct Pipe {
  FileDescriptor readEnd;
  FileDescriptor writeEnd;
};

Pipe makePipe() {
  int ends[2];
  // Close-on-exec, so that no other game inherits this game's pipes and keeps
  // them open after the bridge has closed its side.
  if (::pipe2(ends, O_CLOEXEC) != 0) fail(errno, "pipe2");
  return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// posix_spawn's attribute objects, destroyed on every way out.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

}  // namespace

std::shared_ptr<GameProcess> GameProcess::start(boost::asio::io_context& io, const GameLaunch& launch) {
  Pipe toGame = makePipe();
  Pipe fromGame = makePipe();

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, toGame.readEnd.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions.actions, fromGame.writeEnd.get(), STDOUT_FILENO);
  // The game keeps the bridge's stderr, so its rare complaints reach the
  // SysOp's log, and nothing else: no socket of any browser.
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, STDERR_FILENO + 1);
  posix_spawn_file_actions_addchdir_np(&actions.actions, launch.directory.c_str());

  // Its own process group keeps a Ctrl-C at the bridge's terminal from
  // reaching the games: the bridge hangs them up itself. Signals the bridge
  // ignores (SIGPIPE) are given back their defaults. The stops are held back
  // until the game has its handlers in (it lets them through then), so that
  // a browser gone at once hangs up a game that has not got that far
  // rather than killing it.
  SpawnAttributes attributes;
  sigset_t held;
  sigemptyset(&held);
  for (int number : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&held, number);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&defaults, number);
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  posix_spawnattr_setsigmask(&attributes.attributes, &held);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);

  std::string program = launch.program.string();
  std::vector<char*> arguments{program.data(), nullptr};
  std::vector<std::string> environmentCopy = launch.environment;
  std::vector<char*> environment;
  for (std::string& entry : environmentCopy) environment.push_back(entry.data());
  environment.push_back(nullptr);

  pid_t pid = 0;
  if (const int error = posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes, arguments.data(),
                                    environment.data());
      error != 0) {
    fail(error, "posix_spawn");
  }
  const int pidFd = pidfd_open(pid, 0);
  if (pidFd < 0) {
    const int error = errno;
    // Without a pidfd the game cannot be watched: it is killed, and reaped by
    // a thread of its own rather than by a wait here.
    ::kill(pid, SIGKILL);
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    fail(error, "pidfd_open");
  }
  return std::shared_ptr<GameProcess>(
      new GameProcess(io, pid, pidFd, toGame.writeEnd.release(), fromGame.readEnd.release()));
}

GameProcess::GameProcess(boost::asio::io_context& io, pid_t pid, int pidFd, int inputFd, int outputFd)
    : pid_(pid), process_(io, pidFd), input_(io, inputFd), output_(io, outputFd), killTimer_(io) {}

namespace {

// The game's end if it has ended, without waiting: its pidfd names it, so no
// other process can be reaped in its place.
std::optional<GameEnd> reapIfEnded(int pidFd) {
  siginfo_t info{};
  while (::waitid(P_PIDFD, static_cast<id_t>(pidFd), &info, WEXITED | WNOHANG) != 0) {
    if (errno != EINTR) return GameEnd{GameEnd::Kind::exited, 0};  // nothing left to reap
  }
  // waitid leaves si_pid zero while the process is still running.
  if (info.si_pid == 0) return std::nullopt;
  if (info.si_code == CLD_EXITED) return GameEnd{GameEnd::Kind::exited, info.si_status};
  return GameEnd{GameEnd::Kind::killed, info.si_status};
}

}  // namespace

GameProcess::~GameProcess() {
  if (state_ == State::reaped) return;
  signal(SIGKILL);
  if (reapIfEnded(process_.native_handle())) return;
  // A killed process may still take a moment to go; a thread of its own waits
  // for it, so the zombie does not stay and nobody else waits.
  std::thread([pidFd = FileDescriptor(process_.release())] {
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidFd.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
  }).detach();
}

void GameProcess::onExit(std::function<void(GameEnd)> ended) { awaitExit(std::move(ended)); }

void GameProcess::awaitExit(std::function<void(GameEnd)> ended) {
  // A pidfd becomes readable when its process ends. A readiness report can
  // also come for a descriptor that merely reused the number of a closed
  // one, so the wait that follows never blocks and a game still running is
  // simply waited for again.
  process_.async_wait(
      boost::asio::posix::stream_descriptor::wait_read,
      [self = shared_from_this(), ended = std::move(ended)](const boost::system::error_code& error) mutable {
        if (error) return;
        const std::optional<GameEnd> end = reapIfEnded(self->process_.native_handle());
        if (!end) {
          self->awaitExit(std::move(ended));
          return;
        }
        // The output stays open: what the game wrote last
        // may still be in the pipe, and is read to its end.
        self->state_ = State::reaped;
        self->killTimer_.cancel();
        ended(*end);
      });
}

void GameProcess::hangUp() {
  if (state_ != State::running) return;
  state_ = State::hungUp;
  boost::system::error_code ignored;
  input_.close(ignored);
  output_.close(ignored);
  signal(SIGHUP);
  killTimer_.expires_after(killDelay);
  killTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (!error && self->state_ == State::hungUp) self->signal(SIGKILL);
  });
}

// Once reaped, the pidfd no longer names a process that signals could reach.
void GameProcess::signal(int number) {
  if (state_ != State::reaped) pidfd_send_signal(process_.native_handle(), number, nullptr, 0);
}

}  // namespace kb::web
