// A tool's own options, declared through the front (front.h) with their
// types and checks, so that only the front sees the command-line library.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class Option;
class Validator;
}  // namespace CLI

namespace front {

// A check of an option's text. Each refuses with "VALUE: reason", shown as
// "OPTION VALUE: reason".
class Check {
 public:
  explicit Check(std::shared_ptr<const CLI::Validator> v) : v_(std::move(v)) {}
  const CLI::Validator& validator() const { return *v_; }
  // The reason that text is refused ("TEXT: reason"), or empty.
  std::string operator()(std::string text) const;

 private:
  std::shared_ptr<const CLI::Validator> v_;
};

Check finite_number();  // a finite decimal number
Check positive();       // a finite number above 0
Check fraction();       // at least 0 and less than 1
Check probability();    // more than 0 and less than 1
Check whole_number(unsigned long low, unsigned long high);
Check between(double low, double high);  // a finite number in [low, high]
Check one_of(std::vector<std::string> names);

// One declared option: its checks, its place in --help, the options it
// cannot go with.
class Opt {
 public:
  explicit Opt(CLI::Option* o) : o_(o) {}
  Opt& check(const Check& c);
  // Refused together with other, each way round.
  Opt& excludes(Opt other);
  // Each time it is given, one value: "--band 1:2 FILE" leaves FILE an input.
  Opt& one_value();
  // A list in one value, split at delimiter: --freqs 10,20,50.
  Opt& list(char delimiter);
  // Its value's name in --help.
  Opt& value_name(const std::string& name);
  bool given() const;

 private:
  CLI::Option* o_;
};

}  // namespace front
