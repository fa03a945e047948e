// Edge compilation: one compiled Edge per edge instance (select values already substituted):
// action number, source and target, probability weight, guard as byte code and as a
// clock-constraint formula of its clock conjuncts, update, and synchronisation with the
// codes of every channel it may name. An edge into a branch point is joined with each edge
// out of it into one instance first. Faults of the model found here are errors of the
// document; the edge is built all the same.
#include "compiler/compiler.h"
#include "compiler/internal/shared_edge_labels.h"

#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/process.h"
#include "model/program_expression.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/program.h"

#include <cassert>
#include <vector>

using QORL::expression_t;
using QORL::position_t;

namespace {

const char* const nonConvexClockGuard = "$Non_convex_clock_guard";
const char* const branchOutSynchronisation = "$Branch_out_synchronization_is_not_allowed";
const char* const receivingSynchronisation = "$Receiving_synchronization_is_not_allowed";
const char* const negativeBranchWeight = "A branch weight must not be negative";
// The action the XML reader gives a transition without one.
const char* const skipActionName = "SKIP";

// Synchronisation directions as the parser stores them.
constexpr int32_t receiving = 0;
constexpr int32_t sending = 1;
constexpr int32_t csp = 2;

// Records a fault of the model once: the model checker compiles every document twice.
void recordOnce(QORL::Document& document, position_t position, const char* message)
{
    for (const QORL::error_t& error : document.errors) {
        if (error.position == position && error.message == message) {
            return;
        }
    }
    document.addError(position, message, "");
}

// The expression, or the constant when it is absent.
expression_t orConstant(const expression_t& e, int32_t value)
{
    return e.empty() ? expression_t::createConstant(value, position_t{}) : e;
}

// x - y >= d or d > x - y with d a double: typed a plain boolean (only < and <= take a double
// bound on a difference), so compiled it would compare clock values as numbers, a general
// guard. Its mirror d <= x - y, x - y < d is a constraint.
bool comparesDifferenceWithDouble(const expression_t& e)
{
    const QORL::kind_t kind = e.getKind();
    if ((kind != QORL::GE && kind != QORL::GT) || !e.getType().isIntegral()) {
        return false;
    }
    const auto difference = [](const expression_t& operand) { return operand.getType().is(QORL::DIFF); };
    const auto real = [](const expression_t& operand) { return operand.getType().is(QORL::DOUBLE); };
    return (difference(e[0]) && real(e[1])) || (real(e[0]) && difference(e[1]));
}

// The guard with each such comparison among its conjuncts turned into its mirror, a clock
// constraint with the exact window of its literal; the guard itself when there is none.
// Only conjuncts: a disjunct stays a boolean, as the guard's clock part takes conjuncts only.
expression_t mirrorDifferenceBounds(const expression_t& guard)
{
    std::vector<const expression_t*> links;
    const expression_t* node = &guard;
    while (!node->empty() && node->getKind() == QORL::AND) {
        links.push_back(node);
        node = &(*node)[0];
    }
    bool changed = !node->empty() && comparesDifferenceWithDouble(*node);
    expression_t result = *node;
    if (changed) {
        result = expression_t::createBinary(node->getKind() == QORL::GE ? QORL::LE : QORL::LT, (*node)[1], (*node)[0],
                                            node->getPosition(), QORL::type_t::createPrimitive(QORL::INVARIANT));
    }
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        const expression_t& right = (**link)[1];
        expression_t mirrored = mirrorDifferenceBounds(right);
        if (changed || !(mirrored == right)) {
            result =
                expression_t::createBinary(QORL::AND, result, mirrored, (*link)->getPosition(), (*link)->getType());
            changed = true;
        } else {
            result = **link;
        }
    }
    return result;
}

using compiler_internal::SharedLabel;

// What compile makes of the label source, or, when an earlier instance of the same document
// edge compiled the very same label into shared, what it made then, its stamps made again.
// Without shared, compile alone.
template <typename Compile>
std::shared_ptr<Expression> compileShared(Compiler& compiler, SharedLabel* shared, const expression_t& source,
                                          Compile&& compile)
{
    if (shared == nullptr) {
        return compile();
    }
    if (shared->made) {
        if (shared->source != source) {
            // The label holds select values: each instance has its own.
            return compile();
        }
        compiler.repeatStamps(shared->stamps);
        return shared->compiled;
    }
    std::vector<compiler_internal::PositionStamp>* const outer = compiler.stampLog;
    compiler.stampLog = &shared->stamps;
    std::shared_ptr<Expression> compiled;
    try {
        compiled = compile();
    } catch (...) {
        compiler.stampLog = outer;
        throw;
    }
    compiler.stampLog = outer;
    shared->source = source;
    shared->compiled = compiled;
    shared->made = true;
    return compiled;
}

}  // namespace

