// The bridge against crowds: many addresses that open pages, wait, play or
// only hold their places, and a visitor who must still get a game within
// the bound the rules promise. The bridge runs in this process with its
// time limits at a hundredth of their length, against the real game.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "tests/harness/temporary_directory.h"
#include "web/bridge.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The limits as the bridge has them, a hundred times shorter.
constexpr auto firstKeyLimit = 1200ms;
constexpr auto shareGrace = 600ms;
// Ten minutes, a hundred times shorter.
constexpr auto tenMinutes = 6s;
// Room for a busy machine on top of any bound.
constexpr auto slack = 2s;

// The bridge on an event loop of its own thread.
class BridgeThread {
 public:
  explicit BridgeThread(kb::web::BridgeOptions options) : bridge_(io_, std::move(options)) {
    thread_ = std::thread([this] { io_.run(); });
  }
  ~BridgeThread() {
    asio::post(io_, [this] { bridge_.stop(); });
    thread_.join();
  }
  unsigned short port() const { return bridge_.endpoint().port(); }

 private:
  asio::io_context io_;
  kb::web::Bridge bridge_;
  std::thread thread_;
};

// The bridge in a process of its own, so that it and the test's pages each
// have a file limit's worth of descriptors. Its load is read through a pipe.
class BridgeProcess {
 public:
  explicit BridgeProcess(const kb::web::BridgeOptions& options) {
    int port[2];
    int ask[2];
    int answer[2];
    if (::pipe2(port, O_CLOEXEC) != 0 || ::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipes");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only the test's end of the asking pipe keeps it open.
      ::close(ask[1]);
      ::close(answer[0]);
      ::close(port[0]);
      asio::io_context io;
      kb::web::Bridge bridge(io, options);
      const unsigned short listening = bridge.endpoint().port();
      if (::write(port[1], &listening, sizeof listening) != sizeof listening) ::_exit(1);
      asio::posix::stream_descriptor asked(io, ask[0]);
      char byte = 0;
      std::function<void()> serve = [&] {
        asked.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code error, std::size_t) {
          if (error) {
            bridge.stop();
            asked.close();
            return;
          }
          const kb::web::BridgeLoad load = bridge.load();
          if (::write(answer[1], &load, sizeof load) != sizeof load) ::_exit(1);
          serve();
        });
      };
      serve();
      io.run();
      ::_exit(0);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    ask_ = ask[1];
    answer_ = answer[0];
    if (::read(port[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(port[0]);
    ::close(port[1]);
  }
  ~BridgeProcess() {
    ::close(ask_);
    ::close(answer_);
    ::waitpid(pid_, nullptr, 0);
  }
  unsigned short port() const { return port_; }
  kb::web::BridgeLoad load() const {
    kb::web::BridgeLoad load;
    if (::write(ask_, "?", 1) != 1 || ::read(answer_, &load, sizeof load) != sizeof load) ADD_FAILURE() << "no answer";
    return load;
  }

 private:
  pid_t pid_ = -1;
  int ask_ = -1;
  int answer_ = -1;
  unsigned short port_ = 0;
};

// Where a page's caller comes from: the socket's own address, or a word in
// X-Forwarded-For through the listed proxy at 127.0.0.1.
struct Origin {
  std::string local = "127.0.0.1";
  std::string forwardedFor;
};

// One browser's page, asynchronous, so that a crowd of them runs on one
// thread: it opens the WebSocket, reads whatever comes (answering pings as
// Beast does while a read waits), optionally types a key every tenth of a
// second once its game has started, and, if it is persistent, comes back a
// moment after it is closed or refused.
class Page : public std::enable_shared_from_this<Page> {
 public:
  enum class Typing { never, always };
  enum class Return { never, always };

  Page(asio::io_context& io, unsigned short port, Origin origin, Typing typing, Return comeBack)
      : io_(io), port_(port), origin_(std::move(origin)), typing_(typing), comeBack_(comeBack), timer_(io) {}

  void open() {
    socket_.emplace(io_);
    tcp::socket& raw = beast::get_lowest_layer(*socket_).socket();
    raw.open(tcp::v4());
    raw.bind(tcp::endpoint(asio::ip::make_address(origin_.local), 0));
    socket_->set_option(
        websocket::stream_base::decorator([forwarded = origin_.forwardedFor](websocket::request_type& request) {
          if (!forwarded.empty()) request.set("X-Forwarded-For", forwarded);
        }));
    beast::get_lowest_layer(*socket_).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_),
        [self = shared_from_this()](beast::error_code error) {
          if (error) return self->closed();
          self->socket_->async_handshake("127.0.0.1", "/play", [self](beast::error_code handshakeError) {
            if (handshakeError) return self->closed();
            self->read();
          });
        });
  }

