// The element rules of the "queries" part of an XML model document: model options, then each
// query with its formula, comment, options, expected result and earlier results.
//
// Formulas are not parsed here: each is handed to the builder as text with the path of its
// formula element, to be parsed by whoever runs it. Attributes that are absent reach the builder
// as null pointers; the builder decides what that means.
#include <optional>
#include <string>

#include "parser/xml/internal/xml_model_reader.h"

namespace QORL {

using namespace xml;

namespace {

const char* textOrNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

}  // namespace

void XMLModelReader::skipToEndOf(Tag tag)
{
    while (!isEndOf(tag)) read();
}

void XMLModelReader::readQueries()
{
    if (!seek(QUERIES, false)) return;
    if (isEmpty()) {
        read();
        return;
    }
    read();
    if (!isEndOf(QUERIES)) {
        readModelOptions();
        while (!isEndOf(QUERIES) && readQuery()) {
        }
    }
    skipToEndOf(QUERIES);
    read();
}

void XMLModelReader::readModelOptions()
{
    while (seek(OPTION, false)) {
        builder_->modelOption(textOrNull(getAttribute("key")), textOrNull(getAttribute("value")));
        if (!isEmpty()) skipToEndOf(OPTION);
        read();
    }
}

bool XMLModelReader::readQuery()
{
    if (!seek(QUERY, false)) return false;
    if (!isEmpty()) {
        read();
        builder_->queryBegin();
        if (!isEndOf(QUERY)) readFormula();
        if (!isEndOf(QUERY)) readComment();
        while (!isEndOf(QUERY) && readQueryOption()) {
        }
        if (!isEndOf(QUERY)) readExpect();
        while (!isEndOf(QUERY) && readResult()) {
        }
        builder_->queryEnd();
        skipToEndOf(QUERY);
    }
    read();
    return true;
}

bool XMLModelReader::readFormula()
{
    if (!seek(xml::FORMULA, false)) return false;
    const bool empty = isEmpty();
    read();
    if (empty) return true;
    builder_->queryFormula(nodeValue(), getXPath(xml::FORMULA).c_str());
    skipToEndOf(xml::FORMULA);
    read();
    return true;
}

bool XMLModelReader::readComment()
{
    if (!seek(COMMENT, false)) return false;
    if (!isEmpty()) {
        read();
        builder_->queryComment(nodeValue());
        skipToEndOf(COMMENT);
    }
    read();
    return true;
}

bool XMLModelReader::readQueryOption()
{
    if (!seek(OPTION, false)) return false;
    builder_->queryOption(textOrNull(getAttribute("key")), textOrNull(getAttribute("value")));
    if (!isEmpty()) skipToEndOf(OPTION);
    read();
    return true;
}

bool XMLModelReader::readExpect()
{
    if (!seek(EXPECT, false)) return false;
    if (!isEmpty()) {
        builder_->expectationBegin();
        builder_->expectationValue(textOrNull(getAttribute("outcome")), textOrNull(getAttribute("type")),
                                   textOrNull(getAttribute("value")));
        read();
        while (!isEndOf(EXPECT) && seek(RESOURCE, false)) {
            builder_->expectResource(textOrNull(getAttribute("type")), textOrNull(getAttribute("value")),
                                     textOrNull(getAttribute("unit")));
            if (!isEmpty()) skipToEndOf(RESOURCE);
            read();
        }
        builder_->expectationEnd();
        skipToEndOf(EXPECT);
    }
    read();
    return true;
}

bool XMLModelReader::readResult()
{
    if (!seek(RESULT, false)) return false;
    // Earlier results are passed over whole, whatever they hold.
    if (!isEmpty()) skipToEndOf(RESULT);
    read();
    return true;
}

}  // namespace QORL
