// How long the game takes from its start to the first byte on its terminal,
// against two bare "hello"s started the same way: one on C stdio, one on C++
// streams with the shared C++ runtime a C++ program loads by default. Each
// run forks, puts the program on a pseudo-terminal of its own and times
// until a byte arrives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// Seconds from the fork to the first byte the program writes, or a negative
// value when it wrote none.
double secondsToFirstByte(const char* program) {
  int master = -1;
  int slave = -1;
  const winsize window{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &window) != 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    close(master);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  pollfd ready{master, POLLIN, 0};
  double seconds = -1;
  char byte = 0;
  if (poll(&ready, 1, 5000) == 1 && read(master, &byte, 1) == 1)
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
  return seconds;
}

void BM_StartToFirstByte(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    const double seconds = secondsToFirstByte(program);
    if (seconds < 0) {
      state.SkipWithError("no byte came");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK_CAPTURE(BM_StartToFirstByte, game, KB_BINARY)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartToFirstByte, hello, KB_HELLO)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartToFirstByte, helloStreams, KB_HELLO_STREAMS)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
