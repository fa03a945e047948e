// Named strategies and the classification of game and learning queries.
//
// A control query's formula is replaced by the objective the solver needs (its path formula),
// except for the forms whose other operands the solver reads too; the type follows from the
// objective's kind.
#include "query/zarn_property_builder.h"

#include <cassert>
#include <optional>
#include <utility>

#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"
#include "query/messages.h"

using QORL::expression_t;
using QORL::kind_t;
using QORL::TypeException;

namespace {

/// The types of the four objectives A<> f, A[f U g], A[] f and A[f W g] in one game form;
/// nullopt where the form does not accept the objective.
struct objective_types_t
{
    std::optional<PropertyType> af, until, ag, weakUntil;

    std::optional<PropertyType> of(kind_t objective) const
    {
        switch (objective) {
        case QORL::AF: return af;
        case QORL::A_UNTIL: return until;
        case QORL::AG: return ag;
        case QORL::A_WEAK_UNTIL: return weakUntil;
        default: return std::nullopt;
        }
    }
};

/// One row of the game forms. The record keeps the objective alone when it is the formula's
/// first operand, else the whole formula, whose other operands the solver reads too. A form
/// that learns its strategy needs every channel broadcast and accepts strict invariants; the
/// symbolic solvers refuse them.
struct game_form_t
{
    std::uint32_t objective;                   ///< the operand that holds the path formula
    std::optional<StrategyKind> strategyKind;  ///< nullopt: unchanged
    objective_types_t types;
    const char* invalidObjective;

    bool formulaIsObjective() const { return objective == 0; }
    bool learns() const { return strategyKind == SK_LEARNED; }
};

std::optional<game_form_t> gameForm(kind_t kind)
{
    constexpr const char* badObjective = query::msg::Invalid_control_synthesis_property_type;
    constexpr const char* badTimeObjective = query::msg::Invalid_type_of_time_optimal_control_synthesis_property;
    // The objective's operand, the strategy kind, the types of A<>, A[ U ], A[] and A[ W ].
    static constexpr std::pair<kind_t, game_form_t> forms[] = {
        {QORL::CONTROL, {0, SK_SYMBOLIC, {PT_CONTROL_AF, PT_CONTROL_AU, PT_CONTROL_AG, PT_CONTROL_AW}, badObjective}},
        {QORL::CONTROL_PARTIAL,
         {1, std::nullopt, {PT_PO_CONTROL_AF, PT_PO_CONTROL_AU, PT_PO_CONTROL_AG, PT_PO_CONTROL_AW}, badObjective}},
        {QORL::CONTROL_EF, {0, SK_SYMBOLIC, {PT_TEST_AF, PT_TEST_AU, PT_TEST_AG, PT_TEST_AW}, badObjective}},
        {QORL::CONTROL_TIME_OPT, {2, SK_SYMBOLIC, {PT_TIME_OPT2_AF, PT_TIME_OPT2_AU, {}, {}}, badTimeObjective}},
        {QORL::CONTROL_TIME_OPT_1, {1, SK_SYMBOLIC, {PT_TIME_OPT1_AF, PT_TIME_OPT1_AU, {}, {}}, badTimeObjective}},
        {QORL::CONTROL_TIME_OPT_0, {0, SK_SYMBOLIC, {PT_TIME_OPT0_AF, PT_TIME_OPT0_AU, {}, {}}, badTimeObjective}},
        {QORL::CONTROL_BOUNDED, {2, SK_LEARNED, {PT_BOUNDED_CONTROL_AF, PT_BOUNDED_CONTROL_AU, {}, {}}, badObjective}},
    };
    for (const auto& [formKind, form] : forms) {
        if (formKind == kind) return form;
    }
    return std::nullopt;
}

}  // namespace

ZarnPropertyBuilder::ZarnPropertyBuilder(QORL::Document& document, std::shared_ptr<const ChannelTable> channels)
    : PropertyBuilder(document, std::move(channels))
{
}

ZarnPropertyBuilder::~ZarnPropertyBuilder() = default;

std::shared_ptr<ZarnPropertyBuilder> ZarnPropertyBuilder::create(QORL::Document& document,
                                                                 std::shared_ptr<const ChannelTable> channels)
{
    return std::make_shared<ZarnPropertyBuilder>(document, std::move(channels));
}

void ZarnPropertyBuilder::clearQueries()
{
    strategies_.clear();
    forgetPendingClauses();
    PropertyBuilder::clearQueries();
}

void ZarnPropertyBuilder::forgetPendingClauses()
{
    pendingSubjections_.clear();
    pendingSubjectionPlaces_.clear();
    pendingImitation_ = nullptr;
}

void ZarnPropertyBuilder::beginText()
{
    forgetPendingClauses();
    PropertyBuilder::beginText();
}

