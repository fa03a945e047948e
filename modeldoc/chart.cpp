// Regions and cuts of live sequence charts: grouping a chart's elements by location, and the
// cut operations of the query translation.
#include <algorithm>
#include <list>

#include "modeldoc/chart.h"
#include "modeldoc/template.h"

namespace QORL {

namespace {

/// The instance number of a line; -1 for a missing line, which matches no line.
std::int32_t numberOf(const instance_line_t* line)
{
    return line != nullptr ? line->instanceNr : -1;
}

bool anchoredOn(const condition_t& condition, std::int32_t instanceNr)
{
    return instanceNr != -1 && std::any_of(condition.anchors.begin(), condition.anchors.end(),
                                           [&](const instance_line_t* a) { return numberOf(a) == instanceNr; });
}

/// The first element of the sequence with the number; null when none.
template <class Sequence>
const typename Sequence::value_type* findNumber(const Sequence& sequence, std::int32_t nr)
{
    for (const auto& element : sequence)
        if (element.nr == nr) return &element;
    return nullptr;
}

/// The first condition at the location anchored on the line; null when none.
const condition_t* conditionAt(const std::deque<condition_t>& conditions, std::int32_t location,
                               std::int32_t instanceNr)
{
    for (const condition_t& c : conditions)
        if (c.location == location && anchoredOn(c, instanceNr)) return &c;
    return nullptr;
}

/// The first update at the location on the line; null when none.
const update_t* updateAt(const std::deque<update_t>& updates, std::int32_t location, std::int32_t instanceNr)
{
    for (const update_t& u : updates)
        if (u.location == location && instanceNr != -1 && numberOf(u.instance) == instanceNr) return &u;
    return nullptr;
}

void removeFirst(std::list<std::int32_t>& pending, std::int32_t nr)
{
    auto it = std::find(pending.begin(), pending.end(), nr);
    if (it != pending.end()) pending.erase(it);
}

}  // namespace

// ---- Regions ----

std::int32_t lsc_region_t::getLocation() const noexcept
{
    if (hasMessage()) return message->location;
    if (hasCondition()) return condition->location;
    if (hasUpdate()) return update->location;
    return -1;
}

bool lsc_region_t::isInPrechart() const noexcept
{
    if (hasMessage()) return message->isInPrechart;
    if (hasCondition()) return condition->isInPrechart;
    if (hasUpdate()) return update->isInPrechart;
    return false;
}

std::vector<lsc_region_t> template_t::getRegions() const
{
    std::vector<std::int32_t> messageNumbers;
    std::list<std::int32_t> pendingConditions;
    std::list<std::int32_t> pendingUpdates;
    for (const message_t& m : messages) messageNumbers.push_back(m.nr);
    for (const condition_t& c : conditions) pendingConditions.push_back(c.nr);
    for (const update_t& u : updates) pendingUpdates.push_back(u.nr);

    std::vector<lsc_region_t> regions;
    // A message takes the condition and the update at its location on its target line, or
    // failing that on its source line. Every element is searched, also those already placed.
    for (std::int32_t m : messageNumbers) {
        lsc_region_t region;
        const message_t* message = findNumber(messages, m);
        region.message = message;
        std::int32_t location = message->location;
        std::int32_t dst = numberOf(message->dst);
        std::int32_t src = numberOf(message->src);
        const condition_t* condition = conditionAt(conditions, location, dst);
        if (condition == nullptr) condition = conditionAt(conditions, location, src);
        if (condition != nullptr) {
            region.condition = condition;
            removeFirst(pendingConditions, condition->nr);
        }
        const update_t* update = updateAt(updates, location, dst);
        if (update == nullptr) update = updateAt(updates, location, src);
        if (update != nullptr) {
            region.update = update;
            removeFirst(pendingUpdates, update->nr);
        }
        regions.push_back(region);
    }
    // A condition without message takes the update at its location on the first of its
    // anchors that has one.
    for (std::int32_t c : pendingConditions) {
        lsc_region_t region;
        const condition_t* condition = findNumber(conditions, c);
        region.condition = condition;
        for (const instance_line_t* anchor : condition->anchors) {
            const update_t* update = updateAt(updates, condition->location, numberOf(anchor));
            if (update != nullptr) {
                region.update = update;
                removeFirst(pendingUpdates, update->nr);
                break;
            }
        }
        regions.push_back(region);
    }
    for (std::int32_t u : pendingUpdates) {
        lsc_region_t region;
        region.update = findNumber(updates, u);
        regions.push_back(region);
    }
    for (std::size_t i = 0; i < regions.size(); ++i) regions[i].nr = static_cast<std::int32_t>(i);
    return regions;
}

std::vector<lsc_region_t> instance_line_t::filterRegions(const std::vector<lsc_region_t>& regions) const
{
    std::vector<lsc_region_t> kept;
    for (const lsc_region_t& region : regions) {
        bool involved = (region.hasMessage() && (numberOf(region.message->src) == instanceNr ||
                                                 numberOf(region.message->dst) == instanceNr)) ||
                        (region.hasUpdate() && numberOf(region.update->instance) == instanceNr) ||
                        (region.hasCondition() && anchoredOn(*region.condition, instanceNr));
        if (involved) kept.push_back(region);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const lsc_region_t& a, const lsc_region_t& b) { return a.getLocation() < b.getLocation(); });
    return kept;
}

// ---- Cuts ----

bool lsc_cut_t::isInPrechart() const noexcept
{
    return std::all_of(regions.begin(), regions.end(), [](const lsc_region_t& r) { return r.isInPrechart(); });
}

bool lsc_cut_t::isInPrechartWith(const lsc_region_t& region) const noexcept
{
    return isInPrechart() && region.isInPrechart();
}

void lsc_cut_t::erase(const lsc_region_t& region)
{
    std::erase_if(regions, [&](const lsc_region_t& r) { return r.nr == region.nr; });
}

bool lsc_cut_t::equals(const lsc_cut_t& other) const
{
    if (regions.size() != other.regions.size()) return false;
    auto found = [&](const lsc_region_t& theirs) {
        auto same = [&](const lsc_region_t& ours) { return ours.nr == theirs.nr; };
        return std::any_of(regions.begin(), regions.end(), same);
    };
    return std::all_of(other.regions.begin(), other.regions.end(), found);
}

}  // namespace QORL
