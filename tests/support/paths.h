// Where the tests find the source tree (shared fixtures) and the build tree (executables and
// libraries they start or load). Kept out of the test sources' compile flags, so that a test
// file compiles the same in every checkout and the compiler cache serves it.
#pragma once

#include <string>

namespace tolmar_test {

// The repository root, e.g. for sourcePath("tests/models/fischer.xml").
std::string sourcePath(const std::string& relative);

// The build directory of this configuration, e.g. binaryPath("server/tolmar-server").
std::string binaryPath(const std::string& relative);

}  // namespace tolmar_test
