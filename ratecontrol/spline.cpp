#include "ratecontrol/spline.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "ratecontrol/byte_units.h"

namespace tarnwell {

namespace {
// Only a starting point for the search, so relaxed atomic access suffices; it
// keeps batch work on several threads free of data races.
std::atomic<int> lastInterval{0};
}  // namespace

int SplineLastInterval() { return lastInterval.load(std::memory_order_relaxed); }
void ResetSplineLastInterval() { lastInterval.store(0, std::memory_order_relaxed); }

int SplineFit(int n, const double* x, const double* y, double* beta, double* gamma, double* delta) {
    if (n <= 1) return -1;
    // beta: interval widths, gamma: chord slopes, delta: the system's diagonal.
    beta[0] = x[1] - x[0];
    if (!(beta[0] > 0)) return -2;
    gamma[0] = (y[1] - y[0]) / beta[0];
    if (n == 2) {
        beta[0] = gamma[0];
        gamma[0] = 0;
        delta[0] = 0;
        beta[1] = beta[0];
        gamma[1] = 0;
        return 0;
    }
    delta[0] = 2 * beta[0];
    for (int k = 1; k <= n - 2; ++k) {
        beta[k] = x[k + 1] - x[k];
        if (!(beta[k] > 0)) return -2;
        gamma[k] = (y[k + 1] - y[k]) / beta[k];
        delta[k] = (beta[k - 1] + beta[k]) * 2;
    }
    delta[n - 1] = beta[n - 2] * 2;

    // Slope at x[0] of the cubic through the first four points (parabola for three).
    const double T = beta[1] + beta[0];
    double p = gamma[0] - (gamma[1] - gamma[0]) * beta[0] / T;
    if (n > 3) p = p + (((gamma[2] - gamma[1]) * T / (beta[2] + beta[1])) - gamma[1] + gamma[0]) * beta[0] / (x[3] - x[0]);

    // Slope at x[n-1] of the cubic through the last four points.
    const int m = n - 1;
    const double U = gamma[m - 1] - gamma[m - 2];
    const double V = beta[m - 2] + beta[m - 1];
    double q = U * beta[m - 1] / V + gamma[m - 1];
    if (n > 3) q = q + (U - (gamma[m - 2] - gamma[m - 3]) * V / (beta[m - 3] + beta[m - 2])) * beta[m - 1] / (x[m] - x[m - 3]);

    // Right-hand side, top down.
    gamma[n - 1] = (q - gamma[n - 2]) * 3;
    for (int k = n - 2; k >= 1; --k) gamma[k] = (gamma[k] - gamma[k - 1]) * 3;
    gamma[0] = (gamma[0] - p) * 3;

    // Tridiagonal elimination without pivoting, then back substitution.
    for (int k = 0; k <= n - 2; ++k) {
        const double r = beta[k] / delta[k];
        delta[k + 1] = delta[k + 1] - r * beta[k];
        gamma[k + 1] = gamma[k + 1] - r * gamma[k];
    }
    gamma[n - 1] = gamma[n - 1] / delta[n - 1];
    for (int k = n - 2; k >= 0; --k) gamma[k] = (gamma[k] - beta[k] * gamma[k + 1]) / delta[k];

    for (int k = 0; k <= n - 2; ++k) {
        const double H = x[k + 1] - x[k];
        delta[k] = (gamma[k + 1] - gamma[k]) / (H * 3);
        beta[k] = (y[k + 1] - y[k]) / H - (delta[k] * H + gamma[k]) * H;
    }
    const double H = x[n - 1] - x[n - 2];
    beta[n - 1] = (H * delta[n - 2] * 3 + 2 * gamma[n - 2]) * H + beta[n - 2];
    return 0;
}

int SplineEval(int n, const double* x, const double* y, const double* beta, const double* gamma,
               const double* delta, double u, int& interval, double& value) {
    if (n <= 1) return -1;
    int status = 0;
    if (!(u >= x[0])) {
        interval = 0;
        status = 1;
    }
    if (u > x[n - 1]) {
        interval = n - 2;
        status = 2;
    } else if (status == 0) {
        // Held inside this spline's intervals in case the last call had more points.
        int i = lastInterval.load(std::memory_order_relaxed);
        if (i < 0 || i > n - 2) i = 0;
        int found = -1;
        if (u >= x[i]) {
            for (int j = i; j < n - 1; ++j) {
                if (u < x[j + 1]) {
                    found = j;
                    break;
                }
            }
            if (found < 0) found = n - 2;
        } else {
            for (int j = i - 1; j >= 0; --j) {
                if (u >= x[j]) {
                    found = j;
                    break;
                }
            }
            if (found < 0) found = 0;
        }
        interval = found;
        lastInterval.store(interval, std::memory_order_relaxed);
    }
    const int k = interval;
    const double t = u - x[k];
    value = ((delta[k] * t + gamma[k]) * t + beta[k]) * t + y[k];
    return status;
}

double TargetBitsPerPixel(int kbytes, int64_t pixelCount) {
    return (static_cast<double>(KBytesToBytes(kbytes)) / static_cast<double>(pixelCount)) * 8.0;
}

int QualityFromCurve(int n, const double* bitsPerPixel, const double* quality, double targetBitsPerPixel) {
    std::vector<double> beta(static_cast<size_t>(n)), gamma(static_cast<size_t>(n)), delta(static_cast<size_t>(n));
    if (SplineFit(n, bitsPerPixel, quality, beta.data(), gamma.data(), delta.data()) != 0) return -1;
    double value = 0.0;
    int interval = 0;
    // Outside the measured rates the end pieces extrapolate; the status is not needed.
    SplineEval(n, bitsPerPixel, quality, beta.data(), gamma.data(), delta.data(), targetBitsPerPixel, interval, value);
    if (value > 100) return 100;
    if (value < 0 || std::isnan(value)) return 0;
    return static_cast<int>(value);
}

}  // namespace tarnwell
