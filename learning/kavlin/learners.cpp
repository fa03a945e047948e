// The stand-in learners: one sorted per-action table each, found by binary search. The
// M-learners look at their successor's table through the strategy's vector of learners.
#include "learning/kavlin/learners.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace kavlin {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// One step of M-learning: value, plus the discounted best of the successor when there is one.
double learnStep(detail::ActionTable& from, const detail::ActionTable* to, const uint64_t* actions, uint64_t count,
                 uint64_t action, double value, bool minimise, const propts_t& options)
{
    double target = value;
    if (to != nullptr && options.discount != 0.0) {
        const double best = to->best(minimise, actions, count);
        if (std::isfinite(best)) {
            target = value + options.discount * best;
        }
    }
    from.update(action, target, options);
    return target;
}

}  // namespace

namespace detail {

qvar_t ActionTable::lookup(uint64_t action) const
{
    const auto at = std::lower_bound(entries.begin(), entries.end(), action,
                                     [](const Entry& e, uint64_t a) { return e.action < a; });
    if (at == entries.end() || at->action != action) {
        return qvar_t{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    }
    return at->value;
}

double ActionTable::best(bool minimise, const uint64_t* actions, uint64_t count) const
{
    double best = minimise ? infinity : -infinity;
    for (const Entry& e : entries) {
        if (count != 0 && !std::binary_search(actions, actions + count, e.action)) {
            continue;
        }
        if (std::isfinite(e.value.mean)) {
            best = minimise ? std::min(best, e.value.mean) : std::max(best, e.value.mean);
        }
    }
    return best;
}

void ActionTable::update(uint64_t action, double target, const propts_t& options)
{
    auto at = std::lower_bound(entries.begin(), entries.end(), action,
                               [](const Entry& e, uint64_t a) { return e.action < a; });
    if (at == entries.end() || at->action != action) {
        at = entries.insert(at, Entry{action, qvar_t{}, 0});
    }
    at->value.count = static_cast<double>(std::min(at->updates, options.alpha));
    ++at->updates;
    at->value += target;
}

void ActionTable::print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions) const
{
    const auto tabs = [&] {
        for (int i = 0; i < indent; ++i) {
            os << '\t';
        }
    };
    os.precision(16);
    tabs();
    os << '{';
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i != 0) {
            os << ',';
        }
        os << '\n';
        tabs();
        os << '"' << actions[entries[i].action] << "\" : ";
        if (std::isfinite(entries[i].value.mean)) {
            os << entries[i].value.mean;
        } else {
            os << "\"inf\"";
        }
    }
    os << '\n';
    tabs();
    os << '}';
}

}  // namespace detail

qvar_t RefinementTree::lookup(uint64_t action, const double*, uint64_t) const { return table.lookup(action); }

double RefinementTree::getBestQ(const double*, bool minimise, const uint64_t* actions, uint64_t count) const
{
    return table.best(minimise, actions, count);
}

void RefinementTree::update(uint64_t action, const double*, uint64_t, double target, double, const propts_t& options)
{
    table.update(action, target, options);
}

void RefinementTree::print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions) const
{
    table.print(os, indent, actions);
}

template <class Self>
qvar_t detail::MLearner<Self>::lookup(uint64_t action, const double*, uint64_t) const
{
    return table.lookup(action);
}

template <class Self>
double detail::MLearner<Self>::addSample(uint64_t, const double*, const double*, const uint64_t* actions,
                                         uint64_t count, uint64_t action, uint64_t toIndex, double value,
                                         std::vector<Self>& regressors, bool minimise, double,
                                         const propts_t& options)
{
    const ActionTable* to = toIndex != 0 && toIndex < regressors.size() ? &regressors[toIndex].table : nullptr;
    return learnStep(table, to, actions, count, action, value, minimise, options);
}

template <class Self>
void detail::MLearner<Self>::print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions,
                                   const std::vector<Self>&) const
{
    table.print(os, indent, actions);
}

template class detail::MLearner<MLearning>;
template class detail::MLearner<SimpleMLearning>;

}  // namespace kavlin
