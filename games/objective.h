// zarn::Objective: what the controller of a game must achieve, and so which proof decides
// the game. Shared by the solvers of full and of partial observability.
#pragma once

#include <cstdint>

namespace zarn {

enum class Objective : uint8_t {
    REACH = 0,  // reachability and until: won once the initial state is proved winning
    AVOID = 1,  // safety and weak until: lost once it is proved losing
};

}  // namespace zarn
