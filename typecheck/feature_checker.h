// `QORL::FeatureChecker`: which analysis methods a loaded, type-checked model supports.
//
// All work is done in the constructor; the caller then reads the three flags (in the order
// symbolic, stochastic, concrete) and stores them in the document. The checker reports
// nothing and changes nothing in the document: it only clears flags.
// - symbolic (zones) is cleared by a constant clock rate other than 0 and 1, by a
//   floating-point assignment to a non-clock or a floating-point bound in an LT, LE or EQ
//   guard, and by dynamic templates;
// - stochastic is cleared by a global channel that is not broadcast;
// - concrete is never cleared.
// It must run after the type checker's walk, whose rewritten invariants (cost rates moved
// out) and expression types it reads.
#pragma once

#include "modeldoc/document.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/system_visitor.h"
#include "modeldoc/template.h"

namespace QORL {

class FeatureChecker : public SystemVisitor, public AbstractStatementVisitor
{
public:
    explicit FeatureChecker(Document& document);

    void visitLocation(location_t& location) override;
    void visitEdge(edge_t& edge) override;
    // Chart items have nothing to say about the analysis methods.
    void visitMessage(message_t&) override {}
    void visitCondition(condition_t&) override {}
    void visitUpdate(update_t&) override {}

    bool symbolic = true;    ///< the model can be analysed with zones
    bool stochastic = true;  ///< the model can be simulated stochastically
    bool concrete = true;    ///< the model can be simulated concretely
};

}  // namespace QORL
