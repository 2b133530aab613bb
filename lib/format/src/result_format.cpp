/*
 * Classifies result names by their endings and derives the name of the params file beside a
 * result. Only the PSD and SRS endings are consulted, so a ".frf.csv" name is kNone and gets ""
 * from params_path.
 */
#include "result_format.h"

#include <cstring>

namespace result_format {

namespace {

bool ends_with(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

Kind result_kind(const std::string& name) {
  if (ends_with(name, kPsdEnding)) return Kind::kPsd;
  if (ends_with(name, kSrsEnding)) return Kind::kSrs;
  return Kind::kNone;
}

std::string params_path(const std::string& result) {
  const Kind k = result_kind(result);
  if (k == Kind::kNone) return "";
  const char* ending = k == Kind::kPsd ? kPsdEnding : kSrsEnding;
  const char* params = k == Kind::kPsd ? kPsdParamsEnding : kSrsParamsEnding;
  // The ending is stripped and the params ending is put in its place. For example, "run.psd.csv"
  // loses its eight-character ".psd.csv" and becomes "run.psd.params.csv".
  return result.substr(0, result.size() - std::strlen(ending)) + params;
}

bool is_params_file(const std::string& name) {
  return ends_with(name, kPsdParamsEnding) || ends_with(name, kSrsParamsEnding);
}

}  // namespace result_format
