// Declarations become variables: sizes and bounds of a declaration's layout, its default
// initialiser, and the walk over its type that creates one variable per cell from the queued
// initial values. The first variable of a symbol has the symbol's absolute offset as index.
//
// Function parameters, locals and return values are frame slots instead: own-valued system
// meta variables that are not part of the state.
//
// Element names are built whole ("a[3]", "r[0].f"): a cut name could make two elements of a
// long-named array indistinguishable.
#include "compiler/compiler.h"
#include "compiler/internal/messages.h"

#include "model/channel_library.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/instance.h"
#include "zones/bound.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

using QORL::expression_t;
using QORL::position_t;
using QORL::type_t;

namespace {

using compiler_messages::emptyRange;
using compiler_messages::outOfRange;
const char* const incompleteInitialiser = "$Incomplete_initialiser";
const char* const stringsConst = "$Strings_should_always_be_const";

// A double within the int32 range and without fraction; NaN is not.
bool isIntegral(double v)
{
    return v >= -2147483648.0 && v <= 2147483647.0 && std::trunc(v) == v;
}

}  // namespace

InitialValue InitialValue::fromInt(int32_t value, position_t position)
{
    // The unused half holds quiet NaN, so doubleValue means nothing until isInteger has been
    // tested. fromDouble does the reverse and leaves the lowest int32 in the integer half.
    return InitialValue{position, value, true, std::numeric_limits<double>::quiet_NaN()};
}

InitialValue InitialValue::fromDouble(double value, position_t position)
{
    return InitialValue{position, std::numeric_limits<int32_t>::min(), false, value};
}

int32_t InitialValue::asInt() const noexcept
{
    // A double goes through double2Int without a range test here. compileInteger therefore rejects
    // NaN and values outside int32 before it calls this.
    return isInteger ? value : double2Int(doubleValue);
}

int32_t Compiler::variableCount(bool dynamic) const
{
    // Dynamic variables are numbered after the static ones: with 10 static and 3 dynamic variables
    // the next dynamic one gets index 13, the next static one index 10. Callers read this count
    // just before they create something and use it as the offset.
    return static_cast<int32_t>(system->layout().variables.size() +
                                (dynamic ? system->dynamicParts().variables.size() : 0));
}

InitialValue Compiler::nextInitialValue(position_t position)
{
    // Each cell that needs a value takes exactly one from the front, so the queue must be in the
    // order in which compileSymbol walks the type. Running dry means the initialiser was too
    // short, reported at the position of the symbol being built.
    if (initialValues.empty()) {
        throw CompileError(incompleteInitialiser, position);
    }
    // Copied before the pop, since pop_front destroys the element that front() refers to.
    InitialValue front = initialValues.front();
    initialValues.pop_front();
    return front;
}

