// A job whose query is parsed from a text against a loaded document, for the tests that
// drive the model checker with query texts.
#pragma once

#include "checker/tests/search_fixture.h"
#include "modeldoc/document.h"
#include "query/property_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace checker_testing {

// A failed test and an empty job when the text does not parse (the document's errors are
// cleared again).
inline std::shared_ptr<TestJob> parsedJob(QORL::Document& document, const std::string& text)
{
    PropertyBuilder builder(document, nullptr);
    builder.parse(text.c_str());
    auto made = std::make_shared<TestJob>();
    if (builder.getQueries().empty() || !document.errors.empty()) {
        ADD_FAILURE() << text << ": " << (document.errors.empty() ? "no query" : document.errors.front().message);
        document.errors.clear();
        return made;
    }
    made->query = builder.getQueries().back();
    return made;
}

}  // namespace checker_testing