  void close() {
    comeBack_ = Return::never;
    timer_.cancel();
    if (socket_) beast::get_lowest_layer(*socket_).close();
  }

  // When its game started, for the last connection; empty while none has.
  std::optional<Clock::time_point> started() const { return started_; }
  // The bridge's last word to it.
  const std::string& notice() const { return notice_; }

 private:
  void read() {
    socket_->async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->closed();
      const bool text = self->socket_->got_text();
      if (text) self->notice_ = beast::buffers_to_string(self->buffer_.data());
      const bool started = text && self->notice_ == R"({"type":"started"})";
      self->buffer_.clear();
      if (started) {
        self->started_ = Clock::now();
        if (self->typing_ == Typing::always) self->type();
      }
      self->read();
    });
  }

  // A letter and a Backspace in turn at the title and then the first menu:
  // a player always there.
  void type() {
    timer_.expires_after(100ms);
    timer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error || !self->socket_ || !self->socket_->is_open()) return;
      self->key_ = self->key_ == "x" ? "\x7f" : "x";
      self->socket_->binary(true);
      self->socket_->async_write(asio::buffer(self->key_), [self](beast::error_code writeError, std::size_t) {
        if (!writeError) self->type();
      });
    });
  }

  void closed() {
    timer_.cancel();
    if (comeBack_ == Return::never) return;
    timer_.expires_after(50ms);
    timer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->comeBack_ == Return::always) self->open();
    });
  }

  asio::io_context& io_;
  unsigned short port_;
  Origin origin_;
  Typing typing_;
  Return comeBack_;
  asio::steady_timer timer_;
  std::optional<websocket::stream<beast::tcp_stream>> socket_;
  beast::flat_buffer buffer_;
  std::string key_;
  std::string notice_;
  std::optional<Clock::time_point> started_;
};

// Pages on an event loop of their own thread.
class Crowd {
 public:
  Crowd() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
  ~Crowd() {
    asio::post(io_, [this] {
      for (const auto& page : pages_) page->close();
      work_.reset();
    });
    thread_.join();
  }

  std::shared_ptr<Page> open(unsigned short port, Origin origin, Page::Typing typing, Page::Return comeBack) {
    auto page = std::make_shared<Page>(io_, port, std::move(origin), typing, comeBack);
    asio::post(io_, [this, page] {
      pages_.push_back(page);
      page->open();
    });
    return page;
  }

  // Reads a page's state on the crowd's own thread.
  std::optional<Clock::time_point> startedOf(const std::shared_ptr<Page>& page) {
    std::promise<std::optional<Clock::time_point>> answer;
    asio::post(io_, [&] { answer.set_value(page->started()); });
    return answer.get_future().get();
  }
  std::string noticeOf(const std::shared_ptr<Page>& page) {
    std::promise<std::string> answer;
    asio::post(io_, [&] { answer.set_value(page->notice()); });
    return answer.get_future().get();
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::shared_ptr<Page>> pages_;
  std::thread thread_;
};

class Crowds : public kb::testing::InTemporaryDirectory {
 protected:
  // The defaults a SysOp gets, with the limits a hundred times shorter.
  kb::web::BridgeOptions options() const {
    kb::web::BridgeOptions options;
    options.endpoint = {asio::ip::make_address("127.0.0.1"), 0};
    options.gameLimit = 8;
    options.queueLimit = 100;
    options.gamesPerAddress = 3;
    options.waitingPerAddress = 1;
    options.firstKeyLimit = firstKeyLimit;
    options.shareGrace = shareGrace;
    options.proxies = {asio::ip::make_address("127.0.0.1")};
    options.idleLimit = std::chrono::minutes(15);
    const std::filesystem::path game = std::filesystem::path(KB_WEB_BINARY).parent_path() / "knuckleboondock";
    options.launch = {game,
                      directory(),
                      {"KNUCKLEBOONDOCK_CHARSET=utf8", "KNUCKLEBOONDOCK_IDLE_MINUTES=15", "PATH=/usr/bin:/bin",
                       "LANG=C.UTF-8", "TERM=xterm-256color"}};
    return options;
  }