// Fills size, offset and array bounds from the inside out: a symbol's size depends on its
// children's, so the recursive call comes first in each branch. Offsets set here are relative to
// the enclosing struct; compileSymbol sets the absolute ones.
void Compiler::computeSizes(Symbol& s)
{
    const type_t& type = s.type;
    if (type.is(QORL::REF)) {
        if (!s.children.empty()) {
            computeSizes(*s.children.front());
        }
        // A reference takes one cell however large its target is. The target is still measured, so
        // that its own sizes and bounds are known.
        s.size = 1;
    } else if (type.is(QORL::STRUCT)) {
        s.size = 0;
        for (const std::shared_ptr<Symbol>& field : s.children) {
            computeSizes(*field);
            // The running size is the offset of the next field: fields of sizes 1, 3 and 1 get
            // offsets 0, 1 and 4, and the struct gets size 5.
            field->offset = s.size;
            s.size += field->size;
        }
    } else if (type.is(QORL::ARRAY)) {
        Symbol& element = *s.children.front();
        computeSizes(element);
        const auto [lower, upper] = evaluateRange(type.getArraySize());
        if (upper < lower) {
            throw CompileError(emptyRange, type.getPosition());
        }
        s.arrayLower = lower;
        s.arrayUpper = upper;
        // When the array is a field, the enclosing struct stores the real offset after this call
        // returns, so this zero does not overwrite it.
        s.offset = 0;
        // Computed in 64 bits because the number of elements alone can exceed int32. Bounds -2 to
        // 3 with elements of 4 cells give 6 * 4 = 24.
        const int64_t size = (static_cast<int64_t>(upper) - lower + 1) * element.size;
        if (size > compiler_messages::maxDeclarationCells) {
            throw CompileError("Array too large: " + s.name + " has " + std::to_string(size) +
                                   " cells, a declaration may have at most " +
                                   std::to_string(compiler_messages::maxDeclarationCells),
                               type.getPosition());
        }
        // The cast must stay behind the limit test above, which keeps larger products from
        // reaching it.
        s.size = static_cast<int32_t>(size);
    } else if (type.is(QORL::PROCESS_SET)) {
        // The free parameters' bounds, one nesting level each; process compilation sizes it.
        const auto* process = static_cast<const QORL::instance_t*>(s.data);
        // Walks down the chain of first children in step with the first `unbound` parameters,
        // giving parameter i's bounds to the symbol at depth i. It stops early when the chain is
        // shorter, and leaves s.size as it was.
        Symbol* level = &s;
        for (uint32_t i = 0; process != nullptr && level != nullptr && i < process->unbound; ++i) {
            const type_t parameterType = process->parameters[i].getType();
            const auto [lower, upper] = evaluateRange(parameterType);
            if (upper < lower) {
                throw CompileError(emptyRange, parameterType.getPosition());
            }
            level->arrayLower = lower;
            level->arrayUpper = upper;
            level = level->children.empty() ? nullptr : level->children.front().get();
        }
    } else if (s.children.empty()) {
        // A plain leaf is one cell. A symbol of some other type that does have children keeps the
        // size it had.
        s.size = 1;
    }
}

// Builds an initialiser expression of the same shape as the type, with lists nested in child
// order. Array bounds are read from the symbol, not from the type, so they must have been filled
// in first, as computeSizes does.
expression_t Compiler::defaultInitialiser(const Symbol& s)
{
    const type_t& type = s.type;
    const position_t unknown;
    if (type.is(QORL::INT) || type.is(QORL::SCALAR)) {
        const auto range = type.getRange();
        if (range.first.empty() || range.second.empty()) {
            // An integer without range holds 0.
            return expression_t::createConstant(0, unknown);
        }
        const auto [lower, upper] = evaluateRange(type);
        // Takes 0 when the range contains it and the lower bound otherwise, so the default is
        // within range: [-3, 5] gives 0, [2, 7] gives 2 and [-9, -4] gives -9.
        return expression_t::createConstant(lower <= 0 && 0 <= upper ? 0 : lower, unknown);
    }
    if (type.is(QORL::STRUCT)) {
        std::vector<expression_t> fields;
        fields.reserve(s.children.size());
        for (const std::shared_ptr<Symbol>& field : s.children) {
            fields.push_back(defaultInitialiser(*field));
        }
        return expression_t::createNary(QORL::LIST, std::move(fields), type.getPosition(), type);
    }
    if (type.is(QORL::ARRAY)) {
        const expression_t element = defaultInitialiser(*s.children.front());
        // The element's default is built once and repeated. The count is widened before the
        // subtraction, because upper - lower can overflow int32.
        std::vector<expression_t> elements(static_cast<size_t>(static_cast<int64_t>(s.arrayUpper) - s.arrayLower + 1),
                                           element);
        return expression_t::createNary(QORL::LIST, std::move(elements), type.getPosition(), type);
    }
    if (type.is(QORL::DOUBLE) || type.is(QORL::CLOCK)) {
        return expression_t::createDouble(0.0, unknown);
    }
    // Types not handled above, such as booleans, start as integer 0.
    return expression_t::createConstant(0, unknown);
}

