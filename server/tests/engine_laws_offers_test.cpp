// Laws 1, 5 and 7 between the engines (engine_laws.h): every offer of the concrete simulator
// is accepted and lands where the symbolic checker reaches, at the start of a run, late in a
// long one, and along walks that chain the finishes of the offered ranges.
#include "server/tests/engine_laws.h"

#include "concrete/timed_transition.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "server/concrete_state_json.h"
#include "server/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace engine_laws {
namespace {

// The short run: networks 1 to OFFERS_RUN.
constexpr unsigned OFFERS_RUN = 30;

// A walk of `depth` steps from the initial state; at every state each offered transition is
// sent back at the ends and the middle of each of its ranges, and the largest delay the state
// allows is sent back with no edge; the walk goes on along one of the steps that were accepted
// and landed where the symbolic checker reaches, at random, or along one taken at the finish
// of a range (or the largest delay) where the walk chains finishes: each landing then lies as
// near a strict bound as the offers go, and must still offer the moves that need time.
class OfferWalk
{
public:
    // unit: the scale of the network's constants (RandomNetwork::Form::scale).
    OfferWalk(const RandomNetwork& network, Session& model, Session& symbolic, std::mt19937& random, long unit = 1)
        : network(network), model(model), symbolic(symbolic), random(random), unit(unit)
    {
    }

    std::vector<Violation> violations;

    // startTime: the global time of the initial state, which no bound reads.
    void walk(int depth, double horizon, double startTime = 0, bool chainFinishes = false)
    {
        std::unique_ptr<ConcreteState> state;
        try {
            state = model.session.initial_concrete_state();
        } catch (const std::exception& e) {
            Violation v;
            v.law = 1;
            v.what = std::string("no initial state: ") + e.what();
            violations.push_back(v);
            return;
        }
        state->getClockValues().first[1] = startTime;
        Step here = send(written(*state), {}, 0.0, Transition(no_edges), horizon);
        for (int k = 0; k < depth && here.ok; ++k) {
            std::vector<Step> taken;
            std::vector<size_t> atFinish;
            for (const Offer& offer : here.offers) {
                for (const double delay : delays(offer.ranges, here.valuation)) {
                    Step next = send(here.state, here, delay, offer.transition, horizon);
                    if (!next.ok) continue;
                    for (const auto& range : offer.ranges) {
                        if (delay == range.second && range.second > range.first) atFinish.push_back(taken.size());
                    }
                    taken.push_back(std::move(next));
                }
            }
            // Time alone, as far as the state lets it pass.
            const double longest = std::isfinite(here.maxDelay) ? here.maxDelay : 2.5 * static_cast<double>(unit);
            Step waited = send(here.state, here, longest, Transition(no_edges), horizon);
            if (waited.ok) {
                if (longest > 0) atFinish.push_back(taken.size());
                taken.push_back(std::move(waited));
            }
            if (taken.empty()) return;
            const size_t next =
                chainFinishes && !atFinish.empty() ? atFinish[random() % atFinish.size()] : random() % taken.size();
            here = std::move(taken[next]);
        }
    }

private:
    struct Offer
    {
        Transition transition{no_edges};
        std::vector<std::pair<double, double>> ranges;
    };
    struct Step
    {
        bool ok = false;
        std::string state;  // as the reply writes it
        Valuation valuation;
        std::vector<Offer> offers;
        double maxDelay = 0;
        double limit = 0;  // the state's "lim"
    };

