#include "console/terminal/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include <gtest/gtest.h>

namespace kb {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, TheLastOwnerClosesItOnceAndAReleasedOneStaysOpen) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int readEnd = ends[0];
  const int writeEnd = ends[1];
  {
    FileDescriptor first(readEnd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), readEnd);
    EXPECT_TRUE(isOpen(readEnd));
  }
  // The moved-from owners closed nothing, and the last one closed it.
  EXPECT_FALSE(isOpen(readEnd));

  FileDescriptor held(writeEnd);
  EXPECT_EQ(held.release(), writeEnd);
  held.reset();
  EXPECT_TRUE(isOpen(writeEnd));
  held.reset(writeEnd);
  held.reset();
  EXPECT_FALSE(isOpen(writeEnd));
}

}  // namespace
}  // namespace kb
