// The real knuckleboondock-web with the real game behind it, driven by a
// WebSocket client: bytes both ways, games ending with their browsers, the
// limit of games at once, the bounds on messages and requests.
#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "tests/harness/temporary_directory.h"
#include "web/bridge.h"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A generous bound for things that take milliseconds, so a busy machine does
// not fail a test; the bridge itself kills a hung-up game after half a second.
constexpr auto patience = 3s;

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    pid_t child = 0;
    while (list >> child) children.push_back(child);
  }
  return children;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool processExists(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// knuckleboondock-web started with a few settings on top of the test's
// environment, its stderr (the log) going to a file.
class BridgeProgram {
 public:
  BridgeProgram(const std::map<std::string, std::string>& settings, const std::filesystem::path& log,
                std::vector<std::string> extraArguments = {}, std::string program = KB_WEB_BINARY) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      if (!settings.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);

    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> arguments{program.data()};
    for (std::string& argument : extraArguments) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments.data(), environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // The first line says where the page is: "... is at http://host:port/ ...".
    char byte = 0;
    while (::read(out[0], &byte, 1) == 1 && byte != '\n') firstLine_ += byte;
    if (!extraArguments.empty()) {
      // --help and --version: the whole of what it printed.
      while (::read(out[0], &byte, 1) == 1) output_ += byte;
      output_ = firstLine_ + "\n" + output_;
    }
    ::close(out[0]);
    const auto at = firstLine_.find("http://127.0.0.1:");
    if (at != std::string::npos) port_ = static_cast<unsigned short>(std::stoi(firstLine_.substr(at + 17)));
  }
  ~BridgeProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  std::vector<pid_t> games() const { return childrenOf(pid_); }
  // Stops it as a SysOp would, with SIGTERM unless told otherwise; its exit
  // status.
  int stop(int signal = SIGTERM) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::string firstLine_;
  std::string output_;
  unsigned short port_ = 0;
};

// A browser reduced to its WebSocket.
class Player {
 public:
  explicit Player(unsigned short port, std::map<std::string, std::string> headers = {}) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = patience;
    // A game that sends nothing for this long fails the read in progress.
    timeout.idle_timeout = patience;
    timeout.keep_alive_pings = false;
    socket_.set_option(timeout);
    socket_.binary(true);
    socket_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
      for (const auto& [name, value] : headers) request.set(name, value);
    }));
    beast::get_lowest_layer(socket_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket_.async_handshake("127.0.0.1", "/play", [this](beast::error_code error) { finished(error); });
    run();
  }

  bool connected() const { return !error_; }
  // The game's bytes, from the binary messages.
  const std::string& received() const { return received_; }
  // The bridge's own messages, the text ones, in order.
  const std::vector<std::string>& notices() const { return notices_; }

  // Reads messages until the bridge has said `notice`.
  bool readUntilNotice(const std::string& notice) {
    while (std::find(notices_.begin(), notices_.end(), notice) == notices_.end()) {
      if (!readMessage()) return false;
    }
    return true;
  }

  // Reads messages until what arrived so far holds `text`.
  bool readUntil(const std::string& text) {
    while (received_.find(text) == std::string::npos) {
      if (!readMessage()) return false;
    }
    return true;
  }
  // Reads until the bridge closes the WebSocket; its close reason.
  websocket::close_reason readUntilClosed() {
    while (readMessage()) {
    }
    return socket_.reason();
  }
  // Reads one message, whatever it is.
  bool readOne() { return readMessage(); }
  bool send(const std::string& bytes) {
    socket_.async_write(asio::buffer(bytes), [this](beast::error_code error, std::size_t) { finished(error); });
    run();
    return !error_;
  }
  // What a browser does when its tab closes.
  void close() {
    socket_.async_close(websocket::close_code::going_away, [this](beast::error_code error) { finished(error); });
    run();
  }
  // What a network does when it drops: no close frame.
  void drop() { beast::get_lowest_layer(socket_).close(); }

 private:
  bool readMessage() {
    beast::flat_buffer buffer;
    socket_.async_read(buffer, [this](beast::error_code error, std::size_t) { finished(error); });
    run();
    if (error_) return false;
    if (socket_.got_text()) {
      notices_.push_back(beast::buffers_to_string(buffer.data()));
    } else {
      received_ += beast::buffers_to_string(buffer.data());
    }
    return true;
  }
  void finished(beast::error_code error) {
    error_ = error;
    done_ = true;
  }
  // Runs the event loop until the one operation started has finished; the
  // WebSocket's timeout timer stays behind.
  void run() {
    done_ = false;
    io_.restart();
    while (!done_ && io_.run_one()) {
    }
  }

  asio::io_context io_;
  websocket::stream<beast::tcp_stream> socket_{io_};
  beast::error_code error_;
  bool done_ = false;
  std::string received_;
  std::vector<std::string> notices_;
};

class WebBridge : public kb::testing::InTemporaryDirectory {
 protected:
  enum class Game { real, standIn };

