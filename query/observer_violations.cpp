// The observer's edges that do not advance the chart: restarts when a cold condition fails or
// the prechart is disturbed, self-loops that let an invariant chart begin again, and the
// committed location "Err" for violations of the main chart.
//
// A condition's failure is its negation written as disjuncts of conjunctions, one edge per
// disjunct: every way the condition can fail has an edge.
#include <algorithm>
#include <string>
#include <vector>

#include "query/translator.h"

using QORL::expression_t;
using QORL::lsc_cut_t;
using QORL::lsc_region_t;

// Adds the observer's edges for what goes wrong or starts over, on top of the cut locations
// already built. The passes read cutLocations, regions and lmaxIndex, so the exploration of the
// cuts has to be finished first. For a given cut they ask enabledRegions what is expected, then
// send failed cold conditions to the initial location, unexpected prechart messages to "lpmin",
// and main chart violations to "Err". negateCondition leaves its result in the shared
// negatedDisjuncts, which the next call overwrites, so callers use it up at once. labelMessageEdge
// puts a message's channel on an edge, with endpoint guard and reset as the caller chooses.
void Translator::labelMessageEdge(QORL::edge_t& edge, const QORL::message_t& message, bool withGuard, bool withReset)
{
    // A message numbered -1 leaves the edge as the caller created it.
    if (message.nr == -1) return;
    if (withGuard) edge.guard = makeEndpointGuard(message);
    if (withReset) edge.assign = makeSrcDstReset();
    edge.sync = observerCopy(message.label);
}

namespace {

/// The negation of the condition as disjuncts, each a conjunction (or a single test).
std::vector<expression_t> negations(const expression_t& condition, const QORL::position_t& position)
{
    const QORL::type_t type = condition.getType();
    // Keeps both operands and the type and exchanges just the operator.
    const auto compare = [&](QORL::kind_t kind) {
        return std::vector<expression_t>{
            expression_t::createBinary(kind, condition[0], condition[1], QORL::position_t::unknown(), type)};
    };
    switch (condition.getKind()) {
    case QORL::AND: {
        // not (a && b) = not a || not b, so the two lists are simply put one after the other.
        std::vector<expression_t> disjuncts = negations(condition[0], position);
        for (expression_t& other : negations(condition[1], position)) disjuncts.push_back(std::move(other));
        return disjuncts;
    }
    case QORL::OR: {
        // not (a || b) = not a && not b: every disjunct of one with every disjunct of the other.
        const std::vector<expression_t> left = negations(condition[0], position);
        const std::vector<expression_t> right = negations(condition[1], position);
        // The list grows as a product: "(a && b) || (c && d)" with four plain tests gives 2 * 2 =
        // 4 conjunctions.
        std::vector<expression_t> disjuncts;
        for (const expression_t& a : left) {
            for (const expression_t& b : right)
                disjuncts.push_back(expression_t::createBinary(QORL::AND, a, b, position, type));
        }
        return disjuncts;
    }
    case QORL::LT: return compare(QORL::GE);
    case QORL::LE: return compare(QORL::GT);
    case QORL::EQ: {
        // A clock is no guard under "!=": it fails below or above the value.
        if (!condition.usesClock()) return compare(QORL::NEQ);
        // For a clock x, the failure of "x == 5" becomes the two disjuncts "x < 5" and "x > 5".
        std::vector<expression_t> disjuncts = compare(QORL::LT);
        disjuncts.push_back(compare(QORL::GT).front());
        return disjuncts;
    }
    case QORL::NEQ: return compare(QORL::EQ);
    case QORL::GE: return compare(QORL::LT);
    case QORL::GT: return compare(QORL::LE);
    case QORL::NOT: return {condition[0]};
    // Whatever has no opposite operator, such as a plain boolean variable, is wrapped in a
    // negation as a single disjunct.
    default: return {expression_t::createUnary(QORL::NOT, condition, QORL::position_t::unknown(), type)};
    }
}

}  // namespace

// An empty condition leaves the list empty, so a caller looping over it adds no edge.
void Translator::negateCondition(const expression_t& condition)
{
    negatedDisjuncts.clear();
    if (!condition.empty()) negatedDisjuncts = negations(condition, position);
}

// Gives each partly observed prechart cut an edge to "lpmin" for the chart's messages that are not
// enabled there. The endpoint guard limits the edge to the processes that the message names.
void Translator::addPrechartResets()
{
    for (std::size_t i = 0; i < cutLocations.size(); ++i) {
        const lsc_cut_t cut = cutLocations[i].first;
        // At the empty cut nothing has been observed yet, so there is no progress to give up.
        if (cut.regions.empty() || !inPrechartPhase(cut)) continue;
        const std::string source = locationName(cutLocations[i].second);
        const std::vector<lsc_region_t> enabled = enabledRegions(cut);
        for (const QORL::message_t& message : chart().messages) {
            const bool expected = std::any_of(enabled.begin(), enabled.end(),
                                              [&](const lsc_region_t& r) { return r.message->nr == message.nr; });
            if (expected) continue;
            QORL::edge_t* edge = addObserverEdge(source, "lpmin", expression_t(), expression_t(), expression_t());
            if (edge != nullptr) labelMessageEdge(*edge, message, true, true);
        }
    }
}

