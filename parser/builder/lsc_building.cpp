// Live sequence charts: instance lines and their names, messages, conditions and updates.
//
// The XML reader adds each element with the element's attributes; the grammar then reports the
// element's label, which goes to the element added last. An instance line is named by a symbol
// of kind INSTANCE_LINE in the chart's frame; a name with arguments, "T(2)", also makes the line
// an instance of the template T. When an element cannot be added, its label is dropped rather than
// written onto the element added before it (possibly of another chart).
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/type_exception.h"
#include "parser/builder/document_builder.h"

namespace QORL {

namespace {

constexpr const char* WRONG_ARGUMENTS_IN_NAME = "$Wrong_number_of_arguments_in_instance_line_name";
constexpr const char* NO_SUCH_SOURCE_LINE = "$No_such_instance_line_(source)";
constexpr const char* NO_SUCH_TARGET_LINE = "$No_such_instance_line_(destination)";
constexpr const char* NO_SUCH_ANCHOR_LINE = "$No_such_instance_line_(anchor)";
constexpr const char* COLD_PRECHART = "$In_the_prechart_all_conditions_are_cold";
constexpr const char* NO_INSTANCE_LINE = "Instance line name outside of an instance line";

}  // namespace

void DocumentBuilder::hasPrechart(bool prechart)
{
    openTemplate().hasPrechart = prechart;
}

void DocumentBuilder::procInstanceLine()
{
    currentInstanceLine = openTemplate().addInstanceLine();
}

void DocumentBuilder::instanceName(const char* name, bool hasArguments)
{
    template_t& chart = openTemplate();
    if (currentInstanceLine == nullptr) throw TypeException(NO_INSTANCE_LINE);
    const std::string text = name;
    symbol_t symbol;
    if (hasArguments) {
        const std::string templateName = text.substr(0, text.find('('));
        if (!lookupSymbol(templateName, symbol) || symbol.getType().getKind() != INSTANCE)
            reportError(errNotATemplate(templateName));
    } else if (lookupSymbol(text, symbol) && symbol.getType().getKind() == INSTANCE &&
               static_cast<const instance_t*>(symbol.getData())->parameters.getSize() != 0) {
        reportError(TypeException(WRONG_ARGUMENTS_IN_NAME));
    }
    type_t lineType = type_t::createPrimitive(INSTANCE_LINE, position_t::unknown());
    currentInstanceLine->uid = chart.frame.addSymbol(text, std::move(lineType), position, currentInstanceLine);
}

void DocumentBuilder::instanceNameBegin(const char* /*name*/)
{
    openArgumentScope();
}

void DocumentBuilder::instancNameEnd(const char* name, std::size_t arguments)
{
    const BoundArguments bound = closeArgumentScope(name, arguments, false);
    if (bound.source.empty()) return;
    std::string display = std::string(name) + "(";
    for (std::size_t i = 0; i < bound.values.size(); ++i) {
        if (i > 0) display += ",";
        display += bound.values[i].toString();
    }
    display += ")";
    instanceName(display.c_str(), true);
    auto* record = static_cast<instance_t*>(bound.source.getData());
    currentInstanceLine->addParameters(*record, bound.parameters, bound.values);
    restrictArguments(*record, *currentInstanceLine, bound.values);
}

void DocumentBuilder::procMessage(const char* source, const char* target, int location, bool inPrechart)
{
    template_t& chart = openTemplate();
    symbol_t from;
    symbol_t to;
    currentMessage = nullptr;  // the label of a message that cannot be added is dropped
    if (!lookupSymbol(source, from) || !from.getType().is(INSTANCE_LINE)) {
        reportError(TypeException(NO_SUCH_SOURCE_LINE));
        return;
    }
    if (!lookupSymbol(target, to) || !to.getType().is(INSTANCE_LINE)) {
        reportError(TypeException(NO_SUCH_TARGET_LINE));
        return;
    }
    currentMessage = chart.addMessage(from, to, location, inPrechart);
}

void DocumentBuilder::procMessage(int direction)
{
    expression_t channel = popExpression();
    if (currentMessage != nullptr)
        currentMessage->label = expression_t::createSync(std::move(channel), direction, position);
}

void DocumentBuilder::procCondition(const std::vector<std::string>& anchors, int location, bool inPrechart, bool hot)
{
    template_t& chart = openTemplate();
    std::vector<symbol_t> lines;
    bool failed = false;
    for (const std::string& anchor : anchors) {
        symbol_t line;
        if (lookupSymbol(anchor, line) && line.getType().is(INSTANCE_LINE)) {
            if (!failed) lines.push_back(line);
        } else {
            reportError(TypeException(NO_SUCH_ANCHOR_LINE));
            failed = true;
        }
    }
    if (inPrechart && hot) {
        reportWarning(TypeException(COLD_PRECHART));
        hot = false;
    }
    if (failed) {
        currentCondition = nullptr;  // its label is dropped, not written onto an earlier condition
        return;
    }
    currentCondition = chart.addCondition(lines, location, inPrechart, hot);
    currentCondition->label = newConstant(1);
}

void DocumentBuilder::procCondition()
{
    expression_t label = popExpression();
    if (currentCondition != nullptr) currentCondition->label = std::move(label);
}

void DocumentBuilder::procLscUpdate(const char* anchor, int location, bool inPrechart)
{
    template_t& chart = openTemplate();
    symbol_t line;
    if (!lookupSymbol(anchor, line) || !line.getType().is(INSTANCE_LINE)) {
        currentUpdate = nullptr;  // its label is dropped, not written onto an earlier update
        reportError(TypeException(NO_SUCH_ANCHOR_LINE));
        return;
    }
    currentUpdate = chart.addUpdate(line, location, inPrechart);
    currentUpdate->label = newConstant(1);
}

void DocumentBuilder::procLscUpdate()
{
    expression_t label = popExpression();
    if (currentUpdate != nullptr) currentUpdate->label = std::move(label);
}

}  // namespace QORL