  // The web front with a few settings; with Game::standIn, a copy of it in
  // a folder of the test's own with the stand-in beside it as its game, so
  // that what a game is started with can be read (the game's own /proc
  // entries are closed to the test, another process of its user).
  BridgeProgram& startBridge(std::map<std::string, std::string> settings = {}, Game game = Game::real) {
    settings.emplace("KNUCKLEBOONDOCK_WEB_PORT", "0");
    // Every player of these tests comes from this machine.
    settings.emplace("KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", "1000");
    settings.emplace("KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS", "1000");
    settings.emplace("KNUCKLEBOONDOCK_WEB_DIRECTORY", directory().string());
    std::string program = KB_WEB_BINARY;
    if (game == Game::standIn) {
      const std::filesystem::path programs = directory() / "programs";
      std::filesystem::create_directories(programs / "web");
      std::filesystem::copy_file(KB_WEB_BINARY, programs / "knuckleboondock-web",
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(KB_GAME_STAND_IN, programs / "knuckleboondock",
                                 std::filesystem::copy_options::overwrite_existing);
      if (!std::filesystem::exists(programs / "web" / "page")) {
        std::filesystem::create_directory_symlink(KB_WEB_PAGE_DIRECTORY, programs / "web" / "page");
      }
      program = (programs / "knuckleboondock-web").string();
    }
    bridge_.emplace(settings, log(), std::vector<std::string>{}, program);
    EXPECT_NE(bridge_->port(), 0) << readFile(log());
    return *bridge_;
  }

  // What the stand-in game was started with: its working directory, then
  // its environment; nothing until it has started.
  std::vector<std::string> standInSaw() const {
    const std::filesystem::path seen = directory() / "stand_in.seen";
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(seen) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream file(seen, std::ios::binary);
    std::vector<std::string> entries;
    for (std::string entry; std::getline(file, entry, '\0');) entries.push_back(entry);
    return entries;
  }
  std::filesystem::path log() const { return directory() / "bridge.log"; }

  // A player at the first menu of a game of its own.
  static std::unique_ptr<Player> playerAtFirstMenu(unsigned short port) {
    auto player = std::make_unique<Player>(port);
    EXPECT_TRUE(player->readUntil("(Press Return To Continue)"));
    EXPECT_TRUE(player->send("\r"));
    EXPECT_TRUE(player->readUntil("Well:)"));
    return player;
  }

  std::optional<BridgeProgram> bridge_;
};

TEST_F(WebBridge, PlaysBothWaysInUtf8WhateverTheWebFrontsOwnCharset) {
  // The bridge's own charset setting must not reach the game: the page's
  // terminal speaks UTF-8 whatever the SysOp's shell uses.
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_CHARSET", "cp437"}});
  const auto player = playerAtFirstMenu(bridge.port());
  // The box's corner and first line in UTF-8 (the rest of a line may come
  // as REP, which xterm.js has).
  EXPECT_NE(player->received().find("╔═"), std::string::npos);
  // Typed UTF-8 comes back as the echo of the line being typed.
  ASSERT_TRUE(player->send("Ω"));
  EXPECT_TRUE(player->readUntil("Ω"));

  EXPECT_EQ(bridge.games().size(), 1u);
}

TEST_F(WebBridge, GamesRunInTheSysOpsDirectory) {
  BridgeProgram& bridge = startBridge({}, Game::standIn);
  Player player(bridge.port());
  ASSERT_TRUE(player.readUntil("(Press Return To Continue)")) << readFile(log());
  const std::vector<std::string> seen = standInSaw();
  ASSERT_FALSE(seen.empty());
  // Not the folder the web front and its game were started from.
  EXPECT_EQ(seen.front(), directory().string());
}

TEST_F(WebBridge, GamesEndWithTheirBrowsersTheWayADroppedCallerEnds) {
  BridgeProgram& bridge = startBridge();
  auto closing = playerAtFirstMenu(bridge.port());
  auto dropping = playerAtFirstMenu(bridge.port());
  auto staying = playerAtFirstMenu(bridge.port());
  ASSERT_EQ(bridge.games().size(), 3u);

  closing->close();
  dropping->drop();
  EXPECT_TRUE(eventually([&] { return bridge.games().size() == 1; }));
  // Each ended by itself on the hang-up, with the game's status 0, and was
  // not killed.
  const std::string log = readFile(this->log());
  EXPECT_EQ(occurrences(log, "ended with exit status 0"), 2u) << log;
  EXPECT_EQ(occurrences(log, "ended with"), 2u) << log;

  // The game left running still plays.
  ASSERT_TRUE(staying->send("i\r"));
  EXPECT_TRUE(staying->readUntil("The instructions for this game is easy."));
}

TEST_F(WebBridge, PastTheLimitPagesWaitTheirTurnInOrderAndAFullQueueIsToldToComeBackLater) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES", "1"}, {"KNUCKLEBOONDOCK_WEB_QUEUE", "3"}});
  auto playing = playerAtFirstMenu(bridge.port());
  EXPECT_EQ(playing->notices().front(), R"({"type":"started"})");

  std::vector<std::unique_ptr<Player>> waiting;
  for (int place = 1; place <= 3; ++place) {
    waiting.push_back(std::make_unique<Player>(bridge.port()));
    EXPECT_TRUE(waiting.back()->readUntilNotice(R"({"type":"queued","place":)" + std::to_string(place) + "}"));
  }
  Player turnedAway(bridge.port());
  ASSERT_TRUE(turnedAway.connected());
  const websocket::close_reason busy = turnedAway.readUntilClosed();
  EXPECT_EQ(busy.code, websocket::close_code::try_again_later);
  EXPECT_EQ(busy.reason, "Every game is in use");
  EXPECT_TRUE(turnedAway.notices().empty());
  // Waiting costs no game.
  EXPECT_EQ(bridge.games().size(), 1u);

