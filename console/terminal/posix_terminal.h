// The real terminal behind the console: a POSIX tty, pipe or socket on two file
// descriptors, with raw mode, signal handling and giving the terminal back.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/terminal.h"

namespace kb {

// Keeps the player's password out of reach while the game runs: the process
// leaves no core file and cannot be attached to by other processes of its
// user. Call first thing in main.
void protectProcessMemory();

// The process tracing this one, if any. Being undumpable keeps new tracers
// out but not one that was there before (one that started the program traced,
// or followed its parent's fork), so the program asks after protecting its
// memory and stops when one is there. Empty too where /proc cannot say.
std::optional<pid_t> tracerOfThisProcess();

// Holds hang-up, TERM and Ctrl-C back until a PosixTerminal has its handlers
// in, so that a caller who drops while the program starts ends it as any
// hang-up does (status 0) instead of killing it. Call first thing in main;
// the terminal lets them through.
void holdEndingSignals();

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no
// pipe or file opened later takes the number of standard input or output (the
// game would then wait on its own pipe for keys). Call first thing in main;
// ends the program with status 1 when /dev/null cannot be opened.
void openClosedStandardDescriptors();

// Closes every descriptor above standard error that the program was started
// with. A BBS may start its doors with descriptors of its own left open (one
// door's terminal held by the next); a game holding another caller's
// terminal keeps that terminal from ever hanging up.
void closeInheritedDescriptors();

// Owns the process-wide terminal state while it lives (termios, the handlers
// of the job-control, hang-up and every other signal that would end the
// process, the terminate handler), so only one may exist at a time; a second
// one throws std::logic_error.
class PosixTerminal final : public Terminal {
 public:
  // `capabilities`: what the terminal's terminfo entry says of it.
  explicit PosixTerminal(Charset charset, TerminalCapabilities capabilities = {}, int inputFd = STDIN_FILENO,
                         int outputFd = STDOUT_FILENO);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  TerminalInput read(std::optional<std::chrono::milliseconds> timeout) override;
  // The first write also sets xterm's Alt-sends-Esc modes, in front of
  // the bytes, after saving the player's own setting.
  void write(std::string_view bytes) override;
  std::optional<TerminalSize> size() const override;
  Charset charset() const override;
  TerminalCapabilities capabilities() const override { return capabilities_; }

  // Once hang-up, TERM or Ctrl-C has come, output waits at most this long in
  // all for a connection that does not take it, so the program ends within a
  // second even when the other side stopped reading.
  static constexpr std::chrono::milliseconds endingDrainLimit{500};

  // Gives back the termios, the signal dispositions and the player's Alt
  // setting as they were found (that setting is the only thing it writes,
  // and only when the game wrote anything); safe to call more than once.
  // The keyboard's signals (INT, QUIT, TSTP) and the ending signals (HUP, TERM) are
  // left ignored instead: the game is over. Afterwards reads return closed
  // and writes are dropped.
  void restore();

 private:
  enum class Input { open, closed };
  // A broken connection is given back without waiting for output to drain.
  enum class Connection { open, broken };
  enum class Output { open, dropped };

  TerminalInput closeInput(Connection connection);
  // Waits until the output fd takes more bytes; false when it never will,
  // or not before endingDrainLimit has passed since an ending signal came.
  bool waitUntilWritable();

  Charset charset_;
  TerminalCapabilities capabilities_;
  int inputFd_;
  int outputFd_;
  Input input_ = Input::open;
  Connection connection_ = Connection::open;
  Output output_ = Output::open;
  bool restored_ = false;
  // Whether the Alt modes went out in front of the first write.
  bool altModesSent_ = false;
  // The dispositions found at start, in the order the handlers went in.
  struct SavedAction {
    int signal;
    struct sigaction action;
  };
  std::vector<SavedAction> previousActions_;
  stack_t previousStack_{};
  bool installedStack_ = false;
};

}  // namespace kb
