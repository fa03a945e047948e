// Building, searching and printing the symbol tree. The shape of a declaration's subtree
// follows its declared type; sizes, bounds and offsets are filled in later, while the
// declaration compiler creates the variables.
#include "compiler/symbol.h"

#include "modeldoc/declarations.h"
#include "modeldoc/instance.h"
#include "modeldoc/statement.h"
#include "modeldoc/template.h"

#include <cassert>
#include <iostream>

namespace {

// Turns declared types into subtrees of nodes and answers lookups over them. addSymbol picks a
// shape from the kind of type and recurses into elements, fields and process scopes; a function
// body is walked with the function's own node as visitor, so its frames come back through
// addFrame. The callers of addSymbol then give the new node its frame index and parser symbol,
// without which a search cannot match it. find climbs the parent pointers and asks findChild at
// each level, whose lazily grown hash index setSymbol discards when a key changes. Absolute
// offsets are summed along the same parent chain.
bool isLeafKind(const QORL::type_t& type)
{
    using namespace QORL;
    return type.isIntegral() || type.is(CLOCK) || type.is(CHANNEL) || type.is(SCALAR) || type.is(COST) ||
           type.is(DOUBLE) || type.is(STRING);
}

}  // namespace

std::shared_ptr<Symbol> Symbol::create(std::string name, QORL::type_t type)
{
    // The constructor is private: nodes are made only as shared objects.
    return std::shared_ptr<Symbol>(new Symbol(std::move(name), std::move(type)));
}

Symbol::Symbol(std::string name, QORL::type_t type) : name(std::move(name)), type(std::move(type)) {}

Symbol* Symbol::addChild(std::string childName, QORL::type_t childType)
{
    // The vector owns the child while parent is a plain back pointer, so a scope and its children
    // form no ownership cycle.
    children.push_back(create(std::move(childName), std::move(childType)));
    Symbol* child = children.back().get();
    child->parent = this;
    return child;
}

// The record is read through an untyped pointer according to the kind of type, so it must match:
// instance_t for processes, function_t for functions, variable_t for types that hold values.
Symbol* Symbol::addSymbol(const std::string& symbolName, const QORL::type_t& symbolType, void* record,
                          QORL::position_t position)
{
    using namespace QORL;
    Symbol* node = nullptr;
    if (symbolType.is(REF)) {
        node = addChild(symbolName, symbolType);
        node->isReference = true;
        // The child describes the referenced storage and gets no record, so an initialiser or
        // argument stays on the reference node. Stripping the references first keeps this call
        // from taking the same branch again.
        node->addSymbol(symbolName, stripReferences(symbolType), nullptr, position);
        node->data = record;
    } else if (isLeafKind(symbolType)) {
        node = addChild(symbolName, symbolType);
        node->data = record;
    } else if (symbolType.is(ARRAY)) {
        node = addChild(symbolName, symbolType);
        node->data = record;
        // The element shares the array's record, so for a value type both nodes carry the same
        // initialiser. A two-dimensional array named a becomes a, then an unnamed row, then an
        // unnamed cell.
        node->addSymbol("", symbolType.getSub(), record, position);
    } else if (symbolType.is(STRUCT)) {
        node = addChild(symbolName, symbolType);
        node->data = record;
        const uint32_t fields = symbolType.getRecordSize();
        for (uint32_t i = 0; i < fields; ++i) {
            // Fields get no record and hence no initialiser of their own; the record variable's
            // node holds the whole one.
            Symbol* field = node->addSymbol(symbolType.getRecordLabel(i), symbolType.getSubField(i), nullptr, position);
            if (field != nullptr) {
                field->index = static_cast<int32_t>(i);
            }
        }
    } else if (symbolType.is(PROCESS) || symbolType.is(PROCESS_SET)) {
        node = addChild(symbolName, symbolType);
        node->data = record;
        auto* instance = static_cast<instance_t*>(record);
        Symbol* level = node;
        if (instance != nullptr) {
            // One nested level is made per unbound parameter, and the parameters and locals go
            // under the innermost. With unbound equal to 2 the chain is node, level, level, scope;
            // with 0 they hang directly under node.
            for (uint64_t i = 0; i < instance->unbound; ++i) {
                level = level->addChild(symbolName, symbolType);
                level->data = record;
            }
            level->addProcessScope(*instance);
        }
    } else if (symbolType.is(FUNCTION) || symbolType.is(EXTERNAL_FUNCTION)) {
        node = addChild(symbolName, symbolType);
        node->data = record;
        node->addSymbol("return value", symbolType.strip().get(0), nullptr, position);
        auto* function = static_cast<function_t*>(record);
        if (function != nullptr && function->body) {
            // The node itself is the visitor, so the frames of nested blocks all become direct
            // children of the function.
            function->body->accept(node);
        }
    } else if (symbolType.is(VOID_TYPE)) {
        // The node is added although the caller gets null, so a function returning void still has
        // its "return value" child.
        addChild(symbolName, symbolType);
        return nullptr;
    } else {
        return nullptr;
    }
    // typeHoldsValues is false for processes and functions, which keeps their records from being
    // cast to variable_t here.
    if (record != nullptr && typeHoldsValues(symbolType)) {
        node->hasExpression = true;
        node->expression = static_cast<variable_t*>(record)->init;
    }
    return node;
}

