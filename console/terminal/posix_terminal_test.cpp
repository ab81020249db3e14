// The real terminal on pseudo-terminals and pipes: raw mode taken and given
// back, bytes unchanged, every way input ends, signals, crashes and the charset.
#include "console/terminal/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/clock.h"
#include "console/console.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using Event = TerminalInput::Event;

// Long enough never to be reached by a working terminal, however slow the
// machine; a failing one shows up as timedOut instead of a hang.
constexpr auto generous = 10s;

struct Pipe {
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      readEnd = fds[0];
      writeEnd = fds[1];
    }
  }
  ~Pipe() {
    closeReadEnd();
    closeWriteEnd();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeReadEnd() {
    if (readEnd >= 0) close(readEnd);
    readEnd = -1;
  }
  void closeWriteEnd() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
  }
  int readEnd = -1;
  int writeEnd = -1;
};

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(written, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads from a raw fd until `count` bytes came or nothing more arrives in time.
std::string readFd(int fd, std::size_t count) {
  std::string got;
  while (got.size() < count) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(generous).count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Whether bytes wait to be read on `fd`: for checking that nothing came
// after what a finished write sent, which is there already if it ever is.
bool bytesWaiting(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

// Collects bytes from the terminal until `count` came or another event did.
std::string readTerminal(PosixTerminal& terminal, std::size_t count) {
  std::string got;
  while (got.size() < count) {
    const TerminalInput input = terminal.read(generous);
    if (input.event != Event::bytes) break;
    got += input.bytes;
  }
  return got;
}

bool isRaw(const termios& modes) {
  return (modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
         (modes.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT)) == 0 &&
         (modes.c_oflag & OPOST) == 0 && (modes.c_cflag & CSIZE) == CS8 && (modes.c_cflag & PARENB) == 0 &&
         modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// xterm's Alt-sends-Esc modes: saved and set in front of the first frame,
// given back at the end.
const std::string altModesTakenOver = "\x1b[?1036;1039s\x1b[?1036;1039h";
const std::string altModesGivenBack = "\x1b[?1036;1039r";

// A fresh pseudo-terminal is cooked: canonical, echoing, with signal keys and
// CR/LF translation, as a BBS may hand one over.
class PosixTerminalPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
    ASSERT_NE(original.c_lflag & (ICANON | ECHO | ISIG), 0u);
    ASSERT_NE(original.c_iflag & ICRNL, 0u);
    ASSERT_NE(original.c_oflag & OPOST, 0u);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  termios modes() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  void closeMaster() {
    close(master);
    master = -1;
  }

  int master = -1;
  int slave = -1;
  termios original{};
};

TEST_F(PosixTerminalPtyTest, TakesRawModeAndGivesTheOriginalBack) {
  {
    PosixTerminal terminal(Charset::utf8, {}, slave, slave);
    EXPECT_TRUE(isRaw(modes()));
  }
  EXPECT_TRUE(sameModes(modes(), original));
}

TEST_F(PosixTerminalPtyTest, RestoreTwiceDoesNotUndoWhatCameAfterTheFirst) {
  PosixTerminal terminal(Charset::utf8, {}, slave, slave);
  terminal.restore();
  EXPECT_TRUE(sameModes(modes(), original));
  // Whoever has the terminal next changes it; another restore must not put
  // back anything of ours.
  termios changed = original;
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &changed), 0);
  terminal.restore();
  EXPECT_TRUE(sameModes(modes(), changed));
}

TEST_F(PosixTerminalPtyTest, PassesEveryByteThroughUnchangedBothWays) {
  PosixTerminal terminal(Charset::cp437, {}, slave, slave);
  // CR, Ctrl-C, Ctrl-Z, XON/XOFF, Ctrl-V, Ctrl-\, DEL, NUL and high bytes are
  // all things a cooked line discipline would eat or change.
  const std::string typed{'a',    '\r', '\x03', '\x1a', '\x11', '\x13', '\x16', '\x1c',
                          '\x7f', '\0', '\x80', '\xb0', '\xff', '\n',   '\x04', 'z'};
  writeAll(master, typed);
  EXPECT_EQ(readTerminal(terminal, typed.size()), typed);

  // No echo of what was typed, no LF turned into CR LF.
  const std::string drawn = "one\ntwo\r\n\x1b[0m\xdb";
  terminal.write(drawn);
  EXPECT_EQ(readFd(master, altModesTakenOver.size() + drawn.size()), altModesTakenOver + drawn);
}

TEST_F(PosixTerminalPtyTest, XtermsAltModesAreSavedAndSetWithTheFirstFrameAndGivenBackAtTheEnd) {
  {
    PosixTerminal terminal(Charset::utf8, {}, slave, slave);
    terminal.write("title");
    terminal.write("menu");
  }
  const std::string expected = altModesTakenOver + "titlemenu" + altModesGivenBack;
  EXPECT_EQ(readFd(master, expected.size()), expected);
  EXPECT_FALSE(bytesWaiting(master));

  // A game that never drew touched nothing of the player's.
  { PosixTerminal terminal(Charset::utf8, {}, slave, slave); }
  EXPECT_FALSE(bytesWaiting(master));
}

TEST_F(PosixTerminalPtyTest, TimesOutWhenNothingIsTyped) {
  PosixTerminal terminal(Charset::utf8, {}, slave, slave);
  const TerminalInput input = terminal.read(20ms);
  EXPECT_EQ(input.event, Event::timedOut);
  EXPECT_TRUE(input.bytes.empty());
}

TEST_F(PosixTerminalPtyTest, ClosingTheMasterIsADroppedCarrier) {
  PosixTerminal terminal(Charset::utf8, {}, slave, slave);
  closeMaster();
  EXPECT_EQ(terminal.read(generous).event, Event::closed);
  EXPECT_EQ(terminal.read(generous).event, Event::closed);
  // The destructor gives back the modes of a dead line without hanging.
}

TEST_F(PosixTerminalPtyTest, SizeComesFromTheOutputOrElseTheInput) {
  Pipe pipe;
  PosixTerminal terminal(Charset::utf8, {}, slave, slave);
  EXPECT_EQ(terminal.size(), std::nullopt) << "a size of 0 x 0 is no size";

  const winsize window{25, 80, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &window), 0);
  const std::optional<TerminalSize> size = terminal.size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 80);
  EXPECT_EQ(size->rows, 25);

  terminal.restore();
  PosixTerminal outputToPipe(Charset::utf8, {}, slave, pipe.writeEnd);
  ASSERT_TRUE(outputToPipe.size().has_value());
  EXPECT_EQ(outputToPipe.size()->columns, 80);
}

