// The value of a state, point or objective expression in a concrete state, as learned
// strategies and their trainers read it: a double variable's double value; otherwise the
// double the evaluation produced, if any; otherwise a clock variable's clock value (the
// evaluation gives its index); otherwise the integer result. Strategy and trainers read
// through this one routine, so the keys a strategy judges equal the ones it was taught.
#pragma once

class ConcreteState;
class Expression;

namespace learning {

double concreteValue(Expression& e, const ConcreteState& s);

}  // namespace learning
