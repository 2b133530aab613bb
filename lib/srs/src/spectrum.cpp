#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>

namespace srs {

double tail_samples(double fn, double zeta, double rate) {
  const double fd = fn * std::sqrt(1 - zeta * zeta);
  return std::ceil(rate / fd) + 2;
}

Spectrum::Spectrum(const SpectrumSetup& setup) : setup_(setup) {
  const std::size_t nf = setup.freqs.size();
  ngroups_ = (nf + kLanes - 1) / kLanes;
  auto build = [&](std::vector<FilterGroup>& groups, std::vector<Parts>& parts, Response r) {
    groups.assign(setup.channels * ngroups_, FilterGroup{});
    parts.assign(setup.channels * ngroups_, Parts{});
    for (unsigned ch = 0; ch < setup.channels; ++ch) {
      for (std::size_t k = 0; k < nf; ++k) {
        groups[ch * ngroups_ + k / kLanes].c[k % kLanes] =
            sdof_coefficients(r, setup.freqs[k], setup.zeta, setup.rate);
      }
    }
    for (unsigned ch = 0; ch < setup.channels; ++ch) {
      for (std::size_t g = 0; g < ngroups_; ++g) {
        jobs_.push_back({&groups[ch * ngroups_ + g], &parts[ch * ngroups_ + g], ch, g * kLanes,
                         r == Response::kRelativeDisplacement});
      }
    }
  };
  build(accel_, accel_parts_, Response::kAbsoluteAcceleration);
  if (setup.pseudo_velocity) build(disp_, disp_parts_, Response::kRelativeDisplacement);
  accel_out_.resize(setup.channels * nf);
  disp_out_.resize(setup.pseudo_velocity ? setup.channels * nf : 0);
}

// Runs f(job) for every job, the jobs dealt out in turn to the threads (the
// caller's among them): each job costs the same per block.
template <class F>
void Spectrum::parallel(F&& f) {
  const std::size_t nt = std::min<std::size_t>(setup_.threads, jobs_.size());
  auto share = [&](std::size_t t) {
    for (std::size_t j = t; j < jobs_.size(); j += nt) f(jobs_[j]);
  };
  std::vector<std::thread> others;
  std::size_t started = 1;
  try {
    others.reserve(nt - 1);
    for (; started < nt; ++started) others.emplace_back(share, started);
  } catch (const std::system_error&) {
    // No more threads to be had (a limit of the system or of memory): the
    // shares of those not started are this thread's.
  } catch (const std::bad_alloc&) {
  }
  share(0);
  for (std::size_t t = started; t < nt; ++t) share(t);
  for (std::thread& t : others) t.join();
}

void Spectrum::run(const Job& j, const double* x, std::size_t n) const {
  const PulseSpan whole{0, UINT64_MAX - 1};
  const PulseSpan& span = setup_.pulses.empty() ? whole : setup_.pulses[j.channel];
  // The ends of the parts before and during the pulse: samples [0, first),
  // then [first, last].
  const std::uint64_t ends[2] = {span.first, span.last + 1};
  std::size_t i = 0;
  for (;;) {
    Parts& p = *j.parts;
    const std::uint64_t at = fed_ + i;
    if (p.closed < 2 && at == ends[p.closed]) {
      // A part ends here: its extremes kept, the next part's start from rest.
      for (std::size_t l = 0; l < kLanes; ++l) {
        p.hi[p.closed][l] = j.group->hi[l];
        p.lo[p.closed][l] = j.group->lo[l];
        j.group->hi[l] = j.group->lo[l] = 0;
      }
      ++p.closed;
      continue;
    }
    if (i == n) break;
    const std::uint64_t to = p.closed < 2 ? std::min<std::uint64_t>(ends[p.closed], fed_ + n) : fed_ + n;
    const auto m = static_cast<std::size_t>(to - at);
    run_group(*j.group, x + i, m);
    i += m;
  }
}

void Spectrum::feed(const std::vector<const double*>& x, std::size_t n) {
  if (n == 0) return;
  parallel([&](const Job& j) { run(j, x[j.channel], n); });
  fed_ += n;
}

void Spectrum::finish() {
  const std::size_t nf = setup_.freqs.size();
  parallel([&](const Job& j) {
    std::vector<Extremes>& out = j.displacement ? disp_out_ : accel_out_;
    for (std::size_t l = 0; l < kLanes && j.first + l < nf; ++l) {
      const std::size_t k = j.first + l;
      Extremes& e = out[j.channel * nf + k];
      const Parts& p = *j.parts;
      // The parts the record reached; a pulse that lasts to the record's end
      // takes what is left of it.
      if (p.closed > 0) e.before_hi = p.hi[0][l], e.before_lo = p.lo[0][l];
      double& hi = p.closed > 1 ? e.residual_hi : e.primary_hi;
      double& lo = p.closed > 1 ? e.residual_lo : e.primary_lo;
      if (p.closed > 1) e.primary_hi = p.hi[1][l], e.primary_lo = p.lo[1][l];
      hi = j.group->hi[l];
      lo = j.group->lo[l];
      double tail_hi = 0, tail_lo = 0;
      tail_extremes(*j.group, l, setup_.freqs[k], setup_.zeta, setup_.rate,
                    tail_samples(setup_.freqs[k], setup_.zeta, setup_.rate), tail_hi, tail_lo);
      // NaN, outside what the recursion represents, is passed on.
      if (!(tail_hi <= e.residual_hi)) e.residual_hi = tail_hi;
      if (!(tail_lo >= e.residual_lo)) e.residual_lo = tail_lo;
    }
  });
}

std::vector<Extremes> Spectrum::acceleration(unsigned c) const {
  const std::size_t nf = setup_.freqs.size();
  return {accel_out_.begin() + static_cast<std::ptrdiff_t>(c * nf),
          accel_out_.begin() + static_cast<std::ptrdiff_t>((c + 1) * nf)};
}

std::vector<double> Spectrum::pseudo_velocity(unsigned c) const {
  const std::size_t nf = setup_.freqs.size();
  std::vector<double> pv(nf);
  for (std::size_t k = 0; k < nf; ++k) {
    pv[k] = 2 * std::numbers::pi * setup_.freqs[k] * disp_out_[c * nf + k].maximax();
  }
  return pv;
}

}  // namespace srs
