// The concrete simulation back ends of the session.
#include "checker/model_checker.h"
#include "model/concrete_state.h"
#include "server/engine_session.h"

std::unique_ptr<ConcreteState> engine_session::initial_concrete_state() const
{
    return ConcreteState::createInitial(*model_checker().getSystem());
}
