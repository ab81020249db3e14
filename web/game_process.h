// One game for one browser: the game program started on two pipes, the way a
// BBS starts its door, and ended the way a dropped caller ends it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kb::web {

// What every game is started with; nothing in it comes from a browser.
struct GameLaunch {
  std::filesystem::path program;
  // The working directory, where the game appends to NAME.DAT.
  std::filesystem::path directory;
  // "NAME=value" entries: the whole environment of the game.
  std::vector<std::string> environment;
};

// How a game ended, from its wait status.
struct GameEnd {
  enum class Kind { exited, killed } kind = Kind::exited;
  // The exit status, or the number of the signal that killed it.
  int code = 0;
};

class GameProcess : public std::enable_shared_from_this<GameProcess> {
 public:
  // How long a hung-up game may take before it is killed.
  static constexpr std::chrono::milliseconds killDelay{500};

  // Starts the game; throws std::system_error when it cannot be started.
  static std::shared_ptr<GameProcess> start(boost::asio::io_context& io, const GameLaunch& launch);
  // A game still running is killed; it is reaped here when it has already
  // gone, and otherwise by a thread of its own, so that no owner ever waits.
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The game's standard input and output.
  boost::asio::posix::stream_descriptor& input() { return input_; }
  boost::asio::posix::stream_descriptor& output() { return output_; }

  // Calls `ended` once the game has ended and been reaped, once. The wait
  // keeps this object alive until then.
  void onExit(std::function<void(GameEnd)> ended);
  // What a dropped carrier does: the game's input and output close and it gets
  // SIGHUP; one that has not ended after killDelay is killed. Safe to repeat.
  void hangUp();
  bool ended() const { return state_ == State::reaped; }

 private:
  GameProcess(boost::asio::io_context& io, pid_t pid, int pidFd, int inputFd, int outputFd);
  void awaitExit(std::function<void(GameEnd)> ended);
  void signal(int number);

  pid_t pid_;
  // Signals and the wait go through the pidfd, which names this process and
  // no other even if its pid were reused.
  boost::asio::posix::stream_descriptor process_;
  boost::asio::posix::stream_descriptor input_;
  boost::asio::posix::stream_descriptor output_;
  boost::asio::steady_timer killTimer_;
  enum class State { running, hungUp, reaped } state_ = State::running;
};

}  // namespace kb::web
