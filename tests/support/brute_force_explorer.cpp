// The brute-force explorer: breadth-first over canonical region points (the argument is in
// the header).
#include "tests/support/brute_force_explorer.h"

#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace tolmar_test {

namespace {

// The explorer's context: a type of its own, so that guards, synchronisations, updates and
// invariants run in the interpreter, while the checker reads the blocks it can as formulas
// over the discrete state: the law holds the two against each other.
class ExplorerContext : public ConcreteEvalContext
{
public:
    using ConcreteEvalContext::ConcreteEvalContext;
};

}  // namespace

// Clocks without a name or with a name starting with '#' are left out of the grid, so they neither
// tell states apart nor move when time passes. clockNumbers and clockNames are filled in step: one
// index serves both and every grid vector.
BruteForceExplorer::BruteForceExplorer(System& system, int32_t largestConstant, size_t stateLimit)
    : system(system), top(largestConstant), limit(stateLimit)
{
    for (const ClockVariable* clock : system.layout().clocks) {
        if (clock->getName().empty() || clock->getName()[0] == '#') continue;
        clockNumbers.push_back(static_cast<uint32_t>(clock->number));
        clockNames.push_back(clock->getName());
    }
    // D is the number of grid steps per time unit, the smallest power of two that is at least 2 *
    // (clocks + 1). Two clocks need 6 and get 8. The n possible fractions then fit on the even
    // steps 2..2n, with a free odd step above each and below the next integer.
    D = 2;
    while (D < 2 * (static_cast<int32_t>(clockNumbers.size()) + 1)) D *= 2;
}

// Moves a grid point to the representative of its region: integer parts and the order and equality
// of the fractions stay, their distances go. With D = 8 and top = 5, {11, 21} has fractions 3 and
// 5, which become 2 and 4, giving {10, 20}.
void BruteForceExplorer::canonical(std::vector<int32_t>& grid) const
{
    std::vector<int32_t> fractions;
    for (int32_t& g : grid) {
        if (g > top * D) {
            // Values above top share one point, and their fractions stay out of the ranking, so
            // they cannot split regions.
            g = (top + 1) * D;
        } else if (g % D != 0) {
            fractions.push_back(g % D);
        }
    }
    std::sort(fractions.begin(), fractions.end());
    fractions.erase(std::unique(fractions.begin(), fractions.end()), fractions.end());
    for (int32_t& g : grid) {
        if (g > top * D || g % D == 0) continue;
        const auto rank = std::lower_bound(fractions.begin(), fractions.end(), g % D) - fractions.begin();
        g = g - g % D + 2 * static_cast<int32_t>(rank + 1);
    }
}

// Only the clocks of the grid are written; the others keep what the state held. Division by a
// power of two is exact, so gridOf reads the same numbers back.
void BruteForceExplorer::place(ConcreteState& state, const std::vector<int32_t>& grid) const
{
    double* values = state.getClockValues().first;
    for (size_t c = 0; c < clockNumbers.size(); ++c) values[clockNumbers[c]] = static_cast<double>(grid[c]) / D;
}

std::vector<int32_t> BruteForceExplorer::gridOf(const ConcreteState& state) const
{
    const double* values = state.getClockValuesConst().first;
    std::vector<int32_t> grid;
    for (const uint32_t number : clockNumbers) {
        // Exact: every value is a multiple of 1/D (a power of two) or an integer an update set.
        const double scaled = values[number] * D;
        // The clamp comes before the rounding, so a clock far beyond top is not converted to an
        // int32 it may not fit.
        grid.push_back(scaled > (top + 1) * D ? (top + 1) * D : static_cast<int32_t>(std::lround(scaled)));
    }
    return grid;
}

// Returns the number of the state equal to concrete up to its clock region, creating and queueing
// it when new. A new state may reallocate states, so callers must hold indexes, not references,
// across this call.
size_t BruteForceExplorer::add(const ConcreteState& concrete, std::vector<size_t>& work)
{
    std::vector<int32_t> grid = gridOf(concrete);
    canonical(grid);
    std::vector<int32_t> key;
    // A process without a location enters the key as -1.
    for (const Location* location : concrete.locations)
        key.push_back(location == nullptr ? -1 : static_cast<int32_t>(location->id));
    key.insert(key.end(), concrete.intValues.begin(), concrete.intValues.end());
    key.insert(key.end(), grid.begin(), grid.end());
    const auto [at, fresh] = index.emplace(std::move(key), states.size());
    if (!fresh) return at->second;
    State state;
    state.concrete = std::make_unique<ConcreteState>(concrete);
    // The stored copy gets the representative's clock values, so exploration goes on from the same
    // point whichever member of the region arrived first.
    place(*state.concrete, grid);
    state.grid = std::move(grid);
    states.push_back(std::move(state));
    work.push_back(states.size() - 1);
    return states.size() - 1;
}

