#include "trig.h"

#include <bit>
#include <cstdint>

// The classic polynomial kernels on [-pi/4, pi/4] with a reduction by pi/2
// held in three parts, 33 + 33 + 33 bits and a tail, so that the reduced
// argument keeps its full precision even beside a multiple of pi/2 (the
// quarter turn of every stage's table).

namespace {

constexpr double kInvPio2 = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 0x1.921fb544p+0;           // the first 33 bits of pi/2
constexpr double kPio2_1t = 0x1.0b4611a626331p-34;     // pi/2 - kPio2_1
constexpr double kPio2_2 = 0x1.0b4611a6p-34;           // the next 33 bits
constexpr double kPio2_2t = 0x1.3198a2e037073p-69;     // pi/2 - kPio2_1 - kPio2_2
constexpr double kPio2_3 = 0x1.3198a2ep-69;            // the next 33 bits
constexpr double kPio2_3t = 0x1.b839a252049c1p-104;    // what is left

int exponent(double x) { return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff); }

// sin(x + y) for |x + y| <= pi/4, y the small tail of x.
double kernel_sin(double x, double y) {
  constexpr double S1 = -1.66666666666666324348e-01;
  constexpr double S2 = 8.33333333332248946124e-03;
  constexpr double S3 = -1.98412698298579493134e-04;
  constexpr double S4 = 2.75573137070700676789e-06;
  constexpr double S5 = -2.50507602534068634195e-08;
  constexpr double S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * x;
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x + y| <= pi/4.
double kernel_cos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02;
  constexpr double C2 = -1.38888888888741095749e-03;
  constexpr double C3 = 2.48015872894767294178e-05;
  constexpr double C4 = -2.75573143513906633035e-07;
  constexpr double C5 = 2.08757232129817482790e-09;
  constexpr double C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double u = 1.0 - hz;
  return u + (((1.0 - u) - hz) + (z * r - x * y));
}

}  // namespace

void cos_sin(double x, double& c, double& s) {
  const bool negative = x < 0.0;
  const double t = negative ? -x : x;
  int n = 0;
  double y0 = t;
  double y1 = 0.0;
  if (t > 0x1.921fb54442d18p-1) {  // beyond pi/4: reduce by multiples of pi/2
    n = static_cast<int>(t * kInvPio2 + 0.5);
    const double fn = n;
    double r = t - fn * kPio2_1;  // exact: fn has few bits, kPio2_1 33
    double w = fn * kPio2_1t;
    y0 = r - w;
    const int e = exponent(t);
    if (e - exponent(y0) > 16) {  // cancellation: take in the next part of pi/2
      double u = r;
      w = fn * kPio2_2;
      r = u - w;
      w = fn * kPio2_2t - ((u - r) - w);
      y0 = r - w;
      if (e - exponent(y0) > 49) {
        u = r;
        w = fn * kPio2_3;
        r = u - w;
        w = fn * kPio2_3t - ((u - r) - w);
        y0 = r - w;
      }
    }
    y1 = (r - y0) - w;
  }
  const double ks = kernel_sin(y0, y1);
  const double kc = kernel_cos(y0, y1);
  switch (n & 3) {
    case 0: c = kc; s = ks; break;
    case 1: c = -ks; s = kc; break;
    case 2: c = -kc; s = -ks; break;
    default: c = ks; s = -kc; break;
  }
  if (negative) s = -s;
}
