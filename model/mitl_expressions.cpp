/*
 * Builds and prints trees of MITL formulas and gathers the ordinary expressions at their leaves.
 * Both collectAtoms and print recurse from a node into its operands, left before right, so atoms
 * are gathered in the order in which they are printed. Inner nodes hold their operands by shared
 * pointer and use them without a null check, so a tree must be complete before it is walked.
 * Quantifiers print the instances handed to addInstance and not their body.
 */
#include "model/mitl_expressions.h"

#include <ostream>

MitlExpr::MitlExpr()
{
    // These are the cautious defaults. The constructors of derived classes run afterwards and may
    // set a flag again, as the atom and the two constants do.
    trivial = false;
    convex = false;
    clockConstraint = false;
}

MitlBinary::MitlBinary(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right)
    : left(std::move(left)), right(std::move(right))
{
}

void MitlBinary::collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const
{
    left->collectAtoms(atoms);
    right->collectAtoms(atoms);
}

std::ostream& MitlConj::print(std::ostream& os) const
{
    os << "(";
    left->print(os) << "/\\";
    return right->print(os) << ")";
}

std::ostream& MitlDisj::print(std::ostream& os) const
{
    os << "(";
    left->print(os) << "\\/";
    return right->print(os) << ")";
}

MitlTimed::MitlTimed(std::shared_ptr<MitlExpr> left, std::shared_ptr<MitlExpr> right, double lower, double upper)
    : MitlBinary(std::move(left), std::move(right)), lower(lower), upper(upper)
{
}

std::ostream& MitlTimed::printTimed(std::ostream& os, const char* op) const
{
    // With op "U", bounds 0 and 5 and operands that print as a and b, the result is (aU[0;5]b).
    os << "(";
    left->print(os) << op << "[" << lower << ";" << upper << "]";
    return right->print(os) << ")";
}

MitlNext::MitlNext(std::shared_ptr<MitlExpr> formula) : formula(std::move(formula))
{
    kind = ExpressionKind::MitlNext;
}

void MitlNext::collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const
{
    formula->collectAtoms(atoms);
}

std::ostream& MitlNext::print(std::ostream& os) const
{
    os << "(X";
    return formula->print(os) << ")";
}

MitlAtom::MitlAtom(std::shared_ptr<Expression> expression, QORL::expression_t source)
    : expression(std::move(expression)), source(std::move(source))
{
    kind = ExpressionKind::MitlAtom;
    // The parameter of the same name was emptied by the move in the initialiser list, so the
    // member has to be read through this. The expression must not be null.
    trivial = this->expression->trivial;
    convex = this->expression->convex;
}

void MitlAtom::collectAtoms(std::vector<std::shared_ptr<Expression>>& atoms) const
{
    // The list shares ownership of the expression. Nothing is filtered out, so an expression that
    // occurs in two atoms is listed twice.
    atoms.push_back(expression);
}

std::ostream& MitlAtom::print(std::ostream& os) const
{
    return os << source.toString();
}

MitlTrue::MitlTrue()
{
    kind = ExpressionKind::MitlTrue;
    trivial = true;
}

std::ostream& MitlTrue::print(std::ostream& os) const
{
    return os << "(true)";
}

MitlFalse::MitlFalse()
{
    kind = ExpressionKind::MitlFalse;
    trivial = true;
}

std::ostream& MitlFalse::print(std::ostream& os) const
{
    return os << "(false)";
}

MitlQuantifier::MitlQuantifier(std::shared_ptr<Variable> variable, std::shared_ptr<MitlExpr> body,
                               int32_t templateIndex)
    : variable(std::move(variable)), body(std::move(body)), templateIndex(templateIndex)
{
}

void MitlQuantifier::addInstance(int32_t process, std::shared_ptr<MitlExpr> formula)
{
    // The two vectors grow together: instances[i] is the formula for processes[i]. Adding to one
    // alone would break that pairing.
    instances.push_back(std::move(formula));
    processes.push_back(process);
    expanded = true;
}

std::ostream& MitlQuantifier::printInstances(std::ostream& os, const char* separator) const
{
    os << "(";
    for (const std::shared_ptr<MitlExpr>& instance : instances) {
        instance->print(os) << separator;
    }
    return os << "=";
}

std::ostream& MitlExists::print(std::ostream& os) const
{
    return printInstances(os, "||");
}

std::ostream& MitlForall::print(std::ostream& os) const
{
    if (isTrue()) {
        return os << "(true)" << std::endl;
    }
    return printInstances(os, "&&");
}
