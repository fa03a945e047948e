// `ZarnPropertyBuilder`: the query builder of the game-capable model checker. It adds the
// control, time-optimal, partially observable, bounded-control, strategy-optimisation and
// strategy loading and saving queries, and named strategies: a query may declare a name for the
// strategy it computes, and later queries may be checked under such strategies or imitate one.
// Every other query is classified as PropertyBuilder does.
//
// The strategy table and the pending subjections point at records of the builder's list, so
// clearing the list clears them too. Pending clauses belong to the property being read: a
// property that fails leaves none for the next one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/property_builder.h"

class ZarnPropertyBuilder : public PropertyBuilder
{
public:
    ZarnPropertyBuilder(QORL::Document& document, std::shared_ptr<const ChannelTable> channels);
    ~ZarnPropertyBuilder() override;

    static std::shared_ptr<ZarnPropertyBuilder> create(QORL::Document& document,
                                                       std::shared_ptr<const ChannelTable> channels);

    void clearQueries() override;

    /// The optimisation objective of a query is accepted and ignored.
    void exprOptimize(int kind, int form, int pathType, int bound) override;
    /// Names the strategy of the property just completed; a redeclared name is a warning and
    /// then refers to the new query. Skipped when that property made no record.
    void strategyDeclaration(const char* strategyName) override;
    /// A strategy of an "under" clause of the property being read; an unknown name is an error.
    void subjection(const char* strategyName) override;
    /// The strategy the property being read imitates; an unknown name is an error.
    void imitation(const char* strategyName) override;

    /// Completes a property as PropertyBuilder does; its subjections and imitation end with it,
    /// recorded or not.
    void property() override;
    void classifyProperty(const QORL::expression_t& formula) override;

    /// The record that declared the name last; null when none did.
    const Query* findStrategy(const std::string& name) const;

protected:
    /// Also forgets the clauses a text that failed half-way left pending.
    void beginText() override;

private:
    void forgetPendingClauses();
    /// Looks a strategy name up; reports "$strategy_not_declared: " and gives null when unknown.
    const Query* strategyOrReport(const char* name);

    std::map<std::string, const Query*> strategies_;
    std::vector<const Query*> pendingSubjections_;
    std::vector<QORL::position_t> pendingSubjectionPlaces_;
    const Query* pendingImitation_ = nullptr;
    QORL::position_t pendingImitationPlace_;
};
