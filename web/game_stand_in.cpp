// A stand-in for the game, for the web front's tests: it writes what it was
// started with (its environment, NUL after each entry, and its working
// directory) to stand_in.seen in that directory, shows the title's prompt so
// that a player knows it has started, and ends when its input does. The game
// itself cannot be looked at from outside: it makes itself undumpable, so
// another process of its user may not read its /proc entries.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

extern char** environ;

int main() {
  {
    std::ofstream seen("stand_in.seen.part", std::ios::binary);
    seen << std::filesystem::current_path().string() << '\0';
    for (char** entry = environ; *entry != nullptr; ++entry) seen << *entry << '\0';
  }
  // Whole or not at all, for a test that waits for it.
  if (std::rename("stand_in.seen.part", "stand_in.seen") != 0) return 1;
  const char prompt[] = "(Press Return To Continue)";
  if (::write(STDOUT_FILENO, prompt, sizeof prompt - 1) < 0) return 1;
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
