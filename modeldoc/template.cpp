// Adding locations, branchpoints, edges and chart elements to a template.
#include "modeldoc/template.h"

#include <utility>

#include "modeldoc/type.h"
#include "modeldoc/type_exception.h"

namespace QORL {

namespace {

/// The number of the next element of a sequence: one above the last one's, 0 for the first.
template <class Sequence>
std::int32_t nextNumber(const Sequence& sequence)
{
    // Callers ask before they append; afterwards back() would be the new element itself. A last
    // number of 4 gives 5.
    return sequence.empty() ? 0 : sequence.back().nr + 1;
}

instance_line_t* lineOf(const symbol_t& symbol)
{
    // The cast is unchecked, so a symbol that is not empty must belong to an instance line. An
    // empty one gives null, which leaves that end of a chart element unset.
    return symbol.empty() ? nullptr : static_cast<instance_line_t*>(symbol.getData());
}

}  // namespace

location_t* template_t::addLocation(const std::string& name, expression_t invariant, expression_t exponentialRate,
                                    position_t position)
{
    // Looked up before addSymbol, because afterwards the name would be found even when it is new;
    // -1 means the frame did not have it.
    std::int32_t previous = frame.getIndexOf(name);
    location_t& location = locations.emplace_back();
    // The element has to be in the deque already, since the symbol stores its address; appending
    // to a deque leaves existing elements where they are.
    location.uid = frame.addSymbol(name, type_t::createPrimitive(LOCATION), position, &location);
    location.nr = static_cast<std::int32_t>(locations.size() - 1);
    location.invariant = std::move(invariant);
    location.exponentialRate = std::move(exponentialRate);
    // Thrown last, so the duplicate that stays behind is completely filled in.
    if (previous != -1) throw errDuplicateDefinition(name);
    return &location;
}

branchpoint_t* template_t::addBranchpoint(const std::string& name, position_t position)
{
    // Locations and branchpoints share this frame, so a branchpoint named like an existing
    // location counts as a duplicate too.
    std::int32_t previous = frame.getIndexOf(name);
    branchpoint_t& branchpoint = branchpoints.emplace_back();
    branchpoint.uid = frame.addSymbol(name, type_t::createPrimitive(BRANCHPOINT), position, &branchpoint);
    branchpoint.nr = static_cast<std::int32_t>(branchpoints.size() - 1);
    if (previous != -1) throw errDuplicateDefinition(name);
    return &branchpoint;
}

edge_t* template_t::addEdge(const symbol_t& source, const symbol_t& target, bool controllable, std::string actionName)
{
    std::int32_t nr = nextNumber(edges);
    edge_t& edge = edges.emplace_back();
    // Needs a symbol with a record, as getType asserts one. Whatever is not a LOCATION is taken
    // for a branchpoint, without a further check.
    if (source.getType().is(LOCATION))
        edge.src = static_cast<location_t*>(source.getData());
    else
        edge.srcBranchpoint = static_cast<branchpoint_t*>(source.getData());
    // Decided separately from the source, so an edge may lead from a location to a branchpoint or
    // back.
    if (target.getType().is(LOCATION))
        edge.dst = static_cast<location_t*>(target.getData());
    else
        edge.dstBranchpoint = static_cast<branchpoint_t*>(target.getData());
    edge.controllable = controllable;
    edge.actionName = std::move(actionName);
    edge.nr = nr;
    return &edge;
}

instance_line_t* template_t::addInstanceLine()
{
    instance_line_t& line = instanceLines.emplace_back();
    // The index after appending: the third line makes the size 3 and gets number 2.
    line.instanceNr = static_cast<std::int32_t>(instanceLines.size() - 1);
    return &line;
}

message_t* template_t::addMessage(const symbol_t& source, const symbol_t& target, std::int32_t location, bool prechart)
{
    std::int32_t nr = nextNumber(messages);
    message_t& message = messages.emplace_back();
    message.nr = nr;
    message.location = location;
    message.src = lineOf(source);
    message.dst = lineOf(target);
    message.isInPrechart = prechart;
    return &message;
}

update_t* template_t::addUpdate(const symbol_t& instance, std::int32_t location, bool prechart)
{
    std::int32_t nr = nextNumber(updates);
    update_t& update = updates.emplace_back();
    update.nr = nr;
    update.location = location;
    update.instance = lineOf(instance);
    update.isInPrechart = prechart;
    return &update;
}

condition_t* template_t::addCondition(const std::vector<symbol_t>& anchors, std::int32_t location, bool prechart,
                                      bool hot)
{
    std::int32_t nr = nextNumber(conditions);
    condition_t& condition = conditions.emplace_back();
    condition.nr = nr;
    condition.location = location;
    condition.anchors.reserve(anchors.size());
    // An empty anchor symbol adds a null entry instead of being skipped, so anchors keep the
    // positions of the argument.
    for (const symbol_t& anchor : anchors) condition.anchors.push_back(lineOf(anchor));
    condition.isInPrechart = prechart;
    condition.isHot = hot;
    return &condition;
}

}  // namespace QORL
