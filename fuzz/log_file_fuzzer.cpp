// Fuzzes the log writer: any earlier contents (end-of-text marks included) and
// any entry written in pieces; the file must then hold the earlier contents up
// to the first Ctrl-Z of their last 128 bytes, followed by the whole entry.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/log/log_file.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A directory of our own on a memory file system when there is one, as every
// entry is made durable on the disk.
const std::filesystem::path& directory() {
  static const std::filesystem::path made = [] {
    const std::filesystem::path shm = "/dev/shm";
    std::string pattern =
        ((std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) / "kb_log_fuzz_XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(directory()); });
    return std::filesystem::path(pattern);
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::filesystem::path file = directory() / "NAME.DAT";
  const bool existing = input.ConsumeBool();
  const std::string before = input.ConsumeRandomLengthString(400);
  if (existing) {
    std::ofstream(file, std::ios::binary) << before;
  } else {
    std::filesystem::remove(file);
  }

  std::string entry;
  {
    kb::LogFile log(file.string());
    while (input.remaining_bytes() > 0) {
      const std::string piece = input.ConsumeRandomLengthString(100);
      log.write(piece);
      entry += piece;
    }
    log.close();
  }

  std::string expected = existing ? before : std::string();
  const std::size_t tail = expected.size() < 128 ? 0 : expected.size() - 128;
  const std::size_t mark = expected.find('\x1a', tail);
  if (mark != std::string::npos) expected.resize(mark);
  expected += entry;

  std::ifstream written(file, std::ios::binary);
  const std::string actual((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  check(actual == expected);
  return 0;
}
