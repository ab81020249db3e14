// LogFile on a real file system: appending, the Ctrl-Z rule, failures that
// leave no half entry, the error messages, many copies writing at once, and
// names planted to turn the log against its host.
#include "console/log/log_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/posix_terminal.h"
#include "tests/harness/temporary_directory.h"

namespace kb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test runs in a fresh directory of its own.
using LogFileTest = kb::testing::InTemporaryDirectory;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void append(const std::string& fileName, const std::string& bytes) {
  LogFile file(fileName);
  file.write(bytes);
  file.close();
}

int thrownError(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& failure) {
    return failure.error;
  }
  return 0;
}

// How a child process ended: its exit status, or nothing when it had to be
// killed because it still ran after `limit`.
std::optional<int> exitStatusWithin(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0 || std::chrono::steady_clock::now() > deadline) break;
    ::usleep(2000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return std::nullopt;
}

// Runs `action` in a child process; the error it threw (0 for none), or
// nothing when it hung.
std::optional<int> errorInChild(const std::function<void()>& action, std::chrono::milliseconds limit = 20s) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(thrownError(action));
  return exitStatusWithin(child, limit);
}

// Waits until the process has the log open. It tries the lock as soon as it
// has opened the file and the test holds the lock, so from then on it is
// waiting for it (trying it now and then, so the kernel has no queue of
// waiters to look at).
bool waitsForALock(pid_t process) {
  const std::filesystem::path descriptors = "/proc/" + std::to_string(process) + "/fd";
  const std::filesystem::path log = std::filesystem::current_path() / "NAME.DAT";
  for (int look = 0; look < 20000; ++look) {
    int status = 0;
    if (::waitpid(process, &status, WNOHANG) != 0) return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
      if (std::filesystem::read_symlink(entry.path(), error) == log) return true;
    }
    ::usleep(500);
  }
  return false;
}