// Overflows any stack long before the depth runs out; the sum keeps the
// recursion from becoming a loop.
[[gnu::noinline]] int overflowTheStack(int depth) {
  if (depth > (1 << 30)) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflowTheStack(depth + 1) + frame[0];
}

// What a dying or suspended game sends so the shell gets a plain terminal:
// the player's Alt setting, then colours, scroll region, autowrap, cursor.
const std::string reset = "\x1b[?1036;1039r\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\x1b[24H\r\n";

// Every signal that ends a process by default and that the game can catch,
// but the three that stop it cleanly (HUP, TERM, INT) and the two it
// ignores (PIPE, XFSZ).
std::vector<int> killingSignals() {
  std::vector<int> signals = {SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                              SIGALRM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

TEST_F(PosixTerminalPtyTest, ADyingProgramResetsTheScreenAndGivesTheModesBack) {
  struct Death {
    std::string name;
    void (*die)();  // nullptr: the signal comes from another process
    int signal;
  };
  std::vector<Death> deaths = {
      {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV},   {"bus error", [] { raise(SIGBUS); }, SIGBUS},
      {"stack overflow", [] { overflowTheStack(0); }, SIGSEGV},  {"abort", [] { std::abort(); }, SIGABRT},
      {"uncaught exception", [] { std::terminate(); }, SIGABRT},
  };
  for (const int signal : killingSignals()) {
    deaths.push_back({std::string("sent ") + strsignal(signal), nullptr, signal});
  }
  for (const Death& death : deaths) {
    SCOPED_TRACE(death.name);
    Pipe ready;
    const pid_t child = fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDERR_FILENO);
      PosixTerminal terminal(Charset::utf8, {}, slave, slave);
      if (!isRaw(modes())) _exit(98);
      terminal.write("frame");
      if (death.die != nullptr) death.die();
      if (::write(ready.writeEnd, "r", 1) != 1) _exit(97);
      for (;;) pause();
    }
    ready.closeWriteEnd();
    if (death.die == nullptr) {
      ASSERT_EQ(readFd(ready.readEnd, 1), "r");
      ASSERT_EQ(kill(child, death.signal), 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), death.signal);
    const std::string expected = altModesTakenOver + "frame" + reset;
    EXPECT_EQ(readFd(master, expected.size()), expected);
    EXPECT_TRUE(sameModes(modes(), original));
  }
}

