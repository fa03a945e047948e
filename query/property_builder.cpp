// Completing, recording and classifying properties; the parse entry points of query texts.
#include "query/property_builder.h"

#include <cassert>
#include <stdexcept>
#include <utility>

#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/parser.h"
#include "query/messages.h"

using QORL::expression_t;
using QORL::kind_t;
using QORL::TypeException;

namespace {

/// The message with its "%1%" replaced by the name.
std::string fill(const char* message, const std::string& name)
{
    // Only the first marker is replaced, over its three characters; a message without a marker
    // comes back unchanged.
    std::string text(message);
    const std::size_t at = text.find("%1%");
    if (at != std::string::npos) text.replace(at, 3, name);
    return text;
}

bool isScenario(kind_t kind)
{
    return kind == QORL::SCENARIO || kind == QORL::SCENARIO_BOUNDS;
}

}  // namespace

PropertyBuilder::PropertyBuilder(QORL::Document& document, std::shared_ptr<const ChannelTable> channels)
    : QORL::StatementBuilder(document, {}), checker_(document, false), channels_(std::move(channels))
{
}

PropertyBuilder::~PropertyBuilder() = default;

std::shared_ptr<PropertyBuilder> PropertyBuilder::create(QORL::Document& document,
                                                         std::shared_ptr<const ChannelTable> channels)
{
    return std::make_shared<PropertyBuilder>(document, std::move(channels));
}

// ---- Parse entry points ----

void PropertyBuilder::beginText()
{
    // An expectation still waiting at the end of one text must not annotate the first property of
    // the next. lastPropertyLine_ may stay, because positions keep running from text to text and
    // so an old line start matches no new line.
    pendingExpectations_.clear();
    lastPropertyMadeRecord_ = false;
}

void PropertyBuilder::parse(const char* text)
{
    beginText();
    QORL::parseQueryText(text, this, "");
}

void PropertyBuilder::parseQueries(const std::string& text, const std::string& path,
                                   const std::vector<QORL::option_t>& options)
{
    // The count tells whether this text made a record. With 3 records before and 3 after, the
    // options are dropped instead of overwriting those of an older query; with 5 after, only the
    // fifth record receives them.
    const std::size_t before = queries_.size();
    beginText();
    QORL::parseQueryText(text.c_str(), this, path);
    if (queries_.size() > before) lastQuery().options = options;
}

void PropertyBuilder::parseQueryFile(std::FILE* file)
{
    // This destroys the records, so pointers into the list, such as the subjections and imitation
    // of a copied query, must no longer be used afterwards.
    clearQueries();
    beginText();
    QORL::parseQueryFile(file, this);
}

void PropertyBuilder::clearQueries()
{
    queries_.clear();
    lastPropertyMadeRecord_ = false;
}

// ---- Grammar events ----

std::uint32_t PropertyBuilder::currentLineStart() const
{
    return document.findPosition(position.start).position;
}

void PropertyBuilder::property()
{
    // Outcome and line are set before anything can return or throw. If this property is refused, a
    // comment read later on its line is then dropped by expectationComment() instead of annotating
    // an older record.
    lastPropertyMadeRecord_ = false;
    lastPropertyLine_ = currentLineStart();
    // Taken out before the checks, so a refused property uses up its own expectations and they
    // don't pass to the next one. The clear() is needed because a moved-from vector has no
    // specified content.
    std::vector<std::string> expectations = std::move(pendingExpectations_);
    pendingExpectations_.clear();

    // Popped before the check, so a refused formula doesn't stay on the expression stack for the
    // next property.
    expression_t formula = fragments.get(0);
    fragments.pop();
    checker_.checkProperty(formula);
    if (document.hasErrors()) return;

    const kind_t kind = formula.getKind();
    if (document.hasPriorityDeclaration() || document.hasGuardedBroadcastReceivers()) {
        if (isScenario(kind))
            throw TypeException(
                query::msg::Cannot_handle_this_formula_for_models_with_priorities_or_guarded_broadcast_receivers);
        if (formula.containsDeadlock())
            throw TypeException(
                query::msg::Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers);
    }
    // A deadlock predicate is accepted only under E<> and A[]; E[] or A<> over one is refused
    // here. With priorities or guarded broadcast receivers, the test above has already refused it
    // for every kind.
    if (kind != QORL::EF && kind != QORL::AG && formula.containsDeadlock())
        throw TypeException(query::msg::Cannot_handle_this_deadlock_predicate);
    if (!document.dynamicTemplates.empty() && !QORL::isStatisticalQueryKind(kind))
        throw TypeException(query::msg::Dynamic_templates_are_only_supported_for_SMC_queries);

    // Every refusal up to here leaves the list untouched. From here on the record exists, and it
    // stays in the list even when classifyProperty() throws.
    Query& query = queries_.emplace_back();
    query.line = static_cast<std::int32_t>(document.findPosition(position.start).line);
    // Numbers count from 0 over the whole list, not per text: the first property of a second text
    // gets 1 if the first text made one record.
    query.number = static_cast<std::int32_t>(queries_.size() - 1);
    query.formula = formula;
    lastPropertyMadeRecord_ = true;
    // Read before classification, so the record has its expectations even if classifyProperty()
    // throws.
    for (const std::string& text : expectations) Query::parseExpectation(text, query);
    classifyProperty(formula);
}

