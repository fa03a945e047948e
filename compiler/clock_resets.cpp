// Whether a model may set a clock to a value other than 0: an update assigning a clock a
// double, or an integer whose range is not exactly [0, 0], or a function body assigning a
// clock anything but the literal 0 (its parameters have no range here). Copying one clock
// into another does not count.
#include "compiler/compiler.h"

#include "model/exceptions.h"
#include "modeldoc/document.h"
#include "modeldoc/expression_search.h"
#include "modeldoc/instance.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/template.h"

namespace {

// Makes the global scope current again on every exit.
class GlobalScopeAfterwards
{
public:
    explicit GlobalScopeAfterwards(Compiler& compiler) : compiler(compiler) {}
    ~GlobalScopeAfterwards() { compiler.setScope(*compiler.rootSymbol); }
    GlobalScopeAfterwards(const GlobalScopeAfterwards&) = delete;
    GlobalScopeAfterwards& operator=(const GlobalScopeAfterwards&) = delete;

private:
    Compiler& compiler;
};

bool assignsClockOtherThanZero(const QORL::expression_t& root)
{
    return QORL::anyNode(root, [](const QORL::expression_t& e) {
        if (e.getKind() != QORL::ASSIGN || !e[0].getType().is(QORL::CLOCK)) {
            return false;
        }
        const QORL::expression_t& value = e[1];
        const bool zero = value.getKind() == QORL::CONSTANT && value.getValue() == 0;
        return !zero && !value.getType().is(QORL::CLOCK);
    });
}

// Walks every expression of a function body.
class NonZeroClockAssignments : public QORL::ExpressionVisitor
{
public:
    bool found = false;
    void visitExpression(QORL::expression_t expression) override
    {
        found = found || assignsClockOtherThanZero(expression);
    }
};

bool functionsAssignClocksOtherThanZero(const QORL::declarations_t& declarations)
{
    NonZeroClockAssignments walk;
    for (const QORL::function_t& function : declarations.functions) {
        if (function.body != nullptr) {
            function.body->accept(&walk);
        }
    }
    return walk.found;
}

}  // namespace

bool Compiler::hasNonZeroClockResets()
{
    // A function may be called from any update: a non-zero clock assignment in one counts.
    if (functionsAssignClocksOtherThanZero(document.globals)) {
        return true;
    }
    for (const QORL::template_t& templ : document.templates) {
        if (functionsAssignClocksOtherThanZero(templ)) {
            return true;
        }
    }

    const GlobalScopeAfterwards restore(*this);
    for (QORL::instance_t& record : document.processes) {
        Symbol* process = rootSymbol->find(record.uid);
        if (process == nullptr || record.templ == nullptr) {
            continue;
        }
        // The parameters and locals hang below the levels of a process set.
        while (!process->children.empty() && process->children.front()->type.is(QORL::PROCESS_SET) &&
               process->children.front()->data == process->data) {
            process = process->children.front().get();
        }
        setScope(*process);
        for (const QORL::edge_t& edge : record.templ->edges) {
            if (isNonZeroClockReset(edge.assign)) {
                return true;
            }
        }
    }
    return false;
}

bool Compiler::isNonZeroClockReset(const QORL::expression_t& root)
{
    return QORL::anyNode(root, [this](const QORL::expression_t& e) {
        if (e.getKind() != QORL::ASSIGN || !e[0].getType().is(QORL::CLOCK)) {
            return false;
        }
        const QORL::type_t value = e[1].getType();
        if (value.is(QORL::DOUBLE)) {
            return true;
        }
        if (value.is(QORL::CLOCK)) {
            return false;
        }
        try {
            const ExpressionAnalyser::range_t range = analyser->getRange(e[1]);
            return !(range.low == 0 && range.high == 0);
        } catch (const UndefinedRangeException&) {
            // A value the analysis cannot bound may well be other than 0.
            return true;
        }
    });
}
