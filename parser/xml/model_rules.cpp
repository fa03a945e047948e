// The element rules of the model part of an XML model document: root, declarations, templates
// with their locations, branchpoints and transitions, LSC charts, instantiation and system.
//
// The format is read strictly in order: each rule looks for its children in a fixed sequence
// with seek, so an optional child is present exactly when the next element start has its name.
// Rules called "guarded" catch a TypeException from their body, report it at the current source
// range and return, leaving the reader where the fault arose.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/type_exception.h"
#include "parser/builder/abstract_builder.h"
#include "parser/source_position.h"
#include "parser/xml/internal/xml_model_reader.h"
#include "parser/xml/xml_errors.h"

namespace QORL {

using namespace xml;

namespace {

// Messages that more than one rule reports.
constexpr const char* MISSING_INITIAL_LOCATION = "$Missing_initial_location";
constexpr const char* EMPTY_SYSTEM = "$syntax_error: $unexpected $end";
constexpr const char* MISSING_SOURCE = "Missing source element";
constexpr const char* MISSING_TARGET = "Missing target element";
constexpr const char* MISSING_ANCHOR = "Missing anchor element";
constexpr const char* MISSING_LSC_LOCATION = "Missing LSC location";

bool isBlank(const std::string& text)
{
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

bool equalsIgnoringCase(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; i < text.size() && word[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    return i == text.size() && word[i] == '\0';
}

/// The fragment kind of a transition or LSC label's "kind"; false for kinds that are read past.
bool labelFragmentKind(const std::string& kind, FragmentKind& fragment)
{
    static const std::pair<const char*, FragmentKind> KINDS[] = {
        {"invariant", FragmentKind::Invariant}, {"select", FragmentKind::Select},
        {"guard", FragmentKind::Guard},         {"synchronisation", FragmentKind::Sync},
        {"assignment", FragmentKind::Update},   {"probability", FragmentKind::Probability},
        {"message", FragmentKind::Message},     {"update", FragmentKind::LscUpdate},
        {"condition", FragmentKind::Condition},
    };
    for (const auto& [name, value] : KINDS) {
        if (kind == name) {
            fragment = value;
            return true;
        }
    }
    return false;
}

std::string requiredLabelKind(const XMLModelReader& reader)
{
    std::optional<std::string> kind = reader.getAttribute("kind");
    if (!kind) throw TypeException("A label must have a \"kind\" attribute");
    return std::move(*kind);
}

}  // namespace

void XMLModelReader::readDocument()
{
    if (!seek(NTA, true) && !seek(PROJECT, true)) throw TypeException("$Missing_nta_or_project_tag");
    isNta_ = getTag() == NTA;
    const Tag rootTag = isNta_ ? NTA : PROJECT;
    if (newSyntax_) parseText(builtinPrelude(), FragmentKind::Declarations);

    read();
    readDeclaration();
    while (readTemplate()) {
    }
    while (readChart()) {
    }
    readInstantiation();
    readSystem(rootTag);
    if (!isEndOf(rootTag)) readQueries();
    builder_->documentEnd();
}

void XMLModelReader::readDeclaration()
{
    if (!seek(DECLARATION, true)) return;
    read();
    if (getNodeType() == TEXT_NODE) parseText(nodeValue(), FragmentKind::Declarations);
}

std::string XMLModelReader::readName(bool raw)
{
    if (!seek(NAME, true)) return std::string();
    read();
    return readIdentifier(raw);
}

void XMLModelReader::readParameter()
{
    if (!seek(PARAMETER, true)) return;
    read();
    if (getNodeType() == TEXT_NODE) parseText(nodeValue(), FragmentKind::Parameters);
}

bool XMLModelReader::readTemplate()
{
    if (!seek(TEMPLATE, true)) return false;
    const std::string path = getXPath(TEMPLATE);
    read();
    try {
        const std::string name = readName(false);
        readParameter();
        markElement(path);
        builder_->lscProcBegin(name.c_str(), true, std::string(), std::string());
        readDeclaration();
        // Editors write branchpoints among the locations as well as after them.
        while (readLocation() || readBranchpoint()) {
        }
        markElement(path);
        readInit();
        while (readTransition()) {
        }
        markElement(path);
        builder_->procEnd();
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

bool XMLModelReader::readLocation()
{
    if (!seek(xml::LOCATION, false)) return false;
    const std::string path = getXPath(xml::LOCATION);
    try {
        const std::optional<std::string> id = getAttribute("id");
        if (!id || isBlank(*id)) {
            builder_->reportError(TypeException("Every location must have a unique id attribute value"));
            if (!isEmpty()) {
                while (!isEndOf(xml::LOCATION)) read();
            }
            read();
            return true;
        }
        read();
        std::string name = readName(false);

        bool hasInvariant = false;
        bool hasRate = false;
        readLocationLabels(hasInvariant, hasRate);

        const bool urgent = seek(xml::URGENT, false);
        if (urgent) read();
        const bool committed = seek(xml::COMMITTED, false);
        if (committed) read();

        if (isBlank(name)) name = "_" + *id;
        recordId(*id, name);
        markElement(path);
        builder_->procState(name.c_str(), hasInvariant, hasRate);
        if (committed) builder_->procStateCommit(name.c_str());
        if (urgent) builder_->procStateUrgent(name.c_str());
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

void XMLModelReader::readLocationLabels(bool& hasInvariant, bool& hasRate)
{
    // The invariant and the exponential rate reach the builder as two expressions that procState
    // takes in fixed roles (the rate on top), so their texts are parsed invariant first whatever
    // the order of their labels; each keeps the path of its own label.
    struct PendingLabel
    {
        FragmentKind kind;
        std::string text;
        std::string path;
    };
    std::vector<PendingLabel> labels;
    const auto parseLabels = [&] {
        for (const FragmentKind role : {FragmentKind::Invariant, FragmentKind::ExponentialRate}) {
            for (const PendingLabel& label : labels) {
                if (label.kind != role) continue;
                const bool parsed =
                    parseModelFragment(label.text.c_str(), builder_, newSyntax_, label.kind, label.path) == 0;
                (role == FragmentKind::Invariant ? hasInvariant : hasRate) |= parsed;
            }
        }
    };
    try {
        while (seek(xml::LABEL, true)) {
            const std::string kind = requiredLabelKind(*this);
            read();
            if (getNodeType() != TEXT_NODE) continue;
            // Only these two kinds mean something in a location; the others are read past.
            if (kind == "invariant") {
                labels.push_back({FragmentKind::Invariant, nodeValue(), getXPath(xml::UNKNOWN)});
            } else if (kind == "exponentialrate") {
                labels.push_back({FragmentKind::ExponentialRate, nodeValue(), getXPath(xml::UNKNOWN)});
            }
        }
    } catch (const TypeException&) {
        // The labels met before the faulty one are still parsed, so that their own errors are
        // reported too; the location itself is not declared.
        parseLabels();
        throw;
    }
    parseLabels();
}

bool XMLModelReader::readBranchpoint()
{
    if (!seek(xml::BRANCHPOINT, false)) return false;
    const std::string path = getXPath(xml::BRANCHPOINT);
    try {
        const std::optional<std::string> id = getAttribute("id");
        if (!id || isBlank(*id)) throw TypeException("Branchpoint must have a unique \"id\" attribute");
        const std::string name = "_" + *id;
        recordId(*id, name);
        markElement(path);
        builder_->procBranchpoint(name.c_str());
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    read();
    return true;
}

void XMLModelReader::readInit()
{
    if (!seek(INIT, false)) {
        builder_->reportError(TypeException(MISSING_INITIAL_LOCATION));
        return;
    }
    const std::optional<std::string> ref = getAttribute("ref");
    if (ref) {
        const std::string name = resolveRef(ref);
        try {
            builder_->procStateInit(name.c_str());
        } catch (const TypeException& error) {
            builder_->reportError(error);
        }
    } else {
        builder_->reportError(TypeException(MISSING_INITIAL_LOCATION));
    }
    read();
}

bool XMLModelReader::readTransition()
{
    if (!seek(TRANSITION, true)) return false;
    const std::string path = getXPath(TRANSITION);
    const std::size_t depth = depthOfOpen();
    const std::optional<std::string> controllableText = getAttribute("controllable");
    const bool controllable = !controllableText || *controllableText == "true";
    const std::optional<std::string> actionText = getAttribute("action");
    const std::string action = actionText ? *actionText : "SKIP";
    read();
    // The ends are looked for inside the transition only: one without them is reported at
    // itself, and the elements after it are read on.
    const auto end = [&](Tag tag) -> std::optional<std::string> {
        if (!seekWithin(tag, depth)) return std::nullopt;
        std::string name = resolveRef(getAttribute("ref"));
        read();
        return name;
    };
    const std::optional<std::string> source = end(SOURCE);
    const std::optional<std::string> target = source ? end(TARGET) : std::nullopt;
    // What is reported about the transition (and what procEdgeBegin reports about its ends)
    // lands at the transition.
    markElement(path);
    if (!source || !target) {
        builder_->reportError(TypeException(source ? MISSING_TARGET : MISSING_SOURCE));
        skipToEnd(depth);
        return true;
    }
    builder_->procEdgeBegin(source->c_str(), target->c_str(), controllable, action.c_str());
    try {
        while (readLabel(false, nullptr)) {
        }
        while (seek(NAIL, true)) read();
    } catch (const TypeException& error) {
        // The labels after a faulty one are passed over with it.
        builder_->reportError(error);
        skipToEnd(depth);
    }
    builder_->procEdgeEnd(source->c_str(), target->c_str());
    return true;
}

std::string XMLModelReader::readEndpoint(Tag tag, const char* message)
{
    if (!seek(tag, false)) throw TypeException(message);
    std::string name = resolveRef(getAttribute(tag == ANCHOR ? "instanceid" : "ref"));
    read();
    return name;
}

bool XMLModelReader::readLabel(bool required, const char* kindName)
{
    if (seek(xml::LABEL, true)) {
        const std::string kind = requiredLabelKind(*this);
        read();
        FragmentKind fragment;
        if (getNodeType() == TEXT_NODE && labelFragmentKind(kind, fragment)) parseText(nodeValue(), fragment);
        return true;
    }
    if (required) {
        ScannerPosition& cursor = scannerPosition();
        cursor.line = 1;
        cursor.offset = 0;
        cursor.position = static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{cursor.position} + 1));
        builder_->addSourcePosition(cursor.position, cursor.offset, cursor.line, getXPath(xml::UNKNOWN));
        const std::string what = kindName;
        const char* message = what == "message"  ? "$Message_label_is_required"
                              : what == "update" ? "$Update_label_is_required"
                                                 : "$Condition_label_is_required";
        builder_->reportError(TypeException(message));
    }
    return false;
}

void XMLModelReader::readInstantiation()
{
    if (!seek(INSTANTIATION, false)) return;
    read();
    parseText(getNodeType() == TEXT_NODE ? nodeValue() : "", FragmentKind::Instantiations);
}

void XMLModelReader::readSystem(Tag rootTag)
{
    if (!seek(SYSTEM, false)) {
        markElement(getXPath(rootTag));
        builder_->reportError(TypeException("$Missing_system_tag"));
        return;
    }
    if (isEmpty()) {
        markElement(getXPath(SYSTEM));
        builder_->reportError(TypeException(EMPTY_SYSTEM));
        read();
        return;
    }
    read();
    if (getNodeType() == TEXT_NODE && !isBlank(nodeValue())) {
        parseText(nodeValue(), FragmentKind::System);
    } else {
        markElement(getXPath(SYSTEM));
        builder_->reportError(TypeException(EMPTY_SYSTEM));
    }
    while (!isEndOf(SYSTEM)) read();
    read();
}

bool XMLModelReader::readChart()
{
    if (!seek(LSC, true)) return false;
    const std::string path = getXPath(LSC);
    read();
    try {
        // A new chart starts without a prechart, also when the last one failed while reading its.
        prechartLocation_ = -1;
        const std::string name = readName(false);
        // Charts are announced to the builder before they begin; only AbstractBuilder keeps the list.
        if (auto* abstract = dynamic_cast<AbstractBuilder*>(builder_)) abstract->lscTemplateNames.push_back(name);
        readParameter();
        chartType_ = readChartText(TYPE);
        chartMode_ = readChartText(MODE);
        markElement(path);
        builder_->lscProcBegin(name.c_str(), false, chartType_, chartMode_);
        readDeclaration();
        while (seek(YLOCCOORD, false)) read();
        while (readInstance()) {
        }
        readPrechart();
        while (readMessage()) {
        }
        while (readCondition()) {
        }
        while (readLscUpdate()) {
        }
        markElement(path);
        builder_->procEnd();
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

std::string XMLModelReader::readChartText(Tag tag)
{
    if (!seek(tag, true)) return std::string();
    read();
    return readIdentifier(false);
}

bool XMLModelReader::readInstance()
{
    if (!seek(xml::INSTANCE, false)) return false;
    const std::string path = getXPath(xml::INSTANCE);
    try {
        const std::optional<std::string> id = getAttribute("id");
        read();
        if (!id || isBlank(*id)) throw TypeException("Instance tag must have a unique \"id\" attribute");
        markElement(path);
        const std::string name = readName(true);
        if (name.empty()) builder_->reportError(TypeException("$Instance_name_is_required"));
        recordId(*id, name);
        markElement(path);
        builder_->procInstanceLine();
        parseText(name.c_str(), FragmentKind::InstanceLine);
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

std::int32_t XMLModelReader::readLscLocation()
{
    if (!seek(LSCLOCATION, true)) throw XMLDocError(MISSING_LSC_LOCATION);
    read();
    if (getNodeType() != TEXT_NODE) throw XMLDocError(MISSING_LSC_LOCATION);
    const std::string text = nodeValue();
    markRange(getXPath(xml::UNKNOWN), static_cast<std::uint32_t>(ScannerPosition::saturate(text.size())));

    // An optional "-", at least one digit; whatever follows the digits is ignored.
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const bool negative = i == 1;
    const std::size_t firstDigit = i;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1) break;
    }
    if (negative) value = -value;
    // The text already carries its range: the fault is reported there and the enclosing rule
    // stops, as it does for its other faults.
    if (i == firstDigit || value < INT32_MIN || value > INT32_MAX) throw TypeException("Invalid LSC location");
    if (value == -1) throw XMLDocError(MISSING_LSC_LOCATION);
    return static_cast<std::int32_t>(value);
}

bool XMLModelReader::isInPrechart(std::int32_t location) const
{
    // -1 stands for "no prechart"; locations below it (negative numbers are accepted) must not
    // count as being in a prechart the chart does not have.
    return prechartLocation_ != -1 && location < prechartLocation_;
}

void XMLModelReader::readPrechart()
{
    if (!seek(PRECHART, false)) {
        prechartLocation_ = -1;
        builder_->hasPrechart(false);
        return;
    }
    try {
        const std::string path = getXPath(PRECHART);
        read();
        prechartLocation_ = readLscLocation();
        if (equalsIgnoringCase(chartType_, "existential")) {
            markElement(path);
            builder_->reportError(TypeException("$Existential_charts_must_not_have_prechart"));
        }
        builder_->hasPrechart(true);
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
}

bool XMLModelReader::readMessage()
{
    if (!seek(MESSAGE, true)) return false;
    const std::string path = getXPath(MESSAGE);
    try {
        read();
        const std::string source = readEndpoint(SOURCE, MISSING_SOURCE);
        const std::string target = readEndpoint(TARGET, MISSING_TARGET);
        const std::int32_t location = readLscLocation();
        markElement(path);
        builder_->procMessage(source.c_str(), target.c_str(), location, isInPrechart(location));
        markElement(path);
        readLabel(true, "message");
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

bool XMLModelReader::readCondition()
{
    if (!seek(CONDITION, true)) return false;
    const std::string path = getXPath(CONDITION);
    try {
        read();
        std::vector<std::string> anchors;
        while (seek(ANCHOR, false)) {
            anchors.push_back(resolveRef(getAttribute("instanceid")));
            read();
        }
        if (anchors.empty()) throw TypeException(MISSING_ANCHOR);
        const std::int32_t location = readLscLocation();
        const bool inPrechart = isInPrechart(location);
        markElement(path);
        if (!seek(TEMPERATURE, false)) throw TypeException("Missing temperature");
        read();
        const bool hot = readIdentifier(false) == "hot";
        builder_->procCondition(anchors, location, inPrechart, hot);
        readLabel(true, "condition");
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

bool XMLModelReader::readLscUpdate()
{
    if (!seek(UPDATE, true)) return false;
    const std::string path = getXPath(UPDATE);
    try {
        read();
        const std::string anchor = readEndpoint(ANCHOR, MISSING_ANCHOR);
        const std::int32_t location = readLscLocation();
        markElement(path);
        builder_->procLscUpdate(anchor.c_str(), location, isInPrechart(location));
        readLabel(true, "update");
    } catch (const TypeException& error) {
        builder_->reportError(error);
    }
    return true;
}

}  // namespace QORL
