// The C++ "hello" of the usual kind: it writes one line through the C++
// streams, so its start loads and relocates the shared C++ runtime, as a
// C++ program built with the defaults does.
#include <iostream>

int main() {
  std::cout << "hello" << std::endl;
  return 0;
}
