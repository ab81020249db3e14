// The web front under load, under attack, and its memory. A program of its
// own rather than a test: it prints figures and judges nothing.
//
//   web_bridge_benchmark [games] [seconds]        (200 and 10 unless given)
//     Many games at once, each typing ten keys a second, and the time from a
//     key sent to its echo back, through the web front's WebSockets and, for
//     comparison, straight to games on pseudo-terminals; with the web
//     front's processor time and memory while they type.
//
//   web_bridge_benchmark attacks [seconds] [attack] [queued]
//                                  (20 s, every attack and 1000 unless given)
//     One visitor playing, a key every tenth of a second for `seconds`, and
//     its echo's median, p99 and slowest, first with no attack and then
//     while other sockets attack, each run against a web front of its own
//     whose visitor's game has started before the attack begins:
//     - lockout: 36 addresses each opening 3 pages that answer pings and
//       never type, each back 50 ms after it is closed or refused, with the
//       defaults (8 games, a queue of 100, 3 games an address);
//     - slow-readers: 60 sockets from 4 addresses, each pipelining 20
//       requests for the page's largest file and never reading, under a file
//       limit of 64 (soft and hard); a socket the web front drops is opened
//       again;
//     - silent-flood: 2,000 connections a second from one address that never
//       send a byte, each closed once the web front drops it;
//     - long-queue: the queue at its largest setting (1000) with one game,
//       the visitor's; `queued` pages from addresses of their own wait and
//       read nothing after their first place, and every 50 ms the
//       longest-waiting leaves and a new one joins, which moves every other
//       page's place.
//     `attack` names one of them (no-attack for none) to run it alone. The
//     visitor types nothing while its last key's echo has not come; such a
//     tick counts as unanswered. For each, the web front's processor time
//     and resident size meanwhile, and what the attack's sockets did.
//
//   web_bridge_benchmark memory [pages] [games]   (1000 and 50 unless given)
//     The web front's resident size (VmRSS): with one game and no page
//     waiting, with `pages` pages waiting (the queue at 1000, one page an
//     address), after they leave, with as many again and after those leave;
//     then, in a fresh web front, with none and with `games` games playing
//     and after they end; and what a waiting page and a game each add. The
//     games' own processes are theirs and not counted.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <optional>
#include <array>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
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
  // Whether the game's output has ended.
  bool ended() const { return ended_; }

 protected:
  bool ended_ = false;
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
      if (error) {
        ended_ = true;
        return;
      }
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
      if (error) {
        ended_ = true;
        return;
      }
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
  // One that `waitsForEcho` types nothing while its last key's echo has not
  // come, so that a late echo is timed too instead of taken for the next
  // key's.
  Typist(asio::io_context& io, std::unique_ptr<Line> line, Clock::duration phase, std::vector<double>& latencies,
         bool waitsForEcho = false)
      : line_(std::move(line)), timer_(io), phase_(phase), latencies_(latencies), waitsForEcho_(waitsForEcho) {}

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
  // Whether its game ended under it.
  bool lost() const { return line_->ended(); }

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
    if (!sentAt_ || !waitsForEcho_) {
      sentAt_ = Clock::now();
      line_->send(letter_ ? "a" : "\x7f");
      letter_ = !letter_;
    }
    timer_.expires_at(timer_.expiry() + keyInterval);
    timer_.async_wait([this](beast::error_code error) {
      if (!error) tick();
    });
  }

  std::unique_ptr<Line> line_;
  asio::steady_timer timer_;
  Clock::duration phase_;
  std::vector<double>& latencies_;
  bool waitsForEcho_;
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

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "web_bridge_benchmark: %s\n", why.c_str());
  std::exit(1);
}