void Symbol::addProcessScope(QORL::instance_t& instance)
{
    QORL::template_t* templ = instance.templ;
    // The parameters, bound to the instance's arguments; a missing argument becomes an
    // empty entry of the mapping.
    for (const QORL::symbol_t& parameter : instance.parameters) {
        Symbol* node = addSymbol(parameter.getName(), parameter.getType(), parameter.getData(), QORL::position_t{});
        if (node == nullptr) {
            continue;
        }
        // Taken from the template's frame, not from the loop position, so that parameters and
        // locals share one numbering.
        node->index = templ != nullptr ? templ->frame.getIndexOfSymbol(parameter) : -1;
        node->setSymbol(parameter);
        node->hasExpression = true;
        node->isBound = true;
        // Replaces whatever addSymbol stored from the parameter's own record.
        node->expression = instance.mapping[parameter];
    }
    if (templ == nullptr) {
        return;
    }
    // The template's own declarations follow its parameters in its frame.
    const uint32_t size = templ->frame.getSize();
    // Starting past the parameters avoids adding them twice: with 2 parameters in a frame of 5,
    // the locals are entries 2, 3 and 4.
    for (uint32_t i = templ->parameters.getSize(); i < size; ++i) {
        const QORL::symbol_t& local = templ->frame[static_cast<int32_t>(i)];
        Symbol* node = addSymbol(local.getName(), local.getType(), local.getData(), QORL::position_t{});
        if (node != nullptr) {
            node->index = static_cast<int32_t>(i);
            node->setSymbol(local);
            node->isBound = false;
        }
    }
}

void Symbol::addFrame(const QORL::frame_t& frame, QORL::position_t position)
{
    const uint32_t size = frame.getSize();
    for (uint32_t i = 0; i < size; ++i) {
        const QORL::symbol_t& s = frame[static_cast<int32_t>(i)];
        Symbol* node = addSymbol(s.getName(), s.getType(), s.getData(), position);
        if (node != nullptr) {
            // The index is the frame position, not the position in children: if entry 1 yields no
            // node, entries 0 and 2 are adjacent children but keep indexes 0 and 2.
            node->index = static_cast<int32_t>(i);
            node->setSymbol(s);
        }
    }
}

Symbol* Symbol::addDynamicTemplate(QORL::template_t& templ)
{
    Symbol* scope = addChild("", QORL::type_t::createProcess(templ.frame));
    // The cast to instance_t must come before the conversion to void*, because readers of data
    // cast it straight back to instance_t and a base may lie at another address than the whole
    // object.
    scope->data = static_cast<QORL::instance_t*>(&templ);
    scope->addProcessScope(templ);
    return scope;
}

// The search starts among this node's children; the node itself is considered only once the climb
// reaches its parent.
Symbol* Symbol::find(const QORL::symbol_t& parserSymbol) const
{
    for (const Symbol* scope = this; scope != nullptr; scope = scope->parent) {
        if (Symbol* found = scope->findChild(parserSymbol)) {
            return found;
        }
    }
    return nullptr;
}

// Although const, this updates the mutable index of a large scope, so concurrent searches of the
// same scope need outside synchronisation.
Symbol* Symbol::findChild(const QORL::symbol_t& parserSymbol) const
{
    if (children.size() < indexThreshold) {
        return scanChildren(parserSymbol);
    }
    // Fewer children than were indexed means some were removed, so entries may point to released
    // nodes and the index is rebuilt.
    if (indexedChildren > children.size()) {
        childIndex.clear();
        indexedChildren = 0;
    }
    // Only children added since the last search are entered: after 20 were indexed and 5 more
    // added, the loop handles positions 20 to 24.
    for (; indexedChildren < children.size(); ++indexedChildren) {
        Symbol* child = children[indexedChildren].get();
        // emplace leaves an existing entry alone, so the first of several children with equal
        // symbols wins, as in scanChildren.
        childIndex.emplace(child->symbol, child);
    }
    const auto entry = childIndex.find(parserSymbol);
    Symbol* found = entry == childIndex.end() ? nullptr : entry->second;
    assert(found == scanChildren(parserSymbol));
    return found;
}

Symbol* Symbol::scanChildren(const QORL::symbol_t& parserSymbol) const
{
    for (const std::shared_ptr<Symbol>& child : children) {
        if (child->symbol == parserSymbol) {
            return child.get();
        }
    }
    return nullptr;
}

