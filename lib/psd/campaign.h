// One PSD of many files, and results combined exactly.
//
// A campaign averages every channel over all the segments of all its files,
// each file cut into segments on its own (its last part shorter than a
// segment left out, as within one file), or takes their envelope (the
// largest periodogram at each line). The files must agree on their channels,
// units and rate (within one part in a million; the result takes the
// smallest). A file's sum of |X_k|^2 at each line is one double; the
// campaign's is their exact sum, rounded once (exact_sum.h), and its degrees
// of freedom are K^2 / sum(K_f^2 / nu_f) over the files (K_f segments and nu_f
// degrees of freedom each, K in all): the sum of the files' when they give
// equal numbers of segments. So a campaign's result does not depend on the
// order of its files, and a merge of results that keep their exact sums
// (--mergeable, and every campaign's and merge's) gives, bit for bit, what
// one campaign of all their files gives.
//
// Memory does not grow with the number of files or their length: a file at
// a time on each thread, its sums added in as it ends. The median of all the
// segments would need every periodogram at once: it is refused.
#pragma once

#include <string>
#include <vector>

#include "analysis.h"

namespace psd {

struct Campaign {
  std::string name;       // the results NAME.psd.csv, ... in Options::out_dir or here
  bool envelope = false;  // --average max
  std::string summary;    // --summary FILE.csv, or empty
  bool quiet = false;     // no summary line
  unsigned threads = 1;   // files read at once
};

// The results of a campaign or a merge: NAME.psd.csv, its parameters and its
// exact sums.
std::vector<std::string> campaign_results(const Campaign& c, const Options& opt);

// The campaign of files: writes its results, prints its summary line and the
// files' notes. Returns the exit status (1 when a file failed or differs from
// the first: nothing is written then).
int run_campaign(const std::vector<std::string>& files, const Options& opt, const Campaign& c,
                 const char* program);

// The merge of earlier results (RESULT.psd.csv, each with its parameters and
// exact sums): the result of a campaign of all their files. Parameters that
// differ between two results are refused naming both. Returns the exit
// status.
int run_merge(const std::vector<std::string>& results, const Options& opt, const Campaign& c,
              const char* program);

}  // namespace psd