    // The ends and the middle of each range, and where inside it each clock of the state
    // first comes within 5e-10 of an integer, below it and above: a bound met there within
    // rounding must neither move a clock off the others nor judge a guard otherwise than the
    // offer did.
    std::vector<double> delays(const std::vector<std::pair<double, double>>& ranges, const Valuation& from) const
    {
        std::vector<double> result;
        for (const auto& [start, finish] : ranges) {
            result.push_back(start);
            const double last = std::isfinite(finish) ? finish : start + 1.5 * static_cast<double>(unit);
            if (!std::isfinite(finish)) {
                result.push_back(last);
            } else if (finish > start) {
                result.push_back(start + (finish - start) / 2);
                result.push_back(finish);
            }
            // Clock values of millions round these points onto the integer itself.
            if (unit > 1) continue;
            for (const auto& [name, value] : from.clocks) {
                const double whole = std::floor(value + start) + 1;
                for (const double near : {whole - 5e-10 - value, whole + 5e-10 - value}) {
                    if (near > start && near < last) result.push_back(near);
                }
            }
        }
        return result;
    }

    // A clock of the state ends the delay within 2e-9 below an integer.
    static bool nearBound(const Valuation& from, double delay)
    {
        for (const auto& [name, value] : from.clocks) {
            const double reached = value + delay;
            const double below = std::ceil(reached) - reached;
            if (below > 0 && below <= 2e-9) return true;
        }
        return false;
    }

    // A clock of the state landed in is within 2e-9 of, but not at, the value the delay took it
    // to from the state it was sent from.
    static bool drifts(const Valuation& from, const Valuation& to, double delay)
    {
        for (const auto& [name, value] : to.clocks) {
            for (const auto& [before, old] : from.clocks) {
                const double moved = std::fabs(value - (old + delay));
                if (name == before && moved > 0 && moved <= 2e-9) return true;
            }
        }
        return false;
    }

    // The request from the state (written as text) to let the delay pass and take the edges:
    // the reply's state and offers, checked.
    Step send(const std::string& stateText, const Step& from, double delay, const Transition& edges, double horizon)
    {
        Step step;
        Violation v;
        v.law = 1;
        v.delay = delay;
        v.limit = from.limit;
        v.nearBound = nearBound(from.valuation, delay);
        for (Edge* const* e = edges.edges; *e != nullptr; ++e) {
            v.spawned = v.spawned || static_cast<size_t>((*e)->source->processNumber) >= network.processes.size();
        }
        const std::string what = describe(model.system(), edges) + " at " + number(delay) + " from " + stateText;
        const std::string request = "{\"state\":" + stateText + ",\"delay\":" + number(delay) +
                                    ",\"edges\":" + written(edges) + ",\"interval\":" + number(horizon) + "}";
        try {
            System& system = model.system();
            std::istringstream in(request);
            json_reader reader(in);
            successor_args args;
            args.state = std::make_unique<ConcreteState>(system);
            reader.expect('{');
            reader.set_first();
            read_successor_args(args, reader);
            reader.expect('}');
            const ConcreteSuccessors successors =
                concrete_successor(system, model.session.strategy(), model.session.current_options(), args);
            const std::string reply = written(successors);
            for (const TimedTransition& t : successors.transitions) {
                Offer offer;
                offer.transition = t.transition;
                for (const DelayRange& r : t.ranges) offer.ranges.emplace_back(r.start, r.finish);
                step.offers.push_back(offer);
            }
            step.maxDelay = successors.maxDelay;
            // The reply's state, read back as the client will send it.
            const size_t start = reply.find("\"state\":") + 8;
            step.state = reply.substr(start, reply.find(",\"transitions\":") - start);
            step.limit = std::strtod(step.state.c_str() + step.state.find("\"lim\":{\"max\":") + 13, nullptr);
            std::istringstream again(step.state);
            json_reader stateReader(again);
            ConcreteState reached(system);
            stateReader.expect('{');
            stateReader.set_first();
            read_concrete_state(reached, stateReader);
            step.valuation = valuation(network, system, reached);
            v.drift = drifts(from.valuation, step.valuation, delay);
            v.committed = reached.hasCommitted();
        } catch (const std::exception& e) {
            v.kind = Violation::REFUSED;
            v.refusal = e.what();
            v.what = what + " is refused: " + e.what();
            violations.push_back(v);
            return step;
        }
        const std::string region = regionQuery(step.valuation, RandomNetwork::TOP * unit);
        if (!reachable(symbolic, region, regions)) {
            v.kind = Violation::UNREACHED;
            v.what =
                what + " lands in " + step.state + ", where the symbolic checker never is: E<> " + region + " is F";
            violations.push_back(v);
            return step;
        }
        // Nothing offered, at any delay (or none may pass): a deadlock the symbolic checker
        // reaches there too.
        if (step.offers.empty() && (step.maxDelay == 0 || std::isinf(horizon)) &&
            !reachable(symbolic, region + " && deadlock", regions)) {
            v.kind = Violation::STUCK;
            v.what = what + " lands in " + step.state + ", where nothing is offered" +
                     (step.maxDelay == 0 ? " and no time may pass" : "") + ", but E<> " + region + " && deadlock is F";
            violations.push_back(v);
            return step;
        }
        step.ok = true;
        return step;
    }

