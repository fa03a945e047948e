// ProgramExpression: a block of byte code seen as an Expression; evaluating it runs the
// interpreter from the block's entry address. The class is declared here, in the model,
// so that the model's analyses can read the block's read and write sets with nothing but
// this header; its out-of-line members (construction, evaluation, printing) belong to the
// byte-code machine in vm/ (program_expression.cpp), which the model library does not
// link. Model code must therefore use only the inline parts below.
#pragma once

#include "model/expression.h"
#include "model/expression_analyser.h"
#include "model/visitors.h"

#include <cstdint>
#include <memory>

class Program;
namespace vm {
class DiscreteFormula;
}

class ProgramExpression : public TrivialExpression
{
public:
    // Not owned: the Program outlives its expressions.
    Program* program;
    // Address of the block's first instruction.
    int32_t entry;
    // Variable indices the block reads and writes.
    ExpressionAnalyser::indexrange_t reads;
    ExpressionAnalyser::indexrange_t writes;
    // The part of writes that every run of the block writes, for an edge's update (empty for
    // other blocks): a clock in it is reset, one only in writes may keep its value.
    ExpressionAnalyser::indexrange_t surelyWritten;
    // A block long enough to run for a noticeable time (unrolled quantifiers): its evaluation
    // first polls the thread's work watch, through which a query's job reports progress and
    // hears an interrupt.
    bool watched = false;

    // Made only by Program::makeExpression, through make_shared.
    ProgramExpression(Program* program, int32_t entry, ExpressionAnalyser::indexrange_t reads,
                      ExpressionAnalyser::indexrange_t writes);
    ~ProgramExpression() override;

    void accept(ExpressionVisitor& visitor) override { visitor.visitProgramExpression(*this); }
    int32_t evaluate(EvaluationContext& context) override;
    // A block that reads no variable is constant, even when it writes some.
    bool isConstant() const override { return reads.empty(); }
    // The block's listing framed as a function.
    std::ostream& print(std::ostream& os) const override;

    const ExpressionAnalyser::indexrange_t& getReads() const noexcept { return reads; }
    const ExpressionAnalyser::indexrange_t& getWrites() const noexcept { return writes; }

    // The formula evaluate answers with on a context that reads the state's own variables
    // (a search's symbolic context): such a caller may ask its tryValue directly, and call
    // evaluate where that fails. Null for a block outside the formulas' fragment and for a
    // watched one, whose evaluation polls first. Asked once the Program is complete.
    const vm::DiscreteFormula* directFormula();

    // How the block runs without the interpreter (vm/program_expression.cpp).
    struct Shortcut;

private:
    // Reads the shortcut (at the first evaluation or directFormula).
    void readShortcutOnce();

    // Read at the block's first evaluation on a state, when the Program is complete; null
    // when the block needs the interpreter.
    std::unique_ptr<Shortcut> shortcut;
    bool shortcutRead = false;
};
