// Test mode: after a query ran, one line on standard error comparing its outcome with the
// query's expectation (standard output carries the server's replies). Quantitative outcomes are judged by a statistical test at the level
// of the option `testAlpha`.
#include "checker/model_checker.h"

#include "base/statistics.h"

#include <iostream>
#include <string>

namespace checker {

namespace {
constexpr const char* PASSED = " -- Test passed.\n";
constexpr const char* NOT_IMPLEMENTED = " -- Test inconclusive: checks are not implemented.\n";
constexpr const char* NOT_QUANTITATIVE = " -- Test inconclusive: result is quantitative, but expectation is not.\n";
constexpr const char* NOT_QUALITATIVE = " -- Test inconclusive: result is qualitative, but expectation is not.\n";

// A double-quoted name with '"' and '\' escaped.
void writeQuoted(std::ostream& out, const char* name)
{
    out << '"';
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') out << '\\';
        out << *c;
    }
    out << '"';
}

bool passes(Verdict expected, Verdict status)
{
    switch (expected) {
    case Verdict::SATISFIED:
    case Verdict::NOT_SATISFIED:
    case Verdict::ERROR: return status == expected;
    case Verdict::MAYBE_SATISFIED: return status == Verdict::SATISFIED || status == Verdict::MAYBE_SATISFIED;
    case Verdict::MAYBE_NOT_SATISFIED:
        return status == Verdict::NOT_SATISFIED || status == Verdict::MAYBE_NOT_SATISFIED;
    default: return false;
    }
}
}  // namespace

bool ModelChecker::testExpectation(const AbstractJob& target) const
{
    std::ostream& out = std::cerr;
    const std::optional<Query::Expectation>& expectation = target.query.expectation;
    const bool valueExpected = expectation.has_value() && expectation->kind() == 1;
    switch (static_cast<int32_t>(target.query.type)) {
    case PT_PROBA_GE_BOX:
    case PT_PROBA_GE_DIAMOND:
    case PT_PROBA_COMPARE:
    case PT_BOUNDED_CONTROL_AU:
    case PT_BOUNDED_CONTROL_AF:
    case PT_MIN_EXP:
    case PT_MAX_EXP:
    case 42: out << NOT_IMPLEMENTED; return true;
    case PT_PROBA_ESTIMATE_BOX:
    case PT_PROBA_ESTIMATE_DIAMOND:
    case PT_SIMULATE_PRED:
    case PT_MITL:
    case PT_PROBA_EXPECTED: {
        if (!valueExpected) {
            out << NOT_QUANTITATIVE;
            return true;
        }
        const double v = expectation->value();
        bool passed = false;
        if (target.query.type != PT_PROBA_EXPECTED) {
            // runCounts holds the satisfying runs, then the runs made; the test takes the
            // trials first.
            const std::pair<uint64_t, uint64_t> counts{static_cast<uint64_t>(target.runCounts[1]),
                                                       static_cast<uint64_t>(target.runCounts[0])};
            passed = binomialTestPValue(counts, v) > options.testAlpha;
        } else if (target.samples.size() > 1) {
            passed = studentTTestPValue(target.samples, v) > options.testAlpha;
        } else {
            // The mean of one sample is that sample.
            passed = target.samples.size() == 1 && target.samples.mean() == v;
        }
        if (passed) {
            out << PASSED;
        } else {
            out << " -- Test failed: expected " << v << ", got ";
            printInterval(out, target.estimate);
            out << ".\n";
        }
        return true;
    }
    default: break;
    }
    const Verdict expected = expectation.has_value() && !valueExpected ? expectation->result() : Verdict::WAITING;
    if (!query::isConclusion(expected)) {
        out << NOT_QUALITATIVE;
    } else if (passes(expected, target.status)) {
        out << PASSED;
    } else {
        out << " -- Test failed: expected ";
        writeQuoted(out, query::verdictText(expected));
        out << ", got ";
        writeQuoted(out, query::verdictText(target.status));
        out << ".\n";
    }
    return true;
}

}  // namespace checker
