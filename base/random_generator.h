// The source of all pseudo-random numbers of the engines: a Mersenne Twister
// (mt19937) per component, seeded one after another from a process-wide seed
// counter so that runs are reproducible from one seed. Every draw consumes engine
// outputs exactly as the corresponding Boost.Random distribution does.
//
// Parameters for which a draw would never end or has no meaning raise
// std::domain_error (like the arcsine's own checks); reversed ranges are drawn
// mirrored. Each function says which.
#pragma once

#include <cstdint>
#include <memory>

namespace base {

class RandomGenerator
{
public:
    // Seeds the engine with the seed counter, then increments the counter.
    RandomGenerator();
    // A copy owns its own engine in the same state (it draws the same numbers).
    RandomGenerator(const RandomGenerator& other);
    RandomGenerator& operator=(const RandomGenerator& other);
    ~RandomGenerator();

    // The seed that the next generator created will take.
    static void setSeedCounter(uint32_t seed) { seedCounter = seed; }
    static uint32_t getSeedCounter() { return seedCounter; }

    // Re-seeds this generator's engine as the constructor does; the counter is not touched.
    void reseed(uint32_t seed);

    // One 32-bit output times 2^-32: a real in [0, 1).
    double uniform01();
    // A real in [0, x); x < 0 draws from the mirrored range (x, 0], x = 0 gives 0
    // without drawing. NaN or infinite x: std::domain_error.
    double uniformBelow(double x);
    // A real in [a, b); b < a draws from the mirrored range (b, a], b == a gives a
    // without drawing. A NaN or infinite end: std::domain_error. Ranges wider than the
    // largest double are drawn at half scale and doubled, as Boost does.
    double uniformReal(double a, double b);
    // An integer in [a, b]; a == b gives a without drawing; b < a draws from [b, a].
    int32_t uniformInt(int32_t a, int32_t b);
    uint32_t uniformUnsigned(uint32_t a, uint32_t b);
    // An integer in [0, n]; n == 0 gives 0 without drawing.
    uint32_t uniformUpTo(uint32_t n);

    // Exponential with rate lambda (mean 1 / lambda); a rate of 0 gives +infinity.
    double exponential(double rate);
    // mean + deviation * a standard normal variate (ziggurat).
    double normal(double mean, double deviation);
    // scale * a standard gamma variate; the shape must be > 0 (else std::domain_error).
    double gamma(double shape, double scale);
    // X / (X + Y) with X from gamma(a, 1) first and Y from gamma(b, 1) second; both
    // parameters must be > 0 (else std::domain_error).
    double beta(double a, double b);
    // scale * (-ln(1 - u))^(1 / shape) for one uniform u in [0, 1).
    double weibull(double shape, double scale);
    // Triangular on [a, b] with the given mode, by inversion of one uniform; requires
    // a <= mode <= b (else std::domain_error).
    double triangular(double a, double mode, double b);
    // A Poisson variate (a whole number) of the given mean; a mean of 0 gives 0. A
    // negative, NaN or infinite mean, or one above 1e18, raises std::domain_error.
    double poisson(double mean);
    // The arcsine distribution on [xMin, xMax] at the quantile of one uniform; its
    // parameter checks raise std::domain_error.
    double arcsine(double xMin, double xMax);

private:
    struct Engine;  // the Mersenne Twister (Boost's mt19937 stream), kept out of this header

    inline static uint32_t seedCounter = 0;

    std::unique_ptr<Engine> engine;
};

}  // namespace base
