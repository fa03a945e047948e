// Shared by the tests of learned strategies: keys made of fresh arrays, learning options and
// a strategy over the hand-built model system.
#pragma once

#include "base/options.h"
#include "learning/learning_strategy.h"
#include "learning/state_key.h"
#include "model/tests/system_fixture.h"

#include <initializer_list>
#include <memory>

namespace learning_test {

// A key over a fresh array holding the values; the empty key for none.
inline learning::StateKey key(std::initializer_list<double> values)
{
    if (values.size() == 0) {
        return {};
    }
    learning::StateKey k{std::make_shared<double[]>(values.size()), values.size()};
    uint64_t i = 0;
    for (const double v : values) {
        k.values[i++] = v;
    }
    return k;
}

inline const Options& defaultOptions()
{
    static const Options options;
    return options;
}

// A strategy of type T over the system, with no state or point variables set beyond the
// constant key.
template <class T>
std::unique_ptr<learning::LearningStrategy<T>> strategyOf(System& system, bool minimize = false)
{
    auto s = std::make_unique<learning::LearningStrategy<T>>(&system, nullptr, minimize);
    s->setStateVariables({}, {});
    return s;
}

}  // namespace learning_test