std::shared_ptr<Edge> Compiler::compileEdge(Process& process, const QORL::edge_t& e,
                                            compiler_internal::SharedEdgeLabels* shared)
{
    assert(shared == nullptr || dumpRecords == nullptr);
    // The label of the shared record, or none without one.
    const auto sharedLabel = [shared](SharedLabel compiler_internal::SharedEdgeLabels::*label) {
        return shared != nullptr ? &(shared->*label) : nullptr;
    };
    auto edge = std::make_shared<Edge>();
    if (!e.actionName.empty()) {
        const auto [label, added] = actionNumbers.emplace(e.actionName, actionCount);
        if (added) {
            ++actionCount;
        }
        edge->actionNumber = label->second;
        edge->skipAction = e.actionName == skipActionName;
    }
    if (e.src == nullptr || e.dst == nullptr) {
        throw Bug("Edge " + std::to_string(e.nr) + " does not join two locations");
    }
    edge->source = process.locations[static_cast<size_t>(e.src->nr)];
    edge->target = process.locations[static_cast<size_t>(e.dst->nr)];
    edge->controllable = e.controllable;

    edge->setProbability(compileShared(*this, sharedLabel(&compiler_internal::SharedEdgeLabels::probability), e.prob,
                                       [&] {
                                           const expression_t probability = orConstant(e.prob, 1);
                                           return compileStateExpression(probability,
                                                                         probability.getType().is(QORL::DOUBLE));
                                       }),
                         e.prob);

    const expression_t guard = mirrorDifferenceBounds(orConstant(e.guard, 1));
    // Addresses for the compile-only dump; taking a label changes no code here, since every
    // compilation below starts at one.
    const bool recording = dumpRecords != nullptr;
    const uint32_t guardAddress = recording ? static_cast<uint32_t>(program->label()) : 0;
    std::shared_ptr<Expression> compiledGuard =
        compileShared(*this, sharedLabel(&compiler_internal::SharedEdgeLabels::guard), e.guard,
                      [&] { return compileStateExpression(guard, false); });
    // The clock conjuncts are taken out of each instance's guard: shared only when the
    // document edge's have no select parameter, under one key.
    SharedLabel* const sharedClockGuard = shared != nullptr && shared->clockGuardFixed ? &shared->clockGuard : nullptr;
    std::shared_ptr<Expression> constraintGuard = compileShared(*this, sharedClockGuard, expression_t(), [&] {
        return compileFormula(orConstant(extractClockGuard(guard), 1), nullptr);
    });
    if (!constraintGuard->convex) {
        recordOnce(document, guard.getPosition(), nonConvexClockGuard);
    }
    edge->setGuard(std::move(compiledGuard), std::move(constraintGuard), e.guard);

    const uint32_t updateAddress = recording ? static_cast<uint32_t>(program->label()) : 0;
    std::shared_ptr<Expression> update =
        compileShared(*this, sharedLabel(&compiler_internal::SharedEdgeLabels::update), e.assign, [&] {
            std::shared_ptr<Expression> block = compileExpression(orConstant(e.assign, 1));
            if (auto* code = dynamic_cast<ProgramExpression*>(block.get())) {
                analyser->collectSureWrites(e.assign, code->surelyWritten);
            }
            return block;
        });
    edge->setAssign(std::move(update), e.assign);

    const uint32_t syncAddress = recording ? static_cast<uint32_t>(program->label()) : 0;
    SharedLabel* const sharedSync = sharedLabel(&compiler_internal::SharedEdgeLabels::sync);
    if (e.sync.empty()) {
        // The instances of one document edge record one constant.
        expression_t none = shared != nullptr ? shared->noSync : expression_t();
        if (none.empty()) {
            none = expression_t::createConstant(0, position_t{});
        }
        if (shared != nullptr) {
            shared->noSync = none;
        }
        edge->setSync(compileShared(*this, sharedSync, e.sync, [&] { return compileStateExpression(none, false); }), {},
                      none);
    } else {
        ExpressionAnalyser::indexrange_t codes;
        const bool first = sharedSync != nullptr && !sharedSync->made;
        bool compiledHere = false;
        std::shared_ptr<Expression> sync = compileShared(*this, sharedSync, e.sync, [&] {
            compiledHere = true;
            const int32_t direction = e.sync.getSync();
            if (direction == receiving || direction == sending || direction == csp) {
                codes = collectChannels(analyser->getCells(e.sync[0]), direction == receiving);
            }
            return compileStateExpression(e.sync, false);
        });
        if (first) {
            shared->syncCodes = codes;
        } else if (shared != nullptr && !compiledHere) {
            codes = shared->syncCodes;
        }
        edge->setSync(std::move(sync), codes, e.sync);
    }
    if (recording) {
        dumpRecords->edges << static_cast<int32_t>(system->layout().processes.size()) - 1 << ':'
                           << locationOffset(e.src->uid) << ':' << locationOffset(e.dst->uid) << ':' << guardAddress
                           << ':' << syncAddress << ':' << updateAddress << '\n';
    }
    return edge;
}

