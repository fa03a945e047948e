// The two directories are the only compile flags that differ between checkouts: they live in
// this one small file.
#include "tests/support/paths.h"

namespace tolmar_test {

std::string sourcePath(const std::string& relative)
{
    return std::string(TOLMAR_SOURCE_DIR) + "/" + relative;
}

std::string binaryPath(const std::string& relative)
{
    return std::string(TOLMAR_BINARY_DIR) + "/" + relative;
}

}  // namespace tolmar_test
