// The roles of a result's columns as the params file carries them, and the
// names that tie a params file to its result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "column_roles.h"
#include "result_format.h"

namespace {

using result_format::ColumnRole;
using result_format::Role;

// Twelve roles are listed; each must read back from its own name, and no two names may match.
// role_named is exact about case, so "Value" is kUnknown, and the empty name is kUnknown too.
TEST(ColumnRoles, EveryRoleReadsBackByItsName) {
  const Role all[] = {Role::kValue,   Role::kLower,   Role::kUpper,     Role::kPseudoVelocity,
                      Role::kMaximax, Role::kPos,     Role::kNeg,       Role::kPrimary,
                      Role::kResidual, Role::kMagnitude, Role::kPhase, Role::kCoherence};
  std::vector<std::string> seen;
  for (const Role r : all) {
    const std::string name = result_format::role_name(r);
    SCOPED_TRACE(name);
    EXPECT_EQ(result_format::role_named(name), r);
    // A name is one word, never one that the field's syntax uses.
    EXPECT_EQ(name.find_first_of(" :,\""), std::string::npos);
    // Each name is compared with every earlier one, so a shared name fails at the second role that
    // carries it.
    for (const std::string& s : seen) EXPECT_NE(s, name);
    seen.push_back(name);
  }
  EXPECT_EQ(result_format::role_named("Value"), Role::kUnknown);
  EXPECT_EQ(result_format::role_named(""), Role::kUnknown);
}

// A field is column:role pairs joined by single blanks, in the given order; the pseudo-velocity
// role is written as pv, and no roles give an empty field.
TEST(ColumnRoles, FieldsWrittenAndReadBack) {
  struct Case {
    std::vector<ColumnRole> columns;
    const char* text;
  };
  const Case cases[] = {
      {{{2, Role::kValue}}, "2:value"},
      {{{2, Role::kValue}, {3, Role::kLower}, {4, Role::kUpper}}, "2:value 3:lower 4:upper"},
      {{{5, Role::kMaximax}, {6, Role::kPrimary}, {7, Role::kResidual}, {8, Role::kPseudoVelocity}},
       "5:maximax 6:primary 7:residual 8:pv"},
      {{{4097, Role::kMagnitude}, {4098, Role::kPhase}, {4099, Role::kCoherence}},
       "4097:magnitude 4098:phase 4099:coherence"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result_format::roles_field(c.columns), c.text);
    // back starts with an entry of its own, so equality after parsing shows that parse_roles_field
    // replaces the vector's contents rather than appending to them.
    std::vector<ColumnRole> back = {{9, Role::kNeg}};
    // An empty string from parse_roles_field means the field was read; otherwise the string
    // carries the message.
    EXPECT_EQ(result_format::parse_roles_field(c.text, back), "");
    EXPECT_EQ(back, c.columns);
  }
}

TEST(ColumnRoles, FieldsFromElsewhere) {
  // Extra blanks are no harm, and a role of a later version is kept as
  // unknown rather than refused.
  std::vector<ColumnRole> out;
  EXPECT_EQ(result_format::parse_roles_field("  2:value   3:group_delay ", out), "");
  EXPECT_EQ(out, (std::vector<ColumnRole>{{2, Role::kValue}, {3, Role::kUnknown}}));

  // Each entry pairs a field with the message expected. A pair with a part missing, a column that
  // is not digits or has a sign, or an eleven-digit column gets the same quoted message. Columns 0
  // and 1 are refused with a message of their own.
  const char* bad[][2] = {
      {"2", "\"2\" is not a column number and its role, as in 2:value"},
      {"2:", "\"2:\" is not a column number and its role, as in 2:value"},
      {":value", "\":value\" is not a column number and its role, as in 2:value"},
      {"x:value", "\"x:value\" is not a column number and its role, as in 2:value"},
      {"-2:value", "\"-2:value\" is not a column number and its role, as in 2:value"},
      {"99999999999:value", "\"99999999999:value\" is not a column number and its role, as in 2:value"},
      {"2:value,3:lower", ""},  // one word: column 2, an unknown role
      {"1:value", "\"1:value\": column 1 is the frequency"},
      {"0:value", "\"0:value\": column 1 is the frequency"},
  };
  // out is not cleared between calls; only the message is checked for these fields.
  for (const auto& b : bad) {
    SCOPED_TRACE(b[0]);
    EXPECT_EQ(result_format::parse_roles_field(b[0], out), b[1]);
  }
}

// is_spectrum must hold for the seven roles of the first list and fail for bounds,
// pseudo-velocity, phase, coherence and kUnknown.
TEST(ColumnRoles, SpectraAndWhatGoesWithThem) {
  for (const Role r : {Role::kValue, Role::kMaximax, Role::kPos, Role::kNeg, Role::kPrimary,
                       Role::kResidual, Role::kMagnitude}) {
    EXPECT_TRUE(result_format::is_spectrum(r)) << result_format::role_name(r);
  }
  for (const Role r : {Role::kLower, Role::kUpper, Role::kPseudoVelocity, Role::kPhase,
                       Role::kCoherence, Role::kUnknown}) {
    EXPECT_FALSE(result_format::is_spectrum(r)) << result_format::role_name(r);
  }
}

// Results written before the params files gave the roles: read by the
// layout their writers had, and refused when they are not of it.
TEST(ColumnRoles, OlderLayouts) {
  using result_format::Kind;
  using Roles = std::vector<std::vector<ColumnRole>>;
  // heads are the result's column names after the frequency column, and channels are the channel
  // names; roles, when known, gives each channel's columns, numbered from 2.
  struct Case {
    const char* what;
    Kind kind;
    std::vector<std::string> heads, channels;
    bool known;
    Roles roles;
  };
  // For PSDs, a channel's column may be followed by its _lower and then its _upper column, in that
  // order only. For SRS, a bare channel name is maximax, the suffixes _neg, _pos and _residual
  // name other kinds, and _pv must follow a spectrum column of the same channel. A head that is
  // itself a listed channel name counts as that channel, and any head of no listed channel refuses
  // the whole layout.
  const Case cases[] = {
      {"one PSD", Kind::kPsd, {"psd"}, {"psd"}, true, {{{2, Role::kValue}}}},
      {"channels named like bounds", Kind::kPsd, {"x", "x_lower"}, {"x", "x_lower"}, true,
       {{{2, Role::kValue}}, {{3, Role::kValue}}}},
      {"bounds", Kind::kPsd, {"x", "x_lower", "x_upper", "y", "y_lower", "y_upper"}, {"x", "y"}, true,
       {{{2, Role::kValue}, {3, Role::kLower}, {4, Role::kUpper}},
        {{5, Role::kValue}, {6, Role::kLower}, {7, Role::kUpper}}}},
      {"bounds in another order", Kind::kPsd, {"x", "x_upper", "x_lower"}, {"x"}, false, {}},
      {"a column of no channel", Kind::kPsd, {"x", "y"}, {"x"}, false, {}},
      {"no channels", Kind::kPsd, {"x"}, {}, false, {}},
      {"one SRS", Kind::kSrs, {"srs"}, {"srs"}, true, {{{2, Role::kMaximax}}}},
      {"one kind that is not maximax", Kind::kSrs, {"a_neg"}, {"a"}, true, {{{2, Role::kNeg}}}},
      {"channels named like a pseudo-velocity", Kind::kSrs, {"a", "b_pv"}, {"a", "b_pv"}, true,
       {{{2, Role::kMaximax}}, {{3, Role::kMaximax}}}},
      {"pseudo-velocities", Kind::kSrs, {"a", "a_pv", "b_pv", "b_pv_pv"}, {"a", "b_pv"}, true,
       {{{2, Role::kMaximax}, {3, Role::kPseudoVelocity}},
        {{4, Role::kMaximax}, {5, Role::kPseudoVelocity}}}},
      {"kinds", Kind::kSrs, {"a_residual", "a_pos", "a_pv"}, {"a"}, true,
       {{{2, Role::kResidual}, {3, Role::kPos}, {4, Role::kPseudoVelocity}}}},
      {"a kind of no name", Kind::kSrs, {"a_most", "a_pos"}, {"a"}, false, {}},
      {"a pseudo-velocity alone", Kind::kSrs, {"a_pv"}, {"a"}, false, {}},
      {"a column of another channel", Kind::kSrs, {"a", "b"}, {"a"}, false, {}},
      {"no kind of result", Kind::kNone, {"x"}, {"x"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Roles roles;
    // The roles are compared only for a known layout; what a refused layout leaves in roles is not
    // checked.
    EXPECT_EQ(result_format::older_roles(c.kind, c.heads, c.channels, roles), c.known);
    if (c.known) {
      EXPECT_EQ(roles, c.roles);
    }
  }
}

// result_kind knows names ending in .psd.csv or .srs.csv, matched with case, even with an empty
// stem. params_path puts .params before .csv, and a params file has no kind and no params path of
// its own.
TEST(ResultFormat, ParamsFileBesideItsResult) {
  using result_format::Kind;
  struct Case {
    const char* name;
    Kind kind;
    const char* params;
    bool is_params;
  };
  const Case cases[] = {
      {"run.psd.csv", Kind::kPsd, "run.psd.params.csv", false},
      {"dir/a.b.srs.csv", Kind::kSrs, "dir/a.b.srs.params.csv", false},
      {".psd.csv", Kind::kPsd, ".psd.params.csv", false},
      {"run.psd.params.csv", Kind::kNone, "", true},
      {"run.srs.params.csv", Kind::kNone, "", true},
      {"run.PSD.csv", Kind::kNone, "", false},
      {"run.csv", Kind::kNone, "", false},
      {"psd.out", Kind::kNone, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result_format::result_kind(c.name), c.kind);
    EXPECT_EQ(result_format::params_path(c.name), c.params);
    EXPECT_EQ(result_format::is_params_file(c.name), c.is_params);
  }
}

}  // namespace
