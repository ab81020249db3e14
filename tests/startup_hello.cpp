// The bare program the game's start-up is measured against: a C++ "hello"
// that writes one line to its terminal and ends. It uses the C library's
// stdio, so it needs no C++ runtime loaded: the floor for any program here.
#include <cstdio>

int main() {
  std::fputs("hello\n", stdout);
  return 0;
}
