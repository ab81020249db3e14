// The player log through the log writer, with its failures reported on the
// console.
#include "console/player_log.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/console.h"
#include "console/log/log_file.h"
#include "console/log/system_log.h"
#include "console/screen/number_format.h"

namespace kb {

PlayerLog::PlayerLog(Console& console) : console_(console) {}

PlayerLog::~PlayerLog() {
  if (!file_) return;
  try {
    file_->close();
  } catch (const FileError&) {
    // Nowhere to say so: the console has given the terminal back.
  }
}

void PlayerLog::openForAppend(const std::string& fileName) {
  closeAllFiles();
  fileName_ = fileName;
  try {
    file_ = std::make_unique<LogFile>(fileName);
  } catch (const FileError& failure) {
    report(failure);
  }
}

void PlayerLog::report(const FileError& failure) {
  const std::string message = fileErrorMessage(failure.error);
  if (systemLog_ != nullptr) {
    std::error_code unknown;
    const std::filesystem::path directory = std::filesystem::current_path(unknown);
    systemLog_->error(fileName_ + " in " + (unknown ? std::string("the working directory") : directory.string()) +
                      " cannot be written: " + std::strerror(failure.error) + "; the caller was shown \"" + message +
                      "\"");
  }
  console_.reportError(message);
}

void PlayerLog::filePrintText(std::string_view text) {
  if (file_) file_->write(text);
}

void PlayerLog::filePrintNumber(float x) { filePrintText(formatNumber(x)); }

void PlayerLog::filePrintLine(std::string_view text) {
  filePrintText(text);
  filePrintText("\r\n");
}

void PlayerLog::closeAllFiles() {
  if (!file_) return;
  auto file = std::move(file_);
  try {
    file->close();
  } catch (const FileError& failure) {
    report(failure);
  }
}

}  // namespace kb
