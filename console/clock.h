// The time of day, behind an interface so that tests can fix it.
#pragma once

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
};

// The local time of day of the machine.
class SystemClock final : public Clock {
 public:
  TimeOfDay now() override;
};

}  // namespace kb