// Appends the channel numbers below a type in element order and returns the first number after
// them, which lets nested arrays chain their calls. A 2 by 3 array starting at 4 appends 4 to 9
// and returns 10.
int32_t Compiler::expandChannels(int32_t first, const type_t& type, std::vector<int32_t>& list, std::vector<bool>& bits)
{
    if (type.is(QORL::ARRAY)) {
        const auto [lower, upper] = evaluateRange(type.getArraySize());
        // The 64-bit counter lets the loop end when upper is the largest int32. An empty range
        // appends nothing and returns `first` unchanged.
        for (int64_t i = lower; i <= upper; ++i) {
            first = expandChannels(first, type.getSub(), list, bits);
        }
        return first;
    }
    if (first < 0) {
        throw Bug("Channel number below 0");
    }
    const auto bit = static_cast<size_t>(first);
    if (bits.size() <= bit) {
        // Grows only, so bits set by earlier calls survive. A number added twice appears twice in
        // the list but is one bit here.
        bits.resize(bit + 1);
    }
    bits[bit] = true;
    list.push_back(first);
    return first + 1;
}

// Creates the variables of one symbol, recursing through structs and arrays and taking initial
// values from the queue as it goes. The order of the branches matters where a type can match
// several, and the walk must visit cells in the order of the queued values.
void Compiler::compileSymbol(Process* process, const std::string& prefix, Symbol& s, bool dynamic)
{
    const std::string name = prefix + s.name;
    // Must come before anything is created: the size at the end is the growth of the variable
    // count since this point.
    s.setAbsoluteOffset(variableCount(dynamic));
    const type_t& type = s.type;

    if (s.isReference) {
        // Tested before the type, so a reference to a struct or array takes one queued value and
        // becomes one constant instead of being expanded.
        system->makeConstantVariable(nextInitialValue(s.getPosition()).asInt(), dynamic);
    } else if (type.is(QORL::CLOCK)) {
        const InitialValue initial = nextInitialValue(s.getPosition());
        // The zone kernel holds at most kMaxDimension clocks, the two built-in ones among them.
        const std::size_t clocksMade = system->clockCount();
        // The count includes the clocks already made, so reaching the limit means that this clock
        // would be one too many. The test comes before the clock is created.
        if (clocksMade >= dbm::kMaxDimension) {
            throw CompileError("Too many clocks: " + name + " would be clock number " + std::to_string(clocksMade + 1) +
                                   ", a model may have at most " + std::to_string(dbm::kMaxDimension) +
                                   " clocks, the reference clock and the time clock among them",
                               s.getPosition());
        }
        const auto clock = system->makeClockVariable(name, dynamic, type.is(QORL::HYBRID), initial.asDouble());
        // A start value of 2.0 given as a double leaves the feature alone, while 2.5 turns it on,
        // as does NaN or a whole number beyond int32.
        if (!initial.isInteger && !isIntegral(initial.doubleValue)) {
            system->compilerFeatures().fpClocks = true;
        }
        // The number of the clock just made, also when it is hybrid.
        scalarsets.addClock(variable_cast<const ClockVariable&>(*clock).number);
    } else if (type.is(QORL::CHANNEL)) {
        // Channels take nothing from the queue; the constant's value is the number that addChannel
        // returns.
        const int32_t channel = system->addChannel(type.is(QORL::URGENT), type.is(QORL::BROADCAST), name);
        system->makeConstantVariable(channel, dynamic);
    } else if (type.is(QORL::DOUBLE)) {
        const double v = nextInitialValue(s.getPosition()).asDouble();
        // CONSTANT is tested before META, so a type that carries both becomes a constant.
        // compileInteger keeps the same order.
        if (type.is(QORL::CONSTANT)) {
            system->makeConstantFPVariable(dynamic, v);
        } else if (type.is(QORL::META)) {
            system->makeSystemMetaFPVariable(name, false, dynamic, v);
        } else {
            system->makeFPVariable(name, dynamic, v);
        }
    } else if (type.is(QORL::STRING)) {
        if (!type.is(QORL::CONSTANT)) {
            throw CompileError(stringsConst, type.getPosition());
        }
        system->makeConstantVariable(nextInitialValue(s.getPosition()).asInt(), dynamic);
    } else if (type.is(QORL::INT) || type.is(QORL::SCALAR) || type.is(QORL::BOOL)) {
        compileInteger(s, name, dynamic);
    } else if (type.is(QORL::STRUCT)) {
        for (const std::shared_ptr<Symbol>& field : s.children) {
            compileSymbol(process, name + ".", *field, dynamic);
        }
    } else if (type.is(QORL::ARRAY)) {
        compileArray(process, name, s, dynamic);
    } else if (type.is(QORL::FUNCTION) || type.is(QORL::EXTERNAL_FUNCTION)) {
        compileFunction(s, dynamic, prefix);
    } else if (type.is(QORL::COST)) {
        system->makeCostVariable();
    } else if (type.is(QORL::LOCATION) && process != nullptr) {
        // Without a process a location creates nothing and ends with size 0.
        compileLocation(s, dynamic, *process);
    }
    // Processes get their variables when they are compiled.
    s.size = variableCount(dynamic) - s.getAbsoluteOffset();
}

