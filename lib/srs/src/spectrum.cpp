#include "spectrum.h"

#include <cmath>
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
  auto build = [&](std::vector<FilterGroup>& groups, Response r) {
    groups.assign(setup.channels * ngroups_, FilterGroup{});
    for (unsigned ch = 0; ch < setup.channels; ++ch) {
      for (std::size_t k = 0; k < nf; ++k) {
        groups[ch * ngroups_ + k / kLanes].c[k % kLanes] =
            sdof_coefficients(r, setup.freqs[k], setup.zeta, setup.rate);
      }
    }
    for (unsigned ch = 0; ch < setup.channels; ++ch) {
      for (std::size_t g = 0; g < ngroups_; ++g) {
        jobs_.push_back({&groups[ch * ngroups_ + g], ch, g * kLanes,
                         r == Response::kRelativeDisplacement});
      }
    }
  };
  build(accel_, Response::kAbsoluteAcceleration);
  if (setup.pseudo_velocity) build(disp_, Response::kRelativeDisplacement);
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

void Spectrum::feed(const std::vector<const double*>& x, std::size_t n) {
  if (n == 0) return;
  parallel([&](const Job& j) { run_group(*j.group, x[j.channel], n); });
}

void Spectrum::finish() {
  const std::size_t nf = setup_.freqs.size();
  parallel([&](const Job& j) {
    std::vector<Extremes>& out = j.displacement ? disp_out_ : accel_out_;
    for (std::size_t l = 0; l < kLanes && j.first + l < nf; ++l) {
      const std::size_t k = j.first + l;
      Extremes& e = out[j.channel * nf + k];
      e.primary_hi = j.group->hi[l];
      e.primary_lo = j.group->lo[l];
      tail_extremes(*j.group, l, setup_.freqs[k], setup_.zeta, setup_.rate,
                    tail_samples(setup_.freqs[k], setup_.zeta, setup_.rate), e.residual_hi,
                    e.residual_lo);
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