  // The first in line leaves: those behind move up.
  waiting[0]->close();
  EXPECT_TRUE(waiting[1]->readUntilNotice(R"({"type":"queued","place":1})"));
  EXPECT_TRUE(waiting[2]->readUntilNotice(R"({"type":"queued","place":2})"));

  // The player quits: the game ended by itself, and the next in line gets a
  // game without asking again.
  ASSERT_TRUE(playing->send("q\r"));
  ASSERT_TRUE(playing->readUntil("(Y/N)"));
  ASSERT_TRUE(playing->send("y\r"));
  const websocket::close_reason over = playing->readUntilClosed();
  EXPECT_EQ(over.code, websocket::close_code::normal);
  EXPECT_EQ(playing->notices().back(), R"({"type":"ended","reason":"game"})");

  EXPECT_TRUE(waiting[1]->readUntilNotice(R"({"type":"started"})"));
  EXPECT_TRUE(waiting[1]->readUntil("(Press Return To Continue)"));
  EXPECT_TRUE(waiting[2]->readUntilNotice(R"({"type":"queued","place":1})"));
  EXPECT_EQ(bridge.games().size(), 1u);
}

TEST_F(WebBridge, EachCallersAddressHasItsCapOfGamesBehindAListedProxyToo) {
  BridgeProgram& bridge =
      startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", "2"}, {"KNUCKLEBOONDOCK_WEB_PROXIES", "127.0.0.1"}});
  // Through the proxy, two callers with two games each.
  std::vector<std::unique_ptr<Player>> players;
  for (const char* caller : {"192.0.2.1", "192.0.2.2", "192.0.2.1", "192.0.2.2"}) {
    players.push_back(
        std::make_unique<Player>(bridge.port(), std::map<std::string, std::string>{{"X-Forwarded-For", caller}}));
    EXPECT_TRUE(players.back()->readUntil("(Press Return To Continue)"));
  }
  // A third from one of them, even with an address of its own choosing in
  // front of what the proxy added.
  Player third(bridge.port(), {{"X-Forwarded-For", "198.51.100.7, 192.0.2.1"}});
  const websocket::close_reason crowded = third.readUntilClosed();
  EXPECT_EQ(crowded.code, websocket::close_code::policy_error);
  EXPECT_EQ(crowded.reason, "Too many games from your address");
  EXPECT_EQ(bridge.games().size(), 4u);

  // One game ended leaves room for another from the same caller.
  players[0]->close();
  EXPECT_TRUE(eventually([&] { return bridge.games().size() == 3; }));
  Player again(bridge.port(), {{"X-Forwarded-For", "192.0.2.1"}});
  EXPECT_TRUE(again.readUntil("(Press Return To Continue)"));
  // The log names each game's caller as the cap counts it, never the
  // address a caller put in front of the proxy's.
  const std::string log = readFile(this->log());
  EXPECT_EQ(occurrences(log, ") for 192.0.2.1\n"), 4u) << log;
  EXPECT_EQ(occurrences(log, ") for 192.0.2.2\n"), 2u) << log;
  EXPECT_EQ(occurrences(log, "198.51.100.7"), 0u) << log;
}

TEST_F(WebBridge, AGameKilledByASignalEndsItsPageWithAnError) {
  BridgeProgram& bridge = startBridge();
  auto player = playerAtFirstMenu(bridge.port());
  const std::vector<pid_t> games = bridge.games();
  ASSERT_EQ(games.size(), 1u);
  ::kill(games[0], SIGSEGV);
  EXPECT_EQ(player->readUntilClosed().code, websocket::close_code::normal);
  EXPECT_EQ(player->notices().back(), R"({"type":"ended","reason":"error"})");
  EXPECT_TRUE(eventually([&] { return occurrences(readFile(log()), "ended with signal Segmentation fault") == 1; }))
      << readFile(log());
}

TEST_F(WebBridge, AGameThatCannotStartEndsItsPageWithAnErrorAndFreesItsSlot) {
  const std::filesystem::path games = directory() / "games";
  std::filesystem::create_directory(games);
  BridgeProgram& bridge =
      startBridge({{"KNUCKLEBOONDOCK_WEB_DIRECTORY", games.string()}, {"KNUCKLEBOONDOCK_WEB_GAMES", "1"}});
  // The SysOp's directory is gone from under it.
  std::filesystem::remove(games);
  for (int attempt = 0; attempt < 2; ++attempt) {
    Player player(bridge.port());
    EXPECT_EQ(player.readUntilClosed().code, websocket::close_code::normal);
    ASSERT_FALSE(player.notices().empty());
    EXPECT_EQ(player.notices().back(), R"({"type":"ended","reason":"error"})");
  }
  EXPECT_EQ(occurrences(readFile(log()), "cannot start a game"), 2u) << readFile(log());
}

TEST_F(WebBridge, AMessageOverTheLimitIsRefusedAndEndsTheGame) {
  BridgeProgram& bridge = startBridge();
  Player player(bridge.port());
  ASSERT_TRUE(player.readUntil("(Press Return To Continue)"));
  // A message just at the limit reaches the game.
  ASSERT_TRUE(player.send(std::string(kb::web::messageLimit - 1, ' ') + "\r"));
  EXPECT_TRUE(player.readUntil("Well:)"));

  player.send(std::string(kb::web::messageLimit + 1, 'x'));
  EXPECT_EQ(player.readUntilClosed().code, websocket::close_code::too_big) << readFile(log());
  EXPECT_TRUE(eventually([&] { return bridge.games().empty(); }));
}

