// The observation cuts: parts are kept in a vector whose back is the front of the list, so
// "put at the front" is push_back and a pass walks the parts that existed when it began from
// the back down. Parts made during a pass sit above that range and are not visited by it.
#include "games/po_observation_filters.h"

#include <cassert>

#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"

namespace zarn {

POCutBase::~POCutBase()
{
    releaseTemplate();
}

void POCutBase::readJob(const char* key, const void* value)
{
    const auto* job = pipeline::received(pipeline::key::JOB, key, value);
    if (job == nullptr) {
        return;
    }
    expressions.clear();
    for (std::size_t i = 0; i < job->compiledCount(); ++i) {
        expressions.push_back(job->compiled[i].second.get());
    }
}

bool POCutBase::takePart(SymbolicState& out)
{
    if (partList.empty()) {
        return false;
    }
    stateTemplate->copyDiscreteTo(out);
    POPart& front = partList.back();
    out.zone = std::move(front.zone);
    out.poCounter = static_cast<int32_t>(front.number);
    partList.pop_back();
    return true;
}

void POCutBase::releaseTemplate()
{
    if (stateTemplate != nullptr) {
        stateTemplate->release();
        stateTemplate = nullptr;
    }
}

void POCutBase::keepTemplate(const SymbolicState& state)
{
    releaseTemplate();
    stateTemplate = state.cloneDiscrete();
}

uint32_t POCutBase::bitOf(uint64_t i)
{
    // Observations i and i + 32 would share a bit and merge into one observation; the
    // solver refuses more than 32 expressions before any cut is made.
    assert(i < 32);
    return 1u << (i % 32);
}

void POPartitionFilter::finish()
{
    expressions.clear();
    releaseTemplate();
}

bool POPartitionFilter::put(SymbolicState* state)
{
    assert(partList.empty());
    // The state is given back however the observations evaluate (a division by zero throws).
    pipeline::StateHold hold(state);
    keepTemplate(*state);
    partList.clear();
    partList.push_back({state->zone, 0});
    SymbolicEvalContext context(state);
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        const uint32_t bit = bitOf(i);
        for (std::size_t k = partList.size(); k-- > 0;) {
            state->zone = partList[k].zone;
            if (expressions[i]->evaluate(context) == 0) {
                continue;
            }
            const uint32_t n = partList[k].number | bit;
            partList[k].zone.subtractFed(state->zone);
            if (!partList[k].zone.isEmpty()) {
                partList.push_back({state->zone, n});
            } else {
                partList[k].zone = state->zone;
                partList[k].number = n;
            }
        }
    }
    return true;
}

void PostDelayFilter::finish()
{
    expressions.clear();
    releaseTemplate();
}

bool PostDelayFilter::put(pipeline::Successor* successor)
{
    assert(partList.empty());
    SymbolicState* state = successor->state;
    keepTemplate(*state);
    partList.clear();
    dbm::fed_t stay = state->zone;
    const auto entry = static_cast<uint32_t>(state->poCounter);
    // The global-time clock is free in the game's zones (nothing reads it, and the widening
    // drops what a delay tells of it), so which change a valuation met first is asked of the
    // other clocks alone: a delay keeps #time's difference to them, and a valuation whose
    // #time lies below it would look entered from nowhere, after two changes at once that
    // waiting meets one after the other (and only when the later one is listed first).
    const auto timeClock = static_cast<uint32_t>(state->system->layout().timeClock);
    auto delayed = [timeClock](dbm::fed_t& zone) {
        zone.delay();
        if (timeClock != 0 && !zone.isEmpty()) zone.releaseClock(timeClock);
    };
    SymbolicEvalContext context(state);
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        const uint32_t bit = bitOf(i);
        state->zone = stay;
        const bool holds = expressions[i]->evaluate(context) != 0;
        dbm::fed_t changed = std::move(state->zone);
        state->zone = stay;
        if (!holds) {
            continue;
        }
        uint32_t n = 0;
        if ((entry & bit) != 0) {
            dbm::fed_t gone = stay;
            gone.subtractFed(changed);
            if (gone.isEmpty()) {
                continue;
            }
            changed = std::move(gone);
            n = entry & ~bit;
        } else {
            n = entry | bit;
        }
        delayed(changed);
        // Where an earlier change was entered first, this one only begins where that part
        // ends. When the change lies wholly inside an earlier part the walk stops: if it
        // begins later, the part keeps its number and the cut made from the part's border
        // numbers the change; if both begin at the same instant (the change fills the part),
        // the part takes both changes at once: left with the earlier number alone it would
        // name an observation no state has (x < 2 and x >= 2 both false at x = 2), whose
        // next cut numbers the same border again, for ever.
        for (std::size_t k = partList.size(); k-- > 0;) {
            if (!changed.intersects(partList[k].zone)) {
                continue;
            }
            dbm::fed_t both = changed;
            both.intersectFed(partList[k].zone);
            changed.subtractFed(both);
            if (changed.isEmpty()) {
                dbm::fed_t before = partList[k].zone;
                before.subtractFed(both);
                if (before.isEmpty()) {
                    partList[k].number ^= entry ^ n;
                }
                break;
            }
            delayed(changed);
            dbm::fed_t& earlier = partList[k].zone;
            earlier.subtractFed(both);
            delayed(earlier);
            both.subtractFed(earlier);
            both.subtractFed(changed);
            const bool earlierEmpty = earlier.isEmpty();
            // Both changes have happened here: the earlier part's number with this change
            // applied too. An or of the two numbers would keep a bit one change clears.
            const uint32_t number = partList[k].number ^ (entry ^ n);
            if (earlierEmpty) {
                partList.erase(partList.begin() + static_cast<std::ptrdiff_t>(k));
            }
            if (!both.isEmpty()) {
                partList.push_back({std::move(both), number});
            }
        }
        if (!changed.isEmpty()) {
            partList.push_back({std::move(changed), n});
        }
    }
    const dbm::fed_t whole = stay;
    for (std::size_t k = partList.size(); k-- > 0;) {
        stay.subtractFed(partList[k].zone);
        // Nor is the lower bound of #time a border: its face #time = 0 would hold states
        // that entered the part long after its border, and such late entries can make a set
        // lose. The border keeps what the delayed zone tells of #time.
        partList[k].zone = partList[k].zone.lowerFacets(timeClock);
        partList[k].zone.intersectFed(whole);
    }
    partList.push_back({std::move(stay), entry});
    state->release();
    return true;
}

void POCutBase::restrictParts(const dbm::fed_t& zone)
{
    for (POPart& part : partList) part.zone.intersectFed(zone);
    std::erase_if(partList, [](const POPart& part) { return part.zone.isEmpty(); });
}

bool SimpleDelayFilter::put(pipeline::Successor* successor)
{
    SymbolicState& state = *successor->state;
    state.delay();
    SymbolicEvalContext context(&state);
    state.system->checkInvariants(context, nullptr);
    delayed = state.zone;
    return next->put(successor);
}

}  // namespace zarn