TEST_F(LogFileTest, CreatesAMissingFileAndAppendsBehindEarlierOutput) {
  const mode_t previousMask = ::umask(027);
  append("NAME.DAT", "one\r\n");
  ::umask(previousMask);
  const std::string longLine(70000, 'x');
  append("NAME.DAT", longLine + "\r\n");
  EXPECT_EQ(readFile("NAME.DAT"), "one\r\n" + longLine + "\r\n");

  struct stat status {};
  ASSERT_EQ(::stat("NAME.DAT", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);  // 0666 less the umask
}

TEST_F(LogFileTest, OutputStartsAtTheFirstCtrlZAmongTheLast128Bytes) {
  const auto run = [](std::size_t count, char c = 'a') { return std::string(count, c); };
  struct Case {
    std::string before;
    std::size_t kept;
  };
  const Case cases[] = {
      {"abc\x1a", 3},
      {"abc\x1ajunk\x1amore", 3},  // the first mark counts
      {"\x1a"
       "abc",
       0},
      {run(999) + "\x1a", 999},                              // the end of a long file
      {run(72) + "\x1a" + run(127), 72},                     // exactly 128 bytes from the end
      {run(71) + "\x1a" + run(128), 200},                    // one byte too early: kept
      {run(71) + "\x1a" + run(78) + "\x1a" + run(49), 150},  // early mark kept, late one cut
      {run(500), 500},
  };
  for (const Case& c : cases) {
    writeFile("NAME.DAT", c.before);
    append("NAME.DAT", "NEW\r\n");
    EXPECT_EQ(readFile("NAME.DAT"), c.before.substr(0, c.kept) + "NEW\r\n")
        << "size " << c.before.size() << ", kept " << c.kept;
  }
}

TEST_F(LogFileTest, HeldOutputReachesTheFileOnlyAtClose) {
  {
    LogFile file("NAME.DAT");
    file.write("half an entry");
    EXPECT_EQ(readFile("NAME.DAT"), "");
  }
  EXPECT_EQ(readFile("NAME.DAT"), "");  // dropped without close: nothing written
}

TEST_F(LogFileTest, OpeningFailsWithTheSystemsError) {
  fs::create_directory("NAME.DAT");
  writeFile("plain", "x");
  fs::create_symlink("loop", "loop");
  struct Case {
    std::string fileName;
    int error;
  };
  const Case cases[] = {
      {"NAME.DAT", EISDIR}, {"missing/NAME.DAT", ENOENT},          {"plain/NAME.DAT", ENOTDIR},
      {"loop", ELOOP},      {std::string(300, 'n'), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thrownError([&] { LogFile file(c.fileName); }), c.error) << c.fileName;
  }
}

// What another user on a shared BBS host could leave in the game's directory
// under the log's name. The victim stands for any file the game's user can
// write; its mark would be cut away by the Ctrl-Z rule if the log reached it.
// Every refusal leaves every file as it was and is reported as an access
// error.
constexpr uid_t anotherUser = 65534;
const std::string victimBytes = "precious\x1a";
const std::string refusalEntry = "entry\r\n";  // what each case tries to append

struct Refusal {
  const char* what;
  std::function<void()> prepare;
  int error;                // 0: the entry is written
  std::string victimAfter;  // what the victim holds afterwards
};

// A link that belongs to another user: only root can give one away.
void plantLink(const std::string& target, const std::string& name) {
  fs::create_symlink(target, name);
  ASSERT_EQ(::lchown(name.c_str(), anotherUser, anotherUser), 0) << std::strerror(errno);
}

// `held` is where a case keeps the descriptors it holds open while the log
// is opened (a FIFO's reader, a lock's holder).
void expectEachRefusal(const std::vector<Refusal>& cases, std::vector<int>& held) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entryInDirectory : fs::directory_iterator(".")) fs::remove_all(entryInDirectory.path());
    writeFile("victim", victimBytes);
    c.prepare();
    const auto pipeBytes = [&] {
      std::string got;
      char buffer[256];
      for (int fd : held) {
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
      }
      return got;
    };

    // In a child, so that a regression that hangs (on the FIFO, on the lock)
    // fails the case instead of the whole run.
    const std::optional<int> error = errorInChild([&] { append("NAME.DAT", refusalEntry); }, LogFile::lockWait + 10s);
    if (!error) {
      ADD_FAILURE() << "still opening long after the lock wait";
    } else {
      EXPECT_EQ(*error, c.error) << std::strerror(*error);
      if (c.error != 0) {
        EXPECT_EQ(fileErrorMessage(*error), "Path/File access error");
      }
    }
    EXPECT_EQ(readFile("victim"), c.victimAfter);
    EXPECT_EQ(pipeBytes(), "");
    if (c.error == EWOULDBLOCK) {
      EXPECT_EQ(readFile("NAME.DAT"), "");
    }
    for (int fd : held) ::close(fd);
    held.clear();
  }
}