TEST_F(WebBridge, ServesOnlyThePagesOwnFilesUnderNamesNoOtherSiteCanTake) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_HOSTS", "games.example.org"}});
  struct Case {
    std::string request;
    unsigned status;  // 0: the connection closes without an answer
    std::string bodyHas;
  };
  const std::string end = "Host: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n" + end, 200, "/page.js"},
      {"GET /xterm.mjs HTTP/1.1\r\n" + end, 200, "Terminal"},
      {"GET /page.js HTTP/1.1\r\n" + end, 200, "WebSocket"},
      {"GET /../../etc/passwd HTTP/1.1\r\n" + end, 404, ""},
      {"GET /index.html HTTP/1.1\r\n" + end, 404, ""},
      {"GET /page.js?x=1 HTTP/1.1\r\n" + end, 404, ""},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n" + end, 405, ""},
      {"GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgrade + "\r\n", 404, ""},
      // A page of another site may not start games from a visitor's browser.
      {"GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://elsewhere.example\r\n" + upgrade + "\r\n", 403, ""},
      // Addresses, localhost and the listed name are answered, with any port.
      {"GET / HTTP/1.1\r\nHost: localhost:8080\r\nConnection: close\r\n\r\n", 200, "/page.js"},
      {"GET / HTTP/1.1\r\nHost: [::1]:8080\r\nConnection: close\r\n\r\n", 200, "/page.js"},
      {"GET / HTTP/1.1\r\nHost: Games.Example.Org:443\r\nConnection: close\r\n\r\n", 200, "/page.js"},
      // A name that resolves here by someone else's DNS is not, and neither
      // is a request without a name; no game starts from one.
      {"GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 403, ""},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 403, ""},
      {"GET /play HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n" + upgrade + "\r\n", 403, ""},
      {"GET /play HTTP/1.1\r\nHost: games.example.org\r\nOrigin: https://evil.example\r\n" + upgrade + "\r\n", 403, ""},
      // Two names, or two origins, where a proxy and the bridge could each
      // believe a different one: the request is refused whichever is first.
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 400, ""},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 400, ""},
      {"GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n" + upgrade + "\r\n", 400, ""},
      {"GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nOrigin: http://evil.example\r\n" +
           upgrade + "\r\n",
       400, ""},
      {"GET / HTTP/1.1\r\nX-Padding: " + std::string(9000, 'a') + "\r\n" + end, 0, ""},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n" + end + "hello", 0, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.request.substr(0, 60));
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), bridge.port()));
    asio::write(socket, asio::buffer(test.request));
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::error_code error;
    http::read(socket, buffer, response, error);
    if (test.status == 0) {
      EXPECT_TRUE(error);
      continue;
    }
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(response.result_int(), test.status);
    EXPECT_NE(response.body().find(test.bodyHas), std::string::npos);
  }
  EXPECT_TRUE(bridge.games().empty());
  // The listed name plays, from its own page behind a TLS proxy.
  Player player(bridge.port(), {{"Host", "games.example.org"}, {"Origin", "https://games.example.org"}});
  EXPECT_TRUE(player.readUntil("(Press Return To Continue)"));
}

TEST_F(WebBridge, StoppingTheBridgeSaysGoodbyeToEveryBrowserAndEndsEveryGame) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES", "2"}});
  auto answering = playerAtFirstMenu(bridge.port());
  // One that never reads again, so never answers the close.
  auto silent = playerAtFirstMenu(bridge.port());
  auto waiting = std::make_unique<Player>(bridge.port());
  ASSERT_TRUE(waiting->readUntilNotice(R"({"type":"queued","place":1})"));
  const std::vector<pid_t> games = bridge.games();
  ASSERT_EQ(games.size(), 2u);

  websocket::close_reason answered;
  websocket::close_reason waited;
  std::thread answeringBrowser([&] { answered = answering->readUntilClosed(); });
  std::thread waitingBrowser([&] { waited = waiting->readUntilClosed(); });
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(bridge.stop(), 0);
  // Within a second, with room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
  answeringBrowser.join();
  waitingBrowser.join();

  for (const websocket::close_reason& reason : {answered, waited}) {
    EXPECT_EQ(reason.code, websocket::close_code::going_away);
    EXPECT_EQ(reason.reason, "The server is stopping");
  }
  EXPECT_EQ(answering->notices().back(), R"({"type":"ended","reason":"stopping"})");
  EXPECT_EQ(waiting->notices().back(), R"({"type":"ended","reason":"stopping"})");
  for (pid_t game : games) EXPECT_FALSE(processExists(game)) << game;
  const std::string log = readFile(this->log());
  EXPECT_EQ(occurrences(log, "ended with"), 2u) << log;
}