// Takes one queued value, finds the range, checks the value against it, and then makes a constant,
// a meta variable, a cell of an open block or a separate state variable. Constants are
// range-checked too.
void Compiler::compileInteger(Symbol& s, const std::string& name, bool dynamic)
{
    const type_t& type = s.type;
    const InitialValue initial = nextInitialValue(s.getPosition());
    // The range this cell of an array shares with the same cell of every element.
    assert((arrayCells == nullptr || !arrayCells->ranges.empty()) &&
           "an array's cells have a range per cell of an element");
    // The counter must advance once per integer cell, booleans included, to stay in step with the
    // record. With two cells per record, made = 0, 1, 2, 3 selects slots 0, 1, 0, 1; a plain array
    // has a single slot for all its elements.
    std::optional<std::pair<int32_t, int32_t>>* const cachedRange =
        arrayCells != nullptr ? &arrayCells->ranges[arrayCells->made++ % arrayCells->ranges.size()] : nullptr;
    int32_t lower = std::numeric_limits<int32_t>::min();
    int32_t upper = std::numeric_limits<int32_t>::max();
    int32_t v = 0;
    if (type.is(QORL::BOOL)) {
        // Anything other than zero is true: 0.5 becomes 1, and so does NaN, since NaN != 0.0
        // holds.
        v = initial.isInteger ? (initial.value != 0 ? 1 : 0) : (initial.doubleValue != 0.0 ? 1 : 0);
        lower = 0;
        upper = 1;
    } else {
        // The negation around both comparisons is what catches NaN, which fails each of them.
        // Testing for below or above the limits instead would let it through.
        if (!initial.isInteger && !(initial.doubleValue >= -2147483648.0 && initial.doubleValue < 2147483648.0)) {
            // Out of the int32 range (or NaN): no conversion is defined.
            throw CompileError(outOfRange, initial.position);
        }
        v = initial.asInt();
        if (cachedRange == nullptr) {
            std::tie(lower, upper) = integerRange(type);
        } else {
            // Only the first cell that uses a slot evaluates the bounds; the same cell in later
            // elements reuses the result.
            if (!*cachedRange) {
                *cachedRange = integerRange(type);
            }
            std::tie(lower, upper) = **cachedRange;
        }
        if (v < lower || v > upper) {
            throw CompileError(outOfRange, initial.position);
        }
    }
    if (type.is(QORL::CONSTANT)) {
        system->makeConstantVariable(v, dynamic);
    } else if (type.is(QORL::META)) {
        // The false marks a declared meta variable; compileFrameSymbol passes true for its slots.
        const auto variable = system->makeSystemMetaVariable(name, false, lower, upper, v, dynamic);
        // v lies in range, so the write succeeds.
        variable->setValue(globalEvaluationContext, v);
    } else {
        // A cell of an open block gets its object only when a keeper of scalarset data asks.
        if (arrayCells != nullptr && !dynamic && system->addCell(arrayCells->names, lower, upper, v)) {
            // addCell has just appended the cell to the static layout, so it is the last variable
            // there. Dynamic declarations do not get here.
            const auto index = static_cast<int32_t>(system->layout().variables.size() - 1);
            assert(arrayCells->names.equals(name, index));
            if (scalarsets.keepsVariable(type)) {
                scalarsets.addVariable(type, system->variableAt(index));
            }
            // The cell is complete; going on would create a second variable for it.
            return;
        }
        const auto variable = system->makeStateVariable(arrayCells != nullptr ? arrayCells->names : VariableName(name),
                                                        lower, upper, v, dynamic);
        assert(variable->getName() == name);
        scalarsets.addVariable(type, variable.get());
    }
}