TEST_F(LogFileTest, RefusesWhatIsNotAPlainFileOfOurs) {
  std::vector<int> held;
  expectEachRefusal(
      {
          {"our own link", [] { fs::create_symlink("victim", "NAME.DAT"); }, 0, "precious" + refusalEntry},
          {"a FIFO nobody reads", [] { ASSERT_EQ(::mkfifo("NAME.DAT", 0666), 0); }, ENXIO, victimBytes},
          {"a FIFO with a reader",
           [&] {
             ASSERT_EQ(::mkfifo("NAME.DAT", 0666), 0);
             held.push_back(::open("NAME.DAT", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
           },
           ENXIO, victimBytes},
          {"a device", [] { fs::create_symlink("/dev/null", "NAME.DAT"); }, ENXIO, victimBytes},
          {"a directory", [] { fs::create_directory("NAME.DAT"); }, EISDIR, victimBytes},
          {"a hard link", [] { fs::create_hard_link("victim", "NAME.DAT"); }, EMLINK, victimBytes},
          {"a reader holding a shared lock",
           [&] {
             writeFile("NAME.DAT", "");
             held.push_back(::open("NAME.DAT", O_RDONLY | O_CLOEXEC));
             ASSERT_EQ(::flock(held.back(), LOCK_SH), 0);
           },
           EWOULDBLOCK, victimBytes},
      },
      held);
}

TEST_F(LogFileTest, RefusesALinkOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  std::vector<int> held;
  expectEachRefusal(
      {
          {"a link of another user", [] { plantLink("victim", "NAME.DAT"); }, ELOOP, victimBytes},
          {"our own link to a link of another user",
           [] {
             plantLink("victim", "planted");
             fs::create_symlink("planted", "NAME.DAT");
           },
           ELOOP, victimBytes},
          {"a link of another user on the way of our own",
           [] {
             fs::create_directory("logs");
             fs::create_symlink("../victim", "logs/NAME.DAT");
             plantLink("logs", "shared");
             fs::create_symlink("shared/NAME.DAT", "NAME.DAT");
           },
           ELOOP, victimBytes},
      },
      held);
}

// A hang-up while another copy holds the lock does not give up the entry the
// player confirmed, and does not make the wait any longer than the bound.
TEST_F(LogFileTest, AHangUpDuringTheLockWaitKeepsWaitingWithinTheBound) {
  enum class Holder { releasesTheLock, keepsTheLock };
  for (const Holder holder : {Holder::releasesTheLock, Holder::keepsTheLock}) {
    const bool releases = holder == Holder::releasesTheLock;
    SCOPED_TRACE(releases ? "the lock is released after the hang-up" : "the lock is kept");
    writeFile("NAME.DAT", "old\r\n");
    const int other = ::open("NAME.DAT", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The game's handlers, which turn a hang-up into the end of input
      // rather than the end of the process.
      int input[2];
      int output[2];
      if (::pipe(input) != 0 || ::pipe(output) != 0) ::_exit(100);
      PosixTerminal terminal(Charset::utf8, {}, input[0], output[1]);
      ::_exit(thrownError([] { append("NAME.DAT", "new\r\n"); }));
    }
    ASSERT_TRUE(waitsForALock(child));
    const auto started = std::chrono::steady_clock::now();
    // Well into the wait, so that a wait begun again after the hang-up would
    // run far past the bound.
    std::this_thread::sleep_for(LogFile::lockWait / 2);
    ASSERT_EQ(::kill(child, SIGHUP), 0);
    if (releases) {
      std::this_thread::sleep_for(100ms);
      ::flock(other, LOCK_UN);
    }
    const std::optional<int> error = exitStatusWithin(child, 20s);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(other);
    ASSERT_TRUE(error.has_value());
    if (releases) {
      EXPECT_EQ(*error, 0) << std::strerror(*error);
      EXPECT_EQ(readFile("NAME.DAT"), "old\r\nnew\r\n");
    } else {
      EXPECT_EQ(*error, EWOULDBLOCK) << std::strerror(*error);
      EXPECT_EQ(readFile("NAME.DAT"), "old\r\n");
      // The bound, with room for a machine busy with other work.
      EXPECT_LT(waited, LogFile::lockWait + 1s);
    }
  }
}

// The file-size limit lets the first write in part and fails the rest, as a
// disk that fills up in the middle of an entry would. The terminal's own
// handling of SIGXFSZ is what turns the limit into an error to handle.
TEST_F(LogFileTest, AFailedWriteLeavesNoPartOfTheEntry) {
  const std::string before = "earlier entry\r\nending in a mark\x1a";
  writeFile("NAME.DAT", before);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) ::_exit(100);
    PosixTerminal terminal(Charset::utf8, {}, input[0], output[1]);
    const rlimit limit{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int error = thrownError([] { append("NAME.DAT", std::string(1000, 'e')); });
    ::_exit(error == 0 ? 100 : error);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(readFile("NAME.DAT"), before.substr(0, before.size() - 1));
}

TEST_F(LogFileTest, ErrorMessagesAreThoseOfThePc) {
  struct Case {
    int error;
    const char* message;
  };
  const Case cases[] = {
      {ENOENT, "Path not found"},
      {ENOTDIR, "Path not found"},
      {EACCES, "Permission denied"},
      {EPERM, "Permission denied"},
      {EROFS, "Permission denied"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "Disk full"},
      {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},
      {EISDIR, "Path/File access error"},
      {ELOOP, "Path/File access error"},
      {ENAMETOOLONG, "Path/File access error"},
      {ETXTBSY, "Path/File access error"},
      {EBUSY, "Path/File access error"},
      {ENXIO, "Path/File access error"},
      {EMLINK, "Path/File access error"},
      {EWOULDBLOCK, "Path/File access error"},
      {EIO, "Device I/O error"},
      {EBADF, "Device I/O error"},
      {0, "Device I/O error"},
      {99999, "Device I/O error"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileErrorMessage(c.error), c.message) << c.error;
}

TEST_F(LogFileTest, HoldsAnExclusiveLockUntilClosed) {
  LogFile file("NAME.DAT");
  const int other = ::open("NAME.DAT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  file.write("entry\r\n");
  file.close();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

// Another copy holds the lock and, while this one waits for it, ends its own
// entry where the Ctrl-Z was. Looking for the mark before having the lock
// would cut that entry away.
TEST_F(LogFileTest, LooksForCtrlZOnlyOnceItHoldsTheLock) {
  writeFile("NAME.DAT", "old\x1a");
  const int holder = ::open("NAME.DAT", O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(thrownError([] { append("NAME.DAT", "waited\r\n"); }));

  ASSERT_TRUE(waitsForALock(child)) << "finished without waiting for the lock";
  EXPECT_EQ(readFile("NAME.DAT"), "old\x1a");  // untouched while it waits

  ASSERT_EQ(::ftruncate(holder, 3), 0);
  ASSERT_EQ(::write(holder, "first\r\n", 7), 7);
  ::flock(holder, LOCK_UN);
  ::close(holder);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile("NAME.DAT"), "oldfirst\r\nwaited\r\n");
}

// Copies of the game on several BBS nodes quitting at the same moment. The
// file starts with a Ctrl-Z mark: a copy that looked for it without holding
// the lock would cut away entries the others had just written.
TEST_F(LogFileTest, CopiesQuittingAtOnceEachAddOneWholeEntry) {
  constexpr int copies = 32;
  writeFile("NAME.DAT", "old\x1a");
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);

  const auto entry = [](int copy) {
    const std::string tag = std::to_string(copy);
    return std::vector<std::string>{"begin " + tag + " ", std::string(3000, static_cast<char>('A' + copy % 26)),
                                    " end " + tag + "\r\n"};
  };
  std::vector<pid_t> children;
  for (int copy = 0; copy < copies; ++copy) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(gate[1]);
      char byte = 0;
      // Every copy starts when the gate closes.
      if (::read(gate[0], &byte, 1) != 0) ::_exit(101);
      const int error = thrownError([&] {
        LogFile file("NAME.DAT");
        for (const std::string& part : entry(copy)) file.write(part);
        file.close();
      });
      ::_exit(error);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  const std::string log = readFile("NAME.DAT");
  ASSERT_EQ(log.substr(0, 3), "old");
  std::set<int> seen;
  std::size_t position = 3;
  while (position < log.size()) {
    const std::size_t end = log.find("\r\n", position);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(position, end + 2 - position);
    const int copy = std::atoi(line.c_str() + 6);
    const auto parts = entry(copy);
    ASSERT_EQ(line, parts[0] + parts[1] + parts[2]);
    EXPECT_TRUE(seen.insert(copy).second) << "twice: " << copy;
    position = end + 2;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(copies));
}

}  // namespace
}  // namespace kb
