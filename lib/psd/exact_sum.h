// A sum of doubles kept exactly, whatever their number, order and size: the
// running total is an expansion, a few doubles of increasing magnitude whose
// bits do not overlap and whose exact sum is the total (Shewchuk's adaptive
// arithmetic). rounded() gives the total rounded once to the nearest double
// (ties to even), so that the same values added in any order, or in parts
// whose expansions are added later, give the same double.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace psd {

class ExactSum {
 public:
  // Adds x exactly. A value that is not finite, or a total that passes the
  // largest double, makes the total that infinity or not-a-number.
  void add(double x);
  // Adds the whole of another sum exactly.
  void add(const ExactSum& other);

  // The total rounded once to the nearest double, ties to even.
  double rounded() const;

  // The total as doubles that add up to it exactly, the largest first, each
  // the nearest double to what the ones before it leave: the same doubles
  // for the same total, whatever the values and their order.
  std::vector<double> canonical() const;

  // The canonical parts as text, hexadecimal doubles separated by blanks
  // ("0" for a zero sum), which add_text() reads back exactly.
  std::string text() const;
  // Adds the sum written by text(); false, leaving this sum as it was, when
  // the text is not one.
  bool add_text(std::string_view text);

  const std::vector<double>& parts() const { return parts_; }

 private:
  std::vector<double> parts_;  // non-overlapping, increasing magnitude
  double special_ = 0;         // the sum of the values that were not finite
  bool overflow_ = false;      // the finite total passed the largest double
};

}  // namespace psd
