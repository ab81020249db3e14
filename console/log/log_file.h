// The one kind of file the game writes: text appended to a log that several
// copies of the game may share (the nodes of a BBS), so every entry must land
// whole.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "console/terminal/file_descriptor.h"

namespace kb {

// A failed file operation, with the system's error number.
struct FileError {
  int error = 0;
};

// The message a player sees for a failed file operation ("Permission
// denied", "Disk full", ...).
std::string fileErrorMessage(int error);

class LogFile {
 public:
  // How long opening waits for the lock another copy, or a reader, holds.
  static constexpr std::chrono::seconds lockWait{3};

  // Opens (creating when missing) the file for appending. Output goes at its
  // end, or from the first Ctrl-Z (byte 26) among its last 128 bytes, which is
  // written over. Only a plain file with one name is taken, reached through
  // no symbolic link but those of the user the game runs as or of root: the
  // log may sit in a directory that others can write to. Throws FileError,
  // also when the lock is not had within lockWait.
  explicit LogFile(const std::string& fileName);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Output is held until close, so that an entry reaches the file in one write.
  void write(std::string_view bytes) { pending_.append(bytes); }
  // Writes the held output in one write, makes it durable and closes the
  // file. On failure nothing of it stays in the file. Throws FileError.
  void close();

 private:
  FileDescriptor file_;
  std::string pending_;
};

}  // namespace kb
