// The roles of a result's columns, from the program that writes them to the
// page that draws them: quarn-psd and quarn-srs write a record's results and
// their params files, quarn-plot draws from them what the params say is a
// channel's spectrum, and says so when it has no params to go by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"
#include "xml_reader.h"

namespace {

using plottest::XmlElement;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;

// A record of 2000 samples at 10 kHz: a time column, then the named
// channels, each a different mix of two sines.
std::string record(const std::vector<std::string>& channels) {
  // Header row: time, then each channel name in the order given, so {"x","x_lower"} gives
  // "time,x,x_lower".
  std::string s = "time";
  for (const std::string& c : channels) s += "," + c;
  s += "\n";
  for (int i = 0; i < 2000; ++i) {
    char buf[64];
    // Time is i/10000 s, so the 2000 rows span 0 to 0.1999 s at 10 kHz.
    std::snprintf(buf, sizeof buf, "%.4f", i / 10000.0);
    s += buf;
    for (std::size_t c = 0; c < channels.size(); ++c) {
      // Channel c (counted from 0) has a first sine of 0.07·(c+1) rad a sample, about 111 Hz for c
      // = 0 and 223 Hz for c = 1 at 10 kHz. A half-size sine at 1.3 rad a sample (about 2069 Hz),
      // shifted by 0.2·c rad, is added, so no two channels give the same spectrum.
      const double v = std::sin(0.07 * i * static_cast<double>(c + 1)) + 0.5 * std::sin(1.3 * i + 0.2 * static_cast<double>(c));
      std::snprintf(buf, sizeof buf, ",%.6f", v);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

// The curves' names in the page's legend, in order, "|" after each.
std::string legend_names(const std::string& svg) {
  XmlElement root;
  // A page that does not parse returns a string no case expects, so the comparison fails and shows
  // why instead of reading an empty tree.
  if (const std::string why = plottest::parse_xml(svg, root); !why.empty()) return "not a page: " + why;
  std::vector<const XmlElement*> all;
  // The legend order checked by the cases is the order in which descendants lists the elements.
  root.descendants(all);
  std::string names;
  for (const XmlElement* e : all) {
    const std::string* c = e->attr("class");
    // Only text elements of class exactly "name" count, each followed by "|", so an empty name
    // would still show as "|".
    if (e->name == "text" && c != nullptr && *c == "name") names += e->text + "|";
  }
  return names;
}

#ifdef QUARN_SRS_EXE
// Null when quarn-srs is not built, and the quarn-srs cases then skip.
constexpr const char* kSrs = QUARN_SRS_EXE;
#else
constexpr const char* kSrs = nullptr;
#endif

TEST(PlotRoles, ColumnsDrawnAsTheParamsSay) {
  struct Case {
    const char* what;
    std::vector<std::string> channels;  // of the record r.csv
    bool srs;                           // quarn-srs, else quarn-psd
    std::vector<std::string> options;   // of the analysis
    const char* params_edit;            // "remove", "old" (the layout before roles), "swap", "later", "broken" or ""
    const char* curves;                 // the legend's names
    const char* err;                    // quarn-plot's standard error
  };
  // Six value columns: with --confidence, x and x_lower each get their own _lower and _upper
  // columns, and all six are drawn as channels once the params file is gone.
  const std::string no_params =
      "quarn-plot: r.psd.csv: no r.psd.params.csv beside it to give its columns' roles: each of "
      "its 6 columns is drawn as a channel\n";
  // In "later", the params row of x_lower ends " 6:lower 7:upper", so column 6 (x_lower_lower)
  // loses its role and column 7 gets an unknown one. The first is drawn with a note and the second
  // is not drawn. With one channel, the legend shows the file's name alone.
  const Case cases[] = {
      {"two channels, one named like a bound", {"x", "x_lower"}, false, {}, "",
       "r.psd.csv: x|r.psd.csv: x_lower|", ""},
      {"each with its bounds", {"x", "x_lower"}, false, {"--confidence", "0.9"}, "",
       "r.psd.csv: x|r.psd.csv: x_lower|", ""},
      {"bounds without a params file", {"x", "x_lower"}, false, {"--confidence", "0.9"}, "remove",
       "r.psd.csv: x|r.psd.csv: x_lower|r.psd.csv: x_upper|r.psd.csv: x_lower|"
       "r.psd.csv: x_lower_lower|r.psd.csv: x_lower_upper|",
       no_params.c_str()},
      {"bounds with params of the layout before roles", {"x", "x_lower"}, false,
       {"--confidence", "0.9"}, "old", "r.psd.csv: x|r.psd.csv: x_lower|", ""},
      {"params of the layout before roles that do not fit the result", {"x", "x_lower"}, false,
       {"--confidence", "0.9"}, "swap",
       "r.psd.csv: x|r.psd.csv: x_lower|r.psd.csv: x_upper|r.psd.csv: x_lower|"
       "r.psd.csv: x_lower_lower|r.psd.csv: x_lower_upper|",
       "quarn-plot: r.psd.params.csv: gives no roles of the columns of r.psd.csv (written before "
       "they were recorded), nor are they laid out as they were then: each of its 6 columns is "
       "drawn as a channel\n"},
      {"a column of no role, and one of a role this version does not know", {"x", "x_lower"}, false,
       {"--confidence", "0.9"}, "later", "r.psd.csv: x|r.psd.csv: x_lower|r.psd.csv: x_lower_lower|",
       "quarn-plot: r.psd.csv: column 6 (x_lower_lower) has no role in r.psd.params.csv: drawn as "
       "a channel\n"
       "quarn-plot: r.psd.csv: column 7 (x_lower_upper) has the role \"group_delay\" in "
       "r.psd.params.csv, which this version does not know: not drawn\n"},
      {"roles that cannot be read", {"x", "x_lower"}, false, {"--confidence", "0.9"}, "broken",
       "r.psd.csv: x|r.psd.csv: x_lower|r.psd.csv: x_upper|r.psd.csv: x_lower|"
       "r.psd.csv: x_lower_lower|r.psd.csv: x_lower_upper|",
       "quarn-plot: r.psd.params.csv:3: columns: \"five:value\" is not a column number and its "
       "role, as in 2:value: each of the 6 columns of r.psd.csv is drawn as a channel\n"},
      {"one channel without a params file: nothing to tell", {"x"}, false, {}, "remove", "r.psd.csv|",
       ""},
      {"one channel and its bounds", {"x"}, false, {"--confidence", "0.5"}, "", "r.psd.csv|", ""},
      {"two channels, one named like a pseudo-velocity", {"a", "b_pv"}, true, {}, "",
       "r.srs.csv: a|r.srs.csv: b_pv|", ""},
      {"each with its pseudo-velocity", {"a", "b_pv"}, true, {"--pv"}, "",
       "r.srs.csv: a|r.srs.csv: b_pv|", ""},
      {"kinds and pseudo-velocities", {"a", "b_pv"}, true, {"--kind", "residual,primary", "--pv"}, "",
       "r.srs.csv: a_residual|r.srs.csv: a_primary|r.srs.csv: b_pv_residual|r.srs.csv: b_pv_primary|",
       ""},
      {"kinds and pseudo-velocities with params of the layout before roles", {"a", "b_pv"}, true,
       {"--kind", "residual,primary", "--pv"}, "old",
       "r.srs.csv: a_residual|r.srs.csv: a_primary|r.srs.csv: b_pv_residual|r.srs.csv: b_pv_primary|",
       ""},
      {"pseudo-velocities without a params file", {"a", "b_pv"}, true, {"--pv"}, "remove",
       "r.srs.csv: a|r.srs.csv: a_pv|r.srs.csv: b_pv|r.srs.csv: b_pv_pv|",
       "quarn-plot: r.srs.csv: no r.srs.params.csv beside it to give its columns' roles: each of "
       "its 4 columns is drawn as a channel\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // GTEST_SKIP returns from the whole test, not just this case; the quarn-srs cases come last in
    // the table, so only they are dropped.
    if (c.srs && kSrs == nullptr) GTEST_SKIP() << "quarn-srs is not built";
    TempDir dir;
    dir.write("r.csv", record(c.channels));
    std::vector<std::string> argv = {c.srs ? kSrs : QUARN_PSD_EXE, "-q"};
    // quarn-srs gets a 20 to 800 Hz band, and quarn-psd gets segments of 500 of the 2000 samples.
    if (c.srs) argv.insert(argv.end(), {"--fmin", "20", "--fmax", "800"});
    else argv.insert(argv.end(), {"--nperseg", "500"});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("r.csv");
    const RunResult a = run_program(argv, dir.path(), "", 60000);
    // A failed analysis stops the test here, since there would be no result or params file to
    // edit.
    ASSERT_EQ(a.status, 0) << a.err;
    const std::string result = c.srs ? "r.srs.csv" : "r.psd.csv";
    const std::string params = c.srs ? "r.srs.params.csv" : "r.psd.params.csv";
    if (std::string(c.params_edit) == "remove") {
      std::filesystem::remove(dir.at(params));
    } else if (std::string(c.params_edit) == "old" || std::string(c.params_edit) == "swap") {
      // The layout before roles: the same rows without their last field;
      // "swap": the channels' rows in the other order, which no result of
      // that layout had.
      std::string text = dir.read(params);
      std::string old;
      // Each line loses its last comma and everything after it, so "a,b,c" becomes "a,b". A line
      // with no comma is kept whole, because rfind's npos makes substr take the whole line.
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t eol = text.find('\n', at);
        const std::string line = text.substr(at, eol - at);
        old += line.substr(0, line.rfind(',')) + "\n";
        at = eol + 1;
      }
      if (std::string(c.params_edit) == "swap") {
        // second and third are the starts of the second and third lines. The second line is moved
        // to the end, which, with the header and two channel rows, swaps the channels.
        const std::size_t second = old.find('\n') + 1;
        const std::size_t third = old.find('\n', second) + 1;
        old = old.substr(0, second) + old.substr(third) + old.substr(second, third - second);
      }
      dir.write(params, old);
    } else if (std::string(c.params_edit) == "later") {
      // The last channel's bounds: the lower one left out, the upper one
      // given a role of a later version.
      std::string text = dir.read(params);
      // rfind finds the last row's bounds, those of x_lower in columns 6 and 7.
      const std::size_t at = text.rfind(" 6:lower 7:upper\n");
      ASSERT_NE(at, std::string::npos) << text;
      // Everything from the match on is replaced: the row is kept up to column 5 and only column 7
      // is appended, with the unknown role.
      dir.write(params, text.substr(0, at) + " 7:group_delay\n");
    } else if (std::string(c.params_edit) == "broken") {
      std::string text = dir.read(params);
      const std::size_t at = text.rfind("5:value ");
      ASSERT_NE(at, std::string::npos) << text;
      // Only the single character '5' is replaced, so "5:value " becomes "five:value ", the field
      // quarn-plot quotes in its error.
      dir.write(params, text.substr(0, at) + "five" + text.substr(at + 1));
    }
    const RunResult p = run_program({QUARN_PLOT_EXE, result, "p.svg"}, dir.path(), "", 60000);
    EXPECT_EQ(p.status, 0) << p.err;
    // The exact standard error; empty means no note at all was written.
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(legend_names(dir.read("p.svg")), c.curves);
  }
}

// quarn-plot DIR draws each result of a folder of quarn-psd's results, in
// name order; the folder's files named one by one (as a shell's * gives
// them) draw the same page, params files going with their results.
TEST(PlotRoles, FolderOfResults) {
  TempDir dir;
  dir.write("z.csv", record({"x"}));
  dir.write("a.csv", record({"u", "v"}));
  // Both analyses are written into the folder res, with z.csv named first.
  ASSERT_EQ(run_program({QUARN_PSD_EXE, "-q", "--nperseg", "500", "--confidence", "0.9", "-o", "res",
                         "z.csv", "a.csv"},
                        dir.path(), "", 60000)
                .status,
            0);
  // A file that is not a result must be passed over silently: the error output stays empty.
  dir.write("res/notes.txt", "not a result\n");
  const RunResult folder = run_program({QUARN_PLOT_EXE, "res", "f.svg"}, dir.path(), "", 60000);
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(folder.err, "");
  EXPECT_EQ(folder.out, "quarn-plot: wrote f.svg (PSD of 3 records)\n");
  const std::string page = dir.read("f.svg");
  // a.psd.csv comes before z.psd.csv in name order although z.csv was analysed first. z's single
  // channel is named by its file alone.
  EXPECT_EQ(legend_names(page), "a.psd.csv: u|a.psd.csv: v|z.psd.csv|");

  // Params files given as arguments are taken to go with their results and are not drawn on their
  // own.
  const RunResult each = run_program({QUARN_PLOT_EXE, "res/a.psd.csv", "res/a.psd.params.csv",
                                      "res/z.psd.csv", "res/z.psd.params.csv", "e.svg"},
                                     dir.path(), "", 60000);
  ASSERT_EQ(each.status, 0) << each.err;
  EXPECT_EQ(each.err, "");
  // The page must be byte-for-byte the same as the one the folder gave.
  EXPECT_EQ(dir.read("e.svg"), page);

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  std::filesystem::create_directory(dir.at("empty"));
  // Status 1 is for a folder with nothing to draw; status 2 is for a misuse of the command line,
  // which adds the --help hint.
  const Case errors[] = {
      {{"empty"}, 1,
       "quarn-plot: empty: no results here: neither quarn's quarn.out, fft.out and psd.out, nor "
       "NAME.psd.csv, NAME.srs.csv or NAME.frf.csv of quarn-psd, quarn-srs or quarn-frf\n"},
      {{"res/z.psd.params.csv"}, 2,
       "quarn-plot: res/z.psd.params.csv: a params file is read beside its result: give the "
       "result\nTry 'quarn-plot --help' for more information.\n"},
      // A result's params file is an input too: never replaced by the summary.
      {{"--profile", std::string(QUARN_EXAMPLES) + "/profile.txt", "--summary", "res/z.psd.params.csv",
        "res/z.psd.csv"},
       2,
       "quarn-plot: --summary res/z.psd.params.csv: is the input res/z.psd.params.csv\n"
       "Try 'quarn-plot --help' for more information.\n"},
  };
  // Kept so that each error case can check its failed run left the params file as it was.
  const std::string params = dir.read("res/z.psd.params.csv");
  for (const Case& c : errors) {
    // The last argument names the case, since it is the one each message is about.
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> argv = {QUARN_PLOT_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Each case asks for x.svg, which must not appear.
    argv.push_back("x.svg");
    const RunResult r = run_program(argv, dir.path(), "", 60000);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(dir.exists("x.svg"));
    // The summary case names this file as --summary, and its contents must be unchanged
    // afterwards.
    EXPECT_EQ(dir.read("res/z.psd.params.csv"), params);
  }
}

}  // namespace

namespace {

// The shaded bounds on a page, and whether it is well-formed.
int bound_bands(const std::string& svg) {
  XmlElement root;
  // Returns -1 for a page that does not parse, so it never equals an expected count of 0 or 2.
  if (!plottest::parse_xml(svg, root).empty()) return -1;
  std::vector<const XmlElement*> all;
  root.descendants(all);
  int n = 0;
  for (const XmlElement* e : all) {
    const std::string* c = e->attr("class");
    // Each bound band is a polygon of class "bounds".
    if (e->name == "polygon" && c != nullptr && *c == "bounds") ++n;
  }
  return n;
}

TEST(PlotRoles, BoundsShadedExactlyWhenTheParamsGiveThem) {
  struct Case {
    const char* what;
    std::vector<std::string> options;  // of quarn-psd
    bool remove_params;
    // The expected number of bands, one per channel with bounds.
    int bands;
  };
  const Case cases[] = {
      {"no bounds", {}, false, 0},
      {"bounds of both channels", {"--confidence", "0.9"}, false, 2},
      {"bounds, but no params to say so", {"--confidence", "0.9"}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("r.csv", record({"x", "y"}));
    std::vector<std::string> argv = {QUARN_PSD_EXE, "-q", "--nperseg", "500"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("r.csv");
    ASSERT_EQ(run_program(argv, dir.path(), "", 60000).status, 0);
    // Without params, the bound columns are drawn as channels rather than shaded, so no band is
    // expected.
    if (c.remove_params) std::filesystem::remove(dir.at("r.psd.params.csv"));
    const RunResult p = run_program({QUARN_PLOT_EXE, "r.psd.csv", "p.svg"}, dir.path(), "", 30000);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(bound_bands(testutil::read_file(dir.at("p.svg"))), c.bands);
  }
}

}  // namespace
