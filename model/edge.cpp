// Edges: the compiler's setters, guard evaluation, the edge text of traces and dumps, and
// the lookup of an edge from a client's description of its parts.
#include "model/edge.h"

#include "model/basic_expressions.h"
#include "model/concrete_state.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

// Hands over the edge alone and does not descend into its guard, synchronisation or update; a
// visitor that wants those reads them from the edge.
void Edge::accept(ModelVisitor& visitor)
{
    visitor.visitEdge(*this);
}

// Sets the two compiled forms, the parsed text and the plain reading together, so that plainGuard
// always belongs to the constraint form stored beside it.
void Edge::setGuard(std::shared_ptr<Expression> compiled, std::shared_ptr<Expression> constraintForm,
                    QORL::expression_t parsed)
{
    guard = std::move(compiled);
    constraintGuard = std::move(constraintForm);
    // Reads the member, not the parameter, which the move above has left null; this line must
    // therefore stay below that move.
    plainGuard = PlainConstraints::of(constraintGuard.get());
    guardSource = std::move(parsed);
}

// The codes come with the expression they bound: replacing one without the other would leave
// syncCodes describing another synchronisation.
void Edge::setSync(std::shared_ptr<Expression> compiled, const ExpressionAnalyser::indexrange_t& codes,
                   QORL::expression_t parsed)
{
    sync = std::move(compiled);
    syncCodes = codes;
    syncSource = std::move(parsed);
}

void Edge::setAssign(std::shared_ptr<Expression> compiled, QORL::expression_t parsed)
{
    assign = std::move(compiled);
    assignSource = std::move(parsed);
}

void Edge::setProbability(std::shared_ptr<Expression> compiled, QORL::expression_t parsed)
{
    probability = std::move(compiled);
    probabilitySource = std::move(parsed);
}

double Edge::weight(EvaluationContext& context) const
{
    if (!probability) {
        return 1.0;
    }
    // NaN marks "no double result". Without this reset, a double left by an earlier evaluation on
    // the same context would be taken for the weight of an integer expression.
    context.doubleResult = std::numeric_limits<double>::quiet_NaN();
    const int32_t value = probability->evaluate(context);
    // An integer weight 3 leaves the NaN in place and gives 3.0; a DoubleConstant 0.25 returns 0
    // but sets doubleResult, so the result is 0.25.
    return std::isnan(context.doubleResult) ? static_cast<double>(value) : context.doubleResult;
}

namespace {

// Always the base kind, pointing at the guard that failed. Out of line: the handler of every
// guard's evaluation then keeps next to nothing around the call.
[[noreturn, gnu::cold, gnu::noinline]] void throwAtGuard(const CannotEvaluateExpression& fault, const Expression& guard)
{
    // Message, context text and trace index carry over from the fault; only the source range
    // changes, from the failing subexpression to the whole guard.
    throw CannotEvaluateExpression(fault.what(), guard.position, fault.getContext(), fault.getIndex());
}

// Any non-zero value counts as true, negative ones included. Only CannotEvaluateExpression and its
// subclasses are relocated; a Bug passes through unchanged.
bool evaluateLocated(Expression& expression, EvaluationContext& context)
{
    try {
        return expression.evaluate(context) != 0;
    } catch (const CannotEvaluateExpression& fault) {
        throwAtGuard(fault, expression);
    }
}

// Judges the parsed text, not the compiled code: a synchronisation that merely evaluates to 0 on
// some state is not "none" here. The value is read only once the expression is known to be an
// integral constant.
bool isNoSync(const QORL::expression_t& sync)
{
    return sync.empty() || (sync.getKind() == QORL::CONSTANT && sync.getType().isIntegral() && sync.getValue() == 0);
}

using PartKey = std::pair<uint32_t, const std::vector<int32_t>*>;

// Ordered by edge number, then select values (a prefix before the longer list).
bool partKeyLess(const PartKey& a, const PartKey& b)
{
    // For example (3, {1}) sorts before (3, {1, 0}), and both before (4, {}).
    if (a.first != b.first) {
        return a.first < b.first;
    }
    // Compares the lists behind the pointers. The keys own nothing, so the parts they point into
    // must outlive them.
    return *a.second < *b.second;
}

// Must agree with partKeyLess on what is equal, or two sorted lists with the same parts would not
// line up.
bool partKeyEqual(const PartKey& a, const PartKey& b)
{
    return a.first == b.first && *a.second == *b.second;
}

[[noreturn]] void throwInvalidEdge()
{
    throw std::logic_error(Edge::invalidEdgeMessage);
}

// Out of line, so that the searches' guards (no concrete state) keep no registers around
// their evaluation.
[[gnu::noinline]] bool askConcreteGuard(Expression& guard, EvaluationContext& context, ConcreteState& state)
{
    // A named object, so that it lives until the guard has been evaluated; an unnamed temporary
    // would be gone before the next line.
    const ConcreteState::GuardQuestion asking(state);
    return evaluateLocated(guard, context);
}

// A guard only asks: on a concrete state, a bound it meets within rounding moves no clock.
bool askGuard(Expression& guard, EvaluationContext& context)
{
    // Most edges have none: the constant true, which the searches ask on every state.
    if (const Constant* constant = exact_cast<Constant>(&guard)) {
        return constant->value != 0;
    }
    ConcreteState* state = context.getConcreteState();
    if (state == nullptr) {
        return evaluateLocated(guard, context);
    }
    return askConcreteGuard(guard, context, *state);
}

}  // namespace

