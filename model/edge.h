// Edge: one compiled edge of one process instance (one per combination of select values,
// or one per pair of edges through a probabilistic branch point): source and target, the
// compiled guard (as a state expression and in clock-constraint form), synchronisation,
// update and probability weight, their parsed texts, and the model edges it stands for.
// The synchronisation evaluates to the signed channel code (id when sending, minus the id
// when receiving, 0 without synchronisation).
#pragma once

#include "model/expression_analyser.h"
#include "model/plain_constraints.h"
#include "model/visitors.h"
#include "modeldoc/expression.h"

#include <cstdint>
#include <forward_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class EvaluationContext;
class Expression;
class Location;
class Process;
class System;

class Edge : public ModelElement, public std::enable_shared_from_this<Edge>
{
public:
    // A model edge this edge stands for: its number in the template ("eid") and the values
    // of its select parameters ("sel_vals").
    struct Part
    {
        uint32_t number = 0;
        std::vector<int32_t> selectValues;
    };

    // An edge part as a client describes it: the process's slot number, the model edge's
    // number and its select values.
    struct ProtocolPart
    {
        int32_t process = 0;
        uint32_t number = 0;
        std::vector<int32_t> selectValues;
    };

    QORL::expression_t guardSource;
    QORL::expression_t syncSource;
    QORL::expression_t assignSource;
    QORL::expression_t probabilitySource;
    Location* source = nullptr;
    Location* target = nullptr;
    Process* process = nullptr;
    // One part for an ordinary edge; for a branch edge the edge into the branch point, then
    // the edge out of it.
    std::forward_list<Part> parts;
    bool controllable = false;
    // -2 when the edge has no action label.
    int32_t actionNumber = -2;
    // The action is "SKIP", which the XML reader gives a transition without an action: the
    // number is shared, yet each such edge is an action of its own.
    bool skipAction = false;
    std::shared_ptr<Expression> constraintGuard;
    std::shared_ptr<Expression> guard;
    std::shared_ptr<Expression> sync;
    std::shared_ptr<Expression> assign;
    std::shared_ptr<Expression> probability;
    // The constraint-form guard read once as raw constraints, where it is plain.
    PlainConstraints plainGuard;
    // 0 for an ordinary edge; alternatives of one branch point share 1 + the entering edge's number.
    int32_t branchKey = 0;
    // Variable indices of the clocks the constraint-form guard reads.
    ExpressionAnalyser::indexrange_t guardClocks;
    // Every channel code the synchronisation may evaluate to.
    ExpressionAnalyser::indexrange_t syncCodes;
    uint64_t visitCount = 0;
    // The update writes a variable or clock outside the process's own ones.
    bool nonLocalUpdate = false;
    // Cache of actionRepresentative; null until it is first asked.
    Edge* representative = nullptr;

    void accept(ModelVisitor& visitor) override;

    void setGuard(std::shared_ptr<Expression> compiled, std::shared_ptr<Expression> constraintForm,
                  QORL::expression_t parsed);
    void setSync(std::shared_ptr<Expression> compiled, const ExpressionAnalyser::indexrange_t& codes,
                 QORL::expression_t parsed);
    void setAssign(std::shared_ptr<Expression> compiled, QORL::expression_t parsed);
    void setProbability(std::shared_ptr<Expression> compiled, QORL::expression_t parsed);
    void setProcess(Process* owner) { process = owner; }

    // The guard (or its constraint form) is not 0 on the context. An evaluation fault is
    // rethrown as a CannotEvaluateExpression located at the guard.
    bool evaluateGuard(EvaluationContext& context) const;
    bool evaluateConstraintGuard(EvaluationContext& context) const;
    // The branch weight on the context: the double value of the weight expression, or its
    // integer value when the expression leaves no double result; 1 without one.
    double weight(EvaluationContext& context) const;

    // "P.a->P.b { guard, sync, update }" behind indentation tabs, with another indentation
    // after " { "; "tau" stands for no synchronisation. Needs the owning process.
    std::ostream& print(std::ostream& os, int32_t indentation) const;
    std::string toString(int32_t indentation) const;

    // The refusal of a client's edge description.
    static constexpr const char* invalidEdgeMessage = "Invalid edge received";

    // The edge of the first part's process whose parts equal the given ones in any order.
    // std::logic_error "Invalid edge received" when the list is empty, names no process of
    // the system, or matches no edge.
    static std::shared_ptr<Edge> findByParts(const std::vector<ProtocolPart>& parts, const System& system);

    // The edge that stands for edge's action: edge itself when it has no action label (or
    // "SKIP"), otherwise the first edge of its process's edge list with the same action number
    // (edge itself when the list holds none). Null for null. Found once per edge, then
    // cached: strategies ask it on every step.
    static Edge* actionRepresentative(Edge* edge);

    // The edge's place in the model, for orders that must not follow addresses: its process's
    // number, then its index among the process's edges. Needs the owning process.
    std::pair<int32_t, size_t> modelOrder() const;
};