// Games that end on their own as the bridge stops: the last key reaches
// them after the goodbye has begun and their output ends while the bridge
// waits for browsers that never answer the close, which must not lift its
// bound on that wait.
TEST_F(WebBridge, GamesEndingAsTheBridgeStopsDoNotHoldUpTheStop) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES", "4"}});
  std::vector<std::unique_ptr<Player>> silent;
  for (int index = 0; index < 4; ++index) {
    silent.push_back(playerAtFirstMenu(bridge.port()));
    ASSERT_TRUE(silent.back()->send("q\r"));
    ASSERT_TRUE(silent.back()->readUntil("(Y/N)"));
  }
  // Each game has answered the last key and is on its way out.
  for (const auto& player : silent) {
    ASSERT_TRUE(player->send("y\r"));
    ASSERT_TRUE(player->readOne());
  }
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(bridge.stop(), 0);
  // Within a second, with room for a busy machine; the browsers would
  // otherwise be waited for as long as a handshake may take.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
}

TEST_F(WebBridge, IntAndHupStopItAsTermDoes) {
  for (const int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    BridgeProgram& bridge = startBridge();
    auto player = playerAtFirstMenu(bridge.port());
    const std::vector<pid_t> games = bridge.games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(bridge.stop(signal), 0);
    EXPECT_EQ(player->readUntilClosed().code, websocket::close_code::going_away);
    EXPECT_FALSE(processExists(games[0]));
  }
}

TEST_F(WebBridge, AHungUpGameThatDoesNotEndIsKilledWithoutHoldingUpTheOthers) {
  BridgeProgram& bridge = startBridge();
  std::vector<std::unique_ptr<Player>> players;
  for (int index = 0; index < 3; ++index) players.push_back(playerAtFirstMenu(bridge.port()));
  const std::vector<pid_t> games = bridge.games();
  ASSERT_EQ(games.size(), 3u);
  // A stopped game cannot answer the hang-up; the others end on it at once,
  // whichever order the bridge learns of them in.
  ::kill(games[1], SIGSTOP);
  for (auto& player : players) player->close();
  EXPECT_TRUE(eventually([&] { return !processExists(games[0]) && !processExists(games[2]); }));
  // Meanwhile the bridge still serves.
  auto newcomer = playerAtFirstMenu(bridge.port());
  EXPECT_TRUE(eventually([&] { return !processExists(games[1]); }));
  const std::string log = readFile(this->log());
  EXPECT_EQ(occurrences(log, "game " + std::to_string(games[1]) + " ended with signal Killed"), 1u) << log;
  EXPECT_EQ(occurrences(log, "ended with exit status 0"), 2u) << log;
}

