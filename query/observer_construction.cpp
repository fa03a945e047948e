// The observer automaton's cut locations: a location per cut of the chart (the regions
// observed so far), found depth first from the empty cut, and an edge per region observed.
//
// Cuts that hold the same regions reached in different orders share one location. Locations
// are declared before the exploration below them, edges after it.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "query/messages.h"
#include "query/translator.h"

using QORL::expression_t;
using QORL::lsc_cut_t;
using QORL::lsc_region_t;

// Builds the observer's main path by walking the chart's cuts and declaring locations and edges as
// they are met. buildCutLocations registers the empty cut and starts exploreCut, which asks
// enabledRegions what can come next, recurses into cuts not seen before and has labelRegionEdge
// fill in the edges. The shared list cutLocations pairs a cut with its location number and must
// hold a cut before that cut is explored. Once the walk is over, an unlabelled edge leads from the
// committed "lmax" back to the initial location, so a completed chart can be observed again.
void Translator::buildCutLocations()
{
    lminIndex = 0;
    lmaxIndex = 0;
    const std::string initial = initialLocationName();
    procState(initial.c_str(), false, false);
    procStateInit(initial.c_str());
    lsc_cut_t start;
    start.nr = 0;
    cutLocations.emplace_back(start, 0);
    // Without regions the empty cut is complete and no "lmax" would ever be made.
    if (regions.empty()) throw std::logic_error(query::msg::Scenario_without_regions);
    exploreCut(start);
    addObserverEdge("lmax", initial, expression_t(), expression_t(), expression_t());
    procStateCommit("lmax");
}

// Expects the cut to be registered already and hands it back with the same regions it came with.
// With two unordered regions a and b, the walk declares {a}, then {a,b}, returns and declares {b};
// from there {a,b} is already known and gets just an edge. That makes four locations, counting the
// empty cut, and four edges.
void Translator::exploreCut(lsc_cut_t& cut)
{
    if (cut.regions.size() == regions.size()) return;
    const std::vector<lsc_region_t> enabled = enabledRegions(cut);
    if (enabled.empty()) throw std::logic_error(query::msg::Scenario_cut_without_enabled_regions);
    const std::int32_t entry = findCut(cut);
    if (entry < 0 || cutLocations[static_cast<std::size_t>(entry)].second == -1)
        throw std::logic_error(query::msg::Source_not_found);
    // The number is copied out because the recursion below appends to cutLocations, which may move
    // its entries.
    const std::int32_t sourceNumber = cutLocations[static_cast<std::size_t>(entry)].second;
    const std::string source = locationName(sourceNumber);

    for (const lsc_region_t& region : enabled) {
        cut.regions.push_back(region);
        std::string target;
        const std::int32_t known = findCut(cut);
        if (known >= 0) {
            target = locationName(cutLocations[static_cast<std::size_t>(known)].second);
        } else {
            commitSilentStep(region, sourceNumber, enabled);
            const bool complete = cut.regions.size() == regions.size();
            bool prechartEnd = false;
            if (!complete) {
                const std::vector<lsc_region_t> next = enabledRegions(cut);
                if (next.empty()) throw std::logic_error(query::msg::Scenario_cut_without_enabled_regions);
                // Looking at the front is enough: enabledRegions returns either prechart regions
                // alone or none of them.
                prechartEnd = !next.front().isInPrechart() && cut.isInPrechart();
            }
            const auto [name, number] = cutLocationName(prechartEnd, complete);
            procState(name.c_str(), false, false);
            cut.nr = static_cast<std::int32_t>(cutLocations.size());
            // Registering the cut before the recursion is what lets exploreCut find its own source
            // entry.
            cutLocations.emplace_back(cut, number);
            exploreCut(cut);
            target = name;
        }
        QORL::edge_t* edge = addObserverEdge(source, target, expression_t(), expression_t(), expression_t());
        if (edge != nullptr) labelRegionEdge(*edge, region);
        // Taking the region out again restores the source cut for the next enabled region.
        cut.erase(region);
    }
}

