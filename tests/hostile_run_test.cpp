// The real binary under the conditions a shared BBS host can bring: killing
// and stopping signals on a pseudo-terminal, closed standard descriptors, and
// a connection that stopped taking output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/harness/ansi_screen.h"

namespace {

using namespace std::chrono_literals;

const std::string binary = KB_BINARY;

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The game on an 80x25 pseudo-terminal of its own, in a process group of its
// own as a shell's job would be. Everything it writes is collected.
class GameOnPty {
 public:
  // Core files as the game's user has them set, or allowed at any size.
  enum class CoreFiles { asSet, unlimited };
  // A job of the test's own session, whose keys raise no signals; or a login
  // of its own, where the pseudo-terminal is the controlling terminal and
  // Ctrl-C and Ctrl-\ typed there become signals as soon as the terminal's
  // modes let them.
  enum class Session { job, login };
  struct Setup {
    std::string directory = "/tmp";
    CoreFiles cores = CoreFiles::asSet;
    Session session = Session::job;
  };

  GameOnPty() : GameOnPty(Setup{}) {}
  explicit GameOnPty(const Setup& setup) {
    const winsize window{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &window) != 0) return;
    tcgetattr(slave_, &original_);
    // The screens are read as UTF-8, whatever locale the tests run in.
    std::vector<std::string> entries{"KNUCKLEBOONDOCK_CHARSET=utf8"};
    for (char** entry = environ; *entry; ++entry) {
      if (!std::string_view(*entry).starts_with("KNUCKLEBOONDOCK_CHARSET=")) entries.emplace_back(*entry);
    }
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    child_ = fork();
    if (child_ == 0) {
      if (setup.session == Session::login) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
      } else {
        setpgid(0, 0);
      }
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDERR_FILENO);
      if (setup.cores == CoreFiles::unlimited) {
        const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &any);
      }
      if (chdir(setup.directory.c_str()) != 0) _exit(97);
      char* arguments[] = {const_cast<char*>(binary.c_str()), nullptr};
      execve(binary.c_str(), arguments, environment.data());
      _exit(98);
    }
    reader_ = std::thread([this] {
      while (!stopReading_.load()) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) break;
        const std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~GameOnPty() {
    if (child_ > 0 && !reaped_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    stopReading_.store(true);
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  GameOnPty(const GameOnPty&) = delete;
  GameOnPty& operator=(const GameOnPty&) = delete;

  pid_t pid() const { return child_; }
  const termios& modesAtStart() const { return original_; }
  termios modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  std::string output() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  void type(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "typing";
  }
  // Types `bytes` over and over, as fast as the terminal takes them, until
  // the game has ended; returns its wait status.
  int typeUntilEnded(const std::string& bytes) {
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (::write(master_, bytes.data(), bytes.size()) < 0 && errno != EAGAIN) break;
      std::this_thread::sleep_for(200us);
    }
    if (!reaped_ && waitpid(child_, &status, WNOHANG) == 0) waitpid(child_, &status, 0);
    reaped_ = true;
    fcntl(master_, F_SETFL, flags);
    return status;
  }
  // Waits (up to a generous limit) until `text` has been written at or
  // after `from`; returns where it ends, or nothing.
  std::optional<std::size_t> waitFor(const std::string& text, std::size_t from = 0) const {
    for (int look = 0; look < 500; ++look) {
      const std::string now = output();
      if (const std::size_t at = now.find(text, from); at != std::string::npos) return at + text.size();
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  // What a terminal shows after all the output so far: an xterm whose
  // player had set Meta, but not Alt, to send Esc.
  kb::testing::AnsiScreen screen() const {
    kb::testing::AnsiScreen shown(80, 25, kb::Charset::utf8);
    shown.setAltMode(kb::testing::AnsiScreen::AltMode::metaSendsEscape, true);
    shown.feed(output());
    return shown;
  }
  // How the game ended (waitpid's status), or, with WUNTRACED, that it stopped.
  int wait(int options = 0) {
    int status = 0;
    waitpid(child_, &status, options);
    if (!WIFSTOPPED(status)) reaped_ = true;
    return status;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  pid_t child_ = -1;
  bool reaped_ = false;
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  mutable std::mutex mutex_;
  std::string output_;
};

// Whether the terminal's Alt-sends-Esc modes are the game's (both on) or the
// player's own (Meta on, Alt off).
bool gamesAltModes(const kb::testing::AnsiScreen& screen) {
  using Mode = kb::testing::AnsiScreen::AltMode;
  return screen.altMode(Mode::metaSendsEscape) && screen.altMode(Mode::altSendsEscape);
}
bool playersAltModes(const kb::testing::AnsiScreen& screen) {
  using Mode = kb::testing::AnsiScreen::AltMode;
  return screen.altMode(Mode::metaSendsEscape) && !screen.altMode(Mode::altSendsEscape);
}

// The game in /tmp on `input` and `output` as its standard input and output:
// its pid, or -1.
pid_t startGameOn(int input, int output) {
  const pid_t game = fork();
  if (game == 0) {
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    if (chdir("/tmp") != 0) _exit(97);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  return game;
}

bool showsText(const kb::testing::AnsiScreen& screen, const std::u32string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.rowText(row).find(text) != std::u32string::npos) return true;
  }
  return false;
}

// The first menu: the game has set its scroll region, turned autowrap off and
// coloured the screen, all of which a dying game must take back.
bool toFirstMenu(GameOnPty& game) {
  if (!game.waitFor("(Press Return To Continue)")) return false;
  game.type("\r");
  return game.waitFor("Well:)").has_value();
}

TEST(HostileRun, ASignalThatKillsLeavesTheTerminalAsItWasFound) {
  for (const int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
    SCOPED_TRACE(strsignal(signal));
    GameOnPty game;
    ASSERT_TRUE(toFirstMenu(game));
    game.type("ab");
    ASSERT_TRUE(game.waitFor("Well:)ab"));
    EXPECT_TRUE(gamesAltModes(game.screen()));
    ASSERT_EQ(kill(game.pid(), signal), 0);
    const int status = game.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(sameModes(game.modes(), game.modesAtStart()));
    ASSERT_TRUE(game.waitFor("\x1b[24H\r\n"));
    const kb::testing::AnsiScreen screen = game.screen();
    EXPECT_TRUE(screen.autowrap());
    EXPECT_FALSE(screen.scrollRegionSet());
    EXPECT_EQ(screen.sgrAttributes(), 7);
    EXPECT_TRUE(playersAltModes(screen));
    // The game's screen stays; the shell goes on below its 24 rows.
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorColumn(), 1);
  }
}

TEST(HostileRun, ASuspendGivesTheShellAPlainTerminalAndTheContinueRepaints) {
  GameOnPty game;
  ASSERT_TRUE(toFirstMenu(game));
  game.type("ab");
  ASSERT_TRUE(game.waitFor("Well:)ab"));
  const termios raw = game.modes();

  ASSERT_EQ(kill(game.pid(), SIGTSTP), 0);
  int status = game.wait(WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(sameModes(game.modes(), game.modesAtStart()));
  const std::optional<std::size_t> suspended = game.waitFor("\x1b[24H\r\n");
  ASSERT_TRUE(suspended);
  kb::testing::AnsiScreen screen = game.screen();
  EXPECT_TRUE(screen.autowrap());
  EXPECT_FALSE(screen.scrollRegionSet());
  EXPECT_EQ(screen.sgrAttributes(), 7);
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_TRUE(playersAltModes(screen));

  ASSERT_EQ(kill(game.pid(), SIGCONT), 0);
  // The whole screen again, the half-typed line included.
  const std::optional<std::size_t> repainted = game.waitFor("Well:)ab", *suspended);
  ASSERT_TRUE(repainted);
  EXPECT_TRUE(sameModes(game.modes(), raw));
  screen = game.screen();
  EXPECT_FALSE(screen.autowrap());
  EXPECT_TRUE(screen.scrollRegionSet());
  EXPECT_TRUE(showsText(screen, U"Well:)ab"));
  EXPECT_TRUE(gamesAltModes(screen));
  // Still playing: the line goes on where it was.
  game.type("c");
  ASSERT_TRUE(game.waitFor("c", *repainted));
  EXPECT_TRUE(showsText(game.screen(), U"Well:)abc"));

  ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
  status = game.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(sameModes(game.modes(), game.modesAtStart()));
  ASSERT_TRUE(game.waitFor("\x1b[?1036;1039r", *repainted));
  EXPECT_TRUE(playersAltModes(game.screen()));
}

// Without valid descriptors 0 to 2, the game's own pipe would become its
// standard input and it would wait on it for ever.
TEST(HostileRun, ClosedStandardDescriptorsEndTheGameAsEndOfInputDoes) {
  for (const char* closing : {"<&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    const std::string command =
        "cd /tmp && timeout 20 env KNUCKLEBOONDOCK_CHARSET=utf8 " + binary + " " + closing + "; echo status=$?";
    FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::array<char, 4096> buffer{};
    std::string output;
    for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), shell)) > 0;) output.append(buffer.data(), got);
    pclose(shell);
    const std::size_t at = output.rfind("status=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(output.substr(at), "status=0\n") << "124 is a game still waiting";
  }
}

// A caller whose connection stopped taking bytes: the output pipe is full
// before the game starts, so every write of the game waits. A hang-up or TERM
// must still end it within a second.
TEST(HostileRun, AStopWithOutputBackedUpEndsWithinASecond) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    fcntl(output[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(output[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(output[1], F_SETFL, 0);
    const pid_t child = startGameOn(input[0], output[1]);
    ASSERT_GE(child, 0);
    // Long enough to be stuck in its first frame.
    std::this_thread::sleep_for(300ms);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(child, signal), 0);
    int status = 0;
    waitpid(child, &status, 0);
    const auto took = std::chrono::steady_clock::now() - sent;
    for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(took, 1s);
  }
}

// A caller who answers the quit prompt and goes on pressing Ctrl-\\ and
// Ctrl-C: once the terminal has its own modes back those keys are signals,
// and none of them may turn the end into a kill or leave a core file (which
// would hold the player's password).
TEST(HostileRun, KeysPressedWhileTheGameEndsNeverKillIt) {
  struct Road {
    const char* name;
    bool withCharacter;
  };
  for (const Road road : {Road{"the first menu's quit", false}, Road{"the main menu's quit", true}}) {
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(std::string(road.name) + ", run " + std::to_string(run));
      std::string pattern = (std::filesystem::temp_directory_path() / "kb_quit_XXXXXX").string();
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      const std::filesystem::path directory = pattern;
      {
        GameOnPty game({directory.string(), GameOnPty::CoreFiles::unlimited, GameOnPty::Session::login});
        ASSERT_TRUE(toFirstMenu(game));
        if (road.withCharacter) {
          game.type("n\r");
          ASSERT_TRUE(game.waitFor("(M/F)?"));
          game.type("m");
          ASSERT_TRUE(game.waitFor("What is your name:"));
          game.type("Rex\r");
          ASSERT_TRUE(game.waitFor("(Y/N)?"));
          game.type("y");
          for (const char* prompt : {"What is your password:", "Could you repeat that:"}) {
            ASSERT_TRUE(game.waitFor(prompt));
            game.type("pw\r");
          }
          ASSERT_TRUE(game.waitFor("<Press any key to Continue>"));
          game.type(" ");
          ASSERT_TRUE(game.waitFor("Knuckleboondock"));
        }
        game.type("q\r");
        ASSERT_TRUE(game.waitFor("Are you sure (Y/N)? "));
        game.type("y\r");
        const int status = game.typeUntilEnded(std::string(64, '\x1c') + std::string(64, '\x03'));
        ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "stopped");
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(sameModes(game.modes(), game.modesAtStart()));
      }
      for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        EXPECT_EQ(entry.path().filename(), "NAME.DAT") << "left behind: " << entry.path();
      }
      EXPECT_EQ(std::filesystem::exists(directory / "NAME.DAT"), road.withCharacter);
      std::filesystem::remove_all(directory);
    }
  }
}

