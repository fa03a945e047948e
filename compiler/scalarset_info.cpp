// The symmetry record: scopes opened per array dimension, items stamped with the index path.
#include "compiler/scalarset_info.h"

#include "model/exceptions.h"

#include <algorithm>

void ScalarsetInfo::destroyScalarsets()
{
    scalarsets.clear();
    items.clear();
    scopes.clear();
}

std::string ScalarsetInfo::scalarsetOf(const QORL::type_t& type)
{
    if (type.isUnknown() || !type.is(QORL::SCALAR)) {
        return {};
    }
    std::string name = type.toString();
    if (std::find(scalarsets.begin(), scalarsets.end(), name) == scalarsets.end()) {
        scalarsets.push_back(name);
    }
    return name;
}

void ScalarsetInfo::enterArray(const QORL::type_t& dimension)
{
    scopes.push_back(Scope{scalarsetOf(dimension), 0});
}

void ScalarsetInfo::leaveArray()
{
    if (scopes.empty()) {
        throw Bug("Scalarset scope closed twice");
    }
    scopes.pop_back();
}

void ScalarsetInfo::pushIndex(int32_t index)
{
    if (scopes.empty()) {
        throw Bug("Scalarset index outside an array");
    }
    scopes.back().index = index;
}

void ScalarsetInfo::popIndex()
{
    if (scopes.empty()) {
        throw Bug("Scalarset index outside an array");
    }
    scopes.back().index = 0;
}

ScalarsetInfo::Item ScalarsetInfo::makeItem(ItemKind kind) const
{
    Item item{kind};
    item.path.reserve(scopes.size());
    for (const Scope& scope : scopes) {
        item.path.push_back(scope.index);
    }
    return item;
}

void ScalarsetInfo::addVariable(const QORL::type_t& type, Variable* variable)
{
    Item item = makeItem(ItemKind::variable);
    item.variable = variable;
    item.scalarset = scalarsetOf(type);
    items.push_back(std::move(item));
}

void ScalarsetInfo::addClock(int32_t clock)
{
    Item item = makeItem(ItemKind::clock);
    item.number = clock;
    items.push_back(std::move(item));
}

void ScalarsetInfo::addProcess(int32_t process)
{
    if (scopes.empty()) {
        return;
    }
    Item item = makeItem(ItemKind::process);
    item.number = process;
    items.push_back(std::move(item));
}
