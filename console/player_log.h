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

class PlayerLog {
 public:
  explicit PlayerLog(Console& console);
  // A log still open when the program ends is closed here; a failure then
  // has no screen left to be reported on.
  ~PlayerLog();
  PlayerLog(const PlayerLog&) = delete;
  PlayerLog& operator=(const PlayerLog&) = delete;

  void openForAppend(const std::string& fileName);
  void filePrintText(std::string_view text);
  void filePrintNumber(float x);
  void filePrintLine(std::string_view text = {});
  void closeAllFiles();

 private:
  Console& console_;
  std::unique_ptr<LogFile> file_;
};

}  // namespace kb
