// A clamped cubic spline through n points with strictly increasing abscissae.
// The end slopes come from the cubic through the first (last) four points, the
// parabola through three, or the line through two. The caller provides every
// array; nothing is allocated.
#pragma once

#include <cstdint>

namespace tarnwell {

// Fits the spline. beta, gamma and delta (n doubles each) receive the pieces'
// coefficients: piece k is y[k] + beta[k] t + gamma[k] t^2 + delta[k] t^3 with
// t = u - x[k]. Returns 0, -1 when n <= 1, -2 when the abscissae do not
// strictly increase (the arrays then hold workspace values only).
int SplineFit(int n, const double* x, const double* y, double* beta, double* gamma, double* delta);

// Evaluates the fitted spline at u, extrapolating the end pieces outside the
// points. Returns 0 inside [x[0], x[n-1]], 1 below x[0] or for a NaN, 2 above
// x[n-1], -1 when n <= 1 (interval and value then untouched).
int SplineEval(int n, const double* x, const double* y, const double* beta, const double* gamma,
               const double* delta, double u, int& interval, double& value);

// Where SplineEval's search begins: the interval of the last evaluation inside
// the points, shared by every call.
int SplineLastInterval();
void ResetSplineLastInterval();

// Bits per pixel that a file of `kbytes` KBytes would have for `pixelCount`
// pixels: ((kbytes * 1024.0) / P) * 8.0, in double arithmetic.
double TargetBitsPerPixel(int kbytes, int64_t pixelCount);

// The quality the spline through a rate curve of `n` points gives for
// `targetBitsPerPixel`, held to 0..100 and truncated; -1 when the curve
// cannot be fitted (a flat curve, or NaNs from an empty sample).
int QualityFromCurve(int n, const double* bitsPerPixel, const double* quality, double targetBitsPerPixel);

}  // namespace tarnwell