TEST_F(PosixTerminalPtyTest, AfterAStopTheGameTakesTheTerminalAgainAndRepaints) {
  struct Stop {
    const char* name;
    int signal;
    // SIGTSTP is ours to catch: the terminal goes back before the stop.
    // SIGSTOP is not, so whoever has the terminal meanwhile (here the test,
    // as a shell would) cooks it, and the continue has to make it raw again.
    bool givenBack;
  };
  for (const Stop stop : {Stop{"SIGTSTP", SIGTSTP, true}, Stop{"SIGSTOP", SIGSTOP, false}}) {
    SCOPED_TRACE(stop.name);
    Pipe ready;
    const pid_t child = fork();
    if (child == 0) {
      // A process group of its own, so the stop is not discarded for an
      // orphaned group whatever runs the tests.
      setpgid(0, 0);
      PosixTerminal terminal(Charset::utf8, {}, slave, slave);
      terminal.write("frame");
      if (::write(ready.writeEnd, "r", 1) != 1) _exit(97);
      const TerminalInput input = terminal.read(generous);
      const int code = input.event != Event::resized ? 1 : !isRaw(modes()) ? 2 : 0;
      terminal.restore();
      _exit(code);
    }
    ready.closeWriteEnd();
    ASSERT_EQ(readFd(ready.readEnd, 1), "r");
    ASSERT_EQ(readFd(master, altModesTakenOver.size() + 5), altModesTakenOver + "frame");
    ASSERT_EQ(kill(child, stop.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    if (stop.givenBack) {
      EXPECT_TRUE(sameModes(modes(), original)) << "stopped with the terminal raw";
      EXPECT_EQ(readFd(master, reset.size()), reset) << "stopped with the game's scroll region and modes";
    } else {
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &original), 0);
    }

    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no resized after the continue, 2: not raw again";
    // Ours again after the continue (set, not saved: the saved one stays the
    // player's), and the player's at the end; a SIGSTOP never gave it back.
    const std::string after = (stop.givenBack ? std::string("\x1b[?1036;1039h") : std::string()) + altModesGivenBack;
    EXPECT_EQ(readFd(master, after.size()), after);
    EXPECT_FALSE(bytesWaiting(master));
  }
}

TEST(PosixTerminalPipeTest, EndOfInputComesAfterTheLastBytes) {
  Pipe input;
  Pipe output;
  PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
  writeAll(input.writeEnd, "ab\r\n\x03");
  input.closeWriteEnd();
  EXPECT_EQ(readTerminal(terminal, 5), "ab\r\n\x03");
  EXPECT_EQ(terminal.read(generous).event, Event::closed);
  EXPECT_EQ(terminal.read(std::nullopt).event, Event::closed) << "closed stays closed";
  EXPECT_EQ(terminal.size(), std::nullopt);
}

TEST(PosixTerminalPipeTest, WaitsAsLongAsItIsTold) {
  Pipe input;
  Pipe output;
  PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
  EXPECT_EQ(terminal.read(20ms).event, Event::timedOut);
  EXPECT_EQ(terminal.read(0ms).event, Event::timedOut);
  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    writeAll(input.writeEnd, "k");
  });
  const TerminalInput late = terminal.read(std::nullopt);  // no timeout is no limit, not none
  typist.join();
  EXPECT_EQ(late.event, Event::bytes);
  EXPECT_EQ(late.bytes, "k");
}

TEST(PosixTerminalPipeTest, AWriteToAClosedReaderEndsInputInsteadOfTheProcess) {
  Pipe input;
  Pipe output;
  output.closeReadEnd();
  PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
  terminal.write("frame");  // SIGPIPE here would end the test binary
  EXPECT_EQ(terminal.read(generous).event, Event::closed);
  terminal.write("later frames are dropped");
  EXPECT_EQ(terminal.read(generous).event, Event::closed);
}