void Symbol::setSymbol(QORL::symbol_t parserSymbol)
{
    symbol = std::move(parserSymbol);
    // The usual case, a child named right after it was added, is not indexed yet.
    const bool indexed = parent != nullptr && parent->indexedChildren > 0 &&
                         !(parent->children.back().get() == this && parent->indexedChildren < parent->children.size());
    // Clearing resets the count too, so the next findChild of a large scope indexes all children
    // again. With 20 children of which 19 are indexed, naming the last one keeps the index;
    // renaming the fifth drops it.
    if (indexed) {
        parent->childIndex.clear();
        parent->indexedChildren = 0;
    }
}

// Searching for -1 finds the first child that was given no index.
Symbol* Symbol::findByIndex(int32_t i) const
{
    for (const std::shared_ptr<Symbol>& child : children) {
        if (child->index == i) {
            return child.get();
        }
    }
    return nullptr;
}

int32_t Symbol::getAbsoluteOffset() const noexcept
{
    // Offsets of valid layouts fit in int32; the sum is taken without overflow traps.
    uint32_t sum = 0;
    for (const Symbol* s = this; s != nullptr; s = s->parent) {
        // Unsigned arithmetic wraps instead of being undefined, and negative offsets still add up:
        // 10 and -3 give 7.
        sum += static_cast<uint32_t>(s->offset);
    }
    return static_cast<int32_t>(sum);
}

// The ancestors' offsets must be final before this call, since moving one later shifts this node
// with it. Under a parent at 40, a target of 45 stores 5.
void Symbol::setAbsoluteOffset(int32_t a) noexcept
{
    const uint32_t base = parent != nullptr ? static_cast<uint32_t>(parent->getAbsoluteOffset()) : 0;
    offset = static_cast<int32_t>(static_cast<uint32_t>(a) - base);
}

void Symbol::dump(const std::string& indentation) const
{
    dump(std::cout, indentation);
}

void Symbol::dump(std::ostream& os, const std::string& indentation) const
{
    os << indentation << "name: '" << name << "', array: " << arrayLower << " to " << arrayUpper << ", size: " << size
       << ", offset: " << offset << ", ref: " << (isReference ? 1 : 0) << ", type: " << type.toString() << std::endl;
    const std::string deeper = indentation + "    ";
    for (const std::shared_ptr<Symbol>& child : children) {
        child->dump(os, deeper);
    }
}

int32_t Symbol::visitBlockStatement(QORL::BlockStatement* statement)
{
    // The frame is added before the base visitor descends, so outer declarations precede inner
    // ones. A shadowing local is simply another sibling, told apart by its parser symbol.
    addFrame(statement->frame, QORL::position_t{});
    return AbstractStatementVisitor::visitBlockStatement(statement);
}

int32_t Symbol::visitIterationStatement(QORL::IterationStatement* statement)
{
    // The loop variable has no record here, so it gets no initialiser, and its index stays -1.
    Symbol* node = addSymbol(statement->symbol.getName(), statement->symbol.getType(), nullptr, QORL::position_t{});
    if (node != nullptr) {
        node->setSymbol(statement->symbol);
    }
    return AbstractStatementVisitor::visitIterationStatement(statement);
}

bool typeHoldsValues(const QORL::type_t& type)
{
    using namespace QORL;
    // Wrappers and arrays answer for their first child; the walk is a loop.
    for (type_t t = type;;) {
        switch (t.getKind()) {
        case CLOCK:
        case INT:
        case DOUBLE:
        case STRING:
        case BOOL: return true;
        case STRUCT:
            // One value-holding field is enough, and an empty record holds none.
            for (uint32_t i = 0; i < t.getSize(); ++i) {
                if (typeHoldsValues(t.get(i))) {
                    return true;
                }
            }
            return false;
        case PROCESS:
        case PROCESS_SET:
        case INSTANCE:
        case FUNCTION:
        case EXTERNAL_FUNCTION:
        case LSC_INSTANCE:
        case UNKNOWN: return false;
        default:
            if (t.getSize() == 0) {
                return false;
            }
            // Relies on child 0 being the wrapped or element type: an array of records steps to
            // the record, whose fields then decide.
            t = t.get(0);
        }
    }
}

QORL::type_t stripReferences(const QORL::type_t& type)
{
    if (type.getKind() == QORL::REF) {
        return stripReferences(type.get(0));
    }
    // A type that is neither a reference nor a prefix with a child ends the walk and is returned
    // unchanged, including whatever it contains.
    if (!type.isPrefix() || type.empty() || type.getSize() == 0) {
        return type;
    }
    // A constant prefix around a reference to int comes back as the same prefix around int; the
    // rebuilt prefix carries an empty position.
    return stripReferences(type.get(0)).createPrefix(type.getKind(), QORL::position_t{});
}
