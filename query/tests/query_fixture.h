// Query builders over real, checked models: the shared fixtures of tests/models/ or small
// model texts (new syntax), with a channel table whose answer the test chooses.
#pragma once

#include "tests/support/paths.h"
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/document.h"
#include "query/channel_table.h"
#include "query/property_builder.h"
#include "typecheck/model_loading.h"

namespace query_test {

/// A channel table that answers as it is told: the handshake channel it names, or none.
class FixedChannels : public ChannelTable
{
public:
    explicit FixedChannels(std::string handshake) : handshake_(std::move(handshake)) {}
    std::string firstHandshakeChannel() const override { return handshake_; }

private:
    std::string handshake_;
};

/// A table whose channel "h" is a handshake channel.
inline std::shared_ptr<const ChannelTable> handshakeChannels()
{
    return std::make_shared<FixedChannels>("h");
}
inline std::shared_ptr<const ChannelTable> broadcastChannels()
{
    return std::make_shared<FixedChannels>("");
}

class QueryFixture : public ::testing::Test
{
protected:
    std::unique_ptr<QORL::Document> doc = std::make_unique<QORL::Document>();

    /// Loads a model of tests/models/; fails the test unless it loads cleanly.
    void loadFixture(const std::string& name)
    {
        const std::string path = tolmar_test::sourcePath("tests/models/" + name);
        ASSERT_EQ(QORL::loadXmlModelFile(path.c_str(), *doc, true, {}), 0);
        ASSERT_TRUE(doc->errors.empty()) << messages(doc->errors).front();
    }

    /// Loads a model text; fails the test unless it loads cleanly.
    void loadText(const std::string& text)
    {
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), *doc, true)) << messages(doc->errors).front();
    }

    static std::vector<std::string> messages(const std::vector<QORL::error_t>& entries)
    {
        std::vector<std::string> result;
        for (const QORL::error_t& entry : entries) result.push_back(entry.message);
        return result;
    }
    std::vector<std::string> errors() const { return messages(doc->errors); }
    std::vector<std::string> warnings() const { return messages(doc->warnings); }

    /// Parses a query text with the builder and returns the errors it left; the errors are
    /// then cleared, as the engine session does before its next query.
    std::vector<std::string> parse(PropertyBuilder& builder, const std::string& text)
    {
        builder.parse(text.c_str());
        std::vector<std::string> result = errors();
        doc->errors.clear();
        return result;
    }

    /// Parses a text that must make one record without errors; that record, or null (and a
    /// failed test) when it made none.
    const Query* parseOne(PropertyBuilder& builder, const std::string& text)
    {
        const std::size_t before = builder.getQueries().size();
        EXPECT_EQ(parse(builder, text), std::vector<std::string>{});
        EXPECT_EQ(builder.getQueries().size(), before + 1);
        return builder.getQueries().size() == before + 1 ? &builder.getQueries().back() : nullptr;
    }
};

}  // namespace query_test