TEST(PosixTerminalPipeTest, WritesEverythingToAFullNonBlockingConnection) {
  Pipe input;
  Pipe output;
  ASSERT_EQ(fcntl(output.writeEnd, F_SETFL, O_NONBLOCK), 0);
  std::string frame(1 << 20, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  // Many times what the pipe holds, so write has to wait for room rather
  // than give up at the first EAGAIN.
  const std::string sent = altModesTakenOver + frame + altModesGivenBack;
  std::thread reader([&] { received = readFd(output.readEnd, sent.size()); });
  {
    PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
    terminal.write(frame);
    EXPECT_EQ(terminal.read(0ms).event, Event::timedOut) << "the connection is still good";
  }
  reader.join();
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes arrived intact";
}

TEST(PosixTerminalPipeTest, OnlyOneAtATime) {
  Pipe input;
  Pipe output;
  {
    PosixTerminal first(Charset::utf8, {}, input.readEnd, output.writeEnd);
    EXPECT_THROW(PosixTerminal(Charset::utf8, {}, input.readEnd, output.writeEnd), std::logic_error);
    EXPECT_EQ(first.read(0ms).event, Event::timedOut) << "the refused second one left the first alone";
  }
  PosixTerminal again(Charset::utf8, {}, input.readEnd, output.writeEnd);
  EXPECT_EQ(again.read(0ms).event, Event::timedOut);
}

enum class When { beforeTheRead, duringTheRead };

struct Delivery {
  int signal;
  When when;
};

void PrintTo(const Delivery& delivery, std::ostream* out) {
  *out << strsignal(delivery.signal)
       << (delivery.when == When::beforeTheRead ? " before the read" : " during the read");
}

class PosixTerminalEndingSignalTest : public ::testing::TestWithParam<Delivery> {};

TEST_P(PosixTerminalEndingSignalTest, EndsTheRead) {
  const Delivery delivery = GetParam();
  Pipe input;
  Pipe output;
  PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
  std::thread sender;
  if (delivery.when == When::beforeTheRead) {
    kill(getpid(), delivery.signal);
  } else {
    // Raised in another thread, the signal cannot interrupt the wait itself:
    // only what its handler does can end it.
    sender = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      raise(delivery.signal);
    });
  }
  const TerminalInput first = terminal.read(generous);
  if (sender.joinable()) sender.join();
  EXPECT_EQ(first.event, Event::closed);
  EXPECT_EQ(terminal.read(generous).event, Event::closed);
  // The game still says goodbye over a connection that takes it.
  terminal.write("last frame");
  EXPECT_EQ(readFd(output.readEnd, altModesTakenOver.size() + 10), altModesTakenOver + "last frame");
}

INSTANTIATE_TEST_SUITE_P(
    EndingSignals, PosixTerminalEndingSignalTest,
    ::testing::Values(Delivery{SIGTERM, When::beforeTheRead}, Delivery{SIGTERM, When::duringTheRead},
                      Delivery{SIGHUP, When::beforeTheRead}, Delivery{SIGHUP, When::duringTheRead},
                      Delivery{SIGINT, When::beforeTheRead}, Delivery{SIGINT, When::duringTheRead}),
    [](const ::testing::TestParamInfo<Delivery>& param) {
      const Delivery delivery = param.param;
      const char* name = delivery.signal == SIGTERM ? "Term" : delivery.signal == SIGHUP ? "Hup" : "Int";
      return std::string(name) + (delivery.when == When::beforeTheRead ? "Before" : "During");
    });

enum class Blocking { blocking, nonBlocking };

// The whole way out after the stop (the frame being written, the last
// frame, giving the terminal back) stays within the drain limit, so a game
// told to stop is gone within a second however backed up its output is.
TEST(PosixTerminalSignalTest, AStopEndsAWriteToAConnectionNobodyReads) {
  for (const Blocking blocking : {Blocking::blocking, Blocking::nonBlocking}) {
    SCOPED_TRACE(blocking == Blocking::blocking ? "blocking" : "non-blocking");
    Pipe input;
    Pipe output;
    if (blocking == Blocking::nonBlocking) {
      ASSERT_EQ(fcntl(output.writeEnd, F_SETFL, O_NONBLOCK), 0);
    }
    PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
    const pthread_t writer = pthread_self();
    std::chrono::steady_clock::time_point sent;
    std::thread sender([writer, &sent] {
      std::this_thread::sleep_for(50ms);
      sent = std::chrono::steady_clock::now();
      pthread_kill(writer, SIGTERM);
    });
    terminal.write(std::string(1 << 20, 'x'));  // far more than the pipe holds
    sender.join();
    EXPECT_EQ(terminal.read(generous).event, Event::closed);
    terminal.write("the last frame");
    terminal.restore();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, PosixTerminal::endingDrainLimit + 400ms);
  }
}

TEST(PosixTerminalSignalTest, AWindowChangeIsReportedOnce) {
  Pipe input;
  Pipe output;
  PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
  std::thread sender([] {
    std::this_thread::sleep_for(50ms);
    kill(getpid(), SIGWINCH);
  });
  const TerminalInput first = terminal.read(generous);
  sender.join();
  EXPECT_EQ(first.event, Event::resized);
  EXPECT_EQ(terminal.read(20ms).event, Event::timedOut);
}

void customWindowHandler(int) {}