// The guard must have been set, since the pointer is not checked. An edge without a condition
// holds a constant, unlike probability, where null has a meaning.
bool Edge::evaluateGuard(EvaluationContext& context) const
{
    return askGuard(*guard, context);
}

bool Edge::evaluateConstraintGuard(EvaluationContext& context) const
{
    return askGuard(*constraintGuard, context);
}

std::ostream& Edge::print(std::ostream& os, int32_t indentation) const
{
    assert(process != nullptr && "an edge is printed once its process has analysed it");
    // The clamp matters: a negative number cast to size_t would ask for an enormous string.
    const std::string tabs(static_cast<size_t>(indentation > 0 ? indentation : 0), '\t');
    os << tabs << process->name << '.' << source->name << "->" << process->name << '.' << target->name << " { " << tabs
       << guardSource.toString(true) << ", ";
    if (isNoSync(syncSource)) {
        os << "tau";
    } else {
        os << syncSource.toString(true);
    }
    return os << ", " << assignSource.toString(true) << " }";
}

std::string Edge::toString(int32_t indentation) const
{
    std::ostringstream text;
    print(text, indentation);
    return text.str();
}

// Compares parts as sorted lists, since neither the client's order nor the edge's own is relied
// on. Only the first part's process number is read. If several edges match, the first in the
// process's list is returned.
std::shared_ptr<Edge> Edge::findByParts(const std::vector<ProtocolPart>& parts, const System& system)
{
    // The list and its process number come from a client.
    if (parts.empty() || parts.front().process < 0) {
        throwInvalidEdge();
    }
    const auto slot = static_cast<size_t>(parts.front().process);
    const size_t staticCount = system.layout().processes.size();
    if (slot >= staticCount + system.dynamicParts().processes.size()) {
        throwInvalidEdge();
    }
    // Dynamic processes are numbered after the static ones: with 3 static processes, slot 4 is
    // dynamic process 1.
    const Process& process =
        slot < staticCount ? *system.layout().processes[slot] : *system.dynamicParts().processes[slot - staticCount];

    std::vector<PartKey> wanted;
    wanted.reserve(parts.size());
    for (const ProtocolPart& part : parts) {
        wanted.emplace_back(part.number, &part.selectValues);
    }
    std::sort(wanted.begin(), wanted.end(), partKeyLess);

    std::vector<PartKey> own;
    for (const std::shared_ptr<Edge>& edge : process.edges) {
        // Clearing keeps the vector's storage for the next edge.
        own.clear();
        for (const Part& part : edge->parts) {
            own.emplace_back(part.number, &part.selectValues);
        }
        std::sort(own.begin(), own.end(), partKeyLess);
        // The four-iterator form also compares lengths, so a missing or repeated part is a
        // mismatch: wanted parts 2 and 5 match an edge holding 5 and 2, but not one holding only
        // 2.
        if (std::equal(own.begin(), own.end(), wanted.begin(), wanted.end(), partKeyEqual)) {
            return edge;
        }
    }
    throwInvalidEdge();
}

// The answer is cached in the edge and not recomputed here, so action number, process and the
// process's edge list must be final before the first call.
Edge* Edge::actionRepresentative(Edge* edge)
{
    if (edge == nullptr) {
        return nullptr;
    }
    if (edge->representative == nullptr) {
        // The fallback goes in first: it stands for unlabelled and "SKIP" edges, edges without a
        // process, and a search that finds nothing.
        edge->representative = edge;
        if (edge->actionNumber >= 0 && !edge->skipAction && edge->process != nullptr) {
            for (const std::shared_ptr<Edge>& other : edge->process->edges) {
                // Searching from the front gives edges that share a number the same answer: with
                // action numbers 4, 7, 7, both edges numbered 7 get the one at index 1.
                if (other->actionNumber == edge->actionNumber) {
                    edge->representative = other.get();
                    break;
                }
            }
        }
    }
    return edge->representative;
}

// Searches the list on each call, so the cost grows with the process's edges. The third edge of
// process 2 gives {2, 2}; an edge absent from the list gets the list's size as index and so sorts
// after the listed ones.
std::pair<int32_t, size_t> Edge::modelOrder() const
{
    const auto& edges = process->edges;
    const auto at = std::find_if(edges.begin(), edges.end(), [this](const auto& e) { return e.get() == this; });
    return {process->number, static_cast<size_t>(at - edges.begin())};
}
