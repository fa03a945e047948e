// `PropertyBuilder`: the builder the query grammar drives to turn query texts into `Query`
// records, one per property, each checked and classified into a `PropertyType`.
//
// A property is refused (a document error, no record) while the document has any error: the
// check looks at the whole error list, so errors left by an earlier request block every later
// query until the caller clears them: the engine session must clear the document's errors
// before each query check.
//
// An expectation comment annotates the property on its own line; a comment on a line without
// a property annotates the next property of the same text. The parser reads a comment while it
// looks ahead, which is mostly before the property it follows is completed, so the comment
// waits for the next property unless the property of its line was already completed.
//
// Records never move (a deque that only grows): subjections and imitations of the game builder
// point into the list.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/query.h"
#include "parser/builder/statement_builder.h"
#include "query/channel_table.h"
#include "query/query.h"
#include "typecheck/type_checker.h"

class PropertyBuilder : public QORL::StatementBuilder, public std::enable_shared_from_this<PropertyBuilder>
{
public:
    /// A builder over a type-checked document; channels is the model's channel table, or null
    /// to skip the broadcast check. The document must outlive the builder.
    PropertyBuilder(QORL::Document& document, std::shared_ptr<const ChannelTable> channels);
    ~PropertyBuilder() override;

    static std::shared_ptr<PropertyBuilder> create(QORL::Document& document,
                                                   std::shared_ptr<const ChannelTable> channels);

    /// Parses one query text; the records it makes are appended to the list.
    void parse(const char* text) override;
    /// Parses a text with a document path; the options replace those of the last record when
    /// the text made one.
    void parseQueries(const std::string& text, const std::string& path, const std::vector<QORL::option_t>& options);
    /// Clears the list and parses a whole query file.
    void parseQueryFile(std::FILE* file);
    /// Destroys every record and empties the list.
    virtual void clearQueries();

    /// The records in the order their properties were read.
    const std::deque<Query>& getQueries() const { return queries_; }

    // ---- Grammar events ----
    /// Completes a property: the formula on top of the expression stack is checked, recorded
    /// and classified. Faults are thrown as QORL::TypeException.
    void property() override;
    void expectationComment(const char* text) override;
    /// Checks that the name designates a scenario chart; std::runtime_error otherwise.
    void scenario(const char* chartName) override;
    bool isQueryBuilder() override { return true; }
    /// A query text declares nothing: both throw QORL::NotSupportedException.
    QORL::variable_t* addVariable(QORL::type_t type, const std::string& name, QORL::expression_t initialiser,
                                  QORL::position_t position) override;
    bool addFunction(QORL::type_t type, const std::string& name, QORL::position_t position) override;

    /// Sets the type of the last record from the formula's kind; QORL::TypeException for a
    /// formula that is no property this builder handles.
    virtual void classifyProperty(const QORL::expression_t& formula);

protected:
    /// The record of the property being completed. Precondition: the list is not empty.
    Query& lastQuery()
    {
        assert(!queries_.empty());
        return queries_.back();
    }
    /// Whether the last property event made a record (it may have failed in classification).
    bool lastPropertyMadeRecord() const { return lastPropertyMadeRecord_; }
    /// The channel test of statistical and learning queries.
    void requireBroadcastChannels() const;

    /// Forgets what the previous text left: a pending expectation, the last property's outcome.
    virtual void beginText();

private:
    /// The position at which the line of the builder's current source range begins.
    std::uint32_t currentLineStart() const;

    QORL::TypeChecker checker_;
    std::shared_ptr<const ChannelTable> channels_;
    std::deque<Query> queries_;

    bool lastPropertyMadeRecord_ = false;
    /// Where the line of the last completed property begins; the running positions of a
    /// document tell a line of this text from every line of earlier texts.
    std::optional<std::uint32_t> lastPropertyLine_;
    /// Expectation texts read before the property they annotate, in order.
    std::vector<std::string> pendingExpectations_;
};