// The web front as a SysOp starts it, with `settings` in its environment
// besides a free port and the games' directory, and under `fileLimit` when
// given: soft and hard alike, since it raises its soft limit to the hard one.
class WebFront {
 public:
  WebFront(const std::filesystem::path& directory, std::vector<std::string> settings,
           std::optional<rlim_t> fileLimit = std::nullopt) {
    settings.push_back("KNUCKLEBOONDOCK_WEB_PORT=0");
    settings.push_back("KNUCKLEBOONDOCK_WEB_DIRECTORY=" + directory.string());
    settings.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> environment;
    for (std::string& entry : settings) environment.push_back(entry.data());
    environment.push_back(nullptr);
    char program[] = KB_WEB_BINARY;
    char* arguments[] = {program, nullptr};
    int out[2];
    if (::pipe(out) != 0) fail("no pipe for the web front's address");
    pid_ = ::fork();
    if (pid_ < 0) fail("cannot start the web front");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      // Only its own three: none of this program's sockets count against its
      // file limit or stay open in it.
      ::close_range(3, ~0U, 0);
      if (fileLimit) {
        const rlimit limit{*fileLimit, *fileLimit};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
      }
      ::execve(program, arguments, environment.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    std::string firstLine;
    char byte = 0;
    while (::read(out_, &byte, 1) == 1 && byte != '\n') firstLine += byte;
    const auto at = firstLine.find("http://127.0.0.1:");
    if (at == std::string::npos) fail("the web front did not start");
    port_ = static_cast<unsigned short>(std::stoi(firstLine.substr(at + 17)));
  }
  ~WebFront() { stop(); }
  WebFront(const WebFront&) = delete;
  WebFront& operator=(const WebFront&) = delete;

  pid_t pid() const { return pid_; }
  unsigned short port() const { return port_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  unsigned short port_ = 0;
};

// Runs `io` until `done` or `limit`; whether `done`.
bool runUntil(asio::io_context& io, const std::function<bool()>& done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) io.run_for(50ms);
  return done();
}

// Another caller's page: it opens the WebSocket from its own address and
// reads what comes, answering pings as Beast does while a read waits, or
// reads its first message and then nothing; it never types. One that comes
// back opens again 50 ms after it is closed or refused.
class Page : public std::enable_shared_from_this<Page> {
 public:
  enum class Reading { always, firstOnly };

  Page(asio::io_context& io, unsigned short port, std::string local, Reading reading, bool comesBack,
       std::function<void(Page&)> answered = {})
      : io_(io),
        port_(port),
        local_(std::move(local)),
        reading_(reading),
        comesBack_(comesBack),
        answered_(std::move(answered)),
        timer_(io) {}

  void open() {
    ++connections_;
    heard_ = false;
    place_ = 0;
    socket_.emplace(io_);
    tcp::socket& raw = beast::get_lowest_layer(*socket_).socket();
    beast::error_code error;
    raw.open(tcp::v4(), error);
    // A page that does not read should fill its buffer soon.
    if (!error && reading_ == Reading::firstOnly) raw.set_option(asio::socket_base::receive_buffer_size(1024), error);
    if (!error) raw.bind(tcp::endpoint(asio::ip::make_address(local_), 0), error);
    if (error) return asio::post(io_, [self = shared_from_this()] { self->closed(); });
    beast::get_lowest_layer(*socket_).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_),
                                                    [self = shared_from_this()](beast::error_code failed) {
                                                      if (failed) return self->closed();
                                                      self->socket_->async_handshake("127.0.0.1", "/play",
                                                                                     [self](beast::error_code refused) {
                                                                                       if (refused)
                                                                                         return self->closed();
                                                                                       self->read();
                                                                                     });
                                                    });
  }

  // Closes it for good.
  void close() {
    comesBack_ = false;
    timer_.cancel();
    if (socket_) beast::get_lowest_layer(*socket_).close();
  }

  // The place its first message gave it on this connection; 0 when it had
  // none (it was refused, or given a game).
  std::size_t place() const { return place_; }
  int connections() const { return connections_; }

 private:
  void read() {
    socket_->async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->closed();
      if (!self->heard_) {
        const std::string message = beast::buffers_to_string(self->buffer_.data());
        const auto at = message.find(R"("place":)");
        if (self->socket_->got_text() && at != std::string::npos) self->place_ = std::stoul(message.substr(at + 8));
        self->heard();
      }
      self->buffer_.clear();
      if (self->reading_ == Reading::always) self->read();
    });
  }

  void heard() {
    heard_ = true;
    if (answered_) answered_(*this);
  }

  void closed() {
    if (!heard_) heard();
    if (!comesBack_) return;
    timer_.expires_after(50ms);
    timer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->comesBack_) self->open();
    });
  }

  asio::io_context& io_;
  unsigned short port_;
  std::string local_;
  Reading reading_;
  bool comesBack_;
  std::function<void(Page&)> answered_;
  asio::steady_timer timer_;
  std::optional<websocket::stream<beast::tcp_stream>> socket_;
  beast::flat_buffer buffer_;
  bool heard_ = false;
  std::size_t place_ = 0;
  int connections_ = 0;
};

