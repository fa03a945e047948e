// Type nodes: the constructors and the accessors that need the expression class.
#include "modeldoc/type.h"

#include <array>
#include <utility>

namespace QORL {

// Builds type nodes and gives access to the expression a node carries. The public constructors
// mostly gather labelled children in a vector, which make moves into a single counted block and
// hangs under a new node. Nodes and child lists may be shared between many handles, so an
// expression is set only on a node that has just been made, before its handle is returned. The
// order of the children is a contract with the queries, which find bases, bounds, elements and
// sizes by index.
static_assert(sizeof(type_t::child_list) % alignof(type_t::child_t) == 0, "children follow the list's header");

internal::node_ref<type_t::child_list> type_t::child_list::make(std::vector<child_t> children)
{
    // Childless nodes are many (every plain int, bool or clock): they share one empty list.
    static const internal::node_ref<child_list> none(new child_list());
    // The static handle keeps a reference of its own, so the shared list outlives the nodes that
    // come and go.
    if (children.empty()) return none;
    // Header and children share one allocation: three children need sizeof(child_list) + 3 *
    // sizeof(child_t) bytes. The first child starts right behind the header without padding, which
    // is what the assertion on alignment permits.
    void* block = ::operator new(sizeof(child_list) + children.size() * sizeof(child_t));
    auto* list = new (block) child_list();
    auto* slot = reinterpret_cast<child_t*>(static_cast<char*>(block) + sizeof(child_list));
    for (child_t& child : children) {
        new (slot++) child_t(std::move(child));  // moves do not throw
        // Counted only once the child exists, so the count always equals the number of children
        // the destructor has to destroy.
        ++list->count;
    }
    return internal::node_ref<child_list>(list);
}

// The children lie behind the object, where the language does not know of them, so they are
// destroyed by hand, last to first. The shared empty list has a count of 0 and skips the loop.
type_t::child_list::~child_list()
{
    auto* slot = const_cast<child_t*>(items());
    for (std::uint32_t i = count; i-- > 0;) slot[i].~child_t();
}

// Gives back the whole block by its address alone. A sized delete would be told
// sizeof(child_list), which is less than make allocated for a list with children.
void type_t::child_list::operator delete(void* block) noexcept
{
    ::operator delete(block);
}

type_t type_t::make(kind_t kind, position_t position, std::vector<child_t> children)
{
    return make(kind, position, child_list::make(std::move(children)));
}

// Takes a finished list, so that placedAt and createProcessSet can share the children of an
// existing node instead of copying them. The expression is left empty for the caller to fill in.
type_t type_t::make(kind_t kind, position_t position, internal::node_ref<child_list> children)
{
    internal::node_ref<type_data> node(new type_data());
    node->kind = kind;
    node->position = position;
    node->children = std::move(children);
    return type_t(std::move(node));
}

type_t type_t::create(kind_t kind, position_t position, std::uint32_t n)
{
    return make(kind, position, std::vector<child_t>(n));
}

type_t type_t::createPrimitive(kind_t kind, position_t position)
{
    // A childless primitive at no place is a plain value (nodes never change once built): one
    // node per kind serves every such type of every document. The result types of expressions
    // and the types of literals are all of this sort.
    if (position.isUnknown() && kind >= 0 && kind < KIND_COUNT) {
        static const std::array<type_t, KIND_COUNT> shared = [] {
            std::array<type_t, KIND_COUNT> nodes;
            // Calls create, not createPrimitive: entering the initialisation of this static again
            // from within it would be undefined behaviour.
            for (std::int32_t k = 0; k < KIND_COUNT; ++k)
                nodes[k] = create(static_cast<kind_t>(k), position_t::unknown(), 0);
            return nodes;
        }();
        // Handles compare by node, so two unplaced primitives of one kind are equal under ==,
        // while two made at a known place are not.
        return shared[kind];
    }
    return create(kind, position, 0);
}

type_t type_t::createPrefix(kind_t kind, position_t position) const
{
    std::vector<child_t> children;
    children.push_back(child_t{std::string(), *this});
    return make(kind, position, std::move(children));
}

type_t type_t::placedAt(position_t position) const
{
    assert(data);
    type_t copy = make(data->kind, position, data->children);
    // Writes to the new node only; the child list is shared with the original and stays untouched.
    copy.data->expr = data->expr;
    return copy;
}

type_t type_t::createLabel(const std::string& name, position_t position) const
{
    std::vector<child_t> children;
    // The name sits on the edge to the child, not on the LABEL node, so it is read with
    // getLabel(0).
    children.push_back(child_t{name, *this});
    return make(LABEL, position, std::move(children));
}

type_t type_t::createTypeDef(const std::string& name, const type_t& type, position_t position)
{
    std::vector<child_t> children;
    children.push_back(child_t{name, type});
    // Same shape as a label, but the look-through queries stop at a TYPEDEF: a typedef of an int
    // is not itself an INT.
    return make(TYPEDEF, position, std::move(children));
}

type_t type_t::createRange(const type_t& base, const expression_t& lower, const expression_t& upper,
                           position_t position)
{
    // The carriers must come from create: createPrimitive could return the node shared by all
    // unplaced UNKNOWN types, and setting a bound would then change every one of them.
    type_t lowerCarrier = create(UNKNOWN, position, 0);
    lowerCarrier.data->expr = lower;
    type_t upperCarrier = create(UNKNOWN, position, 0);
    upperCarrier.data->expr = upper;
    std::vector<child_t> children;
    children.reserve(3);
    // Order matters: the walks step into child 0 as the base, and getRange reads child 1 as the
    // lower and child 2 as the upper bound.
    children.push_back(child_t{std::string(), base});
    children.push_back(child_t{std::string(), std::move(lowerCarrier)});
    children.push_back(child_t{std::string(), std::move(upperCarrier)});
    return make(RANGE, position, std::move(children));
}

type_t type_t::createArray(const type_t& element, const type_t& size, position_t position)
{
    std::vector<child_t> children;
    children.reserve(2);
    // getSub takes the element from child 0 and getArraySize the size from child 1.
    children.push_back(child_t{std::string(), element});
    children.push_back(child_t{std::string(), size});
    return make(ARRAY, position, std::move(children));
}

type_t type_t::createRecord(const std::vector<type_t>& types, const std::vector<std::string>& labels,
                            position_t position)
{
    // Types and labels are parallel lists; the loop runs over the types and indexes the labels
    // with the same i.
    assert(types.size() == labels.size());
    std::vector<child_t> children;
    children.reserve(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) children.push_back(child_t{labels[i], types[i]});
    return make(STRUCT, position, std::move(children));
}

namespace {

std::vector<type_t::child_t> functionChildren(const type_t& result, const std::vector<type_t>& parameters,
                                              const std::vector<std::string>& labels)
{
    assert(parameters.size() == labels.size());
    std::vector<type_t::child_t> children;
    children.reserve(parameters.size() + 1);
    // The result comes first, so parameter i is child i + 1 and a function of two parameters has
    // three children.
    children.push_back(type_t::child_t{std::string(), result});
    for (std::size_t i = 0; i < parameters.size(); ++i) children.push_back(type_t::child_t{labels[i], parameters[i]});
    return children;
}

}  // namespace

type_t type_t::createFunction(const type_t& result, const std::vector<type_t>& parameters,
                              const std::vector<std::string>& labels, position_t position)
{
    return make(FUNCTION, position, functionChildren(result, parameters, labels));
}

type_t type_t::createExternalFunction(const type_t& result, const std::vector<type_t>& parameters,
                                      const std::vector<std::string>& labels, position_t position)
{
    return make(EXTERNAL_FUNCTION, position, functionChildren(result, parameters, labels));
}

namespace {

std::vector<type_t::child_t> frameChildren(const frame_t& frame)
{
    std::vector<type_t::child_t> children;
    children.reserve(frame.getSize());
    // Keeps the order of the frame, so a symbol's place there is also its child index.
    for (const symbol_t& symbol : frame) children.push_back(type_t::child_t{symbol.getName(), symbol.getType()});
    return children;
}

}  // namespace

type_t type_t::createInstance(const frame_t& frame, position_t position)
{
    return make(INSTANCE, position, frameChildren(frame));
}

type_t type_t::createLscInstance(const frame_t& frame, position_t position)
{
    return make(LSC_INSTANCE, position, frameChildren(frame));
}

type_t type_t::createProcess(const frame_t& frame, position_t position)
{
    return make(PROCESS, position, frameChildren(frame));
}

type_t type_t::createProcessSet(const type_t& type, position_t position)
{
    assert(type.data);
    // Only the child list is taken over; the kind, position and expression of the given type are
    // dropped.
    return make(PROCESS_SET, position, type.data->children);
}

expression_t type_t::getExpression() const
{
    // The null type is not accepted; a node that carries nothing returns an empty expression.
    assert(data);
    return data->expr;
}

}  // namespace QORL
