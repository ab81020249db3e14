// LogFile on a real file system: appending, the Ctrl-Z rule, failures that
// leave no half entry, the error messages, and many copies writing at once.
#include "console/log_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "tests/harness/temporary_directory.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory of its own.
using LogFileTest = kb::testing::InTemporaryDirectory;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
      {"abc\x1ajunk\x1amore", 3},                       // the first mark counts
      {"\x1a" "abc", 0},
      {run(999) + "\x1a", 999},                          // the end of a long file
      {run(72) + "\x1a" + run(127), 72},                 // exactly 128 bytes from the end
      {run(71) + "\x1a" + run(128), 200},                // one byte too early: kept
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
      {"NAME.DAT", EISDIR},
      {"missing/NAME.DAT", ENOENT},
      {"plain/NAME.DAT", ENOTDIR},
      {"loop", ELOOP},
      {std::string(300, 'n'), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thrownError([&] { LogFile file(c.fileName); }), c.error) << c.fileName;
  }
}

TEST_F(LogFileTest, AFullDeviceFailsAtClose) {
  fs::create_symlink("/dev/full", "NAME.DAT");
  LogFile file("NAME.DAT");
  file.write("entry\r\n");
  EXPECT_EQ(thrownError([&] { file.close(); }), ENOSPC);
}

// The file-size limit lets the first write in part and fails the rest, as a
// disk that fills up in the middle of an entry would.
TEST_F(LogFileTest, AFailedWriteLeavesNoPartOfTheEntry) {
  const std::string before = "earlier entry\r\nending in a mark\x1a";
  writeFile("NAME.DAT", before);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int error = thrownError([] { append("NAME.DAT", std::string(1000, 'e')); });
    ::_exit(error == 0 ? 100 : error);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(readFile("NAME.DAT"), before.substr(0, before.size() - 1));
}

TEST_F(LogFileTest, ErrorMessagesAreThoseOfThePc) {
  struct Case {
    int error;
    const char* message;
  };
  const Case cases[] = {
      {ENOENT, "Path not found"},      {ENOTDIR, "Path not found"},
      {EACCES, "Permission denied"},   {EPERM, "Permission denied"},
      {EROFS, "Permission denied"},    {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},           {EFBIG, "Disk full"},
      {EMFILE, "Too many files"},      {ENFILE, "Too many files"},
      {EISDIR, "Path/File access error"}, {ELOOP, "Path/File access error"},
      {ENAMETOOLONG, "Path/File access error"}, {ETXTBSY, "Path/File access error"},
      {EBUSY, "Path/File access error"}, {EIO, "Device I/O error"},
      {EBADF, "Device I/O error"},     {0, "Device I/O error"},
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

  // The kernel lists a process waiting for a lock with "->" in /proc/locks.
  const std::string waiting = " " + std::to_string(child) + " ";
  bool blocked = false;
  for (int look = 0; look < 20000 && !blocked; ++look) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "finished without waiting for the lock";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(waiting) != std::string::npos) blocked = true;
    }
    if (!blocked) ::usleep(500);
  }
  ASSERT_TRUE(blocked);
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
