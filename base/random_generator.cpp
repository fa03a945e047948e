// Random generators and distributions; see random_generator.h.
#include "base/random_generator.h"

#include <boost/math/distributions/arcsine.hpp>
#include <boost/random/exponential_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/triangle_distribution.hpp>
#include <boost/random/uniform_01.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/weibull_distribution.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace base {

struct RandomGenerator::Engine : boost::random::mt19937
{
    using boost::random::mt19937::mt19937;
};

namespace {

// The Boost uniform real generation loops until its result lies below the upper end,
// which never happens for an empty range or a NaN or infinite end: refuse those here.
void checkFinite(double x)
{
    if (std::isnan(x)) {
        throw std::domain_error("Argument should not be NaN");
    }
    if (std::isinf(x)) {
        throw std::domain_error("Argument should not be infinite");
    }
}

[[noreturn]] void badParameter(const char* what, double value, const char* requirement)
{
    char number[32];
    std::snprintf(number, sizeof number, "%g", value);
    throw std::domain_error(std::string(what) + " argument is " + number + ", but must be " + requirement);
}

}  // namespace

RandomGenerator::RandomGenerator() : engine(std::make_unique<Engine>(seedCounter))
{
    ++seedCounter;  // wraps at 2^32
}

RandomGenerator::RandomGenerator(const RandomGenerator& other) : engine(std::make_unique<Engine>(*other.engine)) {}

RandomGenerator& RandomGenerator::operator=(const RandomGenerator& other)
{
    if (this != &other) {
        *engine = *other.engine;
    }
    return *this;
}

RandomGenerator::~RandomGenerator() = default;

void RandomGenerator::reseed(uint32_t seed)
{
    engine->seed(seed);
}

double RandomGenerator::uniform01()
{
    return boost::random::uniform_01<double>()(*engine);
}

double RandomGenerator::uniformBelow(double x)
{
    return uniformReal(0.0, x);
}

double RandomGenerator::uniformReal(double a, double b)
{
    checkFinite(a);
    checkFinite(b);
    if (a < b) {
        return boost::random::uniform_real_distribution<double>(a, b)(*engine);
    }
    if (b < a) {
        return -boost::random::uniform_real_distribution<double>(-a, -b)(*engine);
    }
    return a;
}

int32_t RandomGenerator::uniformInt(int32_t a, int32_t b)
{
    if (b < a) {
        std::swap(a, b);
    }
    return boost::random::uniform_int_distribution<int32_t>(a, b)(*engine);
}

uint32_t RandomGenerator::uniformUnsigned(uint32_t a, uint32_t b)
{
    if (b < a) {
        std::swap(a, b);
    }
    return boost::random::uniform_int_distribution<uint32_t>(a, b)(*engine);
}

uint32_t RandomGenerator::uniformUpTo(uint32_t n)
{
    return boost::random::uniform_int_distribution<uint32_t>(0, n)(*engine);
}

// The Boost distribution with rate r returns (unit variate) / r; drawing the unit
// variate and dividing here gives the same numbers without Boost's assertion r > 0.
double RandomGenerator::exponential(double rate)
{
    const double unit = boost::random::exponential_distribution<double>(1.0)(*engine);
    if (rate == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return unit / rate;
}

// Boost computes (unit variate) * sigma + mean; done here so that a negative
// deviation is not an assertion failure.
double RandomGenerator::normal(double mean, double deviation)
{
    const double unit = boost::random::normal_distribution<double>(0.0, 1.0)(*engine);
    return unit * deviation + mean;
}

// Boost returns (standard variate) * scale; the standard variate with shape <= 0
// can take forever, hence the check.
double RandomGenerator::gamma(double shape, double scale)
{
    if (!(shape > 0)) {
        badParameter("Shape", shape, "> 0");
    }
    return boost::random::gamma_distribution<double>(shape, 1.0)(*engine) * scale;
}

double RandomGenerator::beta(double a, double b)
{
    if (!(a > 0)) {
        badParameter("Alpha", a, "> 0");
    }
    if (!(b > 0)) {
        badParameter("Beta", b, "> 0");
    }
    const double x = boost::random::gamma_distribution<double>(a, 1.0)(*engine);
    const double y = boost::random::gamma_distribution<double>(b, 1.0)(*engine);
    return x / (x + y);
}

double RandomGenerator::weibull(double shape, double scale)
{
    return boost::random::weibull_distribution<double>(shape, scale)(*engine);
}

double RandomGenerator::triangular(double a, double mode, double b)
{
    if (!(a <= mode && mode <= b)) {
        throw std::domain_error("Triangular arguments must satisfy minimum <= mode <= maximum");
    }
    return boost::random::triangle_distribution<double>(a, mode, b)(*engine);
}

double RandomGenerator::poisson(double mean)
{
    // Larger means would overflow the integer result; NaN can make the draw loop.
    constexpr double largestMean = 1e18;
    if (mean == 0) {
        return 0;
    }
    if (!(mean > 0 && mean <= largestMean)) {
        badParameter("Mean", mean, "> 0 and <= 1e18");
    }
    return static_cast<double>(boost::random::poisson_distribution<int64_t, double>(mean)(*engine));
}

double RandomGenerator::arcsine(double xMin, double xMax)
{
    const boost::math::arcsine_distribution<double> distribution(xMin, xMax);
    return boost::math::quantile(distribution, uniform01());
}

}  // namespace base