    const RandomNetwork& network;
    Session& model;
    Session& symbolic;
    std::mt19937& random;
    const long unit;
    std::map<std::string, bool> regions;
};

// How the offers of a network are walked: its constants' scale, and whether the walk chains
// the finishes of the offered ranges.
struct OfferWalks
{
    long scale = 1;
    bool chainFinishes = false;
};

std::vector<Violation> checkOffers(unsigned seed, const RandomNetwork& network, double startTime = 0,
                                   OfferWalks how = {})
{
    const RandomNetwork::Form form{.scale = how.scale};
    Session model(network.xml(form));
    std::unique_ptr<Session> twin;
    if (network.spawns) twin = std::make_unique<Session>(network.xml({.staticSpawn = true, .scale = how.scale}));
    Session& symbolic = twin ? *twin : model;
    if (!model.loaded() || !symbolic.loaded()) {
        Violation v;
        v.what = "the model does not load: " + model.errors + symbolic.errors;
        return {v};
    }
    std::mt19937 random(seed);
    OfferWalk walk(network, model, symbolic, random, how.scale);
    const double unit = static_cast<double>(how.scale);
    walk.walk(6, random() % 3 == 0 ? 5.0 * unit : infinity, startTime, how.chainFinishes);
    return walk.violations;
}

TEST(EngineLaws, OffersAreAcceptedAndLandWhereTheCheckerReaches)
{
    checkLaw(
        1, OFFERS_RUN, [](unsigned seed, const RandomNetwork& network) { return checkOffers(seed, network); },
        [](const RandomNetwork& network) { return network.xml(); });
}

// Law 5: law 1 late in a long run: the margin an offer keeps inside a strict bound follows the
// clocks the bound reads, so a global time of 2.5e8 changes no offer (it once swallowed them).
TEST(EngineLaws, OffersLateInALongRunAreAcceptedAndLandWhereTheCheckerReaches)
{
    checkLaw(
        5, OFFERS_RUN / 2,
        [](unsigned seed, const RandomNetwork& network) { return checkOffers(seed, network, 2.5e8); },
        [](const RandomNetwork& network) { return network.xml(); });
}

// Law 7: law 1 along walks that chain the finishes of the offered ranges (each landing as near
// a strict bound as the offers go, which must still offer the moves that need time), on the
// network as drawn and on the same network with every clock constant a million times larger
// (clock values and horizons of millions, where the margins grow with the values).
TEST(EngineLaws, OffersChainedAtTheirFinishesAreAcceptedAndLeaveAMove)
{
    checkLaw(
        7, OFFERS_RUN / 2,
        [](unsigned seed, const RandomNetwork& network) {
            std::vector<Violation> found = checkOffers(seed, network, 0, {.chainFinishes = true});
            for (Violation& v : checkOffers(seed, network, 0, {.scale = 1000000, .chainFinishes = true})) {
                v.what = "at constants times 1e6: " + v.what;
                found.push_back(std::move(v));
            }
            return found;
        },
        [](const RandomNetwork& network) { return network.xml(); });
}

}  // namespace
}  // namespace engine_laws