void ZarnPropertyBuilder::property()
{
    // A property refused before classification (an error in its formula) would otherwise
    // hand its "under" clause to the next property checked.
    try {
        PropertyBuilder::property();
    } catch (...) {
        forgetPendingClauses();
        throw;
    }
    forgetPendingClauses();
}

void ZarnPropertyBuilder::exprOptimize(int, int, int, int) {}

// ---- Strategy names ----

void ZarnPropertyBuilder::strategyDeclaration(const char* strategyName)
{
    // A property that made no record (its formula had errors) leaves nothing to name: the last
    // record belongs to an earlier property.
    if (!lastPropertyMadeRecord()) return;
    const std::string name(strategyName);
    if (strategies_.erase(name) > 0) reportWarning(QORL::errDuplicateDefinition(name));
    Query& query = lastQuery();
    strategies_.emplace(name, &query);
    query.strategyName = name;
}

const Query* ZarnPropertyBuilder::findStrategy(const std::string& name) const
{
    auto found = strategies_.find(name);
    return found == strategies_.end() ? nullptr : found->second;
}

const Query* ZarnPropertyBuilder::strategyOrReport(const char* name)
{
    const Query* query = findStrategy(name);
    if (query == nullptr) reportError(QORL::errStrategyNotDeclared(name));
    return query;
}

void ZarnPropertyBuilder::subjection(const char* strategyName)
{
    if (const Query* query = strategyOrReport(strategyName)) {
        pendingSubjections_.push_back(query);
        pendingSubjectionPlaces_.push_back(position);
    }
}

void ZarnPropertyBuilder::imitation(const char* strategyName)
{
    if (const Query* query = strategyOrReport(strategyName)) {
        pendingImitation_ = query;
        pendingImitationPlace_ = position;
    }
}

// ---- Classification ----

void ZarnPropertyBuilder::classifyProperty(const expression_t& formula)
{
    assert(lastQuery().formula == formula);  // the record property() has just made
    Query& query = lastQuery();
    query.subjections = std::move(pendingSubjections_);
    query.subjectionPlaces = std::move(pendingSubjectionPlaces_);
    pendingSubjections_.clear();
    pendingSubjectionPlaces_.clear();
    query.imitation = pendingImitation_;
    query.imitationPlace = pendingImitationPlace_;
    pendingImitation_ = nullptr;

    const kind_t kind = formula.getKind();
    bool refusesStrictInvariants = false;
    if (std::optional<game_form_t> form = gameForm(kind)) {
        assert(form->objective < formula.getSize() && "the game form's objective is an operand of the formula");
        const expression_t objective = formula[form->objective];
        std::optional<PropertyType> type = form->types.of(objective.getKind());
        if (!type) throw TypeException(form->invalidObjective);
        expression_t kept = form->formulaIsObjective() ? objective : formula;
        if (kind == QORL::CONTROL && objective.getKind() == QORL::AG) {
            // A[] A<> q is a Buechi objective, A[] (p && A<> q) one with a safety part.
            const expression_t inner = objective[0];
            if (inner.getKind() == QORL::AF) {
                kept = inner;
                type = PT_CONTROL_BUCHI;
            } else if (inner.getKind() == QORL::AND && inner[1].getKind() == QORL::AF) {
                kept = expression_t::createBinary(QORL::AG_AF, inner[0], inner[1][0], inner.getPosition(),
                                                  inner.getType());
                type = PT_CONTROL_AG_AF;
            }
        }
        query.formula = kept;
        if (form->strategyKind) query.strategyKind = *form->strategyKind;
        query.type = *type;
        if (kind == QORL::CONTROL_PARTIAL && document.hasStrictGuardOnControllableEdges())
            throw TypeException(query::msg::PO_ZARN_strict_lower_bounds_in_guards);
        if (form->learns()) requireBroadcastChannels();
        refusesStrictInvariants = !form->learns();
    } else {
        switch (kind) {
        case QORL::MIN_EXP:
        case QORL::MAX_EXP:
            query.strategyKind = SK_LEARNED;
            query.type = kind == QORL::MIN_EXP ? PT_MIN_EXP : PT_MAX_EXP;
            requireBroadcastChannels();
            return;
        case QORL::SAVE_STRATEGY:
            query.type = PT_SAVE_STRATEGY;
            refusesStrictInvariants = true;
            break;
        case QORL::LOAD_STRATEGY:
            query.strategyKind = SK_LEARNED;
            query.type = PT_LOAD_STRATEGY;
            refusesStrictInvariants = true;
            break;
        default: PropertyBuilder::classifyProperty(formula); return;
        }
    }
    if (refusesStrictInvariants && document.hasStrictInvariants())
        throw TypeException(query::msg::ZARN_properties_cannot_be_checked_for_systems_with_strict_invariants);
}
