// The player log's file output: append-only text, written whole when it is
// closed. A failing file operation is reported on the console, which then
// ends the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kb {

class Console;
class LogFile;
class SystemLog;
struct FileError;

class PlayerLog {
 public:
  explicit PlayerLog(Console& console);
  // A log still open when the program ends is closed here; a failure then
  // has no screen left to be reported on.
  ~PlayerLog();
  PlayerLog(const PlayerLog&) = delete;
  PlayerLog& operator=(const PlayerLog&) = delete;

  // Failures are also told to `log` from now on, for the SysOp.
  void reportFailuresTo(const SystemLog& log) { systemLog_ = &log; }

  void openForAppend(const std::string& fileName);
  void filePrintText(std::string_view text);
  void filePrintNumber(float x);
  void filePrintLine(std::string_view text = {});
  void closeAllFiles();

 private:
  // Tells the SysOp, when there is a system log, what failed and where, and
  // the caller the console's short report; then the program ends.
  [[noreturn]] void report(const FileError& failure);

  Console& console_;
  std::unique_ptr<LogFile> file_;
  std::string fileName_;
  const SystemLog* systemLog_ = nullptr;
};

}  // namespace kb
