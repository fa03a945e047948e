// What the instances of one document edge share. An edge with selects is compiled once per
// combination of select values, yet a label that names no select parameter (an absent
// probability or synchronisation, an update `x = 0`, the clock conjuncts of a guard that
// compares a select value elsewhere) is the same in every instance: it is compiled for the
// first instance and its compiled form is handed to the others, so that a select over a
// million values does not hold a million copies of it.
//
// Compiling stamps positions on objects that live beyond the label (a variable read alone, a
// cached constant). A label handed out again repeats the stamps its compilation made, in the
// same order, so every object ends with the position a fresh compilation would have left.
#pragma once

#include "model/expression_analyser.h"
#include "modeldoc/expression.h"
#include "modeldoc/position.h"

#include <memory>
#include <vector>

class Expression;

namespace compiler_internal {

// One position stamp made while a label compiled. A formula's stamp skips the compiler's
// cached constants as they are at the time: repeated, it asks again. The target is held
// weakly: a part the compilation made and dropped again (a conjunct merged into a new one) is
// gone by the time the stamps are repeated, and nothing can see its position.
struct PositionStamp
{
    std::weak_ptr<Expression> target;
    QORL::position_t position;
    bool formula = false;
};

struct SharedLabel
{
    // The parsed label it was compiled from: an instance whose label is this very node has
    // the same label.
    QORL::expression_t source;
    std::shared_ptr<Expression> compiled;
    std::vector<PositionStamp> stamps;
    bool made = false;
};

struct SharedEdgeLabels
{
    SharedLabel probability;
    SharedLabel guard;
    // Keyed by clockGuardFixed rather than a node: the clock conjuncts are taken out of each
    // instance's own guard.
    SharedLabel clockGuard;
    SharedLabel update;
    SharedLabel sync;
    // The channel codes of the shared synchronisation.
    ExpressionAnalyser::indexrange_t syncCodes;
    // The constant 0 that instances without synchronisation record as their label.
    QORL::expression_t noSync;
    // The clock conjuncts of the document edge's guard name no select parameter.
    bool clockGuardFixed = false;
};

}  // namespace compiler_internal
