#include "timecheck.h"

#include <cassert>
#include <cmath>

std::optional<TimeCheck::Step> TimeCheck::uneven_step(double dt) const {
  assert(dt > 0.0);
  if (count_ < 2) return std::nullopt;
  // Every step lies between the two extremes, so the one farthest from dt is
  // the smallest or the largest. Text rounding of the times moves a step by
  // a unit of the last written digit at most, far less than dt / 2 for any
  // time written with enough digits to tell its neighbours apart.
  const double below = dt - min_step_;
  const double above = max_step_ - dt;
  const double limit = 0.5 * dt;
  if (above >= below) {
    if (above > limit) return Step{max_where_, max_step_};
  } else if (below > limit) {
    return Step{min_where_, min_step_};
  }
  // An undefined step (a time beyond the range of double) is told by
  // first_backward; nothing is said of it here.
  return std::nullopt;
}