// Gives the full int32 range to a type without a range and refuses an empty one. evaluateRange
// leaves that check to its caller.
std::pair<int32_t, int32_t> Compiler::integerRange(const type_t& type)
{
    if (!type.is(QORL::RANGE)) {
        return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
    const auto [lower, upper] = evaluateRange(type);
    if (upper < lower) {
        throw CompileError(emptyRange, type.getPosition());
    }
    return {lower, upper};
}

// The frame counterpart of compileSymbol: it sets offset and size the same way, but takes no
// queued values and reports nothing to scalarsets. Slots start at a fixed value instead.
void Compiler::compileFrameSymbol(const std::string& prefix, Symbol& s, bool dynamic)
{
    const std::string name = prefix + s.name;
    s.setAbsoluteOffset(variableCount(dynamic));
    const type_t& type = s.type;
    if (s.isReference) {
        // One slot that receives the referenced cell when the frame is entered.
        system->makeSystemMetaVariable(name, true, 0, std::numeric_limits<int32_t>::max(), 0, dynamic);
        if (!s.children.empty()) {
            // Only one slot is made, yet the referenced type still gets its sizes and bounds, as
            // computeSizes does for REF.
            computeSizes(*s.children.front());
        }
    } else if (type.is(QORL::ARRAY)) {
        // An empty index range gives no element.
        std::tie(s.arrayLower, s.arrayUpper) = evaluateRange(type.getArraySize());
        for (int64_t i = s.arrayLower; i <= s.arrayUpper; ++i) {
            // The same child symbol is laid out again for each element, so afterwards its absolute
            // offset is that of the last one. An integer array with indices 2 to 4 at offset 10
            // uses slots 10, 11 and 12, and its child ends with offset 12.
            compileFrameSymbol(name + "[" + std::to_string(i) + "]", *s.children.front(), dynamic);
        }
    } else if (type.is(QORL::STRUCT)) {
        for (const std::shared_ptr<Symbol>& field : s.children) {
            compileFrameSymbol(name + ".", *field, dynamic);
        }
    } else if (type.is(QORL::INT) || type.is(QORL::SCALAR)) {
        // A loop variable over an empty range is never assigned (the loop emits nothing).
        const auto [lower, upper] = s.isBound && type.is(QORL::RANGE) ? evaluateRange(type) : integerRange(type);
        // The slot starts at the lower bound, which lies in any non-empty range, whereas 0 might
        // not.
        system->makeSystemMetaVariable(name, true, lower, upper, lower, dynamic);
    } else if (type.is(QORL::STRING)) {
        // Strings, clocks and channels are refused only by value: references were handled by the
        // first branch.
        throw CompileError("$String_type_not_allowed,_please_use_a_reference", type.getPosition());
    } else if (type.is(QORL::BOOL)) {
        system->makeSystemMetaVariable(name, true, 0, 1, 0, dynamic);
    } else if (type.is(QORL::CLOCK)) {
        throw CompileError("$Clock_type_not_allowed,_please_use_a_reference", type.getPosition());
    } else if (type.is(QORL::CHANNEL)) {
        throw CompileError("$Channel_type_not_allowed,_please_use_a_reference", type.getPosition());
    } else if (type.is(QORL::DOUBLE)) {
        system->makeSystemMetaFPVariable(name, true, dynamic, 0.0);
    } else {
        throw Bug("Cannot add variable");
    }
    s.size = variableCount(dynamic) - s.getAbsoluteOffset();
}

// Picks the cheapest layout the elements allow: packed bits, integer cells sharing one name
// record, records sharing the names and ranges of their first element, or separate variables. Each
// choice takes the queued values in index order.
void Compiler::compileArray(Process* process, const std::string& name, Symbol& s, bool dynamic)
{
    const type_t& type = s.type;
    const int32_t lower = s.arrayLower;
    const int32_t upper = s.arrayUpper;
    if (upper < lower) {
        throw CompileError(emptyRange, type.getPosition());
    }
    // The packed factories make static variables only: in a dynamic declaration the elements
    // are laid out one by one.
    if (type.getSub().is(QORL::BOOL) && !type.isConstant() && !dynamic) {
        compilePackedBoolArray(name, s, dynamic);
        return;
    }
    Symbol& element = *s.children.front();
    // Packed arrays have already returned, because compilePackedBoolArray enters the array itself;
    // entering it for them here as well would count that dimension twice.
    scalarsets.enterArray(type.getArraySize());
    if (arrayCells != nullptr && arrayCells->records) {
        // Inside an element of an array of records, which names and ranges the cells.
        compileElements(process, name, s, lower, upper, dynamic, arrayCells);
        // Returns without closing the cell block, which belongs to the outer array of records and
        // still has cells to receive.
        scalarsets.leaveArray();
        return;
    }
    // The integer elements of a static array (one variable each, at consecutive indices)
    // share one name record instead of a text each.
    const type_t& elementType = element.type;
    const bool staticCells = !dynamic && !element.isReference;
    if (staticCells && (elementType.is(QORL::INT) || elementType.is(QORL::SCALAR) || elementType.is(QORL::BOOL))) {
        // The name record ties variable indices to elements: with 10 variables so far and lower
        // bound 2, index 12 is element [4]. It must be made before the first element, while the
        // count is still the array's start.
        ArrayCells cells{VariableName::arrayElements(name, variableCount(false), lower), {std::nullopt}};
        // Integer cells in the state (not constants or meta variables) share one allocation.
        if (!elementType.is(QORL::CONSTANT) && !elementType.is(QORL::META)) {
            system->openCellBlock(static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1));
        }
        compileElements(process, name, s, lower, upper, dynamic, &cells);
    } else if (staticCells && elementType.is(QORL::STRUCT) && upper > lower) {
        // The first element as any other; when its cells all are integer state variables, the
        // others share its names and ranges and one block.
        const int32_t first = variableCount(false);
        // Both counts are taken before the first element is made, so that recordSuffixes can
        // compare how far each has grown.
        const size_t intsBefore = system->layout().intVariables.size();
        compileElements(process, name, s, lower, lower, dynamic, nullptr);
        std::optional<std::vector<std::string>> suffixes =
            recordSuffixes(name + "[" + std::to_string(lower) + "]", first, intsBefore);
        if (suffixes) {
            // The stride is the number of cells per record. For a record {int x; int y[2]} the
            // suffixes are ".x", ".y[0]" and ".y[1]", giving stride 3.
            const size_t stride = suffixes->size();
            ArrayCells cells{VariableName::recordCells(name, variableCount(false), lower + 1, std::move(*suffixes)),
                             std::vector<std::optional<std::pair<int32_t, int32_t>>>(stride), 0, true};
            // No + 1 here, since the first element already exists outside the block: indices 0 to
            // 4 with stride 3 need 4 * 3 = 12 cells.
            system->openCellBlock(static_cast<size_t>(static_cast<int64_t>(upper) - lower) * stride, stride);
            compileElements(process, name, s, int64_t{lower} + 1, upper, dynamic, &cells);
        } else {
            // The remaining elements are built one by one, with the queue continuing where the
            // first element stopped.
            compileElements(process, name, s, int64_t{lower} + 1, upper, dynamic, nullptr);
        }
    } else {
        compileElements(process, name, s, lower, upper, dynamic, nullptr);
    }
    // The block is full, or the array made fewer state cells than it was sized for.
    system->closeCellBlock();
    scalarsets.leaveArray();
}

