/*
 * Turns acceleration spectra into velocity or displacement spectra. It parses quantity names, maps
 * an acceleration unit to the integrated unit and its scale into that length, and gives a
 * per-frequency factor to multiply a PSD by.
 */
#include "integrate.h"

#include <cassert>
#include <cmath>

namespace psd {

namespace {

// The standard acceleration of gravity, m/s^2 (exact by definition).
constexpr double kStandardGravity = 9.80665;

struct AccelerationUnit {
  const char* name;
  double scale;       // in units of the base below, per s^2
  const char* base;   // the unit of length
};
constexpr AccelerationUnit kUnits[] = {
    {"g", kStandardGravity, "m"}, {"m/s^2", 1.0, "m"}, {"mm/s^2", 1.0, "mm"}};

}  // namespace

const char* const kAccelerationUnits = "g, m/s^2 or mm/s^2";

bool parse_quantity(std::string_view name, Quantity& q) {
  if (name == "acceleration") {
    q = Quantity::kAcceleration;
  } else if (name == "velocity") {
    q = Quantity::kVelocity;
  } else if (name == "displacement") {
    q = Quantity::kDisplacement;
  } else {
    return false;
  }
  return true;
}

const char* quantity_name(Quantity q) {
  switch (q) {
    case Quantity::kVelocity:
      return "velocity";
    case Quantity::kDisplacement:
      return "displacement";
    case Quantity::kAcceleration:
      break;
  }
  // The acceleration case breaks out to this return, so each quantity gets a name.
  return "acceleration";
}

bool integration_of(const std::string& unit, Quantity q, Integration& out) {
  for (const AccelerationUnit& u : kUnits) {
    if (unit != u.name) continue;
    out.scale = u.scale;
    switch (q) {
      case Quantity::kAcceleration:
        // Acceleration keeps its own unit and takes no scale.
        out.scale = 1.0;
        out.unit = unit;
        break;
      case Quantity::kVelocity:
        out.unit = std::string(u.base) + "/s";
        break;
      case Quantity::kDisplacement:
        out.unit = u.base;
        break;
    }
    return true;
  }
  return false;
}

double integration_factor(Quantity q, double scale, double f, double from) {
  assert(from > 0);
  if (q == Quantity::kAcceleration) return 1.0;
  // Lines below from, and NaN frequencies, give 0.
  if (!(f >= from) || !(f > 0.0)) return 0.0;
  const double w = 2.0 * std::acos(-1.0) * f;
  const double v = scale / w;  // one integration, as an amplitude
  // For g at 1 Hz, v = 9.80665/2π ≈ 1.561, giving ≈ 2.436 for velocity and (v/2π)² ≈ 0.0617 for
  // displacement.
  return q == Quantity::kVelocity ? v * v : (v / w) * (v / w);
}

}  // namespace psd
