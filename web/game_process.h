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
  // "NAME=value" entries.
  std::vector<std::string> environment;
};

class GameProcess : public std::enable_shared_from_this<GameProcess> {
 public:
  // How long a hung-up game may take before it is killed.
  static constexpr std::chrono::milliseconds killDelay{500};

  // Starts the game; throws std::system_error when it cannot be started.
  static std::shared_ptr<GameProcess> start(boost::asio::io_context& io, const GameLaunch& launch);
  // Kills and reaps a game still running, so that none outlives its owner.
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The game's standard input and output.
  boost::asio::posix::stream_descriptor& input() { return input_; }
  boost::asio::posix::stream_descriptor& output() { return output_; }

  // Calls `ended` with the wait status once the game has ended and been
  // reaped. Once only.
  void onExit(std::function<void(int status)> ended);
  // What a dropped carrier does: the game's input and output close and it gets
  // SIGHUP; one that has not ended after killDelay is killed. Safe to repeat.
  void hangUp();

 private:
  GameProcess(boost::asio::io_context& io, pid_t pid, int pidFd, int inputFd, int outputFd);
  void signal(int number);

  pid_t pid_;
  // Signals go through the pidfd, which names this process even after its
  // pid has been reaped and reused.
  boost::asio::posix::stream_descriptor process_;
  boost::asio::posix::stream_descriptor input_;
  boost::asio::posix::stream_descriptor output_;
  boost::asio::steady_timer killTimer_;
  enum class State { running, hungUp, reaped } state_ = State::running;
};

}  // namespace kb::web