TEST_F(WebBridge, IdleSocketsGiveWayToANewVisitorButNotToPagesInTheQueue) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES", "1"}});
  auto playing = playerAtFirstMenu(bridge.port());
  Player waiting(bridge.port());
  ASSERT_TRUE(waiting.readUntilNotice(R"({"type":"queued","place":1})"));

  // More silent sockets than the bridge holds, and some that stop halfway
  // through their request.
  asio::io_context io;
  std::vector<tcp::socket> hoarded;
  const tcp::endpoint bridgeAddress(asio::ip::make_address("127.0.0.1"), bridge.port());
  for (int index = 0; index < 300; ++index) {
    hoarded.emplace_back(io).connect(bridgeAddress);
    if (index % 10 == 0) asio::write(hoarded.back(), asio::buffer(std::string("GET / HTTP/1.1\r\nHost: 127.")));
  }
  // The oldest have been let go.
  char byte = 0;
  beast::error_code error;
  hoarded.front().read_some(asio::buffer(&byte, 1), error);
  EXPECT_EQ(error, asio::error::eof);

  // A new visitor gets the page...
  tcp::socket visitor(io);
  visitor.connect(bridgeAddress);
  asio::write(visitor, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
  beast::flat_buffer buffer;
  http::response<http::string_body> page;
  http::read(visitor, buffer, page, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(page.result_int(), 200u);

  // ...and the page that was waiting still has its place and plays next.
  ASSERT_TRUE(playing->send("q\r"));
  ASSERT_TRUE(playing->readUntil("(Y/N)"));
  ASSERT_TRUE(playing->send("y\r"));
  EXPECT_TRUE(waiting.readUntilNotice(R"({"type":"started"})"));
  EXPECT_TRUE(waiting.readUntil("(Press Return To Continue)"));
}

// A SysOp's hard file limit may be far below the cap on silent sockets; then
// the descriptors run out before the cap is reached, and a game, which needs
// descriptors of its own, must still start for a visitor who comes.
TEST_F(WebBridge, SilentSocketsThatUseUpTheFileLimitGiveWayToAGameStarting) {
#ifdef __SANITIZE_ADDRESS__
  // UndefinedBehaviorSanitizer checks that memory is readable through a
  // pipe; with no descriptor left it takes every object for a bad one.
  GTEST_SKIP() << "a sanitized program cannot run out of descriptors without a false report";
#endif
  BridgeProgram& bridge = startBridge();
  const rlimit tight{64, 64};
  ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  asio::io_context io;
  std::vector<tcp::socket> hoarded;
  const tcp::endpoint bridgeAddress(asio::ip::make_address("127.0.0.1"), bridge.port());
  for (int index = 0; index < 100; ++index) hoarded.emplace_back(io).connect(bridgeAddress);
  // The descriptors have run out: there are fewer silent sockets than the
  // bridge holds, so the oldest is let go only to make room. (Counting the
  // bridge's descriptors would not tell: how many it has besides its sockets
  // depends on what it was started with.)
  hoarded.front().non_blocking(true);
  ASSERT_TRUE(eventually([&] {
    char byte = 0;
    beast::error_code error;
    hoarded.front().read_some(asio::buffer(&byte, 1), error);
    return error == asio::error::eof;
  })) << readFile(log());

  Player visitor(bridge.port());
  ASSERT_TRUE(visitor.connected()) << readFile(log());
  EXPECT_TRUE(visitor.readUntil("(Press Return To Continue)")) << readFile(log());
  EXPECT_EQ(bridge.games().size(), 1u);
}

// Attacks on the descriptors under a low file limit, kept up while a visitor
// comes again and again: sockets from thirty addresses that ask for the
// largest file twenty times over and never read, and a flood of silent
// connections from one address. Each visitor, whose request comes a tenth of
// a second after it connects, gets the page and the game's title within two
// seconds.
TEST_F(WebBridge, SlowReadersAndASilentFloodLeaveAVisitorThePageAndATitle) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "a sanitized program cannot run out of descriptors without a false report";
#endif
  enum class Attack { slowReaders, silentFlood };
  for (const Attack attack : {Attack::slowReaders, Attack::silentFlood}) {
    SCOPED_TRACE(attack == Attack::slowReaders ? "slow readers" : "a silent flood");
    BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", "3"}});
    const rlimit tight{64, 64};
    ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    const tcp::endpoint bridgeAddress(asio::ip::make_address("127.0.0.1"), bridge.port());
    std::atomic<bool> attacking{true};
    std::thread attacker([&] {
      asio::io_context io;
      std::deque<tcp::socket> sockets;
      std::string pipelined;
      for (int request = 0; request < 20; ++request) pipelined += "GET /xterm.mjs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      for (int index = 0; attacking; ++index) {
        tcp::socket& socket = sockets.emplace_back(io);
        beast::error_code error;
        socket.open(tcp::v4(), error);
        const std::string from =
            attack == Attack::slowReaders ? "127.0.0." + std::to_string(2 + index % 30) : "127.0.0.2";
        socket.set_option(asio::socket_base::receive_buffer_size(4096), error);
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0), error);
        socket.connect(bridgeAddress, error);
        if (attack == Attack::slowReaders) {
          asio::write(socket, asio::buffer(pipelined), error);
          if (sockets.size() > 60) sockets.pop_front();
          std::this_thread::sleep_for(5ms);
        } else {
          if (sockets.size() > 300) sockets.pop_front();
          std::this_thread::sleep_for(500us);
        }
      }
    });
    std::this_thread::sleep_for(500ms);
    for (int visit = 0; visit < 6; ++visit) {
      SCOPED_TRACE("visit " + std::to_string(visit));
      const auto arriving = std::chrono::steady_clock::now();
      asio::io_context io;
      tcp::socket page(io);
      page.connect(bridgeAddress);
      // A visitor on a slow link: its request comes a moment after it
      // connected, while the flood goes on.
      std::this_thread::sleep_for(100ms);
      asio::write(page, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
      beast::flat_buffer buffer;
      http::response<http::string_body> response;
      beast::error_code error;
      http::read(page, buffer, response, error);
      EXPECT_FALSE(error) << error.message();
      EXPECT_EQ(response.result_int(), 200u);
      {
        Player visitor(bridge.port());
        EXPECT_TRUE(visitor.readUntil("(Press Return To Continue)")) << readFile(log());
        visitor.close();
      }
      EXPECT_LT(std::chrono::steady_clock::now() - arriving, 2s);
      std::this_thread::sleep_for(300ms);
    }
    attacking = false;
    attacker.join();
    bridge_.reset();
  }
}

