// The POSIX terminal: raw mode, waiting for input without spinning, writes that
// survive a dropped connection, and the signals that stop, suspend or kill us.
#include "console/terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>  // INT_MAX, PIPE_BUF
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "console/terminal/file_descriptor.h"
#include "console/terminal/sequences.h"

namespace kb {

namespace {

// Process-wide state: what the signal handlers and the terminate handler
// reach, and the guard that lets only one PosixTerminal own it.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);

std::atomic<bool> instanceActive{false};
std::atomic<int> endingSignal{0};         // the first SIGHUP, SIGTERM or SIGINT received
std::atomic<std::int64_t> endingTime{0};  // when it came, on monotonicNanoseconds
std::atomic<bool> resizePending{false};
std::atomic<bool> emergencyDone{false};
std::atomic<int> wakeReadFd{-1};
std::atomic<int> wakeWriteFd{-1};
std::atomic<int> terminalInputFd{-1};
std::atomic<int> terminalOutputFd{-1};
// Set once `originalTermios` and `rawTermios` hold the terminal's modes, and
// cleared before they are given back, so the handlers never touch a terminal
// that is not ours.
std::atomic<bool> rawActive{false};
termios originalTermios{};
termios rawTermios{};
std::atomic<std::terminate_handler> previousTerminate{nullptr};
// Lets the crash handlers run after a stack overflow.
alignas(16) char alternateStack[64 * 1024];

// What the shell needs back from us when the program dies or is suspended:
// the end of the game's reset, and the cursor on a line of its own below the
// game's 24 rows (resetting the scroll region homes it on some terminals).
constexpr std::string_view cursorBelowTheGame = "\x1b[24H\r\n";
constexpr auto resetBytes = [] {
  std::array<char, endOfGameReset.size() + cursorBelowTheGame.size()> bytes{};
  std::copy(cursorBelowTheGame.begin(), cursorBelowTheGame.end(),
            std::copy(endOfGameReset.begin(), endOfGameReset.end(), bytes.begin()));
  return bytes;
}();
constexpr std::string_view resetSequence(resetBytes.data(), resetBytes.size());
// xterm's Alt-sends-Esc modes: while the game runs, Alt and a key arrive as
// Esc and the key, the way Alt plus digits types a CP437 code, instead of a
// stock xterm's eight-bit character. Other terminals ignore them. The
// player's own setting is saved once, in front of the first bytes the game
// sends, and put back on every way out; a suspend puts it back and sets ours
// again on the continue, without saving again, so the saved setting is
// always the player's.
// Set once the save has gone out, until the setting is given back for good.
std::atomic<bool> altModesTaken{false};
constexpr std::int64_t nanosecondsPerMillisecond = 1'000'000;

termios rawFrom(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | IUCLC);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// Async-signal-safe pieces for the handlers.

std::int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Milliseconds left until `deadline`, for poll: never negative.
int millisecondsUntil(std::int64_t deadline) {
  const std::int64_t left = deadline - monotonicNanoseconds();
  if (left <= 0) return 0;
  const std::int64_t milliseconds = (left + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond;
  return static_cast<int>(std::min<std::int64_t>(milliseconds, INT_MAX));
}

void wake() {
  const int fd = wakeWriteFd.load();
  const char byte = 1;
  // A full pipe already wakes the reader, so a failed write loses nothing.
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
  }
}

// Writes what the connection takes within endingDrainLimit: a handler that
// waited for a connection nobody reads would keep the process from dying or
// stopping.
void writeAllFromHandler(int fd, std::string_view bytes) {
  const std::int64_t deadline =
      monotonicNanoseconds() + PosixTerminal::endingDrainLimit.count() * nanosecondsPerMillisecond;
  while (!bytes.empty()) {
    pollfd writable{fd, POLLOUT, 0};
    const int ready = poll(&writable, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (writable.revents & POLLOUT) == 0) return;
    const ssize_t written = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void applyTermios(const termios& modes) {
  if (rawActive.load()) tcsetattr(terminalInputFd.load(), TCSANOW, &modes);
}

// The last thing done for a dying program: once, however many ways it dies.
void emergencyReset() {
  if (emergencyDone.exchange(true)) return;
  const int output = terminalOutputFd.load();
  if (output >= 0) {
    if (altModesTaken.exchange(false)) writeAllFromHandler(output, altModesRestore);
    writeAllFromHandler(output, resetSequence);
  }
  applyTermios(originalTermios);
}

void unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void onEnding(int signal) {
  const int savedErrno = errno;
  int none = 0;
  if (endingSignal.compare_exchange_strong(none, signal)) endingTime.store(monotonicNanoseconds());
  wake();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  resizePending.store(true);
  wake();
  errno = savedErrno;
}

void onSuspend(int) {
  const int savedErrno = errno;
  // The shell gets a plain terminal; the repaint after the continue sets the
  // game's modes again.
  const int output = terminalOutputFd.load();
  const bool altModes = altModesTaken.load();
  if (output >= 0) {
    if (altModes) writeAllFromHandler(output, altModesRestore);
    writeAllFromHandler(output, resetSequence);
  }
  applyTermios(originalTermios);
  struct sigaction stopByDefault {};
  stopByDefault.sa_handler = SIG_DFL;
  sigemptyset(&stopByDefault.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stopByDefault, &ours);
  unblock(SIGTSTP);
  raise(SIGTSTP);
  // Here after SIGCONT, or at once when the kernel discards the stop because
  // the process group is orphaned; either way the game goes on in raw mode.
  sigaction(SIGTSTP, &ours, nullptr);
  applyTermios(rawTermios);
  // The repaint does not send the Alt modes; they go back on here.
  if (output >= 0 && altModes) writeAllFromHandler(output, altModesSet);
  resizePending.store(true);
  wake();
  errno = savedErrno;
}

// Also covers a SIGSTOP sent from outside: whoever had the terminal meanwhile
// may have changed its modes.
void onContinue(int) {
  const int savedErrno = errno;
  applyTermios(rawTermios);
  resizePending.store(true);
  wake();
  errno = savedErrno;
}

// A crash, or a signal whose default ends the process: the terminal goes back
// first, then the signal does what it would have done.
void onFatal(int signal) {
  emergencyReset();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  unblock(signal);
  raise(signal);
  // A fault that raise could not repeat happens again on return, now fatal.
}

[[noreturn]] void onTerminate() {
  emergencyReset();
  if (const std::terminate_handler previous = previousTerminate.load()) previous();
  std::abort();
}

// What the terminal does with each signal while it lives; no handler means
// ignored. The ending signals go without SA_RESTART so that they also break a write or a
// drain stuck on a connection nobody reads.
struct Disposition {
  int signal;
  void (*handler)(int);
  int flags;
};
constexpr Disposition namedDispositions[] = {
    {SIGHUP, onEnding, 0},
    {SIGTERM, onEnding, 0},
    {SIGINT, onEnding, 0},
    {SIGWINCH, onResize, SA_RESTART},
    {SIGTSTP, onSuspend, SA_RESTART},
    {SIGCONT, onContinue, SA_RESTART},
    // A write to a closed connection, or past a file-size limit (ulimit -f),
    // then fails with an error the program handles: the log is cut back to
    // its last whole entry and the terminal is given back.
    {SIGPIPE, nullptr, 0},
    {SIGXFSZ, nullptr, 0},
    // Every other signal whose default ends the process.
    {SIGSEGV, onFatal, SA_ONSTACK},
    {SIGBUS, onFatal, SA_ONSTACK},
    {SIGFPE, onFatal, SA_ONSTACK},
    {SIGILL, onFatal, SA_ONSTACK},
    {SIGABRT, onFatal, SA_ONSTACK},
    {SIGSYS, onFatal, SA_ONSTACK},
    {SIGTRAP, onFatal, SA_ONSTACK},
    {SIGQUIT, onFatal, SA_ONSTACK},
    {SIGUSR1, onFatal, SA_ONSTACK},
    {SIGUSR2, onFatal, SA_ONSTACK},
    {SIGALRM, onFatal, SA_ONSTACK},
    {SIGVTALRM, onFatal, SA_ONSTACK},
    {SIGPROF, onFatal, SA_ONSTACK},
    {SIGXCPU, onFatal, SA_ONSTACK},
    {SIGIO, onFatal, SA_ONSTACK},
#ifdef SIGPWR
    {SIGPWR, onFatal, SA_ONSTACK},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, onFatal, SA_ONSTACK},
#endif
};

// What is ignored once the game is over and stays ignored: the signals a
// terminal in its own modes makes of keys (Ctrl-C, Ctrl-\, Ctrl-Z), and the
// ending signals. A caller may still be typing those keys while the terminal gets its
// modes back; a hang-up or TERM may come just after the game ended on its own
// (the carrier dropping as the caller quits, a web front hanging up a game
// that has already seen its input end). None has anything left to stop, and
// none may turn a clean end into a death by that signal (or a core file
// holding the player's password).
constexpr int ignoredOnceEnded[] = {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM};

// The ending signals, which end the game as a hang-up does (not SIGTSTP, which
// suspends it): held while the program starts, let through once their
// handlers are in.
constexpr int endingSignals[] = {SIGHUP, SIGTERM, SIGINT};

// The named ones and the real-time signals, which also end the process by
// default; the C library knows their range only at run time.
std::vector<Disposition> allDispositions() {
  std::vector<Disposition> all(std::begin(namedDispositions), std::end(namedDispositions));
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) all.push_back({signal, onFatal, SA_ONSTACK});
  return all;
}

void drainWakePipe() {
  char buffer[64];
  while (::read(wakeReadFd.load(), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

void holdEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : endingSignals) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

void protectProcessMemory() {
  // Not dumpable: no core file whatever the limit, and no process of the
  // same user (every node of a BBS runs as one) may trace it or read
  // /proc/PID/mem. Only a process with CAP_SYS_PTRACE still can.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::optional<pid_t> tracerOfThisProcess() {
  const FileDescriptor status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (!status.isOpen()) return std::nullopt;
  // The whole file is well under a page; the line sits in its first half.
  char text[4096];
  std::size_t length = 0;
  for (ssize_t got;
       length < sizeof text - 1 && (got = ::read(status.get(), text + length, sizeof text - 1 - length)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += static_cast<std::size_t>(got);
  }
  const std::string_view lines(text, length);
  constexpr std::string_view field = "\nTracerPid:";
  const auto at = lines.find(field);
  if (at == std::string_view::npos) return std::nullopt;
  long tracer = 0;
  for (std::size_t i = at + field.size(); i < lines.size() && lines[i] != '\n'; ++i) {
    if (lines[i] >= '0' && lines[i] <= '9' && tracer < INT_MAX / 10) tracer = tracer * 10 + (lines[i] - '0');
  }
  if (tracer == 0) return std::nullopt;
  return static_cast<pid_t>(tracer);
}

void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower number is open, so this is the one open gives.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) std::_Exit(EXIT_FAILURE);
  }
}

void closeInheritedDescriptors() {
  // Where the kernel has no close_range (before 5.9), one by one up to the
  // limit.
  if (close_range(STDERR_FILENO + 1, ~0U, 0) == 0) return;
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = STDERR_FILENO + 1; fd < (limit > 0 ? limit : 1024); ++fd) close(static_cast<int>(fd));
}

PosixTerminal::PosixTerminal(Charset charset, TerminalCapabilities capabilities, int inputFd, int outputFd)
    : charset_(charset), capabilities_(capabilities), inputFd_(inputFd), outputFd_(outputFd) {
  if (instanceActive.exchange(true)) throw std::logic_error("only one PosixTerminal may exist at a time");
  endingSignal.store(0);
  endingTime.store(0);
  resizePending.store(false);
  emergencyDone.store(false);
  altModesTaken.store(false);
  rawActive.store(false);
  terminalInputFd.store(inputFd);
  terminalOutputFd.store(outputFd);
  try {
    int wakeFds[2];
    if (pipe2(wakeFds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    wakeReadFd.store(wakeFds[0]);
    wakeWriteFd.store(wakeFds[1]);

    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
      stack_t ours{};
      ours.ss_sp = alternateStack;
      ours.ss_size = sizeof alternateStack;
      installedStack_ = sigaltstack(&ours, &previousStack_) == 0;
    }

    // Handlers go in before raw mode, so no moment exists in which a
    // suspend or a crash could leave the terminal raw.
    const std::vector<Disposition> dispositions = allDispositions();
    previousActions_.reserve(dispositions.size());
    for (const Disposition& disposition : dispositions) {
      struct sigaction action {};
      if (disposition.handler != nullptr) {
        action.sa_handler = disposition.handler;
      } else {
        action.sa_handler = SIG_IGN;
      }
      action.sa_flags = disposition.flags;
      sigemptyset(&action.sa_mask);
      SavedAction saved{disposition.signal, {}};
      if (sigaction(disposition.signal, &action, &saved.action) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigaction");
      }
      previousActions_.push_back(saved);
    }
    previousTerminate.store(std::set_terminate(onTerminate));
    // A hang-up, TERM or Ctrl-C that came while the program started was held
    // (see holdEndingSignals); now that it has a handler it ends the game as
    // any other stop does.
    for (const int signal : endingSignals) unblock(signal);

    if (isatty(inputFd) && tcgetattr(inputFd, &originalTermios) == 0) {
      rawTermios = rawFrom(originalTermios);
      rawActive.store(true);
      if (tcsetattr(inputFd, TCSANOW, &rawTermios) != 0) {
        // Most likely hung up already; the game ends at its first read.
        rawActive.store(false);
        input_ = Input::closed;
        connection_ = Connection::broken;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
}

PosixTerminal::~PosixTerminal() { restore(); }

void PosixTerminal::restore() {
  if (restored_) return;
  // The player's Alt setting goes back before the modes do, as the last
  // bytes of the game.
  if (altModesTaken.exchange(false)) write(altModesRestore);
  restored_ = true;
  // Once the terminal has its own modes back, Ctrl-C, Ctrl-\ and Ctrl-Z
  // become signals again. They and the ending signals are ignored before the modes
  // go back and stay ignored: nothing after this point wants them.
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  for (const int ending : ignoredOnceEnded) sigaction(ending, &ignored, nullptr);
  // The handlers leave the terminal alone from here on.
  if (rawActive.exchange(false)) {
    // Waiting for output to drain keeps the last bytes sent under the modes
    // they were written for; but a dead line would never drain, and once
    // told to stop the program does not wait for a line that is not read.
    // A signal interrupts a drain that hangs.
    const bool wait = connection_ == Connection::open && endingSignal.load() == 0;
    int when = wait ? TCSAFLUSH : TCSANOW;
    while (tcsetattr(inputFd_, when, &originalTermios) != 0 && errno == EINTR) when = TCSANOW;
    // What TCSAFLUSH would have done to keys typed ahead: they are not the
    // shell's.
    if (when == TCSANOW) tcflush(inputFd_, TCIFLUSH);
  }
  while (!previousActions_.empty()) {
    const SavedAction& saved = previousActions_.back();
    if (std::find(std::begin(ignoredOnceEnded), std::end(ignoredOnceEnded), saved.signal) ==
        std::end(ignoredOnceEnded)) {
      sigaction(saved.signal, &saved.action, nullptr);
    }
    previousActions_.pop_back();
  }
  if (std::get_terminate() == onTerminate) std::set_terminate(previousTerminate.exchange(nullptr));
  if (installedStack_) {
    sigaltstack(&previousStack_, nullptr);
    installedStack_ = false;
  }
  for (std::atomic<int>* fd : {&wakeReadFd, &wakeWriteFd}) {
    const int old = fd->exchange(-1);
    if (old >= 0) close(old);
  }
  terminalInputFd.store(-1);
  terminalOutputFd.store(-1);
  instanceActive.store(false);
}

TerminalInput PosixTerminal::closeInput(Connection connection) {
  input_ = Input::closed;
  if (connection == Connection::broken) connection_ = Connection::broken;
  return TerminalInput{TerminalInput::Event::closed, {}};
}

TerminalInput PosixTerminal::read(std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  if (input_ == Input::closed || output_ == Output::dropped || restored_) return closeInput(Connection::open);
  const auto deadline = Clock::now() + timeout.value_or(std::chrono::milliseconds{0});
  for (;;) {
    // Flags before the wait, the pipe byte during it: a signal landing
    // between the two still wakes the poll.
    if (const int signal = endingSignal.load(); signal != 0) {
      return closeInput(signal == SIGHUP ? Connection::broken : Connection::open);
    }
    if (resizePending.exchange(false)) return TerminalInput{TerminalInput::Event::resized, {}};

    int waitMilliseconds = -1;
    if (timeout) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMilliseconds = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
    }
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeReadFd.load(), POLLIN, 0}};
    const int ready = poll(fds, 2, waitMilliseconds);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return closeInput(Connection::broken);
    }
    if (ready == 0) return TerminalInput{TerminalInput::Event::timedOut, {}};
    if (fds[1].revents != 0) {
      drainWakePipe();
      continue;
    }
    const short input = fds[0].revents;
    if ((input & POLLNVAL) != 0) return closeInput(Connection::broken);
    if ((input & POLLIN) == 0) return closeInput(Connection::broken);  // POLLHUP or POLLERR with no data
    char buffer[4096];
    const ssize_t got = ::read(inputFd_, buffer, sizeof buffer);
    if (got > 0) return TerminalInput{TerminalInput::Event::bytes, std::string(buffer, static_cast<std::size_t>(got))};
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return closeInput(Connection::broken);
  }
}

bool PosixTerminal::waitUntilWritable() {
  for (;;) {
    const bool stopping = endingSignal.load() != 0;
    const std::int64_t deadline = endingTime.load() + endingDrainLimit.count() * nanosecondsPerMillisecond;
    pollfd fds[2] = {{outputFd_, POLLOUT, 0}, {wakeReadFd.load(), POLLIN, 0}};
    const int ready = poll(fds, stopping ? 1 : 2, stopping ? millisecondsUntil(deadline) : -1);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (ready == 0) return false;
    // The flags the pipe stands for stay set for read to find.
    if (fds[1].revents != 0) drainWakePipe();
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    if ((fds[0].revents & POLLOUT) != 0) return true;
  }
}

void PosixTerminal::write(std::string_view bytes) {
  if (output_ == Output::dropped || restored_) return;
  std::string first;
  if (!altModesSent_) {
    // In the same write as the first frame, so it costs no extra write.
    altModesSent_ = true;
    first.reserve(altModesSave.size() + altModesSet.size() + bytes.size());
    first.append(altModesSave).append(altModesSet).append(bytes);
    bytes = first;
    altModesTaken.store(true);
  }
  while (!bytes.empty()) {
    // Once told to stop, bytes go out only as fast as the connection takes
    // them: a piece small enough not to block once there is room, while the
    // drain limit lasts. A connection nobody reads cannot keep the program
    // from ending.
    const bool stopping = endingSignal.load() != 0;
    if (stopping && !waitUntilWritable()) break;
    const std::size_t piece = stopping ? std::min<std::size_t>(bytes.size(), PIPE_BUF) : bytes.size();
    const ssize_t written = ::write(outputFd_, bytes.data(), piece);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    const bool retry = written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if (retry && (stopping || waitUntilWritable())) continue;
    break;
  }
  if (!bytes.empty()) {
    // EPIPE, EIO or no room for too long: nothing more reaches the other side.
    output_ = Output::dropped;
    connection_ = Connection::broken;
  }
}

std::optional<TerminalSize> PosixTerminal::size() const {
  for (const int fd : {outputFd_, inputFd_}) {
    winsize window{};
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      return TerminalSize{window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel};
    }
  }
  return std::nullopt;
}

Charset PosixTerminal::charset() const { return charset_; }

}  // namespace kb