// A cold condition may fail without violating the chart: observation just begins again at the
// initial location. Complete cuts add nothing here, because they have no enabled regions.
void Translator::addColdExits()
{
    const std::string initial = initialLocationName();
    for (std::size_t i = 0; i < cutLocations.size(); ++i) {
        const lsc_cut_t cut = cutLocations[i].first;
        const std::string source = locationName(cutLocations[i].second);
        for (const lsc_region_t& region : enabledRegions(cut)) {
            if (!region.hasCondition() || region.condition->isHot) continue;
            negateCondition(region.condition->label);
            for (const expression_t& disjunct : negatedDisjuncts) {
                // With a message, the edge fires when that message is seen between its own
                // processes while the condition is false. Without one, the failed condition alone
                // is enough and the edge carries no synchronisation.
                if (region.hasMessage()) {
                    addObserverEdge(source, initial,
                                    joinGuard(observerCopy(disjunct), makeEndpointGuard(*region.message)),
                                    observerCopy(region.message->label), makeSrcDstReset());
                } else {
                    addObserverEdge(source, initial, observerCopy(disjunct), expression_t(), expression_t());
                }
            }
        }
    }
}

// Covers the cuts of the main chart that are still incomplete. An edge to "Err" stands either for
// a message out of turn or for a hot condition that fails; neither kind resets "src" and "dst".
void Translator::addErrorLocation()
{
    procState("Err", false, false);
    // The index is taken right after the declaration, while "Err" is still the last location;
    // another location declared in between would shift it.
    errIndex = static_cast<std::int32_t>(openTemplate().locations.size()) - 1;
    procStateCommit("Err");

    // A message that looks exactly like an enabled one (same channel, same processes) is that
    // one when the chart repeats itself, never a violation.
    const auto observation = [this](const QORL::message_t& m) {
        // The key joins the instantiated label with both process numbers, for example the label
        // followed by " 1 2", so different message objects compare equal when they cannot be told
        // apart by observing.
        return instantiate(m.label, *scenario).toString() + " " +
               std::to_string(m.src == nullptr || m.src->uid.empty() ? 0 : processNumber(m.src->uid.getName())) + " " +
               std::to_string(m.dst == nullptr || m.dst->uid.empty() ? 0 : processNumber(m.dst->uid.getName()));
    };

    for (std::size_t i = 0; i < cutLocations.size(); ++i) {
        const lsc_cut_t cut = cutLocations[i].first;
        const std::int32_t number = cutLocations[i].second;
        // At the complete cut the chart is fulfilled, and a prechart that breaks off is no
        // violation, so both are left out.
        if (number == lmaxIndex || inPrechartPhase(cut)) continue;
        const std::string source = locationName(number);
        const std::vector<lsc_region_t> enabled = enabledRegions(cut);
        std::vector<std::string> expected;
        for (const lsc_region_t& region : enabled) {
            if (region.hasMessage()) expected.push_back(observation(*region.message));
        }
        // This runs over the whole chart, not just what is still waiting, so a repeat of a message
        // already observed is a violation too, unless it looks like an enabled one.
        for (const lsc_region_t& other : regions) {
            if (!other.hasMessage()) continue;
            if (std::any_of(enabled.begin(), enabled.end(), [&](const lsc_region_t& r) { return r.nr == other.nr; }))
                continue;
            if (std::find(expected.begin(), expected.end(), observation(*other.message)) != expected.end()) continue;
            QORL::edge_t* edge = addObserverEdge(source, "Err", expression_t(), expression_t(), expression_t());
            if (edge != nullptr) labelMessageEdge(*edge, *other.message, true, false);
        }
        for (const lsc_region_t& region : enabled) {
            // Cold conditions are left to addColdExits, which leads back to the initial location
            // instead.
            if (!region.hasCondition() || !region.condition->isHot) continue;
            negateCondition(region.condition->label);
            for (const expression_t& disjunct : negatedDisjuncts) {
                if (region.hasMessage()) {
                    addObserverEdge(source, "Err",
                                    joinGuard(observerCopy(disjunct), makeEndpointGuard(*region.message)),
                                    observerCopy(region.message->label), expression_t());
                } else {
                    addObserverEdge(source, "Err", observerCopy(disjunct), expression_t(), expression_t());
                }
            }
        }
    }
}

// Puts self-loops on "lpmin" for the channels of the chart's messages. They carry no endpoint
// guard, so the sender and receiver do not matter, but they do reset "src" and "dst".
void Translator::addInvariantRestarts()
{
    for (const lsc_region_t& region : regions) {
        if (!region.hasMessage()) continue;
        const QORL::message_t& message = *region.message;
        // Labels that already have a loop there are passed over, so regions sharing a label do not
        // pile up parallel loops.
        if (hasEdge("lpmin", "lpmin", message.label)) continue;
        QORL::edge_t* edge = addObserverEdge("lpmin", "lpmin", expression_t(), expression_t(), expression_t());
        if (edge != nullptr) labelMessageEdge(*edge, message, false, true);
        removeEdge("lpmin", "lpmin", instantiate(message.label, *scenario));
    }
}
