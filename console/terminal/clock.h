// The time of day and a time that only goes forward, behind an interface so
// that tests can fix them.
#pragma once

#include <chrono>
#include <cstdint>

namespace kb {

// Hundredths of a second since midnight, 0 to 8,639,999.
struct TimeOfDay {
  std::int32_t hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay now() = 0;
  // Time since an arbitrary fixed moment, unaffected by the time of day being
  // set: what timers measure.
  virtual std::chrono::milliseconds elapsed() = 0;
};

// The local time of day of the machine.
class SystemClock final : public Clock {
 public:
  TimeOfDay now() override;
  std::chrono::milliseconds elapsed() override;
};

}  // namespace kb
