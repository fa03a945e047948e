// A root stage for the tests of the sinks: it records every property it receives, with the
// value a "verifier:MINCOST" pointer shows at the moment it is sent.
#pragma once

#include "pipeline/keys.h"
#include "pipeline/stage.h"

#include <cstdint>
#include <vector>

namespace checker_testing {

class RecordingRoot : public pipeline::Connectable
{
public:
    struct Call
    {
        const char* key;
        const void* value;
        int32_t cost;  // 0 unless key is MINCOST
    };
    std::vector<Call> calls;

    void setProperty(const char* key, const void* value) override
    {
        const int32_t* given = pipeline::received(pipeline::key::MINCOST, key, value);
        const int32_t cost = given != nullptr ? *given : 0;
        calls.push_back({key, value, cost});
    }
};

}  // namespace checker_testing
