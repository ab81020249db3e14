// Appending to the player log: one locked, whole write per entry, and the
// messages a player sees when it fails.
#include "console/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace kb {

namespace {

// The end-of-text mark, looked for among the last bytes of the file.
constexpr char ctrlZ = 26;
constexpr off_t tailLength = 128;

// An attempt count for reopening the log to read its tail when the name has
// meanwhile come to mean another file (the log was moved aside).
constexpr int reopenAttempts = 8;

// Closes a descriptor when the scope ends, unless it has been released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(int error) { throw FileError{error}; }

void lockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) fail(errno);
  }
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Reads up to the last 128 bytes of the log through a descriptor of its own,
// as the one that writes cannot read. Returns false when the file may not be
// read (a write-only log); the new entry is then simply appended.
bool readTail(const std::string& fileName, const struct stat& written, std::string& tail) {
  const off_t length = written.st_size < tailLength ? written.st_size : tailLength;
  const off_t start = written.st_size - length;
  for (int attempt = 0; attempt < reopenAttempts; ++attempt) {
    Descriptor reader(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (reader.get() < 0) {
      if (errno == EINTR) continue;
      if (errno == EACCES || errno == EPERM) return false;
      fail(errno);
    }
    struct stat readable {};
    if (::fstat(reader.get(), &readable) != 0) fail(errno);
    // The name was given to another file after ours was opened: look again.
    if (!sameFile(readable, written)) continue;

    std::array<char, tailLength> buffer{};
    std::size_t got = 0;
    const auto wanted = static_cast<std::size_t>(length);
    while (got < wanted) {
      const ssize_t count = ::pread(reader.get(), buffer.data() + got, wanted - got, start + static_cast<off_t>(got));
      if (count < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      if (count == 0) break;
      got += static_cast<std::size_t>(count);
    }
    tail.assign(buffer.data(), got);
    return true;
  }
  fail(EBUSY);
}

}  // namespace

std::string fileErrorMessage(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ETXTBSY:
    case EBUSY:
      return "Path/File access error";
    default:
      return "Device I/O error";
  }
}

LogFile::LogFile(const std::string& fileName) {
  int opened = -1;
  do {
    opened = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) fail(errno);
  Descriptor file(opened);

  // Held until close: other copies of the game (BBS nodes) that quit at the
  // same moment wait here, so the Ctrl-Z cut below and their entries never mix.
  lockExclusive(file.get());

  struct stat written {};
  if (::fstat(file.get(), &written) != 0) fail(errno);
  // Only a regular file has an end to look at; a device gets plain output.
  if (S_ISREG(written.st_mode) && written.st_size > 0) {
    std::string tail;
    if (readTail(fileName, written, tail)) {
      const std::size_t mark = tail.find(ctrlZ);
      if (mark != std::string::npos) {
        const off_t cut = written.st_size - static_cast<off_t>(tail.size()) + static_cast<off_t>(mark);
        // With O_APPEND the entry then lands exactly where the mark was.
        if (::ftruncate(file.get(), cut) != 0) fail(errno);
      }
    }
  }
  fd_ = file.release();
}

LogFile::~LogFile() {
  // A file never closed (the program left another way) gets nothing of the
  // held output, so no half entry can appear.
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::close() {
  if (fd_ < 0) return;
  Descriptor file(fd_);
  fd_ = -1;
  std::string output;
  output.swap(pending_);

  // Under the lock nothing else grows the file, so its length now is where
  // this entry begins.
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) fail(errno);
  const bool regular = S_ISREG(before.st_mode);

  int error = 0;
  const char* next = output.data();
  std::size_t left = output.size();
  while (left > 0) {
    const ssize_t count = ::write(file.get(), next, left);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (count == 0) {
      error = EIO;
      break;
    }
    next += count;
    left -= static_cast<std::size_t>(count);
  }
  // fsync means nothing for a device or a pipe, and some refuse it.
  if (error == 0 && regular && ::fsync(file.get()) != 0) error = errno;
  if (error != 0 && regular) {
    // Take back whatever part of the entry got in; the report is all the
    // player gets, and the log keeps only whole entries.
    if (::ftruncate(file.get(), before.st_size) == 0) ::fsync(file.get());
  }

  ::flock(file.get(), LOCK_UN);
  if (::close(file.release()) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) fail(error);
}

}  // namespace kb