// Takes the first waiting region of each line, then narrows these candidates down. The result is
// empty for a complete cut, and also when lines block each other: if one line waits for 1 then 2
// and another for 2 then 1, both candidates are dropped, which exploreCut reports as an exception.
std::vector<lsc_region_t> Translator::enabledRegions(const lsc_cut_t& cut) const
{
    std::set<std::int32_t> observed;
    for (const lsc_region_t& region : cut.regions) observed.insert(region.nr);
    std::vector<lsc_region_t> waiting;
    for (const lsc_region_t& region : regions) {
        if (observed.count(region.nr) == 0) waiting.push_back(region);
    }

    std::vector<std::vector<lsc_region_t>> perLine;
    for (const QORL::instance_line_t& line : chart().instanceLines) {
        std::vector<lsc_region_t> own = line.filterRegions(waiting);
        if (!own.empty()) perLine.push_back(std::move(own));
    }
    std::vector<lsc_region_t> candidates;
    for (const std::vector<lsc_region_t>& own : perLine) {
        const lsc_region_t& first = own.front();
        // A region shared by several lines is a candidate once, recognised by its number.
        if (std::none_of(candidates.begin(), candidates.end(), [&](const lsc_region_t& r) { return r.nr == first.nr; }))
            candidates.push_back(first);
    }
    // A region some line still waits to reach behind an earlier one is not enabled yet.
    std::erase_if(candidates, [&](const lsc_region_t& candidate) {
        // If line A waits for 1 then 2 and line B for 2, the candidates are 1 and 2, but 2 is
        // dropped because A has yet to pass 1.
        return std::any_of(perLine.begin(), perLine.end(), [&](const std::vector<lsc_region_t>& own) {
            return std::any_of(own.begin() + 1, own.end(), [&](const lsc_region_t& r) { return r.nr == candidate.nr; });
        });
    });
    // While a prechart region is possible, main chart regions have to wait.
    if (std::any_of(candidates.begin(), candidates.end(), [](const lsc_region_t& r) { return r.isInPrechart(); }))
        std::erase_if(candidates, [](const lsc_region_t& r) { return !r.isInPrechart(); });
    // Regions without a message go first, so a message is enabled only when no silent region is.
    if (std::any_of(candidates.begin(), candidates.end(), [](const lsc_region_t& r) { return !r.hasMessage(); }))
        std::erase_if(candidates, [](const lsc_region_t& r) { return r.hasMessage(); });
    return candidates;
}

// Replaces the edge's guard and update. A message adds the endpoint test to the region's own
// condition and the reset of "src" and "dst" to its own update.
void Translator::labelRegionEdge(QORL::edge_t& edge, const lsc_region_t& region)
{
    expression_t guard = region.hasCondition() ? observerCopy(region.condition->label) : expression_t();
    expression_t update = region.hasUpdate() ? observerCopy(region.update->label) : expression_t();
    if (region.hasMessage()) {
        guard = joinGuard(guard, makeEndpointGuard(*region.message));
        edge.sync = observerCopy(region.message->label);
        update = joinUpdate(update, makeSrcDstReset());
    }
    edge.guard = guard;
    edge.assign = update;
}

// A missing line counts as process number 0, so a message from process 2 to no line asks for src
// equal to 2 and dst equal to 0.
expression_t Translator::makeEndpointGuard(const QORL::message_t& message)
{
    const auto number = [this](const QORL::instance_line_t* line) {
        return line == nullptr || line->uid.empty() ? 0 : processNumber(line->uid.getName());
    };
    expression_t guard = newConstant(1);
    guard = addEquals(guard, srcName, number(message.src));
    return addEquals(guard, dstName, number(message.dst));
}

// A complete cut has nothing enabled and therefore does not count as prechart.
bool Translator::inPrechartPhase(const lsc_cut_t& cut) const
{
    const std::vector<lsc_region_t> enabled = enabledRegions(cut);
    return !enabled.empty() && cut.isInPrechartWith(enabled.front());
}
