// The text of CSV results: fields quoted where CSV needs it, and numbers that
// read back to the same double.
#pragma once

#include <string>

// A CSV field: as it is, or double-quoted with its quotes doubled when it
// holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

// The shortest text that reads back to the same double.
std::string shortest(double v);
