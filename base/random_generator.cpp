// Random generators and distributions; see random_generator.h.
#include "base/random_generator.h"

#include <boost/math/distributions/arcsine.hpp>
#include <boost/random/exponential_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/triangle_distribution.hpp>
#include <boost/random/uniform_01.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/weibull_distribution.hpp>

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace base {

// The 32-bit Mersenne Twister (the stream of boost::random::mt19937, output for output), which
// the distributions draw from. Its twist and tempering run four words at a time when the
// outputs run out, so a draw only reads the next tempered output.
struct RandomGenerator::Engine
{
    using result_type = uint32_t;
    static constexpr uint32_t min() { return 0; }
    static constexpr uint32_t max() { return 0xffffffffu; }

    explicit Engine(uint32_t value) { seed(value); }

    void seed(uint32_t value)
    {
        state[0] = value;
        for (uint32_t k = 1; k < N; ++k) {
            state[k] = 1812433253u * (state[k - 1] ^ (state[k - 1] >> 30)) + k;
        }
        next = N;
    }

    uint32_t operator()()
    {
        if (next == N) [[unlikely]] {
            refill();
        }
        return out[next++];
    }

private:
    static constexpr uint32_t N = 624;
    static constexpr uint32_t M = 397;
    static constexpr uint32_t MATRIX = 0x9908b0dfu;
    static constexpr uint32_t UPPER = 0x80000000u;
    static constexpr uint32_t LOWER = 0x7fffffffu;

    alignas(16) uint32_t state[N];
    alignas(16) uint32_t out[N];
    uint32_t next = N;

    // state[k] from state[k] and state[k + 1] (old) and far, state[k + M] or, past the end,
    // the new state[k + M - N].
    static uint32_t twisted(uint32_t word, uint32_t following, uint32_t far)
    {
        const uint32_t y = (word & UPPER) | (following & LOWER);
        return far ^ (y >> 1) ^ ((following & 1u) != 0 ? MATRIX : 0u);
    }

    // twisted on the four words from k on.
    static __m128i twistedFour(const uint32_t* word, const uint32_t* far)
    {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 1));
        const __m128i y = _mm_or_si128(_mm_and_si128(w, _mm_set1_epi32(static_cast<int>(UPPER))),
                                       _mm_and_si128(f, _mm_set1_epi32(static_cast<int>(LOWER))));
        const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(f, _mm_set1_epi32(1)));
        const __m128i matrix = _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(MATRIX)));
        const __m128i z = _mm_xor_si128(_mm_srli_epi32(y, 1), matrix);
        return _mm_xor_si128(z, _mm_loadu_si128(reinterpret_cast<const __m128i*>(far)));
    }

    void refill()
    {
        // Each group of four reads its words before writing them, as the word-by-word twist
        // reads state[k + 1] before it writes it; the far words it reads are all old (k + M < N)
        // or all new (k + M - N < k) within a group, so the groups keep off the turn at N - M.
        constexpr uint32_t turn = N - M;
        static_assert((N - 1 - turn) % 4 == 0, "the words past the turn come in groups of four");
        uint32_t k = 0;
        for (; k + 4 <= turn; k += 4) {
            _mm_store_si128(reinterpret_cast<__m128i*>(state + k), twistedFour(state + k, state + k + M));
        }
        for (; k < turn; ++k) {
            state[k] = twisted(state[k], state[k + 1], state[k + M]);
        }
        for (k = turn; k < N - 1; k += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(state + k), twistedFour(state + k, state + (k - turn)));
        }
        state[N - 1] = twisted(state[N - 1], state[0], state[M - 1]);
        for (k = 0; k < N; k += 4) {
            __m128i z = _mm_load_si128(reinterpret_cast<const __m128i*>(state + k));
            z = _mm_xor_si128(z, _mm_srli_epi32(z, 11));
            z = _mm_xor_si128(z, _mm_and_si128(_mm_slli_epi32(z, 7), _mm_set1_epi32(static_cast<int>(0x9d2c5680u))));
            z = _mm_xor_si128(z, _mm_and_si128(_mm_slli_epi32(z, 15), _mm_set1_epi32(static_cast<int>(0xefc60000u))));
            z = _mm_xor_si128(z, _mm_srli_epi32(z, 18));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + k), z);
        }
        next = 0;
    }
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