void Compiler::compileElements(Process* process, const std::string& name, Symbol& s, int64_t from, int64_t to,
                               bool dynamic, ArrayCells* cells)
{
    Symbol& element = *s.children.front();
    // Nested calls find the shared names and ranges through this member. Passing null also hides
    // an enclosing array's cells from elements that must not use them.
    ArrayCells* const enclosing = std::exchange(arrayCells, cells);
    try {
        for (int64_t i = from; i <= to; ++i) {
            scalarsets.pushIndex(static_cast<int32_t>(i));
            compileSymbol(process, name + "[" + std::to_string(i) + "]", element, dynamic);
            scalarsets.popIndex();
        }
    } catch (...) {
        system->closeCellBlock();
        // `cells` can point to a local variable of compileArray, so the member must be restored
        // before the exception leaves and that variable dies.
        arrayCells = enclosing;
        throw;
    }
    arrayCells = enclosing;
}

// Checks whether the element just built can serve as a pattern for the rest, and returns its
// cells' names without the leading `head`. An empty result means the elements have to be built
// separately.
std::optional<std::vector<std::string>> Compiler::recordSuffixes(const std::string& head, int32_t first,
                                                                 size_t intsBefore) const
{
    const auto end = static_cast<size_t>(variableCount(false));
    const auto begin = static_cast<size_t>(first);
    // Integer variables only (no bits of packed booleans), each checked to be a plain one.
    if (end == begin || system->layout().intVariables.size() - intsBefore != end - begin) {
        return std::nullopt;
    }
    std::vector<std::string> suffixes;
    for (size_t i = begin; i < end; ++i) {
        const Variable& cell = *system->layout().variables[i];
        std::string text = cell.getName();
        // The kind test rules out constants and meta variables, and the prefix test makes the cut
        // below valid: "r[0].f" with head "r[0]" leaves ".f".
        if (cell.getKind() != VariableKind::State || !text.starts_with(head)) {
            return std::nullopt;
        }
        suffixes.push_back(text.substr(head.size()));
    }
    return suffixes;
}

