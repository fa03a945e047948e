// The symmetry table: scalarset records found by their type, frames per open dimension,
// and the hand-over of a closed frame to its scalarset's elements.
#include "compiler/scalarset_info.h"

#include "compiler/compiler.h"
#include "model/exceptions.h"

#include <algorithm>
#include <cassert>

namespace {

// The type without CONSTANT, REF and META wrappers.
QORL::type_t withoutPrefixes(QORL::type_t type)
{
    while (!type.empty() && type.getSize() > 0 &&
           (type.getKind() == QORL::CONSTANT || type.getKind() == QORL::REF || type.getKind() == QORL::META)) {
        type = type.get(0);
    }
    return type;
}

// The SCALAR node of the declaration the type names; every use of one declaration reaches
// the same node.
QORL::type_t scalarNode(QORL::type_t type)
{
    while (!type.empty() && type.getKind() != QORL::SCALAR && type.getSize() > 0) {
        type = type.get(0);
    }
    return type;
}

// Both types name one scalarset: the same label, and the same declaration underneath (two
// templates may each declare a scalarset under the same local name, with other sizes).
bool sameScalarset(const QORL::type_t& a, const QORL::type_t& b)
{
    const QORL::type_t x = withoutPrefixes(a);
    const QORL::type_t y = withoutPrefixes(b);
    if (x.getKind() != QORL::LABEL || y.getKind() != QORL::LABEL || x.getSize() == 0 || y.getSize() == 0) {
        return false;
    }
    return x.getLabel(0) == y.getLabel(0) && scalarNode(x) == scalarNode(y);
}

}  // namespace

void ScalarsetInfo::destroyScalarsets()
{
    scalarsets.clear();
    indices.clear();
    scopes.clear();
    frames.clear();
}

ScalarsetInfo::Scalarset* ScalarsetInfo::recordOf(const QORL::type_t& type)
{
    if (type.empty() || type.isUnknown() || !type.is(QORL::SCALAR)) {
        return nullptr;
    }
    for (Scalarset& record : scalarsets) {
        if (sameScalarset(record.type, type)) {
            return &record;
        }
    }
    if (compiler == nullptr) {
        throw Bug("Scalarset outside a compilation");
    }
    const auto [lower, upper] = type.getRange();
    const int64_t low = compiler->evaluate(lower);
    const int64_t high = compiler->evaluate(upper);
    Scalarset& record = scalarsets.emplace_back();
    record.type = type;
    record.size = high >= low ? high - low + 1 : 0;
    record.elements.resize(static_cast<size_t>(record.size));
    for (int64_t v = 0; v < record.size; ++v) {
        record.elements[static_cast<size_t>(v)].value = v;
    }
    return &record;
}

void ScalarsetInfo::enterArray(const QORL::type_t& dimension)
{
    scopes.push_back(recordOf(dimension));
    frames.emplace_back();
}

void ScalarsetInfo::leaveArray()
{
    if (scopes.empty()) {
        throw Bug("Scalarset scope closed twice");
    }
    if (Scalarset* record = scopes.back()) {
        assert(record->elements.size() == static_cast<size_t>(record->size) &&
               "one element per value of the scalarset");
        // The map walks the index values in increasing order.
        for (auto& [value, data] : frames.back()) {
            if (value < 0 || value >= record->size) {
                continue;  // an index outside the scalarset's values names no element
            }
            Element& element = record->elements[static_cast<size_t>(value)];
            element.processes.insert(element.processes.end(), data.processes.begin(), data.processes.end());
            element.clocks.insert(element.clocks.end(), data.clocks.begin(), data.clocks.end());
            element.variables.insert(element.variables.end(), data.variables.begin(), data.variables.end());
        }
    }
    scopes.pop_back();
    frames.pop_back();
}

void ScalarsetInfo::pushIndex(int64_t value)
{
    if (scopes.empty()) {
        throw Bug("Scalarset index outside an array");
    }
    indices.push_back(value);
}

void ScalarsetInfo::popIndex()
{
    if (indices.empty()) {
        throw Bug("Scalarset index outside an array");
    }
    indices.pop_back();
}

template <typename Add>
void ScalarsetInfo::addToFrames(Add add)
{
    // Dimensions whose element is being compiled: an open dimension has its index pushed. Only
    // the frame of a scalarset dimension is handed on; the others would be dropped unread (and
    // cost a map entry per cell of a large plain array).
    assert(scopes.size() == frames.size() && "every open dimension has its scalarset and its frame");
    const size_t open = std::min(indices.size(), frames.size());
    for (size_t d = 0; d < open; ++d) {
        if (scopes[d] != nullptr) add(frames[d][indices[d]]);
    }
}

bool ScalarsetInfo::keepsVariable(const QORL::type_t& type) const
{
    if (!type.empty() && !type.isUnknown() && type.is(QORL::SCALAR)) {
        return true;
    }
    const size_t open = std::min(indices.size(), frames.size());
    for (size_t d = 0; d < open; ++d) {
        if (scopes[d] != nullptr) return true;
    }
    return false;
}

void ScalarsetInfo::addVariable(const QORL::type_t& type, Variable* variable)
{
    if (Scalarset* record = recordOf(type)) {
        record->dataVariables.push_back(variable);
    }
    addToFrames([variable](ElementData& data) { data.variables.push_back(variable); });
}

void ScalarsetInfo::addClock(int32_t clock)
{
    addToFrames([clock](ElementData& data) { data.clocks.push_back(clock); });
}

void ScalarsetInfo::addProcess(int32_t process)
{
    addToFrames([process](ElementData& data) { data.processes.push_back(process); });
}
