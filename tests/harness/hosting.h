// What the hosting tests share: loopback ports, servers started in the
// background (as a given user, the way a service unit starts them), a plain
// HTTP request, the SysOp guide's tested steps, and reading a unit file.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/harness/tmux.h"

namespace kb::testing {

inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  for (auto waited = 0ms; waited < limit; waited += 20ms) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A port on loopback that was free a moment ago, for a server to take.
inline int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback socket");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// One request to 127.0.0.1:port, the whole answer (head and body) back.
inline std::string httpGet(int port, const std::string& target, const std::string& host = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return answer;
}

inline std::string httpBody(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// How a service manager starts a program: as whom, where, with what.
struct Launch {
  std::optional<std::string> user;  // the user's own groups too; unset: as this process
  std::filesystem::path directory = ".";
  std::optional<std::vector<std::string>> environment;  // unset: this process's
  mode_t umask = 022;
};

// Starts `command` in the background with its output in `log`.
inline pid_t startServer(const std::vector<std::string>& command, const std::filesystem::path& log,
                         const Launch& launch = {}) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(output, 1);
  ::dup2(output, 2);
  const int nothing = ::open("/dev/null", O_RDONLY);
  ::dup2(nothing, 0);
  if (launch.user) {
    const passwd* account = ::getpwnam(launch.user->c_str());
    if (!account || ::initgroups(account->pw_name, account->pw_gid) != 0 || ::setgid(account->pw_gid) != 0 ||
        ::setuid(account->pw_uid) != 0)
      _exit(126);
  }
  if (::chdir(launch.directory.c_str()) != 0) _exit(126);
  ::umask(launch.umask);
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  if (launch.environment) {
    std::vector<char*> environment;
    for (const std::string& entry : *launch.environment) environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
    ::execve(arguments[0], arguments.data(), environment.data());
  } else {
    ::execv(arguments[0], arguments.data());
  }
  _exit(127);
}

// The first address a server printed on its output, waited for.
inline std::optional<int> printedPort(const std::filesystem::path& log) {
  using namespace std::chrono_literals;
  std::optional<int> port;
  eventually(
      [&] {
        const std::string text = fileText(log);
        const std::size_t at = text.find("http://");
        if (at == std::string::npos) return false;
        const std::size_t colon = text.find(':', at + 7);
        const std::size_t slash = text.find('/', at + 7);
        if (colon == std::string::npos || slash == std::string::npos || colon > slash) return false;
        port = std::stoi(text.substr(colon + 1, slash - colon - 1));
        return true;
      },
      10s);
  return port;
}

// The shell commands of the step the SysOp guide marks `<!-- step: NAME -->`:
// the fenced block that follows the mark, without its indentation. Empty
// when the guide has no such step.
inline std::string guideStep(const std::string& name) {
  std::ifstream guide(std::filesystem::path(KB_SOURCE_DIR) / "doc" / "sysop-guide.md");
  const std::string mark = "<!-- step: " + name + " -->";
  std::string line;
  while (std::getline(guide, line) && line.find(mark) == std::string::npos) {
  }
  std::string commands;
  std::size_t indent = std::string::npos;
  bool inside = false;
  while (std::getline(guide, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    const std::string text = first == std::string::npos ? "" : line.substr(first);
    if (!inside) {
      if (text.rfind("```", 0) == 0) {
        inside = true;
        indent = first;
      }
      continue;
    }
    if (text == "```") return commands;
    commands += line.substr(std::min(indent, line.size())) + "\n";
  }
  return {};
}

// Runs a guide step with sh -e, as root types it, in `directory`, with
// `prefix` set as the guide tells the SysOp to set it. `extraPath` goes in
// front of PATH (a stand-in for systemctl on a machine without systemd).
inline Result runGuideStep(const std::string& name, const std::string& prefix, const std::filesystem::path& directory,
                           const std::filesystem::path& extraPath) {
  const std::string commands = guideStep(name);
  if (commands.empty()) return {-1, "the guide has no step " + name};
  Result result = shell("cd " + quoted(directory.string()) + " && PATH=" + quoted(extraPath.string()) +
                        ":\"$PATH\" prefix=" + quoted(prefix) + " DEBIAN_FRONTEND=noninteractive sh -e -x -c " +
                        quoted(commands) + " 2>&1");
  result.output = "step " + name + ":\n" + commands + result.output;
  return result;
}

// The settings of a unit file's [Service] section and of its drop-ins, in
// order, as KEY -> values.
inline std::multimap<std::string, std::string> serviceSettings(const std::vector<std::filesystem::path>& files) {
  std::multimap<std::string, std::string> settings;
  for (const auto& file : files) {
    std::ifstream unit(file);
    bool service = false;
    for (std::string line; std::getline(unit, line);) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == '[') {
        service = line == "[Service]";
        continue;
      }
      const std::size_t equals = line.find('=');
      if (service && equals != std::string::npos) settings.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return settings;
}

}  // namespace kb::testing
