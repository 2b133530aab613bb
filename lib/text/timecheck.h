// The check of a time column: do the times increase, and are they evenly
// spaced? Fed one time at a time while a record is read, at the cost of a
// subtraction and a few comparisons (no division); asked afterwards, once
// the mean step is known.
#pragma once

#include <array>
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
      marks_[0] = Mark{0, t, where};
      nmarks_ = 1;
      return;
    }
    const std::uint64_t k = count_++;  // t's place from 0
    last_where_ = where;
    // The times at places 1, 2, 4, 8, ...: the mean step of each stretch
    // between two of them tells a rate that changes, though each step is as
    // near the mean as the rounding of coarse times allows.
    if ((k & (k - 1)) == 0) [[unlikely]] marks_[nmarks_++] = Mark{k, t, where};
    const double step = t - prev_;
    // Not "step <= 0": an infinite or undefined step is no increase either.
    if (!(t > prev_) && !backward_) [[unlikely]] {
      backward_ = Backward{where, prev_, t};
    }
    if (step < min_step_) {
      min_step_ = step;
      min_where_ = where;
      min_before_ = prev_;
      min_time_ = t;
    }
    if (step > max_step_) {
      max_step_ = step;
      max_where_ = where;
      max_before_ = prev_;
      max_time_ = t;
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
    double before = 0;    // the time before it
    double time = 0;      // the later time itself
    std::uint64_t steps = 1;  // >1: size is the mean of this many steps from before to time
  };
  // The step farthest from the mean step dt, when it differs from dt by more
  // than half of dt; none when every step is within that, or fewer than two
  // times were taken. Requires dt > 0.
  std::optional<Step> uneven_step(double dt) const;

  // The step farthest from the mean step dt, when it differs from dt by more
  // than tolerance * dt and by more than the rounding of its two times as
  // written explains (less than a unit of the last digit of the finer of
  // them, as the shortest text of each gives it, unless dt is a whole number
  // of such units: the times are then exact): a gap, or a change of rate.
  // Failing that, the stretch between the times at places 2^j and 2^(j+1)
  // (or the last) whose mean step is the farthest from dt, when it is more
  // than tolerance * dt away and more than the rounding of the times at its
  // ends explains: a rate that changes, in times too coarse to show it step
  // by step. None when fewer than two times were taken. Requires dt > 0 and
  // tolerance >= 0.
  std::optional<Step> deviation(double dt, double tolerance) const;

  // How many times were taken.
  std::uint64_t count() const { return count_; }

 private:
  std::optional<Step> stretch_deviation(double dt, double tolerance) const;

  std::uint64_t count_ = 0;
  double prev_ = 0.0;
  std::optional<Backward> backward_;
  // The extreme steps: the one farthest from any mean step is one of these.
  double min_step_ = 0x1.fffffffffffffp+1023;
  double max_step_ = -0x1.fffffffffffffp+1023;
  std::uint64_t min_where_ = 0;
  std::uint64_t max_where_ = 0;
  double min_before_ = 0;
  double max_before_ = 0;
  double min_time_ = 0;
  double max_time_ = 0;
  struct Mark {
    std::uint64_t place;
    double time;
    std::uint64_t where;
  };
  std::array<Mark, 65> marks_{};  // the first time and those at places 2^j
  std::size_t nmarks_ = 0;
  std::uint64_t last_where_ = 0;
};

// The rate of `steps` equal steps from first to last, both times in units of
// 10^exp10 s, taken from their shortest decimal text: the exact quotient of
// the decimal numbers, correctly rounded (times 0 and 1.023 with 1023 steps
// give 1000, where the doubles give 999.9999999999999). 0 when the text does
// not make an exact quotient in doubles (more than 15 digits or so), or last
// is not above first.
double decimal_rate(double first, double last, std::uint64_t steps, int exp10);
