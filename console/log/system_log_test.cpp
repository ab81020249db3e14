// The system log's lines, read back through a datagram socket the test binds
// where the logger's would be.
#include "console/log/system_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/harness/temporary_directory.h"

namespace kb {
namespace {

class SystemLogTest : public testing::InTemporaryDirectory {
 protected:
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    path_ = (directory() / "log").string();
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path_.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path_.data(), path_.size());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    ::close(socket_);
    InTemporaryDirectory::TearDown();
  }
  // The next datagram, or "" when none comes within a second.
  std::string received() const {
    timeval patience{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char buffer[4096];
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
  }

  std::string path_;
  int socket_ = -1;
};

TEST_F(SystemLogTest, EachMessageIsOneLineTaggedAsTheGameAtErrorPriority) {
  const SystemLog log(path_);
  const std::string tag = "<11>knuckleboondock[" + std::to_string(::getpid()) + "]: ";
  log.error("NAME.DAT in /var/games/knuckleboondock cannot be written: Permission denied");
  EXPECT_EQ(received(), tag + "NAME.DAT in /var/games/knuckleboondock cannot be written: Permission denied");
  log.error("two\nlines\r");
  EXPECT_EQ(received(), tag + "two lines ");
}

TEST_F(SystemLogTest, NoLoggerListeningCostsTheGameNothing) {
  // Neither a missing socket nor a path too long for one stops the caller,
  // and nothing of theirs arrives before the next line.
  SystemLog((directory() / "nobody").string()).error("lost");
  SystemLog(std::string(200, 'x')).error("lost");
  SystemLog(path_).error("kept");
  EXPECT_EQ(received(), "<11>knuckleboondock[" + std::to_string(::getpid()) + "]: kept");
}

}  // namespace
}  // namespace kb