void PropertyBuilder::expectationComment(const char* text)
{
    if (text == nullptr || *text == '\0') return;
    // Before the first property lastPropertyLine_ is empty, which equals no position, so the
    // comment waits.
    if (lastPropertyLine_ == currentLineStart()) {
        // The property of this line was completed before its comment was read: it is the last
        // record, or it made none and the comment has nothing to annotate.
        if (lastPropertyMadeRecord_) Query::parseExpectation(text, lastQuery());
        return;
    }
    pendingExpectations_.emplace_back(text);
}

void PropertyBuilder::scenario(const char* chartName)
{
    QORL::symbol_t symbol;
    if (!lookupSymbol(chartName, symbol)) throw std::runtime_error(fill(query::msg::No_such_scenario, chartName));
    if (symbol.getType().getKind() != QORL::LSC_INSTANCE)
        throw std::runtime_error(fill(query::msg::Not_a_LSC_template, symbol.getName()));
}

QORL::variable_t* PropertyBuilder::addVariable(QORL::type_t, const std::string&, QORL::expression_t, QORL::position_t)
{
    throw QORL::NotSupportedException(query::msg::addVariable_is_not_supported);
}

bool PropertyBuilder::addFunction(QORL::type_t, const std::string&, QORL::position_t)
{
    throw QORL::NotSupportedException(query::msg::addFunction_is_not_supported);
}

// ---- Classification ----

void PropertyBuilder::requireBroadcastChannels() const
{
    // Without a channel table the check is skipped; an empty name from the table means that no
    // handshake channel was found.
    if (channels_ == nullptr) return;
    // Named, since the query is not where the fault lies.
    const std::string handshake = channels_->firstHandshakeChannel();
    if (!handshake.empty()) throw TypeException(fill(query::msg::All_channels_must_be_broadcast, handshake));
}

void PropertyBuilder::classifyProperty(const expression_t& formula)
{
    // Classifies the record property() has just made of this formula.
    assert(!queries_.empty() && queries_.back().formula == formula);
    Query& query = lastQuery();
    const kind_t kind = formula.getKind();
    // Stays true for the path formulas, bounds and scenarios; MITL and the statistical kinds clear
    // it and so skip the floating-point and hybrid test at the end.
    bool symbolic = true;  // the rows whose formulas may not use doubles
    switch (kind) {
    case QORL::AG: query.type = PT_AG; break;
    case QORL::EF: query.type = PT_EF; break;
    case QORL::EG: query.type = PT_EG; break;
    case QORL::AF: query.type = PT_AF; break;
    case QORL::LEADS_TO: query.type = PT_LEADS_TO; break;
    case QORL::SUP: query.type = PT_SUP; break;
    case QORL::INF: query.type = PT_INF; break;
    case QORL::SCENARIO:
    case QORL::SCENARIO_BOUNDS: query.type = PT_SCENARIO; break;
    case QORL::MITL_FORMULA:
        query.type = PT_MITL;
        symbolic = false;
        break;
    default:
        // UNSUPPORTED_QUERY is tested by itself, so it is refused whatever family it belongs to.
        if (QORL::kindFamily(kind) != QORL::kind_family_t::statistical_query || kind == QORL::UNSUPPORTED_QUERY)
            throw TypeException(query::msg::Invalid_property_type);
        // The statistical property types follow the statistical kinds one to one.
        static_assert(PT_SIMULATE_PRED - PT_PROBA_GE_BOX == QORL::SIMULATE_PRED - QORL::PROBA_GE_BOX &&
                      PT_PROBA_EXPECTED - PT_PROBA_GE_BOX == QORL::PROBA_EXPECTED - QORL::PROBA_GE_BOX);
        // The type is found by offset: a kind two places after PROBA_GE_BOX becomes the type two
        // places after PT_PROBA_GE_BOX. Both enumerations must therefore keep the same order; the
        // assertion compares only two distances.
        query.type = static_cast<PropertyType>(PT_PROBA_GE_BOX + (kind - QORL::PROBA_GE_BOX));
        symbolic = false;
        if (document.hasPriorityDeclaration()) throw TypeException(query::msg::Priorities_are_not_supported);
        requireBroadcastChannels();
        break;
    }
    // Runs after the switch, so the record already has its type when this or the next test throws.
    if (document.syncStyle() == QORL::SyncKind::CSP && document.hasPriorityDeclaration())
        throw TypeException(query::msg::CSP_synchronization_is_not_implemented_with_priorities);
    if (symbolic && (formula.usesFP() || formula.usesHybrid()))
        throw TypeException(query::msg::Symbolic_verification_excludes_doubles);
}
