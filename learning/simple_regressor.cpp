// kavlin::SimpleRegressor: binary search over the sorted entries; the update's successor
// scan merges the successor's entries with the ascending action list.
#include "learning/simple_regressor.h"

#include "learning/q_learning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace kavlin {

namespace {

using Entry = SimpleRegressor::Entry;

bool actionBelow(const Entry& e, uint64_t action)
{
    return e.action < action;
}

// The best finite mean of the entries whose action is listed (every entry when the list is
// empty); infinite when none.
double bestMean(const std::vector<Entry>& entries, const uint64_t* actions, uint64_t count, bool minimise)
{
    // Starts at the worst value for the direction, so a finite mean replaces it; left infinite, it
    // tells update that there is nothing to add.
    double best = minimise ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    const auto consider = [&](double mean) {
        if (std::isfinite(mean)) {
            best = minimise ? std::min(best, mean) : std::max(best, mean);
        }
    };
    if (actions == nullptr || count == 0) {
        for (const Entry& e : entries) {
            consider(e.value.mean);
        }
        return best;
    }
    // Both sides must ascend: the smaller one advances. Entries 2, 5, 9 against actions 5, 7, 9
    // consider 5 and 9; given as 9, 5, the list would lose 5, because the entries are already past
    // it.
    uint64_t j = 0;
    for (auto it = entries.begin(); it != entries.end() && j < count;) {
        if (it->action < actions[j]) {
            ++it;
        } else if (it->action > actions[j]) {
            ++j;
        } else {
            consider(it->value.mean);
            ++it;
            ++j;
        }
    }
    return best;
}

}  // namespace

void SimpleRegressor::update(uint64_t, const double*, const double*, const uint64_t* actions, uint64_t actionCount,
                             uint64_t action, uint64_t toIndex, double value,
                             const std::vector<QLearning<SimpleRegressor>>& regressors, bool minimise, double,
                             const propts_t& options)
{
    double target = value;
    // toIndex is not checked against the size of regressors, so the caller must pass a valid
    // index. With value 3, discount 0.5 and a best mean of 4, the target is 5.
    if (toIndex != 0 && options.discount != 0.0) {
        // Read before the entry below is inserted or changed: where the successor is this same
        // regressor, the target rests on its means from before this update.
        const double best = bestMean(regressors[toIndex].entries, actions, actionCount, minimise);
        if (std::isfinite(best)) {
            target = value + options.discount * best;
        }
    }
    auto at = std::lower_bound(entries.begin(), entries.end(), action, actionBelow);
    if (at == entries.end() || at->action != action) {
        at = entries.insert(at, Entry{action, qvar_t{0.0, 0.0, 0.0}, 0});
    }
    // Set before updates grows, so a new entry starts from count 0. The count stops at alpha while
    // updates goes on: with alpha 3, successive updates start from 0, 1, 2, 3, 3. Whatever count
    // the addition leaves is overwritten here next time.
    at->value.count = static_cast<double>(std::min(at->updates, options.alpha));
    ++at->updates;
    at->value += target;
}

learning::LookupResult SimpleRegressor::lookup(learning::CandidateMoves& candidates, uint64_t, const double*) const
{
    learning::LookupResult result = learning::noWeights();
    for (learning::CandidateMove& c : candidates.moves) {
        const uint64_t a = learning::actionOf(c.edge);
        const auto at = std::lower_bound(entries.begin(), entries.end(), a, actionBelow);
        // NaN marks a candidate without a value, which bestCandidates skips; its visits and
        // variance stay as they came. An infinite mean is not caught here and is passed on as a
        // weight.
        if (at == entries.end() || at->action != a || std::isnan(at->value.mean)) {
            c.weight = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        c.weight = at->value.mean;
        // The full number of updates, not the capped count: bestCandidates prefers more visits
        // among equal weights.
        c.visits = at->updates;
        c.variance = at->value.variance;
        learning::noteWeight(result, c.weight);
    }
    return result;
}

void SimpleRegressor::print(std::ostream& os, int depth, const learning::ActionNumbers& actions) const
{
    // Every double written after this, later keys included, has 16 digits.
    os.precision(16);
    learning::writeTabs(os, depth);
    os << '{';
    bool first = true;
    for (const auto& [number, i] : learning::inFileOrder(actions, entries, [](const Entry& e) { return e.action; })) {
        os << (first ? "\n" : ",\n");
        first = false;
        learning::writeTabs(os, depth);
        os << '"' << number << "\" : ";
        const double mean = entries[i].value.mean;
        // JSON has no literal for infinity or NaN, so both become the quoted text, without a sign;
        // SimpleTree reads it back as no value.
        if (std::isfinite(mean)) {
            os << mean;
        } else {
            os << "\"inf\"";
        }
    }
    os << '\n';
    learning::writeTabs(os, depth);
    os << '}';
}

}  // namespace kavlin
