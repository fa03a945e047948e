// Fuzz target "request_loop": the server's request loop over arbitrary bytes, from a fresh
// session (see request_loop_harness.h for what may end it).
#include "fuzz/fuzz_target.h"
#include "fuzz/request_loop_harness.h"

namespace request_loop_target {
namespace {

void run(const std::uint8_t* data, std::size_t size)
{
    fuzz::runRequestLoop(std::string(reinterpret_cast<const char*>(data), size));
}

const fuzz::Registration registered{"request_loop", run};

}  // namespace
}  // namespace request_loop_target
