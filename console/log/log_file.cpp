// Appending to the player log: a name that cannot be turned against the host,
// one locked, whole write per entry, and the messages a player sees when it
// fails.
#include "console/log/log_file.h"

#include <fcntl.h>
#include <limits.h>  // PATH_MAX
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "console/terminal/file_descriptor.h"

namespace kb {

namespace {

// The end-of-text mark, looked for among the last bytes of the file.
constexpr char ctrlZ = 26;
constexpr off_t tailLength = 128;

// The kernel's own limit on the links followed for one name.
constexpr int linkLimit = 40;

// Refusals are reported with the error the system gives for the same thing:
// a link not followed (O_NOFOLLOW), a FIFO or device it will not open for
// us, a name too many, a lock that is not to be had.
constexpr int linkRefused = ELOOP;
constexpr int notAPlainFile = ENXIO;
constexpr int moreThanOneName = EMLINK;
constexpr int lockNotHad = EWOULDBLOCK;

// The longest pause between two tries of the lock.
constexpr std::chrono::milliseconds lockPauseLimit{50};

[[noreturn]] void fail(int error) { throw FileError{error}; }

int openAt(int directory, const std::string& name, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::openat(directory, name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Puts the names of `path` in front of those still to walk; empty names
// (from "//" or a trailing "/") and "." change nothing and are left out.
void prependNames(const std::string& path, std::deque<std::string>& names) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

FileDescriptor rootDirectory() {
  FileDescriptor root(openAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) fail(errno);
  return root;
}

// A link planted by another user in a directory that others can write to
// would send the entry, and the Ctrl-Z cut, into a file of the planter's
// choosing; the SysOp's own links, and root's, are followed.
bool trusted(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

std::string linkTarget(int link) {
  std::array<char, PATH_MAX> target{};
  const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
  if (length < 0) fail(errno);
  if (static_cast<std::size_t>(length) == target.size()) fail(ENAMETOOLONG);
  if (length == 0) fail(ENOENT);
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// The error for a file the log may not be, or 0 for a plain file with one
// name. Opening a FIFO could hang the quit and a device is no log; a second
// name may be a hard link planted to a file of someone else's.
int refusal(const struct stat& file) {
  if (S_ISDIR(file.st_mode)) return EISDIR;
  if (!S_ISREG(file.st_mode)) return notAPlainFile;
  if (file.st_nlink > 1) return moreThanOneName;
  return 0;
}

struct OpenedLog {
  FileDescriptor file;
  enum class Tail { readable, unreadable } tail;
};

// Opens the last name in `directory` for appending, creating it when
// missing; empty when it has become a symbolic link since it was looked at.
// The opened file is judged again: the name may have been given to another
// file meanwhile.
std::optional<OpenedLog> openLastName(int directory, const std::string& name) {
  constexpr int common = O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  OpenedLog opened{FileDescriptor(openAt(directory, name, O_RDWR | common, 0666)), OpenedLog::Tail::readable};
  if (opened.file.get() < 0 && errno == EACCES) {
    // A log the players may add to but not read: the entry is simply appended.
    opened.file.reset(openAt(directory, name, O_WRONLY | common, 0666));
    opened.tail = OpenedLog::Tail::unreadable;
  }
  if (opened.file.get() < 0) {
    if (errno == ELOOP) return std::nullopt;
    fail(errno);
  }
  struct stat status {};
  if (::fstat(opened.file.get(), &status) != 0) fail(errno);
  if (const int refused = refusal(status)) fail(refused);
  // Only a FIFO or a device minds the flag, but writes should block as usual.
  const int flags = ::fcntl(opened.file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);
  return opened;
}

// Walks the name one part at a time, so that each symbolic link on the way
// is judged by its owner before it is followed, and opens the log at its end.
OpenedLog openLog(const std::string& fileName) {
  if (fileName.empty()) fail(ENOENT);
  std::deque<std::string> names;
  prependNames(fileName, names);
  FileDescriptor directory(-1);
  if (fileName.front() == '/') {
    directory = rootDirectory();
  } else {
    directory.reset(openAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) fail(errno);
  }
  int linksFollowed = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();

    FileDescriptor node(openAt(directory.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (node.get() < 0) {
      // Only the log itself may be missing; it is created.
      if (errno != ENOENT || !last) fail(errno);
    } else {
      struct stat status {};
      if (::fstat(node.get(), &status) != 0) fail(errno);
      if (S_ISLNK(status.st_mode)) {
        if (++linksFollowed > linkLimit || !trusted(status)) fail(linkRefused);
        const std::string target = linkTarget(node.get());
        prependNames(target, names);
        if (target.front() == '/') directory = rootDirectory();
        continue;
      }
      if (!last) {
        if (!S_ISDIR(status.st_mode)) fail(ENOTDIR);
        directory = std::move(node);
        continue;
      }
      // Judged before opening, so that a FIFO or a device is never opened.
      if (const int refused = refusal(status)) fail(refused);
    }
    if (auto opened = openLastName(directory.get(), name)) return std::move(*opened);
    // Replaced by a link in the meantime: look at the name again.
    if (++linksFollowed > linkLimit) fail(linkRefused);
    names.push_front(name);
  }
  // The name ends in a directory ("/", "..").
  fail(EISDIR);
}

// Waits at most lockWait for the exclusive lock, trying it without blocking
// and pausing between tries: a few milliseconds at first, so that a lock held
// for one entry's write is had almost at once, then up to lockPauseLimit, so
// that a reader holding it for long costs a few dozen wake-ups. The pauses
// are measured against one deadline, so a signal that cuts one short (a
// hang-up) neither ends the wait nor makes it longer: the player confirmed
// the entry.
void lockExclusive(int fd) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + LogFile::lockWait;
  std::chrono::milliseconds pause{1};
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) fail(errno);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) fail(lockNotHad);
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    const auto nap = std::min<std::chrono::nanoseconds>(pause, left);
    const timespec napSpec{static_cast<time_t>(nap.count() / 1'000'000'000),
                           static_cast<long>(nap.count() % 1'000'000'000)};
    ::nanosleep(&napSpec, nullptr);
    pause = std::min(pause * 2, lockPauseLimit);
  }
}

// Reads up to the last 128 bytes of the log.
std::string readTail(int fd, const struct stat& status) {
  const off_t length = status.st_size < tailLength ? status.st_size : tailLength;
  const off_t start = status.st_size - length;
  std::array<char, tailLength> buffer{};
  std::size_t got = 0;
  const auto wanted = static_cast<std::size_t>(length);
  while (got < wanted) {
    const ssize_t count = ::pread(fd, buffer.data() + got, wanted - got, start + static_cast<off_t>(got));
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return std::string(buffer.data(), got);
}

}  // namespace

std::string fileErrorMessage(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS: return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    case EMFILE:
    case ENFILE: return "Too many files";
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ETXTBSY:
    case EBUSY:
    case ENXIO:
    case EMLINK:
    case EWOULDBLOCK: return "Path/File access error";
    default: return "Device I/O error";
  }
}

LogFile::LogFile(const std::string& fileName) {
  OpenedLog opened = openLog(fileName);
  FileDescriptor& file = opened.file;

  // Held until close: other copies of the game (BBS nodes) that quit at the
  // same moment wait here, so the Ctrl-Z cut below and their entries never mix.
  lockExclusive(file.get());

  struct stat written {};
  if (::fstat(file.get(), &written) != 0) fail(errno);
  if (written.st_size > 0 && opened.tail == OpenedLog::Tail::readable) {
    const std::string tail = readTail(file.get(), written);
    const std::size_t mark = tail.find(ctrlZ);
    if (mark != std::string::npos) {
      const off_t cut = written.st_size - static_cast<off_t>(tail.size()) + static_cast<off_t>(mark);
      // With O_APPEND the entry then lands exactly where the mark was.
      if (::ftruncate(file.get(), cut) != 0) fail(errno);
    }
  }
  file_ = std::move(file);
}

// A file never closed (the program left another way) gets nothing of the
// held output, so no half entry can appear.
LogFile::~LogFile() = default;

void LogFile::close() {
  if (!file_.isOpen()) return;
  FileDescriptor file = std::move(file_);
  std::string output;
  output.swap(pending_);

  // Under the lock nothing else grows the file, so its length now is where
  // this entry begins.
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) fail(errno);

  int error = 0;
  const char* next = output.data();
  std::size_t left = output.size();
  while (left > 0) {
    // A file-size limit gives EFBIG here once SIGXFSZ is ignored, as it is
    // while the terminal lives; the default would end the program with half
    // an entry in the file.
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
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error != 0) {
    // Take back whatever part of the entry got in; the report is all the
    // player gets, and the log keeps only whole entries.
    if (::ftruncate(file.get(), before.st_size) == 0) ::fsync(file.get());
  }

  ::flock(file.get(), LOCK_UN);
  if (::close(file.release()) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) fail(error);
}

}  // namespace kb
