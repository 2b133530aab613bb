// The two programs as a user runs them: quarn on a bundled example, then
// quarn-plot in the same directory, and the page it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svg_page.h"
#include "testutil.h"
#include "xml_reader.h"

namespace {

using testutil::file_exists;
using testutil::read_file;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;
using plottest::XmlElement;

// Every element below e, in the order descendants lists them.
std::vector<const XmlElement*> all_below(const XmlElement& e) {
  std::vector<const XmlElement*> out;
  e.descendants(out);
  return out;
}

// The first element below e with this element name and a class attribute equal to cls as a whole,
// so an element with several classes does not match; nullptr when there is none.
const XmlElement* find_class(const XmlElement& e, const std::string& name, const std::string& cls) {
  for (const XmlElement* d : all_below(e)) {
    const std::string* c = d->attr("class");
    if (d->name == name && c != nullptr && *c == cls) return d;
  }
  return nullptr;
}

// The text of each text element below e, in descendants' order.
std::vector<std::string> texts(const XmlElement& e) {
  std::vector<std::string> out;
  for (const XmlElement* d : all_below(e)) {
    if (d->name == "text") out.push_back(d->text);
  }
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The rms of the first m amplitudes of a "time amplitude" file about their
// mean: what the PSD's rms must come back to when the mean was removed.
double record_rms(const std::string& path, std::size_t m) {
  // Reads pairs until m amplitudes are in or a read fails. Each amplitude is rounded through
  // float, so the rms is of the single-precision values. Example: amplitudes 1 and 3 have mean 2,
  // squared deviations 1 and 1, and rms sqrt(2 / 2) = 1. With no pairs read, the mean divides 0 by
  // 0.
  std::ifstream f(path);
  std::vector<double> x;
  double t = 0;
  double a = 0;
  while (x.size() < m && f >> t >> a) x.push_back(static_cast<double>(static_cast<float>(a)));
  double mean = 0;
  for (const double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double ss = 0;
  for (const double v : x) ss += (v - mean) * (v - mean);
  return std::sqrt(ss / static_cast<double>(x.size()));
}

TEST(PlotEndToEnd, QuarnThenQuarnPlot) {
  TempDir dir;
  write_file(dir.at("random.txt"), read_file(QUARN_EXAMPLES "/random.txt"));
  // quarn reads its answers from standard input: the example's name, then 1.
  const RunResult q = run_program({QUARN_EXE}, dir.path(), "random.txt\n1\n", 120000);
  ASSERT_FALSE(q.timed_out);
  ASSERT_EQ(q.status, 0) << q.out << q.err;

  // Without arguments quarn-plot reads the three .out files quarn just wrote in the same
  // directory.
  const RunResult p = run_program({QUARN_PLOT_EXE}, dir.path(), "", 60000);
  ASSERT_EQ(p.status, 0) << p.err;
  // 20000 records keep 16384 samples: 8192 lines a file.
  EXPECT_EQ(p.out, "quarn-plot: wrote spectra.svg (FFT magnitude, PSD and ESD of 8192 lines)\n");
  EXPECT_EQ(p.err, "");
  // A successful write leaves no spectra.svg.tmp behind.
  EXPECT_FALSE(file_exists(dir.at("spectra.svg.tmp")));

  const std::string svg = read_file(dir.at("spectra.svg"));
  XmlElement root;
  ASSERT_EQ(plottest::parse_xml(svg, root), "");
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(*root.attr("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(*root.attr("width"), std::to_string(plot::layout::kWidth));
  EXPECT_EQ(*root.attr("height"), std::to_string(plot::layout::kHeight));
  EXPECT_TRUE(has(texts(root), "Spectra of the last run: fft.out, psd.out, quarn.out (8192 lines each)"));

  struct Panel {
    const char* id;
    const char* heading;
    const char* title;
  };
  const Panel panels[] = {
      {"fft", "FFT magnitude (fft.out)", "FFT magnitude (units)"},
      {"psd", "PSD (psd.out)", "PSD (units^2/Hz)"},
      {"esd", "ESD (quarn.out)", "ESD (units^2 sec/Hz)"},
  };
  std::vector<const XmlElement*> groups;
  // Only direct children of the root count, in document order, and they are matched to panels by
  // position.
  for (const XmlElement& c : root.children) {
    if (c.name == "g" && c.attr("class") != nullptr && *c.attr("class") == "panel") groups.push_back(&c);
  }
  ASSERT_EQ(groups.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const XmlElement& g = *groups[static_cast<std::size_t>(i)];
    SCOPED_TRACE(panels[i].id);
    EXPECT_EQ(*g.attr("id"), panels[i].id);
    const std::vector<std::string> t = texts(g);
    EXPECT_TRUE(has(t, panels[i].heading));
    EXPECT_TRUE(has(t, panels[i].title));
    EXPECT_TRUE(has(t, "not drawn: the 0 Hz line"));

    // The frame where the layout puts it, and the curve inside it.
    const XmlElement* frame = find_class(g, "rect", "frame");
    ASSERT_NE(frame, nullptr);
    // The expected rect position is the layout's whole-unit edge plus 0.5; halves are exact in
    // binary, so comparing the parsed doubles with EXPECT_EQ is exact.
    const double left = plot::layout::kFrameLeft + 0.5;
    const double top = plot::layout::frame_top(i) + 0.5;
    EXPECT_EQ(std::stod(*frame->attr("x")), left);
    EXPECT_EQ(std::stod(*frame->attr("y")), top);
    const XmlElement* curve = find_class(g, "polyline", "curve");
    ASSERT_NE(curve, nullptr);
    // points holds whitespace-separated "x,y" pairs; comma swallows each separator, and the loop
    // stops at the end or at the first pair that does not parse.
    std::istringstream pts(*curve->attr("points"));
    double x = 0, y = 0;
    char comma = 0;
    int n = 0;
    while (pts >> x >> comma >> y) {
      ++n;
      // Each point must lie inside the frame: left to left + kPlotWidth across, top to top +
      // kPanelHeight down.
      ASSERT_GE(x, left);
      ASSERT_LE(x, left + plot::layout::kPlotWidth);
      ASSERT_GE(y, top);
      ASSERT_LE(y, top + plot::layout::kPanelHeight);
    }
    // More than 500 points of the 8192 lines must be drawn.
    EXPECT_GT(n, 500);

    // Value labels are decades.
    const XmlElement* values = find_class(g, "g", "value-labels");
    ASSERT_NE(values, nullptr);
    EXPECT_GE(values->children.size(), 2u);
    // A decade label is 1, starts with 10, is a decimal such as 0.01, or is in 1e notation.
    for (const XmlElement& l : values->children) {
      EXPECT_TRUE(l.text == "1" || l.text.rfind("10", 0) == 0 || l.text.rfind("0.", 0) == 0 ||
                  l.text.rfind("1e", 0) == 0)
          << l.text;
    }
  }

  // df = 1 / (16383 x 0.0001 s), about 0.61 Hz, up to about 5000 Hz.
  const XmlElement* freq = find_class(*groups[2], "g", "frequency-labels");
  ASSERT_NE(freq, nullptr);
  // From about 0.61 Hz to about 5000 Hz the decades inside are 1, 10, 100 and 1000.
  EXPECT_EQ(texts(*freq), (std::vector<std::string>{"1", "10", "100", "1000"}));
  EXPECT_TRUE(has(texts(*groups[2]), "Frequency (Hz)"));

  // The PSD's rms is the record's own, mean removed (Parseval), less the one
  // bin at half the sample rate that the files leave out.
  const XmlElement* rms = find_class(*groups[1], "text", "rms");
  ASSERT_NE(rms, nullptr);
  const std::string prefix = "overall rms ";
  ASSERT_EQ(rms->text.rfind(prefix, 0), 0u) << rms->text;
  std::size_t used = 0;
  // used counts the characters stod consumed, so the rest must be exactly " units".
  const double shown = std::stod(rms->text.substr(prefix.size()), &used);
  EXPECT_EQ(rms->text.substr(prefix.size() + used), " units");
  // 16384 samples, the ones the files' 8192 lines came from.
  const double expected = record_rms(dir.at("random.txt"), 16384);
  // Within 0.1 % of the record's own rms.
  EXPECT_NEAR(shown, expected, 0.001 * expected);
}

TEST(PlotEndToEnd, OutputNameAndOptions) {
  TempDir dir;
  // Two lines in the result files' form; all three files get the same content.
  const std::string line = "  0.000000e+000  1.000000e+000 \r\n  5.000000e-001  2.000000e+000 \r\n";
  for (const char* f : {"quarn.out", "fft.out", "psd.out"}) write_file(dir.at(f), line);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out_starts;
    const char* err_starts;
  };
  // Each case: arguments, exit status, and the prefixes stdout and stderr must start with; an
  // empty prefix matches anything. Usage errors give 2, a file that cannot be created 1.
  const Case cases[] = {
      {{"pic.svg"}, 0, "quarn-plot: wrote pic.svg (FFT magnitude, PSD and ESD of 2 lines)\n", ""},
      {{"--help"}, 0, "Draws PSDs and spectra of quarn and quarn-psd", ""},
      {{"-x"}, 2, "", "quarn-plot: unrecognized option '-x'\nTry "},
      {{"a.svg", "b.svg"}, 2, "", "quarn-plot: b.svg: one output name at most\nTry "},
      {{"no/such/dir/x.svg"}, 1, "",
       "quarn-plot: cannot create a file in the folder of no/such/dir/x.svg: No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QUARN_PLOT_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(argv, dir.path(), "", 30000);
    // c.args[0] labels the case, so each case has at least one argument.
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
  }
  // pic.svg, written by the first case, must be a valid page; spectra.svg, the default name, must
  // never appear, since each case named an output or stopped before writing.
  EXPECT_EQ(plottest::page_error(read_file(dir.at("pic.svg"))), "");
  EXPECT_FALSE(file_exists(dir.at("spectra.svg")));
}

TEST(PlotEndToEnd, FolderOfResultFiles) {
  // A folder as quarn-psd --whole writes one: the page's title names it, and
  // so does a message about its files.
  TempDir dir;
  ASSERT_EQ(run_program({"mkdir", "rec"}, dir.path(), "", 10000).status, 0);
  const std::string three = "  0.000000e+000  1.000000e+000 \r\n  5.000000e-001  2.000000e+000 \r\n"
                            "  1.000000e+000  4.000000e+000 \r\n";
  // Three lines at 0, 0.5 and 1 Hz in each file under rec/.
  for (const char* f : {"quarn.out", "fft.out", "psd.out"}) write_file(dir.at(std::string("rec/") + f), three);
  // A folder as first argument: the three files are read from it, and rec.svg is the output.
  RunResult r = run_program({QUARN_PLOT_EXE, "rec", "rec.svg"}, dir.path(), "", 30000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(plottest::page_error(read_file(dir.at("rec.svg"))), "");
  EXPECT_EQ(r.out, "quarn-plot: wrote rec.svg (FFT magnitude, PSD and ESD of 3 lines)\n");
  // The title names the folder instead of the last run.
  EXPECT_NE(read_file(dir.at("rec.svg")).find("<title>Spectra of rec: fft.out, psd.out, quarn.out (3 lines each)</title>"),
            std::string::npos);

  // Against a profile, the folder's psd.out is the record: lines 0.5 and
  // 1 Hz of 2 and 4 against a flat 2: 1 of 2 lines within, +3.01 dB.
  write_file(dir.at("flat.txt"), "0.5 2\n1 2\n");
  r = run_program({QUARN_PLOT_EXE, "--profile", "flat.txt", "rec", "rec.svg"}, dir.path(), "", 30000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(plottest::page_error(read_file(dir.at("rec.svg"))), "");
  // Only the start of the verdict line is compared; the text after it is not fixed here.
  EXPECT_EQ(r.out.rfind("rec/psd.out: FAIL: 50.0% of 2 lines from 0.5 to 1 Hz within -3/+3 dB (1 above, "
                        "by up to 0.01 dB); lowest 0.00 dB at 0.5 Hz, highest +3.01 dB at 1 Hz;", 0),
            0u)
      << r.out;

  // Without psd.out the folder's run fails with status 1, naming the folder and the missing file.
  ASSERT_EQ(std::remove(dir.at("rec/psd.out").c_str()), 0);
  r = run_program({QUARN_PLOT_EXE, "rec", "rec.svg"}, dir.path(), "", 30000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quarn-plot: rec: cannot read psd.out: No such file or directory", 0), 0u) << r.err;
}

TEST(PlotEndToEnd, BadFilesLeaveThePictureAlone) {
  const std::string good = "  0.000000e+000  1.000000e+000 \r\n  5.000000e-001  2.000000e+000 \r\n";
  struct Case {
    const char* what;
    const char* psd;  // nullptr: missing
    const char* message;
  };
  // Each case gives psd.out's content (nullptr: no file) beside a good quarn.out and fft.out, and
  // the exact stderr message expected.
  const Case cases[] = {
      {"missing", nullptr,
       "quarn-plot: cannot read psd.out: No such file or directory (run quarn in this directory "
       "first)\n"},
      {"empty", "", "quarn-plot: psd.out is empty: the last run wrote no spectrum lines\n"},
      {"malformed", "  0.000000e+000  1.000000e+000 \r\nabc\r\n",
       "quarn-plot: psd.out, line 2: expected a frequency and a value, found \"abc\"\n"},
      {"short", "  0.000000e+000  1.000000e+000 \r\n",
       "quarn-plot: the files differ in length: quarn.out has 2 lines, fft.out 2, psd.out 1 (a run "
       "still writing them, a run that could not write one completely, or files from different "
       "runs?)\n"},
      // A PSD below zero has no rms: no "nan" on the page.
      {"negative", "  0.000000e+000  1.000000e+000 \r\n  5.000000e-001 -2.500000e-001 \r\n",
       "quarn-plot: psd.out:2: a negative PSD, -0.25: a PSD is a mean square, never below zero; no "
       "rms can be computed from this file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory per case, so one case's files never reach the next.
    TempDir dir;
    write_file(dir.at("quarn.out"), good);
    write_file(dir.at("fft.out"), good);
    if (c.psd != nullptr) write_file(dir.at("psd.out"), c.psd);
    // An earlier page's text must survive each failure unchanged, and no spectra.svg.tmp may be
    // left.
    write_file(dir.at("spectra.svg"), "the picture of an earlier run");
    const RunResult r = run_program({QUARN_PLOT_EXE}, dir.path(), "", 30000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(read_file(dir.at("spectra.svg")), "the picture of an earlier run");
    EXPECT_FALSE(file_exists(dir.at("spectra.svg.tmp")));
  }
}

}  // namespace

namespace {

// Every number in the page's attributes is finite: no "nan" or "inf" among
// the coordinates.
bool finite_attributes(const XmlElement& root) {
  // all_below gives the elements under root, so root is added for its own attributes, width and
  // height among them.
  std::vector<const XmlElement*> all = all_below(root);
  all.push_back(&root);
  for (const XmlElement* e : all) {
    for (const auto& [key, value] : e->attrs) {
      // class, id and font-family hold names, not numbers, so they are not searched.
      if (key == "class" || key == "id" || key == "font-family") continue;
      // A plain substring search: any value containing "nan" or "inf" fails the page.
      if (value.find("nan") != std::string::npos || value.find("inf") != std::string::npos) {
        return false;
      }
    }
  }
  return true;
}

TEST(PlotEndToEnd, ExtremeValuesAndNamesGiveAWellFormedPageOrAnError) {
  // A record at level 1 from 20 to 1000 Hz, for the cases that vary options rather than values.
  const std::string flat = "frequency_hz,psd\n20,1\n1000,1\n";
  struct Case {
    const char* what;
    std::string file;     // its name and content
    std::string content;
    std::vector<std::string> args;
    int status;
    const char* err_part;  // a part of the message, "" when none is expected
  };
  // Each case: a file name and content, extra options, expected status, and a part of stderr.
  // Status 0 cases must give a parsable page with finite attributes; the others must give no page.
  const Case cases[] = {
      {"subnormal value", "a.csv", "frequency_hz,psd\n1,1\n2,5e-324\n", {}, 0, ""},
      {"largest values", "a.csv", "frequency_hz,psd\n1,1e308\n2,1e308\n", {}, 0, ""},
      {"306 decades", "a.csv", "frequency_hz,psd\n1,1e306\n2,1\n", {}, 0, ""},
      {"frequencies 1e-320 to 1e308", "a.csv", "frequency_hz,psd\n1e-320,1\n1e308,2\n", {}, 0, ""},
      {"subnormal profile", "a.csv", flat, {"--profile", "p.txt"}, 1,
       "p.txt:1: the PSD is too small to compute with"},
      {"profile rms beyond a double", "a.csv", flat, {"--profile", "q.txt"}, 1,
       "q.txt: the profile's rms is beyond the range of a double"},
      {"view narrower than a double resolves", "a.csv", flat,
       {"--fmin", "100", "--fmax", "100.00000000000001"}, 2, "too close together"},
      {"lines too close together", "a.csv", "frequency_hz,psd\n100,1\n100.00000000000001,2\n", {},
       1, "too close together"},
      {"control characters in the title", "a.csv", flat, {"--title", "a\x01" "b\x1b[31m\x7f"}, 0, ""},
      {"a file name that is not UTF-8", "caf\xe9.psd.csv", flat, {}, 0, ""},
      {"a title that is not UTF-8", "a.csv", flat, {"--title", "\xff\xfe<&>\xc3"}, 0, ""},
      {"a surrogate and a non-character", "a.csv", flat, {"--title", "\xed\xa0\x80 \xef\xbf\xbf"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir.at(c.file), c.content);
    // Both profiles are written in every case: p.txt starts with a subnormal level, and q.txt
    // spans 1e-300 to 1e300, so its rms overflows.
    write_file(dir.at("p.txt"), "20 4.9e-324\n1000 1e300\n");
    write_file(dir.at("q.txt"), "20 1e-300\n1000 1e300\n");
    std::vector<std::string> argv = {QUARN_PLOT_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The input, then the output name, after any options.
    argv.push_back(c.file);
    argv.push_back("page.svg");
    const RunResult r = run_program(argv, dir.path(), "", 20000);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty err_part is found at position 0 of any stderr, so it checks nothing.
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    if (c.status != 0) {
      // A failed run must leave no page.svg.
      EXPECT_FALSE(file_exists(dir.at("page.svg")));
      continue;
    }
    XmlElement root;
    ASSERT_EQ(plottest::parse_xml(read_file(dir.at("page.svg")), root), "");
    EXPECT_TRUE(finite_attributes(root));
  }
}

TEST(PlotEndToEnd, TitleEscapesAreVisible) {
  TempDir dir;
  write_file(dir.at("a.csv"), "frequency_hz,psd\n20,1\n1000,1\n");
  // The title holds a control byte, a stray byte that is not UTF-8, and a valid UTF-8 sequence.
  const RunResult r = run_program({QUARN_PLOT_EXE, "--title", "t\x01\xe9 caf\xc3\xa9", "a.csv", "p.svg"},
                                  dir.path(), "", 20000);
  ASSERT_EQ(r.status, 0) << r.err;
  XmlElement root;
  ASSERT_EQ(plottest::parse_xml(read_file(dir.at("p.svg")), root), "");
  // A control character and a stray byte as their values; UTF-8 as it is.
  EXPECT_TRUE(has(texts(root), "t\\x01\\xE9 caf\xc3\xa9"));
}

}  // namespace

namespace {

// A PSD file of quarn-psd's form: -6 dB/octave (400/f^2) on lines 10 Hz
// apart from 0 to `top` Hz, one column per channel times its factor.
std::string falling_psd(const std::string& header, const std::vector<double>& factors, int top,
                        double edge_factor = 1.0) {
  // At 20 Hz, 400 / 400 = 1, and at 2000 Hz, 400 / 4e6 = 1e-4, so a factor of 1 lies exactly on
  // fall.txt's profile.
  std::string s = header + "\n";
  for (int f = 0; f <= top; f += 10) {
    s += std::to_string(f);
    for (const double k : factors) {
      // 0 Hz gets 0 instead of a division by zero; edge_factor multiplies only the 2000 Hz line.
      const double p = f == 0 ? 0.0 : 400.0 / (f * f) * k * (f == 2000 ? edge_factor : 1.0);
      char buf[40];
      // %.17g prints enough digits that each double reads back unchanged.
      std::snprintf(buf, sizeof buf, ",%.17g", p);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

TEST(PlotEndToEnd, ChannelsParamsAndTheSummaryFile) {
  TempDir dir;
  // The profile, 1 at 20 Hz and 1e-4 at 2000 Hz, falls like falling_psd with a factor of 1.
  write_file(dir.at("fall.txt"), "20 1\n2000 1e-4\n");
  // Two channels, one of a name CSV must quote; its params file gives g.
  write_file(dir.at("two.psd.csv"), falling_psd("frequency_hz,\"x,1\",y", {1.0, 4.0}, 2500));
  // Params rows match the CSV's channels by name, the quoted "x,1" included, and give the unit g.
  write_file(dir.at("two.psd.params.csv"),
             "channel,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,df_hz,average\n"
             "\"x,1\",g,5000,100000,hann,500,0.5,250,399,798,10,mean\n"
             "y,g,5000,100000,hann,500,0.5,250,399,798,10,mean\n");
  // Half the band, and a line 10 dB strong at 2000 Hz, of the same analysis.
  write_file(dir.at("half.psd.csv"), falling_psd("frequency_hz,psd", {1.0}, 1000));
  write_file(dir.at("edge.psd.csv"), falling_psd("frequency_hz,psd", {1.0}, 2500, 10.0));
  for (const char* name : {"half.psd.params.csv", "edge.psd.params.csv"}) {
    write_file(dir.at(name),
               "channel,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,df_hz,average\n"
               "psd,g,5000,100000,hann,500,0.5,250,399,798,10,mean\n");
  }
  // --check with a view from 25 to 1990 Hz and a summary CSV, over four records: two channels of
  // one file and two one-channel files.
  const RunResult r =
      run_program({QUARN_PLOT_EXE, "--profile", "fall.txt", "--check", "--fmin", "25", "--fmax",
                   "1990", "--summary", "sum.csv", "two.psd.csv", "half.psd.csv", "edge.psd.csv",
                   "page.svg"},
                  dir.path(), "", 30000);
  // Exit status 1 because records fail, with nothing on stderr.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("two.psd.csv: x,1: pass: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("half.psd.csv: FAIL: covers 0 to 1000 Hz of 20 to 2000 Hz; "), std::string::npos)
      << r.out;
  // The last 21 characters: a newline, then "1 of 4 records pass" and its newline.
  EXPECT_EQ(r.out.substr(r.out.size() - 21), "\n1 of 4 records pass\n") << r.out;

  // The summary, as Python's csv module reads it.
  const RunResult py = run_program(
      {"/usr/bin/python3", "-c",
       "import csv,sys\n"
       "for row in csv.DictReader(open('sum.csv', newline='')):\n"
       "  print('|'.join([row['file'], row['channel'], row['lines'], row['verdict'], row['reason'],"
       " '%.2f' % float(row['rms_db']) if row['rms_db'] else '-', '%.3g' % float(row['outside_pct'])]))\n"},
      dir.path(), "", 30000);
  ASSERT_EQ(py.status, 0) << py.err;
  // -6 dB/octave at 10 Hz lines: +0.17 dB (the band tests work it out); y
  // is 4 times as strong: +6.02 dB more. The 2000 Hz line's 5 Hz are 5 of
  // 1980 Hz of band: 0.253%.
  EXPECT_EQ(py.out,
            "two.psd.csv|x,1|199|pass||0.17|0\n"
            "two.psd.csv|y|199|fail|100.0% of the band outside -3/+3 dB (0% allowed); rms +6.19 dB (1 dB allowed)|6.19|100\n"
            "half.psd.csv|psd|99|fail|covers 0 to 1000 Hz of 20 to 2000 Hz|0.13|0\n"
            "edge.psd.csv|psd|199|fail|0.3% of the band outside -3/+3 dB (0% allowed)|0.17|0.253\n");

  // The page: units from the params files, the parameters, the names, and
  // the lines outside the view counted at its edges.
  XmlElement root;
  ASSERT_EQ(plottest::parse_xml(read_file(dir.at("page.svg")), root), "");
  const std::vector<std::string> t = texts(root);
  // The unit g from the params files makes the axis PSD (g^2/Hz).
  EXPECT_TRUE(has(t, "PSD (g^2/Hz)"));
  EXPECT_TRUE(has(t, "analysis: hann, df 10 Hz, nperseg 500, 399 segments (798 dof), rate 5000 Hz, "
                     "100000 samples"))
      << read_file(dir.at("page.svg"));
  // y is outside everywhere: its 20 Hz line left of the view, its 2000 Hz
  // line and edge's right of it.
  EXPECT_TRUE(has(t, "\xe2\x97\x80 1 outside"));
  EXPECT_TRUE(has(t, "2 outside \xe2\x96\xb6"));
  // Legend names joined with "|"; each starts with a space, as the expected string shows.
  const XmlElement* legend = find_class(root, "g", "legend");
  ASSERT_NE(legend, nullptr);
  std::string names;
  for (const XmlElement* e : all_below(*legend)) {
    const std::string* c = e->attr("class");
    if (c != nullptr && *c == "name") names += e->text + "|";
  }
  // Failing records first.
  EXPECT_EQ(names, " two.psd.csv: y| half.psd.csv| edge.psd.csv| two.psd.csv: x,1|");

  // --units names the unit whatever the files say.
  const RunResult u = run_program({QUARN_PLOT_EXE, "--units", "m/s^2", "two.psd.csv", "u.svg"},
                                  dir.path(), "", 30000);
  ASSERT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(plottest::page_error(read_file(dir.at("u.svg"))), "");
  EXPECT_NE(read_file(dir.at("u.svg")).find(">PSD (m/s^2^2/Hz)<"), std::string::npos);
}

TEST(PlotEndToEnd, RuleOptionErrors) {
  TempDir dir;
  write_file(dir.at("fall.txt"), "20 1\n2000 1e-4\n");
  write_file(dir.at("a.psd.csv"), falling_psd("frequency_hz,psd", {1.0}, 2500));
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // Each case must exit 2 with stderr starting with err, write neither spectra.svg nor p.svg, and
  // leave a.psd.csv as it was, even when --summary names it.
  const Case cases[] = {
      {{"--band", "20:100", "a.psd.csv"}, "quarn-plot: --band needs a --profile to check against\n"},
      {{"--profile", "fall.txt", "--band", "10:100", "a.psd.csv"},
       "quarn-plot: --band 10:100: reaches beyond the profile's band, 20 to 2000 Hz\n"},
      {{"--profile", "fall.txt", "--band", "100-200", "a.psd.csv"},
       "quarn-plot: --band 100-200: must be F1:F2 in Hz\n"},
      {{"--profile", "fall.txt", "--band", "200:100", "a.psd.csv"},
       "quarn-plot: --band 200:100: must have 0 < F1 < F2\n"},
      {{"--profile", "fall.txt", "--allow", "101", "a.psd.csv"}, "quarn-plot: --allow 101: must be from 0 to 100\n"},
      {{"--summary", "s.csv", "a.psd.csv"}, "quarn-plot: --summary needs a --profile to check against\n"},
      {{"--profile", "fall.txt", "--summary", "a.psd.csv", "a.psd.csv"},
       "quarn-plot: --summary a.psd.csv: is the input a.psd.csv\n"},
      {{"--profile", "fall.txt", "--summary", "p.svg", "a.psd.csv", "p.svg"},
       "quarn-plot: p.svg: is the picture p.svg itself\n"},
  };
  for (const Case& c : cases) {
    // The second-to-last argument labels the case; each case has at least two.
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    // a.psd.csv is read before each run and compared after it.
    const std::string before = read_file(dir.at("a.psd.csv"));
    std::vector<std::string> argv = {QUARN_PLOT_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(argv, dir.path(), "", 30000);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_FALSE(file_exists(dir.at("spectra.svg")));
    EXPECT_FALSE(file_exists(dir.at("p.svg")));
    EXPECT_EQ(read_file(dir.at("a.psd.csv")), before);
  }
}

}  // namespace
