// The compiled pairs of game and strategy queries. Their readers find each item by its
// position: 0 the states to avoid and 1 the goal for the solvers (after the observations in
// partially observable games), 2 the time bound and 3 the cost offset of time-optimal
// games, the run bound and the variables of learning queries, the file path and the
// variables of strategy files.
#include "games/zarn_model_checker.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "checker/deadlock.h"
#include "compiler/compiler.h"
#include "model/basic_expressions.h"
#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"

namespace zarn {

namespace {

constexpr const char* CLOCKS_IN_TIME_OPTIMAL = "$No_clock_constraints_allowed_in_control_t*_expressions";
// The time bound of a time-optimal query that gives none.
constexpr int32_t NO_TIME_BOUND = 268435455;

// Appends the items of one query to its job in order.
class PairWriter
{
public:
    PairWriter(AbstractJob& job, Compiler& compiler, std::shared_ptr<Expression> deadlock)
        : job(job), compiler(compiler), deadlock(std::move(deadlock))
    {
    }

    // x through the formula compiler.
    void formula(const QORL::expression_t& x) { job.addCompiled(x, compiler.compileFormula(x, deadlock)); }
    // The negation of x, a new expression without position.
    void negated(const QORL::expression_t& x)
    {
        formula(QORL::expression_t::createUnary(QORL::NOT, x, QORL::position_t::unknown(), x.getType()));
    }
    void constant(int32_t value)
    {
        job.addCompiled(QORL::expression_t::createConstant(value, QORL::position_t::unknown()),
                        std::make_shared<Constant>(value));
    }
    // x through the formula compiler; it may not constrain clocks (the pair stays).
    void clockFree(const QORL::expression_t& x)
    {
        formula(x);
        if (!job.lastCompiled()->trivial) throw QORL::TypeException(CLOCKS_IN_TIME_OPTIMAL);
    }
    void state(const QORL::expression_t& x, bool flag) { job.addCompiled(x, compiler.compileStateExpression(x, flag)); }
    // A list whose size its reader needs; nothing to compile.
    void list(const QORL::expression_t& x) { job.addCompiled(x, nullptr); }
    void listElements(const QORL::expression_t& x)
    {
        for (uint32_t i = 0; i < x.getSize(); ++i) state(x[i], true);
    }
    // In the order of their texts, not of their listing: bit i of a partition number is
    // observation i, and the order of the bits decides how zones are cut and sets are found
    // again, so a game must cost the same however its observations are listed.
    void observations(const QORL::expression_t& x)
    {
        std::vector<std::pair<std::string, uint32_t>> order;
        for (uint32_t i = 0; i < x.getSize(); ++i) order.emplace_back(x[i].toString(), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [text, i] : order) formula(x[i]);
    }

private:
    AbstractJob& job;
    Compiler& compiler;
    std::shared_ptr<Expression> deadlock;
};

}  // namespace

void ZarnModelChecker::compileProperty(AbstractJob& target)
{
    const PropertyType type = target.query.type;
    if (!query::runsOnGameSolver(type)) {
        checker::ModelChecker::compileProperty(target);
        return;
    }
    getSystem();  // the operands compile against the prepared model
    target.clearCompiled();
    job = target.shared_from_this();

    PairWriter add(target, *compiler, std::make_shared<DeadlockExpr>(&filterConfiguration, system.get()));
    const QORL::expression_t& f = target.query.formula;
    switch (type) {
    case PT_CONTROL_AF:
    case PT_CONTROL_BUCHI:
    case PT_TEST_AF:
        add.constant(0);
        add.formula(f[0]);
        break;
    case PT_CONTROL_AU:
    case PT_CONTROL_AW:
    case PT_CONTROL_AG_AF:
    case PT_TEST_AU:
    case PT_TEST_AW:
        add.negated(f[0]);
        add.formula(f[1]);
        break;
    case PT_CONTROL_AG:
    case PT_TEST_AG:
        add.negated(f[0]);
        add.constant(0);
        break;
    case PT_TIME_OPT2_AF:
        add.constant(0);
        add.formula(f[2][0]);
        add.clockFree(f[0]);
        add.clockFree(f[1]);
        break;
    case PT_TIME_OPT2_AU:
        add.negated(f[2][0]);
        add.formula(f[2][1]);
        add.clockFree(f[0]);
        add.clockFree(f[1]);
        break;
    case PT_TIME_OPT1_AF:
        add.constant(0);
        add.formula(f[1][0]);
        add.constant(NO_TIME_BOUND);
        add.clockFree(f[0]);
        break;
    case PT_TIME_OPT1_AU:
        add.negated(f[1][0]);
        add.formula(f[1][1]);
        add.constant(NO_TIME_BOUND);
        add.clockFree(f[0]);
        break;
    case PT_TIME_OPT0_AF:
        add.constant(0);
        add.formula(f[0]);
        add.constant(NO_TIME_BOUND);
        add.constant(0);
        break;
    case PT_TIME_OPT0_AU:
        add.negated(f[0]);
        add.formula(f[1]);
        add.constant(NO_TIME_BOUND);
        add.constant(0);
        break;
    case PT_PO_CONTROL_AF:
        add.observations(f[0]);
        add.constant(0);
        add.formula(f[1][0]);
        break;
    case PT_PO_CONTROL_AU:
    case PT_PO_CONTROL_AW:
        add.observations(f[0]);
        add.negated(f[1][0]);
        add.formula(f[1][1]);
        break;
    case PT_PO_CONTROL_AG:
        add.observations(f[0]);
        add.negated(f[1][0]);
        add.constant(0);
        break;
    case PT_BOUNDED_CONTROL_AU:
        add.negated(f[2][0]);
        add.formula(f[2][1]);
        compileBound(target, LEADING_BOUND);
        break;
    case PT_BOUNDED_CONTROL_AF:
        add.constant(0);
        add.formula(f[2][0]);
        compileBound(target, LEADING_BOUND);
        break;
    case PT_MIN_EXP:
    case PT_MAX_EXP:
        add.constant(0);
        add.formula(f[2]);
        compileBound(target, LEADING_BOUND);
        add.state(f[3], true);
        add.state(f[4], true);
        add.list(f[5]);
        add.list(f[6]);
        add.listElements(f[5]);
        add.listElements(f[6]);
        break;
    case PT_LOAD_STRATEGY:
        add.state(f[0], false);
        add.list(f[1]);
        add.list(f[2]);
        add.listElements(f[1]);
        add.listElements(f[2]);
        break;
    case PT_SAVE_STRATEGY: add.state(f[0], false); break;
    default: break;
    }
}

}  // namespace zarn
