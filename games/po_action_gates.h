// The gates of the action filter's chains: `POFilterActions` lets through only the discrete
// successors of the actions selected for the current entry (and every uncontrollable one),
// `POFilterActionsAfterDelay` hands the action filter the delayed successors of selected
// actions not yet resolved, and `POGoBackToActionFilter` ends the discrete chain by handing
// each surviving successor back to the action filter.
//
// The gates read the action filter through `POActionSelection`, so they need not know its
// type: `selected`[a] is 1 for the actions named in `pending`, which may be in complement
// form (leading ALL_ACTIONS), in which case the selected numbers are the excluded ones.
#pragma once

#include <cstdint>
#include <vector>

#include "games/po_successor.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

namespace zarn {

class POActionSelection
{
public:
    virtual ~POActionSelection() = default;
    // A discrete successor that survived the chain, or null at the end of an entry's
    // successors; always true.
    virtual bool chooseAction(pipeline::Successor* successor) = 0;
    // A delayed successor of a selected, unresolved action; always true.
    virtual bool actionAfterDelay(pipeline::Successor* successor) = 0;

    std::vector<uint8_t> selected;
    std::vector<uint8_t> resolved;
    POActionList pending;

    // Whether the gates drop the controllable action a.
    bool excluded(int32_t a) const;
    // While set, POFilterActions lets the excluded controllable successors through too: at a
    // time-lock the controller may be forced onto an edge of an action it did not choose.
    bool passExcluded = false;
};

class POFilterActions : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    explicit POFilterActions(POActionSelection& filter) : filter(filter) {}
    // An excluded successor is dropped (answer true); its state is not touched.
    bool put(pipeline::Successor* successor) override;

private:
    POActionSelection& filter;
};

class POFilterActionsAfterDelay : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    explicit POFilterActionsAfterDelay(POActionSelection& filter) : filter(filter) {}
    bool put(pipeline::Successor* successor) override;

private:
    POActionSelection& filter;
};

class POGoBackToActionFilter : public pipeline::Sink<pipeline::Successor>
{
public:
    explicit POGoBackToActionFilter(POActionSelection& filter) : filter(filter) {}
    bool put(pipeline::Successor* successor) override { return filter.chooseAction(successor); }

private:
    POActionSelection& filter;
};

}  // namespace zarn
