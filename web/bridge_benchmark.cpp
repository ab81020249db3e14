// The bridge under load: many games at once, each typing ten keys a second,
// and the time from a key sent to its echo back, through the bridge's
// WebSockets and, for comparison, straight to games on pseudo-terminals;
// with the bridge's processor time and memory. A program of its own rather
// than a test: it prints figures and judges nothing.
//
//   web_bridge_benchmark [games] [seconds]      (200 and 10 unless given)
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <array>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto keyInterval = 100ms;

// The game's side of one player: where its keys go and its screen comes from.
class Line {
 public:
  virtual ~Line() = default;
  virtual void send(std::string bytes) = 0;
  // Calls `received` with each piece of the game's output, until the end.
  virtual void read(std::function<void(std::string_view)> received) = 0;
};

class WebSocketLine final : public Line {
 public:
  WebSocketLine(asio::io_context& io, unsigned short port) : socket_(io) {
    beast::get_lowest_layer(socket_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket_.handshake("127.0.0.1", "/play");
    socket_.binary(true);
  }
  void send(std::string bytes) override {
    // One key at a time, far apart: never two writes at once.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    socket_.async_write(asio::buffer(*shared), [shared](beast::error_code, std::size_t) {});
  }
  void read(std::function<void(std::string_view)> received) override {
    socket_.async_read(buffer_, [this, received = std::move(received)](beast::error_code error, std::size_t) mutable {
      if (error) return;
      // The bridge's own notices are not the game's output.
      if (!socket_.got_text()) received(beast::buffers_to_string(buffer_.data()));
      buffer_.clear();
      read(std::move(received));
    });
  }

 private:
  websocket::stream<beast::tcp_stream> socket_;
  beast::flat_buffer buffer_;
};

class TerminalLine final : public Line {
 public:
  TerminalLine(asio::io_context& io, const std::string& game, const std::filesystem::path& directory) : master_(io) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int fd = -1;
    pid_ = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      // The environment the bridge gives its games.
      static char charset[] = "KNUCKLEBOONDOCK_CHARSET=utf8";
      static char term[] = "TERM=xterm-256color";
      static char lang[] = "LANG=C.UTF-8";
      static char path[] = "PATH=/usr/local/bin:/usr/bin:/bin";
      char* environment[] = {charset, term, lang, path, nullptr};
      ::execle(game.c_str(), game.c_str(), nullptr, environment);
      ::_exit(127);
    }
    master_.assign(fd);
  }
  ~TerminalLine() override {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  void send(std::string bytes) override {
    auto shared = std::make_shared<std::string>(std::move(bytes));
    asio::async_write(master_, asio::buffer(*shared), [shared](beast::error_code, std::size_t) {});
  }
  void read(std::function<void(std::string_view)> received) override {
    master_.async_read_some(asio::buffer(chunk_), [this, received = std::move(received)](beast::error_code error,
                                                                                         std::size_t length) mutable {
      if (error) return;
      received(std::string_view(chunk_.data(), length));
      read(std::move(received));
    });
  }

 private:
  pid_t pid_ = -1;
  asio::posix::stream_descriptor master_;
  std::array<char, 4096> chunk_{};
};

// One player: to the first menu, then a key every keyInterval, alternately a
// letter and Backspace so the line never fills, timing each echo.
class Typist {
 public:
  Typist(asio::io_context& io, std::unique_ptr<Line> line, Clock::duration phase, std::vector<double>& latencies)
      : line_(std::move(line)), timer_(io), phase_(phase), latencies_(latencies) {}

  void start() {
    line_->read([this](std::string_view bytes) { received(bytes); });
  }
  bool typing() const { return stage_ == Stage::typing; }
  void measure(Clock::time_point until) {
    until_ = until;
    timer_.expires_after(phase_);
    timer_.async_wait([this](beast::error_code error) {
      if (!error) tick();
    });
  }
  int unanswered() const { return unanswered_; }

 private:
  enum class Stage { title, menu, typing };

  void received(std::string_view bytes) {
    if (stage_ != Stage::typing) {
      seen_ += bytes;
      if (stage_ == Stage::title && seen_.find("(Press Return To Continue)") != std::string::npos) {
        stage_ = Stage::menu;
        seen_.clear();
        line_->send("\r");
      } else if (stage_ == Stage::menu && seen_.find("Well:)") != std::string::npos) {
        stage_ = Stage::typing;
        seen_.clear();
      }
      return;
    }
    if (sentAt_) {
      latencies_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *sentAt_).count());
      sentAt_.reset();
    }
  }

  void tick() {
    if (Clock::now() >= until_) return;
    if (sentAt_) ++unanswered_;
    sentAt_ = Clock::now();
    line_->send(letter_ ? "a" : "\x7f");
    letter_ = !letter_;
    timer_.expires_at(timer_.expiry() + keyInterval);
    timer_.async_wait([this](beast::error_code error) {
      if (!error) tick();
    });
  }

  std::unique_ptr<Line> line_;
  asio::steady_timer timer_;
  Clock::duration phase_;
  std::vector<double>& latencies_;
  Stage stage_ = Stage::title;
  std::string seen_;
  std::optional<Clock::time_point> sentAt_;
  Clock::time_point until_;
  bool letter_ = true;
  int unanswered_ = 0;
};

