// The role of each column of a result after the frequency, written once into
// the params file beside it so that a reader need not guess from the
// columns' names.
//
// Each row of a params file describes one channel; its last field,
// `columns`, lists the result's columns that belong to that channel, by
// number (the frequency is column 1) and role, separated by blanks:
//
//     channel,unit,...,average,columns
//     x,g,...,mean,2:value 3:lower 4:upper
//
// A reader that predates the field finds one more named field it does not
// look at; a role it does not know is kept as kUnknown, never an error.
#pragma once

#include <string>
#include <vector>

#include "result_format.h"

namespace result_format {

enum class Role {
  kValue,           // the spectrum itself: a PSD
  kLower,           // the lower confidence bound of the channel's value
  kUpper,           // its upper confidence bound
  kPseudoVelocity,  // an SRS's pseudo-velocity, 2 pi f times the relative displacement
  kMaximax,         // an SRS: the largest |response| during and after the record
  kPos,             // the largest positive response, as a magnitude
  kNeg,             // the largest negative response, as a magnitude
  kPrimary,         // the largest |response| during the record
  kResidual,        // the largest |response| after it
  kMagnitude,       // a transfer function's magnitude
  kPhase,           // its phase
  kCoherence,       // the coherence of its two records
  kUnknown,         // a role this reader does not know
};

// The name of the field that holds the roles in a params file.
inline constexpr const char* kColumnsField = "columns";

// The role's name as the params file spells it ("value", "lower", "pv",
// "maximax", ...); role_named finds it back, kUnknown for any other word.
const char* role_name(Role r);
Role role_named(const std::string& name);

// True for the roles that are a channel's spectrum (a PSD, an SRS of any
// kind, a transfer function's magnitude); false for the bounds, the
// pseudo-velocity, phase and coherence, which go with one.
bool is_spectrum(Role r);

// One column of a result and its role; column 1 is the frequency.
struct ColumnRole {
  unsigned column = 0;
  Role role = Role::kValue;
  bool operator==(const ColumnRole&) const = default;
};

// The field's text for one channel's columns: "2:value 3:lower 4:upper".
// Requires every column > 1.
std::string roles_field(const std::vector<ColumnRole>& columns);

// Reads a field written by roles_field into out. Returns "" or what is wrong
// with it (a word that is no "N:role", a column number below 2).
std::string parse_roles_field(const std::string& text, std::vector<ColumnRole>& out);

// The roles of the columns of a result written before the params files gave
// them, read by the layout its writer had: `heads` the result's column names
// after the frequency, `channels` the params file's channels in order. A
// PSD's channels each alone, or each followed by "<channel>_lower" and
// "<channel>_upper"; an SRS's channels each with its kinds ("<channel>" for
// maximax alone, else "<channel>_<kind>") and then, with the pseudo-velocity,
// "<channel>_pv". Fills roles[channel] and returns true, or returns false
// when the heads are not of that layout.
bool older_roles(Kind kind, const std::vector<std::string>& heads,
                 const std::vector<std::string>& channels,
                 std::vector<std::vector<ColumnRole>>& roles);

}  // namespace result_format
