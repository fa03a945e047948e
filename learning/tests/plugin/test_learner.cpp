// The test plug-in of the external learner (../../external_learner.h), built as a shared
// library for the tests only. Its learner keeps, per state values and action, the running
// mean of the sample values; predict gives, when deterministic, 1 to the best action by mean
// (least when minimising) and 0 to the others, else 1 to every action; print writes a small
// JSON object.
//
// Variants leave hooks out for the loading tests: TEST_LEARNER_ONLINE_ONLY (no sample
// handler), TEST_LEARNER_PARTIAL (no alloc, print, flush or predict), TEST_LEARNER_EMPTY
// (none). Every variant also exports the test controls at the end: the log of the calls
// made, forced weights and a null print text.
#include "learning/external_learner.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(TEST_LEARNER_PARTIAL) || defined(TEST_LEARNER_EMPTY)
#define TEST_LEARNER_NO_CORE
#endif

namespace {

struct Learner
{
    bool minimize = false;
    uint64_t stateCount = 0;
    uint64_t pointCount = 0;
    uint64_t actionCount = 0;
    // State values, then action: the sum of the sample values and their count.
    std::map<std::vector<double>, std::map<uint64_t, std::pair<double, uint64_t>>> values;
};

// Never destroyed: a server that ends with learned strategies still alive deallocates
// their learners after this library's own statics are gone.
std::string& calls = *new std::string;
std::map<uint64_t, double>& forced = *new std::map<uint64_t, double>;
bool printNull = false;

std::string list(const double* values, uint64_t count)
{
    std::ostringstream os;
    os << '(';
    for (uint64_t i = 0; i < count; ++i) {
        os << (i == 0 ? "" : ",") << values[i];
    }
    os << ')';
    return os.str();
}

[[maybe_unused]] void sample(const char* kind, void* handle, uint64_t action, const double* fromState,
                             const double* fromPoint, const double* toState, const double* toPoint, double value)
{
    auto* learner = static_cast<Learner*>(handle);
    const uint64_t states = learner->stateCount;
    const uint64_t points = learner->pointCount;
    std::ostringstream line;
    line << kind << ' ' << action << ' ' << list(fromState, states) << list(fromPoint, points) << " -> "
         << (toState == nullptr ? "()" : list(toState, states)) << (toPoint == nullptr ? "()" : list(toPoint, points))
         << " = " << value << '\n';
    calls += line.str();
    auto& entry = learner->values[std::vector<double>(fromState, fromState + states)][action];
    entry.first += value;
    entry.second += 1;
}

}  // namespace

extern "C" {

#ifndef TEST_LEARNER_NO_CORE
void* tolmar_external_learner_alloc(bool minimize, uint64_t stateVariables, uint64_t pointVariables, uint64_t actions)
{
    std::ostringstream line;
    line << "alloc " << minimize << ' ' << stateVariables << ' ' << pointVariables << ' ' << actions << '\n';
    calls += line.str();
    auto* learner = new Learner;
    learner->minimize = minimize;
    learner->stateCount = stateVariables;
    learner->pointCount = pointVariables;
    learner->actionCount = actions;
    return learner;
}
#endif

#ifndef TEST_LEARNER_EMPTY
void tolmar_external_learner_dealloc(void* handle)
{
    calls += "dealloc\n";
    delete static_cast<Learner*>(handle);
}

void* tolmar_external_learner_clone(void* handle)
{
    calls += "clone\n";
    return new Learner(*static_cast<Learner*>(handle));
}

#ifndef TEST_LEARNER_ONLINE_ONLY
void tolmar_external_learner_sample_handler(void* handle, uint64_t action, const double* fromState,
                                            const double* fromPoint, const double* toState, const double* toPoint,
                                            double value)
{
    sample("sample", handle, action, fromState, fromPoint, toState, toPoint, value);
}
#endif

void tolmar_external_learner_online_sample_handler(void* handle, uint64_t action, const double* fromState,
                                                   const double* fromPoint, const double* toState,
                                                   const double* toPoint, double value)
{
    sample("online", handle, action, fromState, fromPoint, toState, toPoint, value);
}
#endif

#ifndef TEST_LEARNER_NO_CORE
void tolmar_external_learner_flush(void* handle)
{
    calls += handle == nullptr ? "flush null\n" : "flush\n";
}

double tolmar_external_learner_predict(void* handle, bool deterministic, uint64_t action, const double* state,
                                       const double*)
{
    std::ostringstream line;
    line << "predict " << deterministic << ' ' << action << '\n';
    calls += line.str();
    if (const auto it = forced.find(action); it != forced.end()) {
        return it->second;
    }
    const auto* learner = static_cast<const Learner*>(handle);
    if (!deterministic || learner == nullptr) {
        return 1.0;
    }
    const auto found = learner->values.find(std::vector<double>(state, state + learner->stateCount));
    if (found == learner->values.end()) {
        return 1.0;  // nothing learned in the state: every action
    }
    const auto mean = [](const std::pair<double, uint64_t>& e) { return e.first / static_cast<double>(e.second); };
    const auto own = found->second.find(action);
    if (own == found->second.end()) {
        return 0.0;
    }
    for (const auto& [other, entry] : found->second) {
        if (learner->minimize ? mean(entry) < mean(own->second) : mean(entry) > mean(own->second)) {
            return 0.0;
        }
    }
    return 1.0;
}

char* tolmar_external_learner_print(void* handle)
{
    calls += handle == nullptr ? "print null\n" : "print\n";
    if (printNull) {
        return nullptr;
    }
    const auto* learner = static_cast<const Learner*>(handle);
    const std::string text =
        "{\"learner\":\"test\",\"states\":" + std::to_string(learner == nullptr ? 0 : learner->values.size()) + "}";
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
#endif

// Test controls, not part of the plug-in interface.

// The calls made since the last reset, one line each.
const char* tolmar_test_learner_calls()
{
    return calls.c_str();
}

void tolmar_test_learner_clear_calls()
{
    calls.clear();
}

// Back to no calls, no forced weights and a text to print.
void tolmar_test_learner_reset()
{
    calls.clear();
    forced.clear();
    printNull = false;
}

// From now on predict gives the weight for the action.
void tolmar_test_learner_force(uint64_t action, double weight)
{
    forced[action] = weight;
}

// From now on print returns no text.
void tolmar_test_learner_print_null()
{
    printNull = true;
}
}
