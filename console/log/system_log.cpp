// The system log's datagrams, written here rather than through syslog(3),
// whose socket path is fixed and whose connection stays open.
#include "console/log/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "console/terminal/file_descriptor.h"

namespace kb {

SystemLog::SystemLog(std::string socketPath) : socketPath_(std::move(socketPath)) {}

void SystemLog::error(std::string_view message) const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
  // Facility user (1) at priority err (3); the logger adds the time.
  constexpr int userError = 1 * 8 + 3;
  std::string line = "<" + std::to_string(userError) + ">knuckleboondock[" + std::to_string(::getpid()) + "]: ";
  // One line each: a newline in the message would make a second entry.
  for (const char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
  const FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.isOpen()) return;
  // MSG_NOSIGNAL: a logger gone mid-send must not kill the game.
  [[maybe_unused]] const ssize_t sent = ::sendto(socket.get(), line.data(), line.size(), MSG_NOSIGNAL,
                                                 reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace kb