// A connection that ends brings its hang-up a moment later, or a front end
// sends one to a game that has already seen its input end: the stop comes
// while the game is giving the terminal back, or after. It has nothing left
// to stop and must not turn the clean end into a death by that signal.
TEST(HostileRun, AStopThatComesAsTheGameEndsNeverKillsIt) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", run " + std::to_string(run));
      int keys[2];
      int screen[2];
      ASSERT_EQ(pipe(keys), 0);
      ASSERT_EQ(pipe(screen), 0);
      const pid_t game = startGameOn(keys[0], screen[1]);
      ASSERT_GE(game, 0);
      close(keys[0]);
      close(screen[1]);
      // The title has come: the game is past its start.
      char first = 0;
      ASSERT_EQ(::read(screen[0], &first, 1), 1);
      std::thread reader([fd = screen[0]] {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
      });
      close(keys[1]);
      int status = 0;
      while (waitpid(game, &status, WNOHANG) == 0) {
        kill(game, signal);
        std::this_thread::sleep_for(20us);
      }
      reader.join();
      close(screen[0]);
      ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "stopped");
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

// Every node of a BBS runs as one user, so any of them could otherwise attach
// to another's game and read the password it holds. The check runs as a user
// without CAP_SYS_PTRACE (root is dropped to nobody), from the game's parent,
// and attaching to a plain child of the same user shows that attaching works
// at all there.
TEST(HostileRun, NoOtherProcessOfTheUserMayAttachToTheGame) {
  enum Outcome { refused = 0, attached = 1, controlFailed = 2, setupFailed = 3, otherError = 4 };
  const pid_t tracer = fork();
  ASSERT_GE(tracer, 0);
  if (tracer == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(setupFailed);
    // Changing user made this process undumpable, and its children with it;
    // the game's exec would make it dumpable again but for its own doing.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    const pid_t plain = fork();
    if (plain == 0) {
      pause();
      _exit(0);
    }
    const bool controlAttached = ptrace(PTRACE_ATTACH, plain, nullptr, nullptr) == 0;
    kill(plain, SIGKILL);
    waitpid(plain, nullptr, 0);
    if (!controlAttached) _exit(controlFailed);

    int keys[2];
    int screen[2];
    if (pipe(keys) != 0 || pipe(screen) != 0) _exit(setupFailed);
    const pid_t game = startGameOn(keys[0], screen[1]);
    if (game < 0) _exit(setupFailed);
    close(screen[1]);
    // The title has been sent: the game is past its start.
    char first = 0;
    if (::read(screen[0], &first, 1) != 1) _exit(setupFailed);
    const bool gameAttached = ptrace(PTRACE_ATTACH, game, nullptr, nullptr) == 0;
    const int error = errno;
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
    if (gameAttached) _exit(attached);
    _exit(error == EPERM ? refused : otherError);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tracer, &status, 0), tracer);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), refused) << "1: attached; 2: no attaching here at all; 3: set-up; 4: not EPERM";
}

