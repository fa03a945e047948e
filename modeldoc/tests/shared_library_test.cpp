// External libraries: opening, symbol lookup, ownership and closing.
#include "modeldoc/shared_library.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

using namespace QORL;

TEST(SharedLibrary, OpensAndLooksUpSymbols)
{
    // The bare soname is left to the loader's search path, so this test needs the system's math
    // library under exactly this name.
    SharedLibrary lib("libm.so.6");
    EXPECT_TRUE(lib.isOpen());
    // Nothing checks the function type in this cast; it must match the C signature of cos, or the
    // call below is undefined behaviour.
    auto cosine = reinterpret_cast<double (*)(double)>(lib.lookup("cos"));
    // ASSERT ends the test on null, because the next check calls through the pointer.
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    try {
        lib.lookup("no_such_symbol_in_libm");
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_symbol_in_libm"), std::string::npos);
    }
}

TEST(SharedLibrary, MissingLibraryTriesTheSuffixAndReportsTheLoader)
{
    try {
        SharedLibrary lib("/nonexistent/libnothing");
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        // The second attempt, with ".so" appended, is the one reported.
        EXPECT_NE(std::string(e.what()).find("libnothing.so"), std::string::npos);
    }
    try {
        // This name already ends in ".so", so a message holding "libnothing.so.so" would mean the
        // suffix had been appended again.
        SharedLibrary lib("/nonexistent/libnothing.so");
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("libnothing.so.so"), std::string::npos);  // tried once
    }
}

TEST(SharedLibrary, MovingTransfersTheHandle)
{
    SharedLibrary first("libm.so.6");
    SharedLibrary second(std::move(first));
    EXPECT_FALSE(first.isOpen());  // NOLINT: a moved-from library owns nothing
    EXPECT_TRUE(second.isOpen());
    // Lookup on a library that holds nothing throws std::logic_error, unlike the
    // std::runtime_error for a symbol missing from an open one.
    EXPECT_THROW(first.lookup("cos"), std::logic_error);
    SharedLibrary third;
    EXPECT_FALSE(third.isOpen());
    // The target was empty before; finding sin proves the handle survived both moves.
    third = std::move(second);
    EXPECT_NE(third.lookup("sin"), nullptr);
}
