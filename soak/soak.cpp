// The soak: a million random keys and lines typed into the whole game, game
// after game, through the same screen machine the player runs, until the
// input ends. It counts every screen it reached and watches the live heap, so
// a crash, a hang or memory that keeps growing shows up here.
//
//   soak [--keys N] [--seed S] [--second-opinion]
//
// With --second-opinion (built where libvterm is found) every frame is also
// shown by libvterm and held cell for cell against the console's model.
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/screen/cp437.h"
#include "core/game.h"
#include "core/game_state.h"
#include "core/screen.h"
#include "core/screen_context.h"
#include "program/screen_machine.h"
#include "settings/settings.h"
#ifdef KB_SOAK_SECOND_OPINION
#include "tests/harness/vterm_screen.h"
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KB_SOAK_ASAN 1
#endif
#ifdef KB_SOAK_ASAN
// Part of the sanitizer runtime's interface; not every compiler ships the
// header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace std::chrono_literals;
using kb::Screen;

// The bytes the game holds on the heap right now. Under AddressSanitizer
// freed blocks wait in quarantine, so the process size would say little.
std::size_t liveHeapBytes() {
#ifdef KB_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Whole answers the screens listen for, as CP437 text, so that random play
// gets past the menus into every place. Empty lines come often, which also
// gets a new character past its password typed twice.
const std::vector<std::string>& answers() {
  using namespace kb::literals;
  static const std::vector<std::string> words = [] {
    std::vector<std::string> list = {"",
                                     "",
                                     "",
                                     "",
                                     "y",
                                     "Y",
                                     "n",
                                     "N",
                                     "q",
                                     "Q",
                                     "t",
                                     "T",
                                     "l",
                                     "L",
                                     "h",
                                     "H",
                                     "r",
                                     "R",
                                     "s",
                                     "S",
                                     "b",
                                     "B",
                                     "g",
                                     "G",
                                     "o",
                                     "O",
                                     "i",
                                     "I",
                                     "a",
                                     "A",
                                     "c",
                                     "C",
                                     "d",
                                     "D",
                                     "w",
                                     "W",
                                     "z",
                                     "Z",
                                     "k",
                                     "K",
                                     "e",
                                     "E",
                                     "f",
                                     "F",
                                     "m",
                                     "M",
                                     "p",
                                     "P",
                                     "u",
                                     "U",
                                     "x",
                                     "j",
                                     "v",
                                     "1",
                                     "2",
                                     "3",
                                     "4",
                                     "5",
                                     "6",
                                     "0",
                                     "10",
                                     "50",
                                     "100",
                                     "1000",
                                     "-5",
                                     "2.5",
                                     "1E+39",
                                     "&HFF",
                                     "99999",
                                     "hint",
                                     "Hint",
                                     "HINT",
                                     "Fuck you",
                                     "fuck you",
                                     "Fuck You",
                                     "fuck You",
                                     "Shit",
                                     " q",
                                     "n ",
                                     "\"quoted, text\"",
                                     "a,b",
                                     "yes",
                                     "no",
                                     "run",
                                     "beg",
                                     "fight",
                                     "help",
                                     ":)",
                                     ":-(",
                                     ";->",
                                     "take a shit",
                                     "TAKE A SHIT"};
    for (std::string_view special : {"Ω"_cp437, "Σ"_cp437, "ƒ"_cp437, kb::defaultMagicPhrase})
      list.emplace_back(special);
    return list;
  }();
  return words;
}

// A caller on the other end of the line, typing at random. Each read hands
// over one thing a caller does: a key, a line, a burst of noise or a pause.
class RandomCaller final : public kb::Terminal {
 public:
  RandomCaller(std::mt19937_64& random, kb::Charset charset, long& keysLeft, std::chrono::milliseconds& elapsed)
      : random_(random), charset_(charset), keysLeft_(keysLeft), elapsed_(elapsed) {}

#ifdef KB_SOAK_SECOND_OPINION
  // Shows everything the game writes in libvterm and, before each read,
  // holds it against the console's model, except while the graphics demo
  // has the screen (its picture is not the text model's).
  void checkTheWire(const kb::Console& console, const Screen& current) {
    wire_.emplace(80, 25, charset_);
    console_ = &console;
    current_ = &current;
  }
  // Ends the check, giving back what libvterm holds before the heap is
  // looked at again.
  void stopCheckingTheWire() { wire_.reset(); }
  // The first frame libvterm showed otherwise than the model, if any.
  const std::string& wireDifference() const { return wireDifference_; }
#endif

  kb::TerminalInput read(std::optional<std::chrono::milliseconds> timeout) override {
    ++reads_;
#ifdef KB_SOAK_SECOND_OPINION
    if (wire_ && wireDifference_.empty() && *current_ != Screen::coolThingsDemo) {
      wireDifference_ = kb::testing::vtermDifference(*wire_, console_->screen(), charset_);
      if (!wireDifference_.empty())
        wireDifference_ = "on " + std::string(kb::screenName(*current_)) + ": " + wireDifference_;
    }
#endif
    if (keysLeft_ <= 0) return {kb::TerminalInput::Event::closed, {}};
    if (std::exchange(escapeAlone_, false)) return timePassed(timeout);
    std::string bytes;
    switch (pick(100)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4: return timePassed(timeout);
      case 5: return {kb::TerminalInput::Event::resized, {}};
      default: break;
    }
    // Every character, special key and noise byte counts as one key.
    const int kind = pick(100);
    if (kind < 40) {
      // Most menus take one character, so those come most often: a letter,
      // a digit or one of the three the menus know from code page 437.
      constexpr std::string_view characters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123456\xea\xe4\x9f";
      const std::string answer =
          pick(10) < 7 ? std::string(1, characters[static_cast<std::size_t>(pick(static_cast<int>(characters.size())))])
                       : answers()[static_cast<std::size_t>(pick(static_cast<int>(answers().size())))];
      bytes = typed(answer) + "\r";
      keysLeft_ -= static_cast<long>(answer.size()) + 1;
    } else if (kind < 75) {
      bytes = key();
      --keysLeft_;
      // A caller who presses Esc alone waits to see what it does.
      escapeAlone_ = bytes == "\x1b";
    } else if (kind < 88) {
      std::string line;
      for (int length = pick(40); length > 0; --length) line += static_cast<char>(32 + pick(224));
      bytes = typed(line) + (pick(4) == 0 ? "\r\n" : "\r");
      keysLeft_ -= static_cast<long>(line.size()) + 1;
    } else {
      // Noise: any bytes at all, split escape sequences and broken UTF-8.
      for (int length = 1 + pick(16); length > 0; --length) bytes += static_cast<char>(pick(256));
      keysLeft_ -= static_cast<long>(bytes.size());
    }
    return {kb::TerminalInput::Event::bytes, bytes};
  }

  void write(std::string_view bytes) override {
    written_ += bytes.size();
#ifdef KB_SOAK_SECOND_OPINION
    if (wire_) wire_->feed(bytes);
#endif
  }
  std::optional<kb::TerminalSize> size() const override { return kb::TerminalSize{80, 25}; }
  kb::Charset charset() const override { return charset_; }

  std::uint64_t reads() const { return reads_; }
  std::uint64_t written() const { return written_; }

 private:
  // Time passes with nothing typed; the wait asked for is over.
  kb::TerminalInput timePassed(std::optional<std::chrono::milliseconds> timeout) {
    if (timeout) elapsed_ += *timeout;
    return {kb::TerminalInput::Event::timedOut, {}};
  }

  int pick(int below) { return static_cast<int>(random_() % static_cast<std::uint64_t>(below)); }

  // CP437 text as the caller's terminal sends it.
  std::string typed(std::string_view cp437) {
    if (charset_ == kb::Charset::cp437) return std::string(cp437);
    return kb::cp437ToUtf8(cp437);
  }

  std::string key() {
    using namespace std::string_view_literals;
    // Enter as terminals send it (CR, CR LF, telnet's CR NUL), Esc, the
    // editing and cursor keys, function keys, Alt plus digits (Ω, ▄, ƒ).
    static constexpr std::string_view specials[] = {"\r"sv,
                                                    "\r"sv,
                                                    "\r"sv,
                                                    "\r\n"sv,
                                                    "\r\0"sv,
                                                    " "sv,
                                                    " "sv,
                                                    "\x1b"sv,
                                                    "\x1b"sv,
                                                    "\x7f"sv,
                                                    "\b"sv,
                                                    "\x1b[A"sv,
                                                    "\x1b[B"sv,
                                                    "\x1b[C"sv,
                                                    "\x1b[D"sv,
                                                    "\x1bOA"sv,
                                                    "\x1b[H"sv,
                                                    "\x1b[F"sv,
                                                    "\x1b[3~"sv,
                                                    "\x1b[2~"sv,
                                                    "\x1b[5~"sv,
                                                    "\x1b[24~"sv,
                                                    "\x1bOP"sv,
                                                    "\x1b[Z"sv,
                                                    "\x1b[E"sv,
                                                    "\x1b[[A"sv,
                                                    "\x1b"
                                                    "2\x1b"
                                                    "3\x1b"
                                                    "4"sv,
                                                    "\x1b"
                                                    "2\x1b"
                                                    "2\x1b"
                                                    "0"sv,
                                                    "\x1b"
                                                    "1\x1b"
                                                    "5\x1b"
                                                    "9"sv,
                                                    "\t"sv,
                                                    "\x03"sv};
    // Esc alone is how a caller leaves the demo and erases a line, and the
    // one way to try escaping death.
    if (pick(10) == 0) return "\x1b";
    if (pick(3) == 0) {
      const std::string_view special = specials[static_cast<std::size_t>(pick(static_cast<int>(std::size(specials))))];
      // Ctrl-C ends a game; now and then is enough.
      if (special == "\x03"sv && pick(20) != 0) return "\r";
      return std::string(special);
    }
    constexpr std::string_view common = "abcdefghijklmnopqrstuvwxyzQYNMF";
    const char code = pick(3) == 0 ? static_cast<char>(32 + pick(224))
                                   : common[static_cast<std::size_t>(pick(static_cast<int>(common.size())))];
    return typed(std::string(1, code));
  }

  std::mt19937_64& random_;
  kb::Charset charset_;
  long& keysLeft_;
  std::chrono::milliseconds& elapsed_;
  std::uint64_t reads_ = 0;
  std::uint64_t written_ = 0;
  bool escapeAlone_ = false;
#ifdef KB_SOAK_SECOND_OPINION
  std::optional<kb::testing::VtermScreen> wire_;
  const kb::Console* console_ = nullptr;
  const Screen* current_ = nullptr;
  std::string wireDifference_;
#endif
};

// The time of day moves on a little at every look, so that each pass through
// the hub reseeds the generator differently, and timers see what the caller
// says has passed.
class SoakClock final : public kb::Clock {
 public:
  explicit SoakClock(std::chrono::milliseconds& elapsed) : elapsed_(elapsed) {}
  kb::TimeOfDay now() override {
    hundredths_ = (hundredths_ + 37) % 8'640'000;
    return kb::TimeOfDay{hundredths_};
  }
  std::chrono::milliseconds elapsed() override { return elapsed_; }

 private:
  std::int32_t hundredths_ = 4'000'000;
  std::chrono::milliseconds& elapsed_;
};

// A character well into the game, so random play also reaches what takes
// hours to earn: the higher levels, the fields' work and God, whom a strong
// one beats and a weak one dies fighting.
void makeVeteran(kb::GameState& state, std::mt19937_64& random) {
  state.sexAnswer = random() % 2 ? "m" : "F";
  state.sexCode = state.sexAnswer == "m" ? 1 : 2;
  state.playerName = "Soak";
  state.level = 7;
  state.experience = 20000;
  state.maxHitPoints = 90;
  state.hitPoints = random() % 2 ? 90000 : 3;
  state.gold = 100000;
  state.godKills = static_cast<float>(random() % 10);
}

struct Options {
  long keys = 1'000'000;
  std::uint64_t seed = 0;
  // Every frame shown by libvterm too and held against the model.
  bool secondOpinion = false;
};

std::optional<Options> optionsFrom(int argc, char** argv) {
  Options options;
  options.seed = std::random_device{}();
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if ((argument == "--keys" || argument == "--seed") && index + 1 < argc) {
      const std::string value = argv[++index];
      char* end = nullptr;
      const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0') return std::nullopt;
      if (argument == "--keys") {
        options.keys = static_cast<long>(number);
      } else {
        options.seed = number;
      }
#ifdef KB_SOAK_SECOND_OPINION
    } else if (argument == "--second-opinion") {
      options.secondOpinion = true;
#endif
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// glibc's per-thread cache keeps freed blocks looking in use, which would
// make the heap seem to grow as the cache fills: the soak runs itself again
// without it. Without the re-run the figures are rougher, not wrong.
void runWithoutTheThreadCache(char** argv) {
#ifndef KB_SOAK_ASAN
  if (std::getenv("GLIBC_TUNABLES") == nullptr) {
    setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);
    execv("/proc/self/exe", argv);
  }
#else
  (void)argv;
#endif
}

// NAME.DAT goes in the working directory: one of the soak's own, removed
// when the soak is done.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string directory = (std::filesystem::temp_directory_path() / "kb_soak_XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    directory_ = directory;
    std::filesystem::current_path(directory_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

// Everything the soak counts, over all its games.
struct Tally {
  std::map<Screen, std::uint64_t> reached;
  std::uint64_t games = 0, veterans = 0, diedAtStart = 0, idleLimited = 0, cp437Games = 0, screensRun = 0,
                bytesWritten = 0;
  // The live heap between games. A screen fills its caches the first time
  // it runs, and so does the decoding of a charset, so a game that reaches a
  // screen or plays in a charset for the first time may leave the heap
  // larger; every other game must leave it as it found it. Their changes are
  // summed: noise cancels out, a leak of a few bytes a game adds up.
  std::int64_t growthInKnownGames = 0;
  std::map<kb::Charset, bool> charsetsPlayed;
  std::uint64_t knownGames = 0;
  std::size_t largestHeapInGame = 0;
  bool hung = false;
  std::string wireDifference;

  Tally() {
    for (Screen screen : kb::allScreens) reached[screen] = 0;
  }
  std::size_t screensKnown() const {
    return static_cast<std::size_t>(
        std::count_if(reached.begin(), reached.end(), [](const auto& entry) { return entry.second > 0; }));
  }
};

// Most games start from nothing; some with a veteran character; a few with a
// veteran who has just been killed, as the death screen and the escape from
// it are rare in random play.
enum class Start { fresh, veteran, dying };

// Runs the screens of one game until it ends; false when a screen loop ran
// without reading input (a hang).
bool runScreens(kb::Game& game, RandomCaller& caller, Start start, std::mt19937_64& random, Tally& tally,
                Screen& screen) {
  std::uint64_t readsBefore = caller.reads();
  std::uint64_t screensWithoutRead = 0;
  try {
    for (;;) {
      ++tally.reached[screen];
      ++tally.screensRun;
      Screen next = kb::runScreen(screen, game.context);
      if (screen == Screen::titleScreen && start != Start::fresh) {
        makeVeteran(game.state, random);
        if (start == Start::dying) {
          game.state.hitPoints = 0;
          next = Screen::deathScreen;
        }
      }
      // A screen that hands over without reading anything is fine once in a
      // while; thousands in a row are a game stuck in a loop.
      screensWithoutRead = caller.reads() == readsBefore ? screensWithoutRead + 1 : 0;
      readsBefore = caller.reads();
      if (screensWithoutRead > 10'000) {
        const std::string_view name = kb::screenName(screen);
        std::printf("soak: HANG: %.*s and the screens after it ran 10000 times without reading input\n",
                    static_cast<int>(name.size()), name.data());
        return false;
      }
      if (tally.screensRun % 1024 == 0) tally.largestHeapInGame = std::max(tally.largestHeapInGame, liveHeapBytes());
      screen = next;
    }
  } catch (const kb::ProgramEnd&) {
    // The game ended: quitting, dying, winning, the idle limit, or the end
    // of the input once the keys are used up.
  }
  return true;
}

// One game from its title to its end, in a charset, a start and an idle
// limit chosen at random.
void playOneGame(const Options& options, std::mt19937_64& random, long& keysLeft, Tally& tally) {
  ++tally.games;
  const kb::Charset charset = random() % 4 == 0 ? kb::Charset::cp437 : kb::Charset::utf8;
  if (charset == kb::Charset::cp437) ++tally.cp437Games;
  std::chrono::milliseconds elapsed{0};
  RandomCaller caller(random, charset, keysLeft, elapsed);
  SoakClock clock(elapsed);
  kb::Settings settings;
  settings.charset = charset;
  if (random() % 10 == 0) {
    settings.idleLimit = kb::shortestIdleLimit;
    ++tally.idleLimited;
  }
  const auto startRoll = random() % 20;
  const Start start = startRoll < 8 ? Start::fresh : startRoll < 17 ? Start::veteran : Start::dying;
  if (start == Start::veteran) ++tally.veterans;
  if (start == Start::dying) ++tally.diedAtStart;
  const std::size_t screensKnown = tally.screensKnown();
  const std::size_t heapBefore = liveHeapBytes();
  {
    kb::Console console(caller, clock);
    console.setIdleLimit(settings.idleLimit);
    kb::Game game(console, clock, settings);
    Screen screen = Screen::titleScreen;
#ifdef KB_SOAK_SECOND_OPINION
    if (options.secondOpinion) caller.checkTheWire(console, screen);
#else
    (void)options;
#endif
    tally.hung = !runScreens(game, caller, start, random, tally, screen);
  }
#ifdef KB_SOAK_SECOND_OPINION
  caller.stopCheckingTheWire();
  if (tally.wireDifference.empty() && !caller.wireDifference().empty()) {
    tally.wireDifference = "game " + std::to_string(tally.games) + ", " + caller.wireDifference();
  }
#endif
  tally.bytesWritten += caller.written();
  if (tally.screensKnown() == screensKnown && std::exchange(tally.charsetsPlayed[charset], true)) {
    ++tally.knownGames;
    tally.growthInKnownGames += static_cast<std::int64_t>(liveHeapBytes()) - static_cast<std::int64_t>(heapBefore);
  }
}

void printTally(const Tally& tally, double seconds) {
  std::printf(
      "soak: %llu games (%llu with a veteran character, %llu begun at a veteran's death, %llu in cp437, "
      "%llu with the idle limit), "
      "%llu screens, %.1f MB sent, %.1f s\n",
      static_cast<unsigned long long>(tally.games), static_cast<unsigned long long>(tally.veterans),
      static_cast<unsigned long long>(tally.diedAtStart), static_cast<unsigned long long>(tally.cp437Games),
      static_cast<unsigned long long>(tally.idleLimited), static_cast<unsigned long long>(tally.screensRun),
      static_cast<double>(tally.bytesWritten) / 1e6, seconds);
  std::printf("soak: screens reached (times entered):\n");
  std::vector<std::string_view> missed;
  for (Screen screen : kb::allScreens) {
    const std::uint64_t count = tally.reached.at(screen);
    const std::string name(kb::screenName(screen));
    std::printf("  %-20s %llu\n", name.c_str(), static_cast<unsigned long long>(count));
    if (count == 0) missed.push_back(kb::screenName(screen));
  }
  std::printf("soak: screens never reached: %zu", missed.size());
  for (std::string_view name : missed) std::printf(" %.*s", static_cast<int>(name.size()), name.data());
  std::printf("\n");
  std::printf(
      "soak: live heap: %zu bytes at the end, at most %zu during a game; %+lld bytes over the %llu games "
      "that reached nothing new\n",
      liveHeapBytes(), tally.largestHeapInGame, static_cast<long long>(tally.growthInKnownGames),
      static_cast<unsigned long long>(tally.knownGames));
}

// Whether the soak passed: no hang, a flat heap, and (when asked) libvterm
// showing every frame as the model holds it.
bool passed(const Tally& tally) {
  // A little slack for the allocator's own bookkeeping; a leak of even a
  // few bytes a game adds up to far more than this over hundreds of games.
  constexpr std::int64_t slack = 4 * 1024;
  bool failed = tally.hung;
  if (tally.growthInKnownGames > slack) {
    std::printf("soak: FAILED: the live heap grew by %lld bytes in games that ran only screens already seen\n",
                static_cast<long long>(tally.growthInKnownGames));
    failed = true;
  }
  if (!tally.wireDifference.empty()) {
    std::printf("soak: FAILED: libvterm showed a frame otherwise than the model: %s\n", tally.wireDifference.c_str());
    failed = true;
  }
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  runWithoutTheThreadCache(argv);
  const auto options = optionsFrom(argc, argv);
  if (!options) {
#ifdef KB_SOAK_SECOND_OPINION
    std::fprintf(stderr, "usage: soak [--keys N] [--seed S] [--second-opinion]\n");
#else
    std::fprintf(stderr, "usage: soak [--keys N] [--seed S]\n");
#endif
    return 2;
  }
  std::printf("soak: seed %llu, %ld keys%s\n", static_cast<unsigned long long>(options->seed), options->keys,
              options->secondOpinion ? ", every frame held against libvterm" : "");

  std::optional<ScratchDirectory> scratch;
  try {
    scratch.emplace();
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "soak: %s\n", error.what());
    return 1;
  }
  std::mt19937_64 random(options->seed);
  long keysLeft = options->keys;
  // Everything the soak itself keeps is in place before the first game, so
  // that the heap figures are the game's alone.
  Tally tally;
  answers();
  const auto started = std::chrono::steady_clock::now();
  while (keysLeft > 0 && !tally.hung) playOneGame(*options, random, keysLeft, tally);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  scratch.reset();

  printTally(tally, seconds);
  const bool ok = passed(tally);
  std::printf("soak: %s\n", ok ? "passed: no crash, no hang, flat memory, ended by end of input" : "FAILED");
  return ok ? 0 : 1;
}