// A WebSocket refused for its address's cap waits a while for the caller's
// close; a caller who never answers and keeps asking must not hold a
// descriptor for each refusal, or one address could use up every one.
TEST_F(WebBridge, RefusedWebSocketsThatNeverCloseGiveWayAsSilentSocketsDo) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", "1"}});
  auto playing = playerAtFirstMenu(bridge.port());
  // Half as many descriptors as refusals: one held for each would leave
  // none for the next visitor. (The bridge's own descriptors are closed to
  // a test of its user, as to any other process of that user.)
  const rlimit tight{200, 200};
  ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  asio::io_context io;
  std::vector<tcp::socket> refused;
  const tcp::endpoint bridgeAddress(asio::ip::make_address("127.0.0.1"), bridge.port());
  const std::string upgrade =
      "GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: upgrade\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  std::string answer;
  for (int index = 0; index < 400; ++index) {
    tcp::socket& socket = refused.emplace_back(io);
    socket.connect(bridgeAddress);
    asio::write(socket, asio::buffer(upgrade));
  }
  // The last has been refused, and its close is waiting for an answer.
  beast::error_code error;
  while (answer.find("Too many games from your address") == std::string::npos && !error) {
    std::array<char, 512> chunk{};
    answer.append(chunk.data(), refused.back().read_some(asio::buffer(chunk), error));
  }
  ASSERT_FALSE(error) << error.message();
  // A visitor still gets the page.
  tcp::socket visitor(io);
  visitor.connect(bridgeAddress);
  asio::write(visitor, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
  beast::flat_buffer buffer;
  http::response<http::string_body> page;
  http::read(visitor, buffer, page, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(page.result_int(), 200u);
  // The game of the address's own is untouched.
  EXPECT_TRUE(playing->send("q\r"));
  EXPECT_TRUE(playing->readUntil("(Y/N)"));
}

TEST_F(WebBridge, GamesGetOnlyTheGamesSettingsAndWhatATerminalProgramNeeds) {
  const char* const gameSettings[] = {"KNUCKLEBOONDOCK_CHARSET", "KNUCKLEBOONDOCK_MAGIC_PHRASE",
                                      "KNUCKLEBOONDOCK_GRAPHICS", "KNUCKLEBOONDOCK_IDLE_MINUTES",
                                      "KNUCKLEBOONDOCK_SETTINGS_FILE"};
  struct Case {
    std::string idleMinutes;  // as the SysOp set it
    std::string idleGiven;    // as the game gets it
  };
  const Case cases[] = {{"", "15"}, {"0", "0"}, {"30", "30"}};
  for (const Case& test : cases) {
    SCOPED_TRACE("KNUCKLEBOONDOCK_IDLE_MINUTES=" + test.idleMinutes);
    BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_IDLE_MINUTES", test.idleMinutes},
                                         {"KNUCKLEBOONDOCK_GRAPHICS", "text"},
                                         {"SECRET_TOKEN", "hunter2"},
                                         {"KNUCKLEBOONDOCK_NOT_A_SETTING", "1"},
                                         {"LD_PRELOAD", ""},
                                         {"LC_ALL", "C"},
                                         {"PATH", "/opt/sysop/bin:/usr/bin:/bin"}},
                                        Game::standIn);
    std::filesystem::remove(directory() / "stand_in.seen");
    Player player(bridge.port());
    ASSERT_TRUE(player.readUntil("(Press Return To Continue)"));
    std::vector<std::string> environment = standInSaw();
    ASSERT_FALSE(environment.empty());
    environment.erase(environment.begin());  // the working directory
    for (const std::string& entry : environment) {
      // The game's own settings and nothing else of ours: no setting of the
      // web front's, no name that merely looks like one.
      const bool gameSetting =
          std::any_of(std::begin(gameSettings), std::end(gameSettings),
                      [&entry](const char* name) { return entry.starts_with(std::string(name) + "="); });
      EXPECT_TRUE(gameSetting || entry == "PATH=/usr/local/bin:/usr/bin:/bin" || entry == "LANG=C.UTF-8" ||
                  entry == "TERM=xterm-256color")
          << entry;
    }
    const std::vector<std::string> wantedEntries{"KNUCKLEBOONDOCK_CHARSET=utf8",
                                                 "KNUCKLEBOONDOCK_GRAPHICS=text",
                                                 "PATH=/usr/local/bin:/usr/bin:/bin",
                                                 "LANG=C.UTF-8",
                                                 "TERM=xterm-256color",
                                                 "KNUCKLEBOONDOCK_IDLE_MINUTES=" + test.idleGiven};
    for (const std::string& wanted : wantedEntries) {
      EXPECT_EQ(std::count(environment.begin(), environment.end(), wanted), 1) << wanted;
    }
    player.close();
    bridge_.reset();
  }
}

TEST_F(WebBridge, RaisesItsFileLimitToTheHardLimit) {
  rlimit mine{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
  if (mine.rlim_max < 512) GTEST_SKIP() << "the hard limit is too low to lower the soft one under it";
  // The bridge inherits a low soft limit, as from a shell's default.
  rlimit low = mine;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  BridgeProgram& bridge = startBridge();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &mine), 0);
  rlimit its{};
  ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, nullptr, &its), 0);
  EXPECT_EQ(its.rlim_cur, mine.rlim_max);
}

TEST_F(WebBridge, AnswersHelpAndVersionAndNamesThePortWhenItIsTaken) {
  {
    BridgeProgram help({}, log(), {"--help"});
    for (const char* setting :
         {"KNUCKLEBOONDOCK_WEB_ADDRESS", "KNUCKLEBOONDOCK_WEB_PORT",
          "KNUCKLEBOONDOCK_WEB_GAMES=", "KNUCKLEBOONDOCK_WEB_QUEUE", "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS",
          "KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS", "KNUCKLEBOONDOCK_WEB_HOSTS", "KNUCKLEBOONDOCK_WEB_PROXIES",
          "KNUCKLEBOONDOCK_WEB_DIRECTORY", "KNUCKLEBOONDOCK_IDLE_MINUTES=15"}) {
      EXPECT_NE(help.output().find(setting), std::string::npos) << setting;
    }
    EXPECT_EQ(help.stop(), 0);
  }
  {
    BridgeProgram version({}, log(), {"--version"});
    EXPECT_EQ(version.output(), "knuckleboondock-web " KB_VERSION "\n");
    EXPECT_EQ(version.stop(), 0);
  }
  asio::io_context io;
  tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  BridgeProgram second({{"KNUCKLEBOONDOCK_WEB_PORT", std::to_string(taken.local_endpoint().port())},
                        {"KNUCKLEBOONDOCK_WEB_DIRECTORY", directory().string()}},
                       log());
  EXPECT_EQ(second.stop(), 2);
  const std::string message = readFile(log());
  EXPECT_NE(message.find("KNUCKLEBOONDOCK_WEB_PORT"), std::string::npos) << message;
  EXPECT_NE(message.find("already in use"), std::string::npos) << message;
  EXPECT_EQ(occurrences(message, "\n"), 1u) << message;
}