struct Usage {
  double processorSeconds = 0;
  long residentKilobytes = 0;
  long peakKilobytes = 0;
};

Usage usageOf(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stoull(field);
  }
  usage.processorSeconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) usage.residentKilobytes = std::stol(line.substr(6));
    if (line.starts_with("VmHWM:")) usage.peakKilobytes = std::stol(line.substr(6));
  }
  return usage;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

struct Run {
  std::vector<double> latencies;
  int unanswered = 0;
};

// Starts every player's line, brings each to the first menu, then types for
// `seconds`.
template <class MakeLine>
Run play(int games, int seconds, MakeLine makeLine, const std::function<void(bool typing)>& measuring = {}) {
  asio::io_context io;
  Run run;
  std::mt19937 random(1);
  std::uniform_int_distribution<int> phase(0, 99);
  std::vector<std::unique_ptr<Typist>> typists;
  for (int game = 0; game < games; ++game) {
    typists.push_back(
        std::make_unique<Typist>(io, makeLine(io), std::chrono::milliseconds(phase(random)), run.latencies));
    typists.back()->start();
  }
  const auto allTyping = [&] {
    return std::all_of(typists.begin(), typists.end(), [](const auto& typist) { return typist->typing(); });
  };
  const auto deadline = Clock::now() + 60s;
  while (!allTyping() && Clock::now() < deadline) io.run_for(50ms);
  if (!allTyping()) {
    std::fprintf(stderr, "not every game reached the first menu\n");
    std::exit(1);
  }
  if (measuring) measuring(true);
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  for (auto& typist : typists) typist->measure(until);
  io.run_until(until + 500ms);
  if (measuring) measuring(false);
  for (const auto& typist : typists) run.unanswered += typist->unanswered();
  return run;
}

void report(const char* what, const Run& run) {
  std::printf("%-28s %7zu keys  median %6.2f ms  p99 %6.2f ms  max %7.2f ms  unanswered %d\n", what,
              run.latencies.size(), percentile(run.latencies, 0.5), percentile(run.latencies, 0.99),
              percentile(run.latencies, 1.0), run.unanswered);
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 200;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("kb_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  ::signal(SIGPIPE, SIG_IGN);

  // The bridge, with room for every game from this one address.
  const std::string limit = std::to_string(games);
  std::vector<std::string> entries{"KNUCKLEBOONDOCK_WEB_PORT=0", "KNUCKLEBOONDOCK_WEB_GAMES=" + limit,
                                   "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS=" + limit,
                                   "KNUCKLEBOONDOCK_WEB_DIRECTORY=" + directory.string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = KB_WEB_BINARY;
  char* arguments[] = {program, nullptr};
  pid_t bridge = 0;
  if (posix_spawn(&bridge, program, &actions, nullptr, arguments, environment.data()) != 0) return 1;
  ::close(out[1]);
  std::string firstLine;
  char byte = 0;
  while (::read(out[0], &byte, 1) == 1 && byte != '\n') firstLine += byte;
  const auto at = firstLine.find("http://127.0.0.1:");
  if (at == std::string::npos) return 1;
  const auto port = static_cast<unsigned short>(std::stoi(firstLine.substr(at + 17)));

  std::printf("%d games, each typing %lld keys a second for %d s\n", games, static_cast<long long>(1s / keyInterval),
              seconds);
  Usage before;
  Usage after;
  Clock::time_point started;
  double elapsed = 0;
  const Run web = play(
      games, seconds, [port](asio::io_context& io) { return std::make_unique<WebSocketLine>(io, port); },
      [&](bool typing) {
        if (typing) {
          before = usageOf(bridge);
          started = Clock::now();
        } else {
          after = usageOf(bridge);
          elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        }
      });
  report("through the bridge", web);
  std::printf(
      "the bridge while they type: %.2f s of processor time in %.1f s (%.1f%% of one core), "
      "%ld KiB resident, %ld KiB at most\n",
      after.processorSeconds - before.processorSeconds, elapsed,
      100 * (after.processorSeconds - before.processorSeconds) / elapsed, after.residentKilobytes, after.peakKilobytes);
  ::kill(bridge, SIGTERM);
  ::waitpid(bridge, nullptr, 0);

  const std::string game = (std::filesystem::path(KB_WEB_BINARY).parent_path() / "knuckleboondock").string();
  const Run terminal =
      play(games, seconds, [&](asio::io_context& io) { return std::make_unique<TerminalLine>(io, game, directory); });
  report("on pseudo-terminals", terminal);
  std::filesystem::remove_all(directory);
  return 0;
}
