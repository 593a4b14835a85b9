// The host's clock is a float of seconds; every delay a plug-in schedules is
// counted from it.
#pragma once

namespace frame {

// A moment `delay` seconds after `time`: the sum is formed in double and only
// then stored as a float, so a delay that no float holds exactly (1.3, 0.7)
// rounds once.
constexpr float time_after(float time, double delay) { return static_cast<float>(time + delay); }

}  // namespace frame
