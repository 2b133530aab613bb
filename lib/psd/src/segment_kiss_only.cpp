// A build without FFTW: every segment through the KISS FFT header.
#include "segment_fft.h"

namespace psd {

std::unique_ptr<SegmentFft> make_fftw_fft(std::size_t) { return nullptr; }
std::unique_ptr<SegmentFft> make_segment_fft(std::size_t n) { return make_kiss_fft(n); }

}  // namespace psd