TEST(PosixTerminalSignalTest, GivesBackEveryDispositionButTheKeyboardsAndTheStopsAndTheTerminateHandler) {
  std::vector<int> signals;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP && (signal < 32 || signal >= SIGRTMIN)) signals.push_back(signal);
  }
  // One that is not the default, to tell giving back from resetting.
  struct sigaction custom {};
  custom.sa_handler = customWindowHandler;
  std::vector<struct sigaction> before(signals.size());
  struct sigaction windowAtStart {};
  ASSERT_EQ(sigaction(SIGWINCH, &custom, &windowAtStart), 0);
  for (std::size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], nullptr, &before[i]);
  const std::terminate_handler terminateBefore = std::get_terminate();
  constexpr int leftIgnored[] = {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM};
  Pipe input;
  Pipe output;
  {
    PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
    for (const int ignored : {SIGPIPE, SIGXFSZ}) {
      struct sigaction during {};
      sigaction(ignored, nullptr, &during);
      EXPECT_EQ(during.sa_handler, SIG_IGN) << strsignal(ignored);
    }
  }
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    struct sigaction after {};
    sigaction(signals[i], nullptr, &after);
    // The keyboard's signals stay ignored, and so do the ending signals: a terminal
    // given back makes keys of the first again, and a program that has
    // ended its game wants none of them.
    if (std::find(std::begin(leftIgnored), std::end(leftIgnored), signals[i]) != std::end(leftIgnored)) {
      EXPECT_EQ(after.sa_handler, SIG_IGN) << strsignal(signals[i]);
      continue;
    }
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << strsignal(signals[i]);
    // The C library adds flags of its own when it sets a disposition.
    constexpr int chosen = SA_RESTART | SA_ONSTACK | SA_SIGINFO | SA_NODEFER;
    EXPECT_EQ(after.sa_flags & chosen, before[i].sa_flags & chosen) << strsignal(signals[i]);
  }
  EXPECT_EQ(std::get_terminate(), terminateBefore);
  sigaction(SIGWINCH, &windowAtStart, nullptr);
  for (const int left : leftIgnored) {
    const auto at = std::find(signals.begin(), signals.end(), left) - signals.begin();
    sigaction(left, &before[static_cast<std::size_t>(at)], nullptr);
  }
}

// A caller over telnet or ssh may get the ESC of a cursor key in one packet
// and the rest a round trip later. Through the real wait for input, the Left
// arrow still moves the cursor rather than erasing the line and typing "[D".
TEST(PosixTerminalPipeTest, AnEscapeSequenceSplitByTheNetworkStillDecodes) {
  for (const auto gap : {60ms, 200ms}) {
    SCOPED_TRACE(std::to_string(gap.count()) + " ms");
    Pipe input;
    Pipe output;
    std::thread drain([&] { readFd(output.readEnd, SIZE_MAX); });
    std::string line;
    {
      PosixTerminal terminal(Charset::utf8, {}, input.readEnd, output.writeEnd);
      SystemClock clock;
      Console console(terminal, clock);
      std::thread caller([&] {
        writeAll(input.writeEnd, "ab\x1b");
        std::this_thread::sleep_for(gap);
        writeAll(input.writeEnd, "[DX\r");
      });
      line = console.lineInput("Name: ");
      caller.join();
    }
    output.closeWriteEnd();
    drain.join();
    EXPECT_EQ(line, "aXb");
  }
}

// Descriptors 0 to 2 closed at start get /dev/null; open ones are left alone.
TEST(PosixTerminalStartTest, ClosedStandardDescriptorsGetDevNull) {
  struct stat devNull {};
  ASSERT_EQ(stat("/dev/null", &devNull), 0);
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0}, {1}, {0, 2}, {0, 1, 2}}) {
    std::string shown;
    for (int fd : closed) shown += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + shown);
    Pipe kept;
    const int status = [&] {
      const pid_t child = fork();
      if (child == 0) {
        // Whatever is not closed stands on a pipe of the test's.
        for (int fd = 0; fd <= 2; ++fd) dup2(kept.writeEnd, fd);
        for (int fd : closed) close(fd);
        openClosedStandardDescriptors();
        for (int fd = 0; fd <= 2; ++fd) {
          struct stat opened {};
          if (fstat(fd, &opened) != 0) _exit(10 + fd);
          const bool isNull = S_ISCHR(opened.st_mode) && opened.st_rdev == devNull.st_rdev;
          const bool shouldBe = std::find(closed.begin(), closed.end(), fd) != closed.end();
          if (isNull != shouldBe) _exit(20 + fd);
        }
        _exit(0);
      }
      int result = 0;
      waitpid(child, &result, 0);
      return result;
    }();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1x: descriptor x not open, 2x: descriptor x wrong";
  }
}

}  // namespace
}  // namespace kb
