// Where imported libraries are searched: the program's own directory, also when it was
// started by a bare name through PATH.
#include "server/program_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ProgramDirectory, APathKeepsItsParent)
{
    EXPECT_EQ(program_directory("/opt/tolmar/bin/tolmar-server"), std::filesystem::path("/opt/tolmar/bin"));
    EXPECT_EQ(program_directory("build/server/tolmar-server"), std::filesystem::path("build/server"));
}

TEST(ProgramDirectory, ABareNameIsTheRunningExecutablesDirectory)
{
    const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(program_directory("tolmar-server"), own);
    EXPECT_EQ(program_directory(nullptr), own);
    EXPECT_FALSE(own.empty());
}

}  // namespace
