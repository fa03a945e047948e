// The libFuzzer entry of a fuzz executable: runs the one target linked into it and aborts on
// a finding, so that libFuzzer saves the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<fuzz::Target>& all = fuzz::targets();
    if (all.size() != 1) {
        std::fprintf(stderr, "a fuzz executable needs exactly one target, it has %zu\n", all.size());
        std::abort();
    }
    try {
        all.front().run(data, size);
    } catch (const fuzz::Finding& finding) {
        std::fprintf(stderr, "fuzz target %s: %s\n", all.front().name, finding.what());
        std::abort();
    }
    return 0;
}
