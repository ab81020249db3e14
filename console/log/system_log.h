// Lines for the SysOp in the system log: a door's caller may be gone, or the
// BBS may clear the screen at once, so what stops a game is also told where
// `journalctl -t knuckleboondock` (or syslog's files) shows it.
#pragma once

#include <string>
#include <string_view>

namespace kb {

class SystemLog {
 public:
  // The system logger's socket; tests bind one of their own.
  static constexpr std::string_view defaultSocket = "/dev/log";

  explicit SystemLog(std::string socketPath = std::string(defaultSocket));

  // Sends one line at the error priority of the user facility, tagged
  // knuckleboondock and this process's id, as syslog(3) would. It never
  // waits and never fails: with no logger listening the line is lost, and
  // the caller has been told anyway.
  void error(std::string_view message) const;

 private:
  std::string socketPath_;
};

}  // namespace kb
