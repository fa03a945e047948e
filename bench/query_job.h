// A model document loaded from XML and a query's job parsed against it, for the benchmarks that
// answer queries end to end through the model checker.
#pragma once

#include "checker/tests/search_fixture.h"
#include "modeldoc/document.h"
#include "query/property_builder.h"
#include "typecheck/model_loading.h"

#include <memory>

namespace bench_models {

// Whether the XML text loads into doc without errors.
inline bool loadsCleanly(QORL::Document& doc, const char* xml)
{
    return QORL::loadXmlModelBuffer(xml, doc, true, {}) == 0 && doc.errors.empty();
}

// A job for the last query of the text, parsed against doc; null when the text holds none.
inline std::shared_ptr<checker_testing::TestJob> parsedJob(QORL::Document& doc, const char* text)
{
    PropertyBuilder builder(doc, nullptr);
    builder.parse(text);
    if (builder.getQueries().empty()) {
        return nullptr;
    }
    auto job = std::make_shared<checker_testing::TestJob>();
    job->query = builder.getQueries().back();
    return job;
}

}  // namespace bench_models