std::size_t descriptorsOf(pid_t pid) {
  std::error_code error;
  const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

// The pids the log says started, and how many times it says each ended.
std::map<pid_t, int> endsByGame(const std::string& log, std::vector<std::string>& strays) {
  std::map<pid_t, int> ends;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    pid_t pid = 0;
    char word[16] = {};
    if (std::sscanf(line.c_str(), "knuckleboondock-web: game %d %15s", &pid, word) != 2) {
      strays.push_back(line);
      continue;
    }
    if (std::string_view(word) == "started") {
      if (!ends.emplace(pid, 0).second) strays.push_back(line);
    } else if (std::string_view(word) == "ended" && ends.contains(pid)) {
      ++ends[pid];
    } else {
      strays.push_back(line);
    }
  }
  return ends;
}

// Browsers that come and go every way a browser or a network can, several at
// once, with games that end by themselves in between: nothing may freeze the
// bridge, leave a game behind, leak a descriptor or make the log untrue.
TEST_F(WebBridge, SurvivesBrowsersComingAndGoingEveryWay) {
  BridgeProgram& bridge = startBridge({{"KNUCKLEBOONDOCK_WEB_GAMES", "16"}});
  const tcp::endpoint bridgeAddress(asio::ip::make_address("127.0.0.1"), bridge.port());
  // Whatever the bridge opens on first use is there before the count.
  playerAtFirstMenu(bridge.port())->close();
  ASSERT_TRUE(eventually([&] { return bridge.games().empty(); }));
  const std::size_t descriptors = descriptorsOf(bridge.pid());

  constexpr int clients = 4;
  constexpr int cycles = 600;
  std::atomic<int> refused{0};
  std::atomic<int> quits{0};
  const auto client = [&](int number) {
    for (int cycle = 0; cycle < cycles; ++cycle) {
      const int way = cycle % 20 == 19 ? 9 : (cycle * 7 + number) % 9;
      if (way == 0 || way == 1) {
        // Mid-handshake: part of the request, or all of it without waiting
        // for the answer, then gone.
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(bridgeAddress);
        const std::string head =
            "GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: upgrade\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        asio::write(socket,
                    asio::buffer(way == 0 ? head.substr(0, static_cast<std::size_t>(cycle) % head.size()) : head));
        continue;
      }
      Player player(bridge.port());
      if (!player.connected()) {
        ++refused;
        continue;
      }
      switch (way) {
        case 2:  // the tab closed at once
          player.close();
          break;
        case 3:  // closed after the first frame
        case 4:
          player.readOne();
          player.close();
          break;
        case 5:  // the network dropped after the first frame
        case 6:
          player.readOne();
          player.drop();
          break;
        case 7:  // a key, then gone
          player.send("x");
          player.drop();
          break;
        case 8:  // gone without a word
          player.drop();
          break;
        default:  // played to a quit: the game ends by itself
          if (player.readUntil("(Press Return To Continue)") && player.send("\r") && player.readUntil("Well:)") &&
              player.send("q\r") && player.readUntil("(Y/N)") && player.send("y\r") &&
              player.readUntilClosed().code == websocket::close_code::normal &&
              player.notices().back() == R"({"type":"ended","reason":"game"})") {
            ++quits;
          }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int number = 0; number < clients; ++number) threads.emplace_back(client, number);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(quits, clients * (cycles / 20));

  EXPECT_TRUE(eventually([&] { return bridge.games().empty(); })) << bridge.games().size();
  // The bridge's descriptors show only to a test that may read its /proc
  // entries (root's); to any other, the file limit tells whether they leaked.
  if (descriptors > 0) {
    EXPECT_TRUE(eventually([&] { return descriptorsOf(bridge.pid()) == descriptors; }))
        << descriptorsOf(bridge.pid()) << " descriptors, " << descriptors << " before";
  }

  // A new player is answered at once, with a file limit a few dozen
  // descriptors above what a bridge with one game needs.
  const rlimit tight{64, 64};
  ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  const auto arriving = std::chrono::steady_clock::now();
  Player player(bridge.port());
  EXPECT_TRUE(player.readUntil("(Press Return To Continue)"));
  EXPECT_LT(std::chrono::steady_clock::now() - arriving, 2s);
  player.close();
  EXPECT_TRUE(eventually([&] { return bridge.games().empty(); }));

  std::vector<std::string> strays;
  const std::map<pid_t, int> ends = endsByGame(readFile(log()), strays);
  EXPECT_GT(ends.size(), static_cast<std::size_t>(clients * cycles / 2));
  for (const auto& [pid, count] : ends) EXPECT_EQ(count, 1) << "game " << pid;
  EXPECT_TRUE(strays.empty()) << strays.front();
}

TEST_F(WebBridge, ABadSettingStopsItWithStatusTwo) {
  // Its own settings and the game's, which every game would otherwise stop on.
  const std::pair<std::string, std::string> cases[] = {
      {"KNUCKLEBOONDOCK_WEB_PORT", "eighty"},
      {"KNUCKLEBOONDOCK_MAGIC_PHRASE", "open,sesame"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    BridgeProgram bridge({{name, value}}, log());
    EXPECT_EQ(bridge.port(), 0);
    EXPECT_EQ(bridge.stop(), 2);
    EXPECT_NE(readFile(log()).find(name), std::string::npos) << readFile(log());
  }
}

}  // namespace