std::shared_ptr<Edge> Compiler::compileBranchEdge(Process& process, const QORL::edge_t& e, const QORL::edge_t& f)
{
    QORL::edge_t joined = e;
    joined.dst = f.dst;
    joined.dstBranchpoint = nullptr;
    if (!f.sync.empty()) {
        if (e.sync.empty()) {
            joined.sync = f.sync;
        } else {
            recordOnce(document, f.sync.getPosition(), branchOutSynchronisation);
        }
        if (f.sync.getSync() == receiving) {
            recordOnce(document, f.sync.getPosition(), receivingSynchronisation);
        }
    }
    if (!f.assign.empty()) {
        // The entering edge's update runs first.
        joined.assign = e.assign.empty()
                            ? f.assign
                            : expression_t::createBinary(QORL::COMMA, e.assign, f.assign, position_t{}, QORL::type_t());
    }
    joined.prob = f.prob;
    std::shared_ptr<Edge> edge = compileEdge(process, joined);
    if (edge->probability != nullptr && edge->probability->isConstant() && !f.prob.empty()) {
        // A weight known now that is negative would count as 0 in every run, silently.
        try {
            if (edge->weight(globalEvaluationContext) < 0) {
                recordOnce(document, f.prob.getPosition(), negativeBranchWeight);
            }
        } catch (const CannotEvaluateExpression&) {
            // A weight that cannot be computed fails where the runs compute it.
        }
    }
    return edge;
}

expression_t Compiler::extractClockGuard(const expression_t& guard)
{
    // A long conjunction leans left: its left side is walked in a loop, the right operands
    // (short unless parenthesised) by recursion.
    std::vector<const expression_t*> rights;
    const expression_t* node = &guard;
    while (!node->empty() && node->getKind() == QORL::AND) {
        rights.push_back(&(*node)[1]);
        node = &(*node)[0];
    }
    expression_t result = !node->empty() && node->getType().isGuard() && node->usesClock() ? *node : expression_t();
    for (auto right = rights.rbegin(); right != rights.rend(); ++right) {
        expression_t part = extractClockGuard(**right);
        if (result.empty()) {
            result = std::move(part);
        } else if (!part.empty()) {
            result = expression_t::createBinary(QORL::AND, result, part, position_t{},
                                                QORL::type_t::createPrimitive(QORL::CONSTRAINT));
        }
    }
    return result;
}

ExpressionAnalyser::indexrange_t Compiler::collectChannels(const ExpressionAnalyser::indexrange_t& cells, bool receive)
{
    ExpressionAnalyser::indexrange_t codes;
    cells.forEach([&](int32_t cell) {
        const int32_t channel = variableAt(cell)->evaluate(globalEvaluationContext);
        const int32_t code = receive ? -channel : channel;
        addRange(codes, {code, code});
    });
    return codes;
}

int32_t Compiler::locationOffset(const QORL::symbol_t& location) const
{
    const Symbol* symbol = scope->find(location);
    if (symbol == nullptr) {
        throw Bug("Location " + location.getName() + " not in scope");
    }
    return symbol->getAbsoluteOffset();
}
