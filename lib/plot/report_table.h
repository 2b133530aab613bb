// The table pages of a PDF report: every record checked against the profile,
// one row each (name, channel, verdict, share outside, worst excursion and
// where, band rms against the profile's), under the rules and the analysis
// parameters, as many pages as the rows need.
#pragma once

#include <string>
#include <vector>

#include "report_page.h"

namespace plot {

// The pages, each an SVG document `width` x `height` pixels, of the records
// and their verdicts (one per record) against `check`. `title` heads each.
std::vector<std::string> render_table_pages(const std::vector<Record>& records, const ProfileCheck& check,
                                            const std::vector<Verdict>& verdicts, const std::string& title,
                                            int width, int height);

}  // namespace plot
