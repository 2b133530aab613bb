// The PSD of velocity or displacement from the PSD of acceleration: each line
// divided by (2 pi f)^2 once or twice, from a low-frequency limit up (the
// lines below it, 0 Hz among them, become 0), in a unit derived from the
// acceleration's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace psd {

enum class Quantity : std::uint8_t { kAcceleration, kVelocity, kDisplacement };

// The quantity as --as names it, and back; false for an unknown name.
bool parse_quantity(std::string_view name, Quantity& q);
const char* quantity_name(Quantity q);

// The acceleration units taken, their factor to the integrated quantity's
// unit and that unit: g (9.80665 m/s^2) and m/s^2 give m/s and m; mm/s^2
// gives mm/s and mm.
struct Integration {
  double scale = 1;  // acceleration unit in the derived unit's per s^2
  std::string unit;  // "m/s", "mm", ...
};
// False when the acceleration's unit is none of them.
bool integration_of(const std::string& unit, Quantity q, Integration& out);
// The units taken, for messages: "g, m/s^2 or mm/s^2".
extern const char* const kAccelerationUnits;

// The factor that takes the acceleration PSD at f Hz to the quantity's:
// scale^2 / (2 pi f)^2 for velocity, scale^2 / (2 pi f)^4 for displacement,
// 0 below `from` (and at 0 Hz); 1 for acceleration. Requires from > 0.
double integration_factor(Quantity q, double scale, double f, double from);

}  // namespace psd