// Sockets of other callers, on an event loop of their own thread so that
// the visitor's timing waits on none of them.
class Attack {
 public:
  virtual ~Attack() = default;
  // Both on the attack's loop: the first opens its sockets, the second
  // closes every one and starts nothing more.
  virtual void begin() = 0;
  virtual void end() = 0;
  // What it did, once its loop has run out.
  virtual std::string summary() const = 0;
  // Whether it is at full strength, which the visitor's timing waits for.
  std::atomic<bool> ready = false;
};

using MakeAttack = std::function<std::unique_ptr<Attack>(asio::io_context& io, unsigned short port)>;

class AttackThread {
 public:
  AttackThread(const MakeAttack& make, unsigned short port)
      : attack_(make(io_, port)), work_(asio::make_work_guard(io_)) {
    asio::post(io_, [this] { attack_->begin(); });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~AttackThread() { stop(); }
  AttackThread(const AttackThread&) = delete;
  AttackThread& operator=(const AttackThread&) = delete;

  bool ready() const { return attack_->ready; }
  std::string stop() {
    if (!thread_.joinable()) return attack_->summary();
    asio::post(io_, [this] {
      attack_->end();
      work_.reset();
    });
    thread_.join();
    return attack_->summary();
  }

 private:
  asio::io_context io_;
  std::unique_ptr<Attack> attack_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

std::string withCommas(long long number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > (number < 0 ? 1 : 0); at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// Addresses of their own for many callers: 127.1.0.10 on, 200 to a /24.
std::string ownAddress(std::size_t number) {
  return "127.1." + std::to_string(number / 200) + "." + std::to_string(10 + number % 200);
}

// 36 addresses, each with 3 pages that hold what they get and come back.
class Lockout final : public Attack {
 public:
  Lockout(asio::io_context& io, unsigned short port) : timer_(io) {
    for (int address = 0; address < 36; ++address) {
      for (int page = 0; page < 3; ++page) {
        pages_.push_back(
            std::make_shared<Page>(io, port, "127.0.0." + std::to_string(address + 2), Page::Reading::always, true));
      }
    }
  }
  void begin() override {
    for (const auto& page : pages_) page->open();
    // A second for every game and place to be taken and the refused to be
    // coming back.
    timer_.expires_after(1s);
    timer_.async_wait([this](beast::error_code error) {
      if (!error) ready = true;
    });
  }
  void end() override {
    timer_.cancel();
    for (const auto& page : pages_) page->close();
  }
  std::string summary() const override {
    long long opened = 0;
    for (const auto& page : pages_) opened += page->connections();
    return std::to_string(pages_.size()) + " pages from 36 addresses opened " + withCommas(opened) + " WebSockets";
  }

 private:
  asio::steady_timer timer_;
  std::vector<std::shared_ptr<Page>> pages_;
};

// The page's largest file as the manifest names it, and its size.
std::pair<std::string, std::uintmax_t> largestFile() {
  const std::filesystem::path page = std::filesystem::path(KB_WEB_BINARY).parent_path() / "web" / "page";
  std::ifstream manifest(page / "manifest.tsv");
  std::pair<std::string, std::uintmax_t> largest;
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream fields(line);
    std::string target;
    std::string file;
    if (!std::getline(fields, target, '\t') || !std::getline(fields, file, '\t')) continue;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(page / file, error);
    if (!error && size > largest.second) largest = {target, size};
  }
  if (largest.first.empty()) fail("no page files listed in " + (page / "manifest.tsv").string());
  return largest;
}

// 60 sockets from 4 addresses, each asking for `target` 20 times in one
// write and reading nothing; one that the web front drops is opened again.
class SlowReaders final : public Attack {
 public:
  SlowReaders(asio::io_context& io, unsigned short port, const std::string& target)
      : io_(io), port_(port), timer_(io), readers_(60) {
    for (int request = 0; request < 20; ++request)
      requests_ += "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  }
  void begin() override {
    for (std::size_t reader = 0; reader < readers_.size(); ++reader) connect(reader);
    check();
  }
  void end() override {
    ending_ = true;
    timer_.cancel();
    for (Reader& reader : readers_) {
      beast::error_code ignored;
      if (reader.socket) reader.socket->close(ignored);
    }
  }
  std::string summary() const override {
    return "60 sockets from 4 addresses, 20 requests each; the web front dropped " + withCommas(dropped_) +
           " (each opened again), " + withCommas(failed_) + " connections failed";
  }

 private:
  struct Reader {
    std::optional<tcp::socket> socket;
    bool asked = false;
  };

  void connect(std::size_t number) {
    Reader& reader = readers_[number];
    reader.asked = false;
    reader.socket.emplace(io_);
    beast::error_code error;
    reader.socket->open(tcp::v4(), error);
    if (!error) reader.socket->set_option(asio::socket_base::receive_buffer_size(1024), error);
    if (!error) {
      reader.socket->bind(tcp::endpoint(asio::ip::make_address("127.0.0." + std::to_string(40 + number / 15)), 0),
                          error);
    }
    if (error) {
      ++failed_;
      reader.socket.reset();
      return;
    }
    reader.socket->async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), [this, number](beast::error_code failed) {
          Reader& connected = readers_[number];
          if (failed) {
            if (!ending_) ++failed_;
            connected.socket.reset();
            return;
          }
          asio::async_write(*connected.socket, asio::buffer(requests_), [this, number](beast::error_code, std::size_t) {
            readers_[number].asked = true;
            if (++asked_ == readers_.size()) ready = true;
          });
        });
  }

  // Four times a second: a socket the web front has closed or reset is
  // opened again, as an attacker keeps its numbers up.
  void check() {
    for (std::size_t number = 0; number < readers_.size(); ++number) {
      Reader& reader = readers_[number];
      if (!reader.socket) {
        connect(number);
        continue;
      }
      if (!reader.asked) continue;
      tcp_info info{};
      socklen_t length = sizeof info;
      if (::getsockopt(reader.socket->native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
          info.tcpi_state != TCP_ESTABLISHED) {
        ++dropped_;
        beast::error_code ignored;
        reader.socket->close(ignored);
        connect(number);
      }
    }
    timer_.expires_after(250ms);
    timer_.async_wait([this](beast::error_code error) {
      if (!error && !ending_) check();
    });
  }

  asio::io_context& io_;
  unsigned short port_;
  asio::steady_timer timer_;
  std::string requests_;
  std::vector<Reader> readers_;
  std::size_t asked_ = 0;
  bool ending_ = false;
  long long dropped_ = 0;
  long long failed_ = 0;
};

// Connections from one address that never send a byte, `perSecond` of
// them, each closed once the web front has dropped it.
class SilentFlood final : public Attack {
 public:
  SilentFlood(asio::io_context& io, unsigned short port, int perSecond)
      : io_(io), port_(port), perTick_(perSecond / 100), timer_(io) {}
  void begin() override {
    started_ = Clock::now();
    timer_.expires_after(0ms);
    tick();
  }
  void end() override {
    ending_ = true;
    elapsed_ = std::chrono::duration<double>(Clock::now() - started_).count();
    timer_.cancel();
    for (const auto& socket : open_) {
      beast::error_code ignored;
      socket->close(ignored);
    }
  }
  std::string summary() const override {
    char rate[96];
    std::snprintf(rate, sizeof rate, " in %.1f s (%s a second)", elapsed_,
                  withCommas(static_cast<long long>(static_cast<double>(opened_) / elapsed_)).c_str());
    return withCommas(opened_) + " connections from one address" + rate + "; the web front dropped " +
           withCommas(dropped_) + ", " + withCommas(failed_) + " failed to connect, " + withCommas(skipped_) +
           " not opened for want of descriptors here";
  }

 private:
  using Sockets = std::list<std::shared_ptr<tcp::socket>>;

  // A hundredth of a second's connections at a time.
  void tick() {
    for (int count = 0; count < perTick_; ++count) flood();
    if (Clock::now() - started_ >= 500ms) ready = true;
    timer_.expires_at(timer_.expiry() + 10ms);
    timer_.async_wait([this](beast::error_code error) {
      if (!error && !ending_) tick();
    });
  }

  void flood() {
    // Room to spare under this program's own file limit.
    if (open_.size() >= 15000) {
      ++skipped_;
      return;
    }
    auto socket = std::make_shared<tcp::socket>(io_);
    beast::error_code error;
    socket->open(tcp::v4(), error);
    // The port is chosen at connect, by the whole four-tuple, so that the
    // one address has every port to use.
    const int yes = 1;
    if (!error) ::setsockopt(socket->native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    if (!error) socket->bind(tcp::endpoint(asio::ip::make_address("127.0.0.60"), 0), error);
    if (error) {
      ++skipped_;
      return;
    }
    ++opened_;
    const Sockets::iterator place = open_.insert(open_.end(), socket);
    socket->async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_),
                          [this, place](beast::error_code failed) {
                            if (failed) {
                              if (!ending_) ++failed_;
                              forget(place);
                              return;
                            }
                            (*place)->async_wait(tcp::socket::wait_read, [this, place](beast::error_code) {
                              if (!ending_) ++dropped_;
                              forget(place);
                            });
                          });
  }

  void forget(Sockets::iterator place) {
    beast::error_code ignored;
    (*place)->close(ignored);
    open_.erase(place);
  }

  asio::io_context& io_;
  unsigned short port_;
  int perTick_;
  asio::steady_timer timer_;
  Sockets open_;
  Clock::time_point started_;
  double elapsed_ = 0;
  bool ending_ = false;
  long long opened_ = 0;
  long long dropped_ = 0;
  long long failed_ = 0;
  long long skipped_ = 0;
};

// `count` pages waiting, each from an address of its own, opened a few at a
// time as real browsers would arrive; with `headEvery`, the longest-waiting
// page leaves that often and a new one joins at the end.
class WaitingLine final : public Attack {
 public:
  WaitingLine(asio::io_context& io, unsigned short port, std::size_t count, Page::Reading reading,
              std::optional<Clock::duration> headEvery, std::size_t firstAddress = 0)
      : io_(io),
        port_(port),
        initial_(count),
        count_(count),
        reading_(reading),
        headEvery_(headEvery),
        nextAddress_(firstAddress),
        timer_(io) {}
  void begin() override {
    for (int opening = 0; opening < 32; ++opening) openNext();
  }
  void end() override {
    ending_ = true;
    timer_.cancel();
    for (const auto& page : joining_) page->close();
    for (const auto& page : line_) page->close();
  }
  std::string summary() const override {
    std::string said = withCommas(static_cast<long long>(initial_)) + " pages from addresses of their own, " +
                       withCommas(static_cast<long long>(refused_)) + " of them and their followers refused";
    if (headEvery_) said += "; the longest-waiting left and another joined " + withCommas(changes_) + " times";
    return said;
  }

