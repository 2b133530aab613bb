/*
 * Maps each column role to its spelling in a params file and back, writes and parses the
 * blank-separated "N:role" field of one channel's columns, and rebuilds the roles of older results
 * from their column heads. kRoleNames is the single table behind both directions, so role_name and
 * role_named are inverses for every role listed there. older_roles cuts the heads into one equal
 * group per channel and checks each group against the PSD layout itself, or hands it to
 * older_srs_group for the SRS layout.
 */
#include "column_roles.h"

#include <cassert>
#include <charconv>

namespace result_format {

namespace {

// kUnknown has no entry. role_name therefore spells it "unknown" through its fallback, and
// role_named maps the word "unknown", like any unlisted word, to kUnknown.
constexpr struct {
  Role role;
  const char* name;
} kRoleNames[] = {
    {Role::kValue, "value"},         {Role::kLower, "lower"},
    {Role::kUpper, "upper"},         {Role::kPseudoVelocity, "pv"},
    {Role::kMaximax, "maximax"},     {Role::kPos, "pos"},
    {Role::kNeg, "neg"},             {Role::kPrimary, "primary"},
    {Role::kResidual, "residual"},   {Role::kMagnitude, "magnitude"},
    {Role::kPhase, "phase"},         {Role::kCoherence, "coherence"},
};

}  // namespace

const char* role_name(Role r) {
  for (const auto& rn : kRoleNames) {
    if (rn.role == r) return rn.name;
  }
  return "unknown";
}

Role role_named(const std::string& name) {
  for (const auto& rn : kRoleNames) {
    if (name == rn.name) return rn.role;
  }
  return Role::kUnknown;
}

// The switch names every enumerator. The return after it is reached only for a value outside the
// enumeration.
bool is_spectrum(Role r) {
  switch (r) {
    case Role::kValue:
    case Role::kMaximax:
    case Role::kPos:
    case Role::kNeg:
    case Role::kPrimary:
    case Role::kResidual:
    case Role::kMagnitude: return true;
    case Role::kLower:
    case Role::kUpper:
    case Role::kPseudoVelocity:
    case Role::kPhase:
    case Role::kCoherence:
    case Role::kUnknown: return false;
  }
  return false;
}

// Words are joined by single blanks, for example {{2, kValue}, {3, kLower}} gives "2:value
// 3:lower", and an empty vector gives "". The precondition is checked only by the assert, so only
// in debug builds.
std::string roles_field(const std::vector<ColumnRole>& columns) {
  std::string s;
  for (const ColumnRole& c : columns) {
    assert(c.column > 1 && c.role != Role::kUnknown);
    if (!s.empty()) s += ' ';
    s += std::to_string(c.column) + ":" + role_name(c.role);
  }
  return s;
}

// Runs of blanks, including leading and trailing ones, are skipped. On an error, out keeps the
// words parsed before it. A role word this reader does not know becomes kUnknown rather than an
// error.
std::string parse_roles_field(const std::string& text, std::vector<ColumnRole>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    i = end;
    const std::size_t colon = word.find(':');
    unsigned column = 0;
    const char* first = word.data();
    const char* last = colon == std::string::npos ? first : first + colon;
    const auto r = std::from_chars(first, last, column);
    // Each condition rejects one kind of word: no colon ("2value"), nothing before it (":value"),
    // a non-digit before it ("2x:value" or "-2:value"), a number too big for unsigned, or nothing
    // after it ("2:").
    if (colon == std::string::npos || colon == 0 || r.ptr != last || r.ec != std::errc() ||
        colon + 1 == word.size()) {
      return "\"" + word + "\" is not a column number and its role, as in 2:value";
    }
    if (column < 2) return "\"" + word + "\": column 1 is the frequency";
    out.push_back({column, role_named(word.substr(colon + 1))});
  }
  return "";
}

namespace {

// One channel's columns of an older SRS: its kinds, then perhaps "_pv".
bool older_srs_group(const std::string* heads, std::size_t per, const std::string& channel,
                     unsigned first, std::vector<ColumnRole>& out) {
  // The last head counts as the pseudo-velocity only when another head precedes it. A lone "x_pv"
  // is taken as a kind and is rejected, because pv is no SRS kind.
  const bool pv = per >= 2 && heads[per - 1] == channel + "_pv";
  const std::size_t kinds = per - (pv ? 1 : 0);
  for (std::size_t k = 0; k < kinds; ++k) {
    const unsigned column = first + static_cast<unsigned>(k);
    // A bare channel name means maximax only when it is the group's sole kind. For example, heads
    // "x", "x_pv" starting at column 2 give 2:maximax 3:pv.
    if (kinds == 1 && heads[k] == channel) {
      out.push_back({column, Role::kMaximax});
      continue;
    }
    const std::string prefix = channel + "_";
    if (heads[k].compare(0, prefix.size(), prefix) != 0) return false;
    const Role r = role_named(heads[k].substr(prefix.size()));
    // Only the SRS kinds are accepted here, so a PSD's "_lower" head fails an SRS group.
    if (r != Role::kMaximax && r != Role::kPos && r != Role::kNeg && r != Role::kPrimary &&
        r != Role::kResidual) {
      return false;
    }
    out.push_back({column, r});
  }
  if (pv) out.push_back({first + static_cast<unsigned>(kinds), Role::kPseudoVelocity});
  return true;
}

}  // namespace

bool older_roles(Kind kind, const std::vector<std::string>& heads,
                 const std::vector<std::string>& channels,
                 std::vector<std::vector<ColumnRole>>& roles) {
  const std::size_t n = channels.size();
  // Column 1 is the frequency, so channel c's group starts at column c * per + 2. For example,
  // channels x and y with heads x, x_lower, x_upper, y, y_lower, y_upper give per 3, with y in
  // columns 5 to 7. roles is assigned before any group is checked, so on false it holds the groups
  // filled so far.
  if (kind == Kind::kNone || n == 0 || heads.empty() || heads.size() % n != 0) return false;
  const std::size_t per = heads.size() / n;
  roles.assign(n, {});
  for (std::size_t c = 0; c < n; ++c) {
    const std::string& ch = channels[c];
    const std::string* h = heads.data() + c * per;
    const unsigned first = static_cast<unsigned>(c * per + 2);
    if (kind == Kind::kSrs) {
      if (!older_srs_group(h, per, ch, first, roles[c])) return false;
    } else if (per == 1 && h[0] == ch) {
      roles[c] = {{first, Role::kValue}};
    } else if (per == 3 && h[0] == ch && h[1] == ch + "_lower" && h[2] == ch + "_upper") {
      roles[c] = {{first, Role::kValue}, {first + 1, Role::kLower}, {first + 2, Role::kUpper}};
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace result_format
