// The check of a time column: do the times increase, and are they evenly
// spaced? Fed one time at a time while a record is read, at the cost of a
// subtraction and a few comparisons (no division); asked afterwards, once
// the mean step is known.
#pragma once

#include <cstdint>
#include <optional>

class TimeCheck {
 public:
  // Takes the next time t; where is its 1-based line number (or any other
  // mark of where it was read), given back as it is by the answers below.
  void add(double t, std::uint64_t where) {
    if (count_ == 0) {
      count_ = 1;
      prev_ = t;
      return;
    }
    ++count_;
    const double step = t - prev_;
    // Not "step <= 0": an infinite or undefined step is no increase either.
    if (!(t > prev_) && !backward_) [[unlikely]] {
      backward_ = Backward{where, prev_, t};
    }
    if (step < min_step_) {
      min_step_ = step;
      min_where_ = where;
    }
    if (step > max_step_) {
      max_step_ = step;
      max_where_ = where;
    }
    prev_ = t;
  }

  // A time that is not greater than the one before it.
  struct Backward {
    std::uint64_t where;  // of the later time
    double before;        // the time before it
    double time;          // the later time itself
  };
  // The first time not greater than the one before it, if any.
  std::optional<Backward> first_backward() const { return backward_; }

  // A step between two neighbouring times.
  struct Step {
    std::uint64_t where;  // of the later time
    double size;          // that time less the one before it
  };
  // The step farthest from the mean step dt, when it differs from dt by more
  // than half of dt; none when every step is within that, or fewer than two
  // times were taken. Requires dt > 0.
  std::optional<Step> uneven_step(double dt) const;

  // How many times were taken.
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
  double prev_ = 0.0;
  std::optional<Backward> backward_;
  // The extreme steps: the one farthest from any mean step is one of these.
  double min_step_ = 0x1.fffffffffffffp+1023;
  double max_step_ = -0x1.fffffffffffffp+1023;
  std::uint64_t min_where_ = 0;
  std::uint64_t max_where_ = 0;
};

// The rate of `steps` equal steps from first to last, both times in units of
// 10^exp10 s, taken from their shortest decimal text: the exact quotient of
// the decimal numbers, correctly rounded (times 0 and 1.023 with 1023 steps
// give 1000, where the doubles give 999.9999999999999). 0 when the text does
// not make an exact quotient in doubles (more than 15 digits or so), or last
// is not above first.
double decimal_rate(double first, double last, std::uint64_t steps, int exp10);
