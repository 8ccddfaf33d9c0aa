/*
 * Checks a cubic spline's fit and evaluation against polynomials, slopes worked out beforehand and
 * refused input. Fit allocates the coefficient arrays and keeps the status beside them, and Eval
 * passes that bundle on to SplineEval; tests of untouched outputs call the library functions
 * directly. A piece starting at x[k] has the value y[k] + beta[k] t + gamma[k] t^2 + delta[k] t^3
 * with t = u - x[k]. The evaluator remembers an interval between calls, even across splines, so
 * the tests share that state and either reset it or prove that it does not change a result.
 */
#include "ratecontrol/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace tarnwell::test {
namespace {

struct Fitted {
    std::vector<double> x, y, beta, gamma, delta;
    int status = 0;
};

// The status is stored, not checked, so a caller asserts that it is 0 before using the
// coefficients. All three arrays get n zeroed entries, though a fit leaves the last delta
// unwritten.
Fitted Fit(const std::vector<double>& x, const std::vector<double>& y) {
    Fitted f{x, y, std::vector<double>(x.size()), std::vector<double>(x.size()), std::vector<double>(x.size())};
    f.status = SplineFit(static_cast<int>(x.size()), f.x.data(), f.y.data(), f.beta.data(), f.gamma.data(),
                         f.delta.data());
    return f;
}

int Eval(const Fitted& f, double u, int* interval, double* value) {
    return SplineEval(static_cast<int>(f.x.size()), f.x.data(), f.y.data(), f.beta.data(), f.gamma.data(),
                      f.delta.data(), u, *interval, *value);
}

struct PolynomialCase {
    const char* name;
    std::vector<double> x;
    std::function<double(double)> p;
};

TEST(SplineFit, ReproducesPolynomialsInsideAndOutsideThePoints) {
    // Uneven spacing, as a rate curve has, so the end slopes really use all their points.
    const std::vector<double> ten = {0.3, 0.5, 0.62, 0.8, 1.0, 1.3, 1.7, 2.2, 3.1, 5.0};
    // No case asks for a higher degree than its points determine: a line from two, a parabola from
    // three, a cubic from four or more.
    const PolynomialCase cases[] = {
        {"cubic, ten points", ten, [](double u) { return 2 - u + 0.5 * u * u - 0.25 * u * u * u; }},
        {"cubic, four points", {1, 2, 3.5, 4}, [](double u) { return u * u * u - 4 * u; }},
        {"cubic, five points", {-2, -1, 0.5, 1, 3}, [](double u) { return 3 + 2 * u * u * u; }},
        {"parabola, three points", {0, 1, 3}, [](double u) { return 1 + u - 2 * u * u; }},
        {"parabola, ten points", ten, [](double u) { return 7 * u * u - 3; }},
        {"line, two points", {-1, 2}, [](double u) { return 4 - 3 * u; }},
        {"line, three points", {0, 0.5, 2}, [](double u) { return 0.5 * u + 1; }},
        {"line, ten points", ten, [](double u) { return 10 + 30 * u; }},
    };
    for (const PolynomialCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y;
        for (double u : c.x) y.push_back(c.p(u));
        const Fitted f = Fit(c.x, y);
        ASSERT_EQ(f.status, 0);
        const double lo = c.x.front(), hi = c.x.back(), span = hi - lo;
        // Walks one span below the points, through them and one span above: for {0, 1, 3} from -3
        // to 6. Outside, the value must continue the end piece's polynomial rather than stop at
        // the end value.
        for (double u = lo - span; u <= hi + span; u += span / 37) {
            int interval = -1;
            double value = 0;
            const int status = Eval(f, u, &interval, &value);
            EXPECT_EQ(status, u < lo ? 1 : (u > hi ? 2 : 0)) << u;
            // The tolerance is relative for large values and stays at 1e-9 near a zero of the
            // polynomial, where a purely relative one would shrink to nothing.
            EXPECT_NEAR(value, c.p(u), 1e-9 * (1 + std::fabs(c.p(u)))) << u;
        }
    }
}

// Guards against wrong end conditions: polynomial reproduction alone would
// also pass a not-a-knot or natural spline. The expected slopes at every point
// and values at every midpoint were computed apart from this code, in exact
// rational arithmetic: the end slopes as the derivative of the Lagrange cubic
// through the first (last) four points, then the clamped spline's tridiagonal
// slope system solved by Gaussian elimination, and the results rounded to double.
TEST(SplineFit, ClampedEndsTakeTheSlopesOfTheEndCubics) {
    struct Case {
        const char* name;
        std::vector<double> x, y, slopes;
        std::vector<std::pair<double, double>> midpoints;
    };
    // The first end slope can be checked by hand: the cubic through (0,1), (1,0), (3,2), (4,5) has
    // divided differences -1, 2/3 and 0, so its slope at 0 is -1 + 2/3 * (0 - 1) = -5/3.
    const Case cases[] = {
        {"five points, up and down",
         {0, 1, 3, 4, 7},
         {1, 0, 2, 5, 3},
         {-1.6666666666666667, -0.3722677595628415, 2.5669398907103824, 2.985314207650273, -6.583333333333333},
         {{0.5, 0.33820013661202186}, {2.0, 0.265198087431694}, {3.5, 3.447703210382514}, {5.5, 7.588242827868853}}},
        {"six points of a rate curve",
         {0.31, 0.52, 0.68, 0.81, 0.95, 1.12},
         {10, 20, 30, 40, 50, 60},
         {40.65188151395048, 54.806465240045185, 72.24313112989212, 76.70137741583514, 66.4004077084561,
          49.478334582698906},
         {{0.415, 14.628442177190013},
          {0.6, 24.65126668220306},
          {0.745, 34.927553497853424},
          {0.88, 45.180266969879135},
          {1.035, 55.35959405392234}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fitted f = Fit(c.x, c.y);
        ASSERT_EQ(f.status, 0);
        // There is a slope for the last point too, although no piece starts there: the fit fills
        // beta for all n points.
        for (size_t k = 0; k < c.slopes.size(); ++k) {
            EXPECT_NEAR(f.beta[k], c.slopes[k], 1e-9 * (1 + std::fabs(c.slopes[k]))) << k;
        }
        // Slopes alone would not show a wrong gamma or delta; the values halfway between the
        // points depend on both.
        for (const auto& [u, expected] : c.midpoints) {
            int interval = -1;
            double value = 0;
            EXPECT_EQ(Eval(f, u, &interval, &value), 0);
            EXPECT_NEAR(value, expected, 1e-9 * (1 + std::fabs(expected))) << u;
        }
    }
}

TEST(SplineFit, LineHasNoCurvature) {
    // The points lie on y = 2x + 1, for example 0.3 gives 1.6 and 5.0 gives 11.
    const Fitted f = Fit({0.3, 0.5, 0.62, 0.8, 1.0, 1.3, 1.7, 2.2, 3.1, 5.0},
                         {1.6, 2.0, 2.24, 2.6, 3.0, 3.6, 4.4, 5.4, 7.2, 11.0});
    ASSERT_EQ(f.status, 0);
    // Stops before the last point, which begins no piece and so has no delta.
    for (size_t k = 0; k + 1 < f.x.size(); ++k) {
        EXPECT_NEAR(f.beta[k], 2.0, 1e-12);
        EXPECT_NEAR(f.gamma[k], 0.0, 1e-12);
        EXPECT_NEAR(f.delta[k], 0.0, 1e-12);
    }
}

TEST(SplineFit, SquaresGiveTheirTaylorCoefficients) {
    const Fitted f = Fit({1, 2, 3, 4}, {1, 4, 9, 16});
    ASSERT_EQ(f.status, 0);
    // Around x[k] the square is x[k]^2 + 2 x[k] t + t^2. At 3 that is 9 + 6t + t^2, hence beta 6,
    // gamma 1 and delta 0.
    const double beta[] = {2, 4, 6, 8};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(f.beta[k], beta[k], 1e-12) << k;
        EXPECT_NEAR(f.gamma[k], 1.0, 1e-12) << k;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.delta[k], 0.0, 1e-12) << k;
    // -3 and 10 lie outside the points and use the end pieces: from x = 1 with t = -4, 1 - 8 + 16
    // = 9.
    for (double u : {-3.0, 0.0, 1.5, 2.0, 3.9, 4.0, 10.0}) {
        int interval = 0;
        double value = 0;
        Eval(f, u, &interval, &value);
        EXPECT_NEAR(value, u * u, 1e-9) << u;
    }
}

TEST(SplineFit, TwoPointsMakeTheLine) {
    std::vector<double> x = {0, 2}, y = {0, 1};
    // delta[1] is not written: the sentinel must survive.
    std::vector<double> beta(2, -7), gamma(2, -7), delta(2, -7);
    ASSERT_EQ(SplineFit(2, x.data(), y.data(), beta.data(), gamma.data(), delta.data()), 0);
    // Exact comparison works here because the slope (1 - 0) / (2 - 0) = 0.5 has no rounding.
    EXPECT_EQ(beta, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(gamma, (std::vector<double>{0, 0}));
    EXPECT_EQ(delta[0], 0);
    EXPECT_EQ(delta[1], -7);
}

// -1 means fewer than two points, -2 abscissae that do not strictly increase.
TEST(SplineFit, RefusesTooFewOrUnorderedPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> x;
        int expected;
    };
    // The last two cases pin down details of the order check: it must reach the final pair, and it
    // must refuse NaN. Every ordered comparison with NaN is false, so a check that looks for x[k +
    // 1] <= x[k] would let NaN through.
    const Case cases[] = {
        {"one point", {1}, -1},
        {"ten equal abscissae", std::vector<double>(10, 0.09375), -2},
        {"two equal", {1, 1}, -2},
        {"equal in the middle", {1, 2, 2, 3}, -2},
        {"decreasing at the end", {1, 2, 3, 2.5}, -2},
        {"not a number", std::vector<double>(10, nan), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.x.size();
        std::vector<double> y(n, 1.0), beta(n, -7), gamma(n, -7), delta(n, -7);
        EXPECT_EQ(SplineFit(static_cast<int>(n), c.x.data(), y.data(), beta.data(), gamma.data(), delta.data()),
                  c.expected);
        // Untouched arrays are required just for -1; after -2 the test makes no claim about their
        // contents.
        if (c.expected == -1) {
            EXPECT_EQ(beta[0], -7);  // nothing written
        }
    }
    // The count has to be refused before any pointer is read.
    EXPECT_EQ(SplineFit(0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// Quality against bits per pixel, shaped like a real rate curve.
Fitted RateLikeSpline() {
    // Ten points make nine intervals, numbered 0 to 8; the tests below rely on these numbers.
    return Fit({0.31, 0.52, 0.68, 0.81, 0.95, 1.12, 1.36, 1.75, 2.6, 5.1},
               {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
}

TEST(SplineEval, AtThePointsBelowAboveAndNotANumber) {
    const Fitted f = RateLikeSpline();
    ASSERT_EQ(f.status, 0);
    // A point belongs to the interval it starts. The tenth starts none and is checked apart below.
    for (int k = 0; k < 9; ++k) {
        int interval = -1;
        double value = 0;
        EXPECT_EQ(Eval(f, f.x[k], &interval, &value), 0);
        EXPECT_EQ(interval, k);
        EXPECT_EQ(value, f.y[k]);  // exactly: t is 0
    }
    int interval = -1;
    double value = 0;
    // The last point is the right end of interval 8, so t is 5.1 - 2.6 = 2.5 and the value comes
    // from the whole polynomial, with rounding; hence the tolerance.
    EXPECT_EQ(Eval(f, f.x[9], &interval, &value), 0);
    EXPECT_EQ(interval, 8);
    EXPECT_NEAR(value, 100.0, 1e-9);

    // Lookups outside the points report an end interval to the caller but must leave the
    // remembered one alone.
    const int before = SplineLastInterval();
    EXPECT_EQ(Eval(f, 0.1, &interval, &value), 1);
    EXPECT_EQ(interval, 0);
    EXPECT_EQ(SplineLastInterval(), before);
    EXPECT_EQ(Eval(f, 9.0, &interval, &value), 2);
    EXPECT_EQ(interval, 8);
    EXPECT_EQ(SplineLastInterval(), before);
    // NaN takes the path for values below the first point: status 1 and interval 0, with NaN
    // carried through to the value.
    EXPECT_EQ(Eval(f, std::numeric_limits<double>::quiet_NaN(), &interval, &value), 1);
    EXPECT_EQ(interval, 0);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(SplineLastInterval(), before);

    // One array can stand for all five arguments because a single point is refused; both outputs
    // must then keep their 42.
    std::vector<double> one = {1};
    interval = 42;
    value = 42;
    EXPECT_EQ(SplineEval(1, one.data(), one.data(), one.data(), one.data(), one.data(), 1.0, interval, value), -1);
    EXPECT_EQ(interval, 42);
    EXPECT_EQ(value, 42);
}

TEST(SplineEval, SameAbscissaSameValueWhereverTheSearchStarts) {
    const Fitted f = RateLikeSpline();
    ASSERT_EQ(f.status, 0);
    for (double u : {0.4, 0.9, 1.2, 2.0, 4.0}) {
        SCOPED_TRACE(u);
        int first = -1, interval = -1;
        double expected = 0, value = 0;
        // The reset gives the reference lookup the same start for every u, whatever ran earlier.
        ResetSplineLastInterval();
        Eval(f, u, &first, &expected);
        // Each far lookup moves the remembered interval, to 0, 8, 2 and 8 in turn, before u is
        // looked up again.
        for (double far : {0.31, 5.1, 0.75, 3.3}) {
            Eval(f, far, &interval, &value);
            Eval(f, u, &interval, &value);
            EXPECT_EQ(interval, first);
            // Exact equality is fair: the same interval and the same t go through the same
            // arithmetic.
            EXPECT_EQ(value, expected);
        }
    }
    // A search left far up by a longer spline still finds a shorter spline's interval.
    const Fitted shortSpline = Fit({0, 1, 2}, {0, 1, 4});
    int interval = -1;
    double value = 0;
    Eval(f, 4.0, &interval, &value);
    // Makes sure the hazard is really set up: the short spline has just intervals 0 and 1, so
    // using the remembered 8 unchecked would index past its three entries.
    ASSERT_EQ(SplineLastInterval(), 8);
    EXPECT_EQ(Eval(shortSpline, 0.5, &interval, &value), 0);
    EXPECT_EQ(interval, 0);
    EXPECT_NEAR(value, 0.25, 1e-12);
}

}  // namespace
}  // namespace tarnwell::test