 private:
  void openNext() {
    if (opened_ >= count_) return;
    ++opened_;
    auto page = std::make_shared<Page>(io_, port_, ownAddress(nextAddress_++), reading_, false,
                                       [this](Page& answered) { joined(answered); });
    joining_.push_back(page);
    page->open();
  }

  void joined(Page& page) {
    if (ending_) return;
    const auto it =
        std::find_if(joining_.begin(), joining_.end(), [&page](const auto& one) { return one.get() == &page; });
    if (it == joining_.end()) return;
    if (page.place() == 0) {
      ++refused_;
    } else {
      line_.push_back(*it);
    }
    joining_.erase(it);
    if (!ready) {
      if (line_.size() + refused_ < count_) return openNext();
      // In the order they wait: pages opened together may have been taken
      // in any order.
      std::sort(line_.begin(), line_.end(),
                [](const auto& left, const auto& right) { return left->place() < right->place(); });
      ready = true;
      if (headEvery_) {
        timer_.expires_after(*headEvery_);
        timer_.async_wait([this](beast::error_code error) {
          if (!error && !ending_) changeHead();
        });
      }
    }
  }

  void changeHead() {
    if (!line_.empty()) {
      line_.front()->close();
      line_.pop_front();
    }
    ++changes_;
    ++count_;
    openNext();
    timer_.expires_at(timer_.expiry() + *headEvery_);
    timer_.async_wait([this](beast::error_code error) {
      if (!error && !ending_) changeHead();
    });
  }