// Reads one queued value per element before creating anything, then makes the whole array in a
// single call.
void Compiler::compilePackedBoolArray(const std::string& name, Symbol& s, bool)
{
    const type_t elementType = s.type.getSub();
    const int32_t lower = s.arrayLower;
    const int32_t upper = s.arrayUpper;
    std::vector<bool> bits;
    bits.reserve(static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1));
    for (int64_t i = lower; i <= upper; ++i) {
        const InitialValue initial = nextInitialValue(s.getPosition());
        // The same rule for truth as in compileInteger, so packed and separate booleans agree on
        // doubles and NaN.
        bits.push_back(initial.isInteger ? initial.value != 0 : initial.doubleValue != 0.0);
    }
    if (elementType.is(QORL::META)) {
        system->makeSystemMetaBoolArray(name, false, lower, bits);
        // Meta arrays are not reported to scalarsets, just as compileInteger does not report
        // single meta variables.
        return;
    }
    const std::vector<std::shared_ptr<Variable>> elements = system->makeBoolArray(name, lower, bits);
    scalarsets.enterArray(s.type.getArraySize());
    for (size_t i = 0; i < elements.size(); ++i) {
        // The declared index is pushed, not the position: with lower bound 2 the second element is
        // index 3. Each push needs its pop before the next element.
        scalarsets.pushIndex(lower + static_cast<int32_t>(i));
        scalarsets.addVariable(elementType, elements[i].get());
        scalarsets.popIndex();
    }
    scalarsets.leaveArray();
}