bool BruteForceExplorer::explore()
{
    std::vector<size_t> work;
    try {
        std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(system);
        add(*initial, work);
        // work grows during the loop, hence the index. The limit is tested before each expansion,
        // so states may pass it by the successors of one state, but a search that passed it cannot
        // end as complete: the new states are still queued.
        for (size_t next = 0; next < work.size(); ++next) {
            if (states.size() > limit) {
                error = "more than " + std::to_string(limit) + " states";
                limitReached = true;
                return false;
            }
            successors(work[next], work);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// Finds the action successors of a state, then its one delay successor. It works on a copy of the
// state, because add may move the stored ones.
void BruteForceExplorer::successors(size_t from, std::vector<size_t>& work)
{
    ConcreteState here(*states[from].concrete);
    ExplorerContext context(&here);
    const size_t slots = system.layout().processes.size();
    // The enabled edges of every process with their synchronisation codes.
    struct Enabled
    {
        Edge* edge;
        int32_t code;
    };
    std::vector<std::vector<Enabled>> enabled(slots);
    bool committed = false;
    bool urgent = false;
    for (size_t p = 0; p < slots; ++p) {
        const Location* location = here.locations[p];
        if (location == nullptr) continue;
        committed = committed || location->committed();
        urgent = urgent || location->committed() || location->urgent();
        const Process& process = *system.layout().processes[p];
        for (const std::shared_ptr<Edge>& edge : process.outgoing[static_cast<size_t>(location->number)]) {
            bool holds = false;
            {
                // The question object lives for the guard alone; it is gone before the
                // synchronisation is evaluated.
                ConcreteState::GuardQuestion asking(here);
                holds = edge->evaluateGuard(context);
            }
            if (!holds) continue;
            const int32_t code = edge->sync ? edge->sync->evaluate(context) : 0;
            enabled[p].push_back({edge.get(), code});
        }
    }
    // The actions, each a sender (or internal edge) then its receivers.
    std::vector<std::vector<Edge*>> actions;
    for (size_t p = 0; p < slots; ++p) {
        for (const Enabled& e : enabled[p]) {
            // Code 0 is an internal edge, a positive code sends, and its negation receives on the
            // same channel. Receivers are skipped here because they are picked up from their
            // sender's side.
            if (e.code == 0) {
                actions.push_back({e.edge});
                continue;
            }
            if (e.code < 0) continue;
            const ChannelLibrary::Channel& channel = system.channelOfCode(e.code);
            if (!channel.broadcast) {
                for (size_t q = 0; q < slots; ++q) {
                    if (q == p) continue;
                    for (const Enabled& r : enabled[q]) {
                        if (r.code != -e.code) continue;
                        actions.push_back({e.edge, r.edge});
                        // An urgent channel that is not broadcast stops time only when a partner
                        // is enabled; a broadcast sender needs none. Both are judged before the
                        // committed filter and the target invariants.
                        urgent = urgent || channel.urgent;
                    }
                }
                continue;
            }
            urgent = urgent || channel.urgent;
            // Every combination of one receiving edge per process that has any.
            std::vector<std::vector<Edge*>> partial = {{e.edge}};
            for (size_t q = 0; q < slots; ++q) {
                if (q == p) continue;
                std::vector<Edge*> receivers;
                for (const Enabled& r : enabled[q]) {
                    if (r.code == -e.code) receivers.push_back(r.edge);
                }
                // A process with no enabled receiver does not block the broadcast. The others
                // multiply the combinations: two processes with 2 and 3 receiving edges give 6
                // actions.
                if (receivers.empty()) continue;
                std::vector<std::vector<Edge*>> extended;
                for (const std::vector<Edge*>& a : partial) {
                    for (Edge* r : receivers) {
                        extended.push_back(a);
                        extended.back().push_back(r);
                    }
                }
                partial = std::move(extended);
            }
            actions.insert(actions.end(), partial.begin(), partial.end());
        }
    }
    bool action = false;
    for (std::vector<Edge*>& edges : actions) {
        // While some process is in a committed location, an action counts only if one of its edges
        // leaves such a location.
        if (committed) {
            bool moves = false;
            for (const Edge* e : edges) moves = moves || e->source->committed();
            if (!moves) continue;
        }
        ConcreteState next(here);
        for (const Edge* e : edges) next.setLocation(static_cast<uint32_t>(e->source->processNumber), e->target);
        // The transition gets a bare pointer, so a null ends the list. It goes in after the loops
        // that dereference the edges.
        edges.push_back(nullptr);
        const Transition transition(edges.data());
        ExplorerContext nextContext(&next);
        system.applyUpdates(nextContext, &transition);
        if (!system.checkInvariants(nextContext, nullptr)) continue;
        // An action whose target breaks an invariant does not count, which matters to deadlocked.
        action = true;
        add(next, work);
    }
    states[from].action = action;
    if (urgent) return;
    // The next region in time.
    std::vector<int32_t> grid = states[from].grid;
    int32_t step = 0;
    int32_t largest = 0;
    bool integer = false;
    for (const int32_t g : grid) {
        if (g > top * D) continue;
        if (g % D == 0) integer = true;
        largest = std::max(largest, g % D);
    }
    // With a clock on an integer, one step takes it just above while the others stay below their
    // next integer. Otherwise the largest fraction is brought up to its integer. With D = 8 and
    // top = 5, {8, 18} goes to {9, 19}, made {10, 20} by add; the next step is 8 - 4, giving {14,
    // 24}.
    if (integer) {
        step = 1;
    } else if (largest > 0) {
        step = D - largest;
    } else {
        return;  // every clock beyond: time passes without changing the region
    }
    for (int32_t& g : grid) {
        if (g <= top * D) g += step;
    }
    ConcreteState later(here);
    place(later, grid);
    ExplorerContext laterContext(&later);
    if (!system.checkInvariants(laterContext, nullptr)) return;
    const size_t to = add(later, work);
    states[from].delay = static_cast<int32_t>(to);
}

// A state is deadlocked when neither it nor a state reached from it by delays alone has an action.
// Ask after explore has finished: answers are kept and not worked out again.
bool BruteForceExplorer::deadlocked(size_t state)
{
    deadlockMemo.resize(states.size(), -1);
    // The delays from state form a chain that ends; walk it, then fill in backwards.
    std::vector<size_t> chain;
    size_t s = state;
    while (deadlockMemo[s] < 0) {
        chain.push_back(s);
        if (states[s].action || states[s].delay < 0) break;
        s = static_cast<size_t>(states[s].delay);
    }
    // The walk stopped at a known answer, at a state with an action, or at one with no delay; the
    // last two are decided by the action flag.
    bool result = deadlockMemo[s] >= 0 ? deadlockMemo[s] == 1 : !states[s].action;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        result = result && !states[*it].action;
        deadlockMemo[*it] = result ? 1 : 0;
    }
    return deadlockMemo[state] == 1;
}

std::vector<std::string> BruteForceExplorer::locationNames(size_t state) const
{
    std::vector<std::string> names;
    const ConcreteState& s = *states[state].concrete;
    for (size_t p = 0; p < system.layout().processes.size(); ++p) {
        names.push_back(system.layout().processes[p]->name + "." + (s.locations[p] ? s.locations[p]->name : "-"));
    }
    return names;
}

int32_t BruteForceExplorer::integer(size_t state, const std::string& name)
{
    for (Variable* variable : system.layout().intVariables) {
        if (variable->getName() != name) continue;
        ExplorerContext context(states[state].concrete.get());
        return variable->getValue(context);
    }
    throw std::logic_error("no integer " + name);
}

// Gives the position in a grid vector, not the clock's number in the system.
size_t BruteForceExplorer::clockAt(const std::string& name) const
{
    const auto at = std::find(clockNames.begin(), clockNames.end(), name);
    if (at == clockNames.end()) throw std::logic_error("no clock " + name);
    return static_cast<size_t>(at - clockNames.begin());
}

// The least upper bound of the clock over the region, not always reached: with D = 8, grid value
// 16 gives 2, and 20, inside the interval from 2 to 3, gives 3.
double BruteForceExplorer::clockSup(size_t state, const std::string& name) const
{
    const int32_t g = states[state].grid[clockAt(name)];
    if (g > top * D) return std::numeric_limits<double>::infinity();
    return g % D == 0 ? g / D : g / D + 1;
}

bool BruteForceExplorer::clockIs(size_t state, const std::string& name, int32_t value) const
{
    // Without the first test, value top + 1 would match the shared point of all values above top.
    return value <= top && states[state].grid[clockAt(name)] == value * D;
}

}  // namespace tolmar_test