// A caller who drops while the program is still starting (a web page closed
// at once, a BBS caller gone on connect): the hang-up comes before the game
// has its handlers in. The bridge starts its games with the stops held back,
// so the signal waits; once the game can handle it, it ends the game as any
// hang-up does.
TEST(HostileRun, AHangUpBeforeTheGameIsReadyEndsItAsAnyHangUpDoes) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    if (chdir("/tmp") != 0) _exit(97);
    sigset_t hangUp;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    sigprocmask(SIG_BLOCK, &hangUp, nullptr);
    raise(SIGHUP);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  close(input[0]);
  // The input stays open: only the hang-up can end the game.
  int status = 0;
  for (int look = 0; look < 500 && waitpid(child, &status, WNOHANG) == 0; ++look) std::this_thread::sleep_for(10ms);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the game did not end on the hang-up";
  }
  close(input[1]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A BBS that leaves a descriptor open in its doors (another door's terminal,
// say): the game lets it go at once, so that its owner's hang-up is not held
// up by the game.
TEST(HostileRun, DescriptorsTheGameIsStartedWithBeyondItsOwnThreeAreLetGo) {
  int input[2];
  int output[2];
  int held[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  // Not closed on exec: the game is handed its write end.
  ASSERT_EQ(pipe(held), 0);
  const pid_t game = startGameOn(input[0], output[1]);
  ASSERT_GT(game, 0);
  close(input[0]);
  close(output[1]);
  close(held[1]);
  // Up and drawing its title, so past its start.
  std::string shown;
  std::array<char, 4096> buffer{};
  pollfd out{output[0], POLLIN, 0};
  while (shown.find("Continue") == std::string::npos && poll(&out, 1, 5000) == 1) {
    const ssize_t got = read(output[0], buffer.data(), buffer.size());
    if (got <= 0) break;
    shown.append(buffer.data(), static_cast<std::size_t>(got));
  }
  EXPECT_NE(shown.find("Continue"), std::string::npos) << "the title never came";
  // With the game still running, only the game could keep the pipe open.
  pollfd heldEnd{held[0], POLLIN, 0};
  ASSERT_EQ(poll(&heldEnd, 1, 5000), 1) << "the game still holds the descriptor it was started with";
  char byte = 0;
  EXPECT_EQ(read(held[0], &byte, 1), 0);
  EXPECT_EQ(waitpid(game, nullptr, WNOHANG), 0) << "the game had ended";
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(game, &status, 0), game);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(output[0]);
  close(held[0]);
}

}  // namespace