  // How long until the page's game starts, up to `limit`; nullopt when it
  // has not by then.
  static std::optional<Clock::duration> waitForGame(Crowd& crowd, const std::shared_ptr<Page>& page,
                                                    Clock::duration limit) {
    const auto arrived = Clock::now();
    while (Clock::now() - arrived < limit) {
      if (const auto started = crowd.startedOf(page)) return *started - arrived;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
};

// The page is told why its game ended early, and a game that is played, or
// the only game of its address, is left alone.
TEST_F(Crowds, AGameEndsEarlyOnlyUnplayedOrAsAnAddresssSecondWhileAnotherWaits) {
  kb::web::BridgeOptions limited = options();
  limited.gameLimit = 3;
  BridgeThread bridge(limited);
  Crowd crowd;
  const Origin first{"127.0.0.2", ""};
  const auto unplayed = crowd.open(bridge.port(), first, Page::Typing::never, Page::Return::never);
  const auto older = crowd.open(bridge.port(), first, Page::Typing::always, Page::Return::never);
  ASSERT_TRUE(waitForGame(crowd, unplayed, slack));
  ASSERT_TRUE(waitForGame(crowd, older, slack));
  std::this_thread::sleep_for(firstKeyLimit + 500ms);
  EXPECT_EQ(crowd.noticeOf(unplayed), R"({"type":"ended","reason":"unplayed"})");
  EXPECT_EQ(crowd.noticeOf(older), R"({"type":"started"})");

  // The first address's second game, and a game of a second address, fill
  // the three; a page from a third address waits, and the first address's
  // newer game gives way to it while its older one plays on.
  const auto newer = crowd.open(bridge.port(), first, Page::Typing::always, Page::Return::never);
  ASSERT_TRUE(waitForGame(crowd, newer, slack));
  const auto second = crowd.open(bridge.port(), {"127.0.0.3", ""}, Page::Typing::always, Page::Return::never);
  ASSERT_TRUE(waitForGame(crowd, second, slack));
  const auto third = crowd.open(bridge.port(), {"127.0.0.4", ""}, Page::Typing::always, Page::Return::never);
  ASSERT_TRUE(waitForGame(crowd, third, shareGrace + slack));
  EXPECT_EQ(crowd.noticeOf(newer), R"({"type":"ended","reason":"shared"})");
  for (const auto& playing : {older, second, third}) EXPECT_EQ(crowd.noticeOf(playing), R"({"type":"started"})");
}

// Pages that wait and never read, a queue as long as the setting allows,
// and a head that leaves twenty times within one place interval, while new
// pages join at the end: the twenty changes cost one place message a page
// besides the joiners' own, and however many places a page has not taken,
// it has at most one waiting to be written besides the one being written.
TEST_F(Crowds, AWaitingPageThatDoesNotReadHoldsOnlyItsNewestPlace) {
  constexpr std::size_t waiting = 1000;
  constexpr std::size_t changes = 20;
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max < waiting + 100) GTEST_SKIP() << "the file limit is too low for the largest queue";
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  kb::web::BridgeOptions crowded = options();
  crowded.gameLimit = 1;
  // The game that plays is never typed at, and must not end.
  crowded.firstKeyLimit = std::chrono::hours(1);
  // The first change is told at once, the rest not within the test.
  crowded.placeInterval = std::chrono::hours(1);
  crowded.queueLimit = static_cast<int>(waiting);
  crowded.gamesPerAddress = 2 * static_cast<int>(waiting);
  crowded.waitingPerAddress = 2 * static_cast<int>(waiting);
  crowded.pendingLimit = crowded.pendingPerAddress = 2 * waiting;
  crowded.connectionsPerAddress = crowded.connectionLimit = 2 * waiting;
  BridgeProcess bridge(crowded);
  ASSERT_NE(bridge.port(), 0);
  asio::io_context io;
  const tcp::endpoint address(asio::ip::make_address("127.0.0.1"), bridge.port());
  const std::string upgrade =
      "GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: upgrade\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  std::deque<tcp::socket> pages;
  const auto join = [&] {
    tcp::socket& page = pages.emplace_back(io);
    page.open(tcp::v4());
    page.set_option(asio::socket_base::receive_buffer_size(1024));
    page.connect(address);
    asio::write(page, asio::buffer(upgrade));
  };
  // Until the bridge has written nothing more for a while.
  const auto settled = [&bridge] {
    kb::web::BridgeLoad last = bridge.load();
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(100ms);
      const kb::web::BridgeLoad now = bridge.load();
      quiet = now.placesSent == last.placesSent ? quiet + 1 : 0;
      last = now;
    }
    return last;
  };
  // One plays, the rest wait.
  for (std::size_t page = 0; page <= waiting; ++page) join();
  const kb::web::BridgeLoad before = settled();
  EXPECT_EQ(before.placesSent, waiting);
  for (std::size_t change = 0; change < changes; ++change) {
    pages[1].close();
    pages.erase(pages.begin() + 1);
    join();
  }
  const kb::web::BridgeLoad after = settled();
  EXPECT_LE(after.placesSent - before.placesSent, waiting + changes);
  EXPECT_LE(after.mostUnsent, 2u);
}

// The attacker's addresses: IPv4 addresses of their own, or IPv6 /64s named
// through the proxy.
Origin attacker(int number, bool ipv6) {
  if (ipv6) return {"127.0.0.1", "2001:db8:" + std::to_string(number) + "::1"};
  return {"127.0.0." + std::to_string(number + 2), ""};
}
Origin visitor(bool ipv6) {
  if (ipv6) return {"127.0.0.1", "2001:db8:ffff::1"};
  return {"127.0.0.1", ""};
}

// 36 addresses, each opening 3 pages that hold their places and answer
// pings but never type, coming back whenever they are closed: with one
// waiting page an address and the first-key limit, their games end and the
// visitor's turn comes within a few first-key limits, not never.
TEST_F(Crowds, PagesThatOnlyHoldTheirPlacesGiveWayToAVisitor) {
  BridgeThread bridge(options());
  Crowd crowd;
  for (int address = 0; address < 36; ++address) {
    for (int page = 0; page < 3; ++page) {
      crowd.open(bridge.port(), attacker(address, false), Page::Typing::never, Page::Return::always);
    }
  }
  // The attack holds every game and has its pages in line.
  std::this_thread::sleep_for(500ms);
  const auto page = crowd.open(bridge.port(), visitor(false), Page::Typing::never, Page::Return::never);
  // Ahead of the visitor are at most 28 addresses without a game: four
  // rounds of eight games, each ended by the first-key limit, and the
  // visitor's own.
  const auto bound = 5 * firstKeyLimit + slack;
  const auto waited = waitForGame(crowd, page, bound);
  EXPECT_TRUE(waited) << "no game within " << std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()
                      << " ms";
}

// The figure: an attacker who plays every game it holds needs as many
// addresses as there are games to keep a visitor out, IPv4 addresses or
// IPv6 /64s alike. One address fewer, and the address with a second game
// gives it up within the grace.
TEST_F(Crowds, KeepingAVisitorOutForTenMinutesTakesAnAddressForEveryGame) {
  struct Case {
    bool ipv6;
    int addresses;
    bool visitorPlays;
  };
  const Case cases[] = {{false, 7, true}, {false, 8, false}, {true, 7, true}, {true, 8, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE((test.ipv6 ? "IPv6 /64s: " : "IPv4 addresses: ") + std::to_string(test.addresses));
    BridgeThread bridge(options());
    Crowd crowd;
    for (int address = 0; address < test.addresses; ++address) {
      for (int page = 0; page < 3; ++page) {
        crowd.open(bridge.port(), attacker(address, test.ipv6), Page::Typing::always, Page::Return::always);
      }
    }
    // Long enough for the addresses' second games to have given way to
    // the addresses without one.
    std::this_thread::sleep_for(shareGrace + 1s);
    const auto page = crowd.open(bridge.port(), visitor(test.ipv6), Page::Typing::never, Page::Return::never);
    if (test.visitorPlays) {
      EXPECT_TRUE(waitForGame(crowd, page, shareGrace + slack));
    } else {
      EXPECT_FALSE(waitForGame(crowd, page, tenMinutes));
    }
  }
}

// A response read below the minimum rate ends; one read above it is served
// whole however long it takes, here six windows before the reader speeds
// up. The file is larger than what the system buffers, so the bridge itself
// waits on the reader.
TEST_F(Crowds, AResponseReadBelowTheMinimumRateEndsAndOneAboveItIsServedWhole) {
  struct Case {
    std::size_t bytesPerTenth;  // what the reader takes every 100 ms at first
    bool servedWhole;
  };
  const Case cases[] = {{40, false}, {2048, true}};
  kb::web::BridgeOptions limited = options();
  // Half a second, not a hundredth of the ten: what the system lets a
  // reader take moves in steps of a few kilobytes, which a window must hold
  // several of.
  limited.slowReadWindow = 500ms;
  limited.slowReadBytes = 2048;  // 4 KB/s
  const std::string body(16 * 1024 * 1024, 'k');
  limited.page =
      kb::web::StaticFiles({{"/", "text/plain", "no-cache", {{kb::web::Encoding::identity, body, "\"k\""}}}});
  BridgeThread bridge(limited);
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.bytesPerTenth * 10) + " bytes a second");
    asio::io_context io;
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4096));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), bridge.port()));
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(request));
    std::string received;
    std::vector<char> chunk(test.bytesPerTenth);
    beast::error_code error;
    for (int tenth = 0; tenth < 30 && !error; ++tenth) {
      received.append(chunk.data(), asio::read(socket, asio::buffer(chunk), error));
      std::this_thread::sleep_for(100ms);
    }
    chunk.resize(1 << 20);
    while (!error) received.append(chunk.data(), socket.read_some(asio::buffer(chunk), error));
    EXPECT_EQ(received.size() > body.size(), test.servedWhole) << received.size() << " bytes";
  }
}

}  // namespace