  asio::io_context& io_;
  unsigned short port_;
  std::size_t initial_;
  std::size_t count_;
  Page::Reading reading_;
  std::optional<Clock::duration> headEvery_;
  std::size_t nextAddress_;
  asio::steady_timer timer_;
  std::vector<std::shared_ptr<Page>> joining_;
  std::deque<std::shared_ptr<Page>> line_;
  std::size_t opened_ = 0;
  std::size_t refused_ = 0;
  long long changes_ = 0;
  bool ending_ = false;
};

struct Scenario {
  const char* name;
  std::vector<std::string> settings;
  std::optional<rlim_t> fileLimit;
  MakeAttack attack;
};

// One visitor, its game started, types for `seconds` while the scenario's
// attack runs.
void underAttack(const Scenario& scenario, int seconds, const std::filesystem::path& directory) {
  WebFront front(directory, scenario.settings, scenario.fileLimit);
  asio::io_context io;
  const auto work = asio::make_work_guard(io);
  Run run;
  Typist visitor(io, std::make_unique<WebSocketLine>(io, front.port()), 0ms, run.latencies, true);
  visitor.start();
  if (!runUntil(
          io, [&] { return visitor.typing(); }, 30s)) {
    std::printf("%-14s the visitor's game did not reach the first menu\n", scenario.name);
    return;
  }
  const Usage before = usageOf(front.pid());
  std::optional<AttackThread> attack;
  bool strong = true;
  if (scenario.attack) {
    attack.emplace(scenario.attack, front.port());
    strong = runUntil(
        io, [&] { return attack->ready(); }, 120s);
  }
  const Usage atStart = usageOf(front.pid());
  const auto started = Clock::now();
  const auto until = started + std::chrono::seconds(seconds);
  visitor.measure(until);
  io.run_until(until + 500ms);
  const Usage atEnd = usageOf(front.pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  const std::string summary = attack ? attack->stop() : std::string();
  run.unanswered = visitor.unanswered();
  // What the web front keeps once the attack's sockets have gone.
  io.run_for(2s);
  const Usage afterwards = usageOf(front.pid());
  report(scenario.name, run);
  if (visitor.lost()) std::printf("  the visitor's game was lost\n");
  if (!strong) std::printf("  the attack had not reached full strength after 120 s\n");
  std::printf(
      "  the web front: %.1f%% of one core while the visitor typed; resident %ld KiB before the attack, %ld KiB "
      "at its full strength, %ld KiB at its end, %ld KiB 2 s after; %ld KiB at most\n",
      100 * (atEnd.processorSeconds - atStart.processorSeconds) / elapsed, before.residentKilobytes,
      atStart.residentKilobytes, atEnd.residentKilobytes, afterwards.residentKilobytes, afterwards.peakKilobytes);
  if (!summary.empty()) std::printf("  %s\n", summary.c_str());
  std::fflush(stdout);
}

// Every scenario, or the one named (its name with hyphens for spaces); the
// long queue with `queued` pages.
void attacks(int seconds, const std::string& only, std::size_t queued, const std::filesystem::path& directory) {
  const auto [target, size] = largestFile();
  std::printf("one visitor typing %lld keys a second for %d s, under each attack\n",
              static_cast<long long>(1s / keyInterval), seconds);
  std::printf("the page's largest file: %s, %s bytes\n", target.c_str(),
              withCommas(static_cast<long long>(size)).c_str());
  const std::vector<Scenario> scenarios = {
      {"no attack", {}, std::nullopt, nullptr},
      {"lockout",
       {},
       std::nullopt,
       [](asio::io_context& io, unsigned short port) { return std::make_unique<Lockout>(io, port); }},
      {"slow readers",
       {},
       64,
       [target = target](asio::io_context& io, unsigned short port) {
         return std::make_unique<SlowReaders>(io, port, target);
       }},
      {"silent flood",
       {},
       std::nullopt,
       [](asio::io_context& io, unsigned short port) { return std::make_unique<SilentFlood>(io, port, 2000); }},
      {"long queue",
       {"KNUCKLEBOONDOCK_WEB_GAMES=1", "KNUCKLEBOONDOCK_WEB_QUEUE=1000"},
       std::nullopt,
       [queued](asio::io_context& io, unsigned short port) {
         return std::make_unique<WaitingLine>(io, port, queued, Page::Reading::firstOnly, 50ms);
       }},
  };
  for (const Scenario& scenario : scenarios) {
    std::string name = scenario.name;
    std::replace(name.begin(), name.end(), ' ', '-');
    if (only.empty() || only == name) underAttack(scenario, seconds, directory);
  }
}

void memory(std::size_t pages, int games, const std::filesystem::path& directory) {
  std::printf("the web front's resident size (VmRSS)\n");
  {
    WebFront front(directory, {"KNUCKLEBOONDOCK_WEB_GAMES=1", "KNUCKLEBOONDOCK_WEB_QUEUE=1000"});
    const long fresh = usageOf(front.pid()).residentKilobytes;
    // One page plays, so that the rest wait.
    asio::io_context io;
    const auto work = asio::make_work_guard(io);
    Run unused;
    Typist holder(io, std::make_unique<WebSocketLine>(io, front.port()), 0ms, unused.latencies);
    holder.start();
    if (!runUntil(
            io, [&] { return holder.typing(); }, 30s))
      fail("the one game did not reach the first menu");
    const long oneGame = usageOf(front.pid()).residentKilobytes;
    std::printf("fresh %ld KiB; with one game %ld KiB\n", fresh, oneGame);
    for (std::size_t round = 0; round < 2; ++round) {
      AttackThread line(
          [&](asio::io_context& lineIo, unsigned short port) {
            return std::make_unique<WaitingLine>(lineIo, port, pages, Page::Reading::always, std::nullopt,
                                                 round * pages);
          },
          front.port());
      if (!runUntil(
              io, [&] { return line.ready(); }, 120s))
        fail("the pages did not all join the queue");
      // Until whatever the joining left to do is done.
      io.run_for(1s);
      const Usage waiting = usageOf(front.pid());
      const std::string summary = line.stop();
      io.run_for(2s);
      const long left = usageOf(front.pid()).residentKilobytes;
      std::printf(
          "with %zu pages waiting %ld KiB (%.2f KiB a page), %ld KiB at most; %ld KiB 2 s after they left (%s)\n",
          pages, waiting.residentKilobytes,
          static_cast<double>(waiting.residentKilobytes - oneGame) / static_cast<double>(pages), waiting.peakKilobytes,
          left, summary.c_str());
    }
  }
  {
    WebFront front(directory, {"KNUCKLEBOONDOCK_WEB_GAMES=" + std::to_string(games),
                               "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS=" + std::to_string(games)});
    const long fresh = usageOf(front.pid()).residentKilobytes;
    Usage playing;
    play(
        games, 3, [&](asio::io_context& io) { return std::make_unique<WebSocketLine>(io, front.port()); },
        [&](bool typing) {
          if (!typing) playing = usageOf(front.pid());
        });
    std::this_thread::sleep_for(2s);
    const long ended = usageOf(front.pid()).residentKilobytes;
    std::printf(
        "fresh %ld KiB; with %d games playing %ld KiB (%.1f KiB a game), %ld KiB at most; %ld KiB after they ended\n",
        fresh, games, playing.residentKilobytes,
        static_cast<double>(playing.residentKilobytes - fresh) / static_cast<double>(games), playing.peakKilobytes,
        ended);
  }
}

// Many games typing at once, through the web front and on pseudo-terminals.
void load(int games, int seconds, const std::filesystem::path& directory) {
  // The web front, with room for every game from this one address.
  const std::string limit = std::to_string(games);
  WebFront front(directory, {"KNUCKLEBOONDOCK_WEB_GAMES=" + limit, "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS=" + limit});
  const unsigned short port = front.port();
  const pid_t bridge = front.pid();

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
  front.stop();

  const std::string game = (std::filesystem::path(KB_WEB_BINARY).parent_path() / "knuckleboondock").string();
  const Run terminal =
      play(games, seconds, [&](asio::io_context& io) { return std::make_unique<TerminalLine>(io, game, directory); });
  report("on pseudo-terminals", terminal);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("kb_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  ::signal(SIGPIPE, SIG_IGN);
  // Thousands of sockets at once need the whole hard limit.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "attacks") {
    attacks(argc > 2 ? std::atoi(argv[2]) : 20, argc > 3 ? argv[3] : "",
            argc > 4 ? static_cast<std::size_t>(std::atol(argv[4])) : 1000, directory);
  } else if (mode == "memory") {
    memory(argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 1000, argc > 3 ? std::atoi(argv[3]) : 50,
           directory);
  } else {
    load(argc > 1 ? std::atoi(argv[1]) : 200, argc > 2 ? std::atoi(argv[2]) : 10, directory);
  }
  std::filesystem::remove_all(directory);
  return 0;
}
