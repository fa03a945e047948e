// The learners of the learning library, as this stand-in provides them: RefinementTree (the
// point-space regressor of Q-learning) and MLearning / SimpleMLearning (the learners of
// learning method 5). Each keeps one running value per action and ignores the point; all
// are default-constructible, copyable values that a strategy keeps in a vector, one per
// discrete state. Actions are unsigned 64-bit identities; action lists are ascending.
#pragma once

#include "learning/kavlin/qvar.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

namespace kavlin {

namespace detail {

// Per-action running values, sorted by action, one entry per action.
class ActionTable
{
public:
    // The value of the action; a NaN mean when it has none.
    qvar_t lookup(uint64_t action) const;
    // The best mean (least when minimising) among the listed actions, every action when
    // the list is empty; infinite when none has a finite mean.
    double best(bool minimise, const uint64_t* actions, uint64_t count) const;
    // Moves the action's value toward target at the rate 1 / min(k, alpha + 1) of its k-th
    // update.
    void update(uint64_t action, double target, const propts_t& options);
    // The table at indentation indent (tabs), actions written as their numbers in the map
    // (an action the map lacks is added with number 0).
    void print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions) const;

private:
    struct Entry {
        uint64_t action = 0;
        qvar_t value;
        uint64_t updates = 0;
    };
    std::vector<Entry> entries;
};

}  // namespace detail

class RefinementTree
{
public:
    qvar_t lookup(uint64_t action, const double* point, uint64_t n) const;
    // The best value over the listed actions at the point; not finite when there is none.
    double getBestQ(const double* point, bool minimise, const uint64_t* actions, uint64_t count) const;
    void update(uint64_t action, const double* point, uint64_t n, double target, double delta,
                const propts_t& options);
    void print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions) const;

private:
    detail::ActionTable table;
};

namespace detail {

// The M-learner over the strategy's vector of learners of type Self.
template <class Self>
class MLearner
{
public:
    qvar_t lookup(uint64_t action, const double* point, uint64_t n) const;
    // Learns value + discount * the best mean of the successor's learner (none for index
    // 0); returns the target it learned.
    double addSample(uint64_t n, const double* fromPoint, const double* toPoint, const uint64_t* actions,
                     uint64_t count, uint64_t action, uint64_t toIndex, double value, std::vector<Self>& regressors,
                     bool minimise, double delta, const propts_t& options);
    void print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions,
               const std::vector<Self>& regressors) const;

private:
    ActionTable table;
};

}  // namespace detail

class MLearning : public detail::MLearner<MLearning>
{
};

// MLearning without point variables.
class SimpleMLearning : public detail::MLearner<SimpleMLearning>
{
};

}  // namespace kavlin
