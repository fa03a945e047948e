// Construction of the system, its factories and lookups.
#include "model/system.h"

#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/variable.h"
#include "zones/work_watch.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>

// Fills the system's tables of variables, clocks, locations and processes and answers lookups over
// them. A factory makes an object, enters it in the lists of its kind and passes it to
// addVariable, which gives it the index by which the range sets then classify it. Static entries
// live in layout_ and dynamic ones in dynamic_, whose indices and slots are numbered on from the
// static ones, so static variables must be made before the first dynamic one. Cells of large
// arrays can share one block, opened with openCellBlock and filled through makeStateVariable.
System::System()
{
    ChannelLibrary::clear();
}

System::~System()
{
    destruct();
    deleteAllStates();
    ChannelLibrary::clear();
}

// Static processes come first, in number order, and the system itself last. Dynamic processes are
// not visited.
void System::accept(ModelVisitor& visitor)
{
    for (const std::shared_ptr<Process>& process : layout_.processes) {
        process->accept(visitor);
    }
    visitor.visitSystem(*this);
}

// Both ends belong to the range: a single index is entered as (index, index).
void System::insertIndexRange(ExpressionAnalyser::indexrange_t& set, int32_t low, int32_t high)
{
    addRange(set, {low, high});
}

// Sets the index, which is the position in the static table followed by the dynamic one: with 10
// static and 2 dynamic variables the next dynamic one gets 12. The dynamic table holds shared
// pointers; the static one gets a raw pointer, so an entry in owners must keep the variable alive.
std::shared_ptr<Variable> System::addVariable(std::shared_ptr<Variable> variable, bool dynamic)
{
    // A model of a million cells takes seconds to load: every variable made polls the thread's
    // work watch, through which the load reports progress and hears an interrupt.
    dbm::pollWorkWatch();
    if (dynamic) {
        variable->index = static_cast<int32_t>(layout_.variables.size() + dynamic_.variables.size());
        variable->dynamic = true;
        dynamic_.variables.push_back(variable);
    } else {
        // A static variable takes the index of the first dynamic one.
        assert(dynamic_.variables.empty() && "static variable made while dynamic ones exist");
        variable->index = static_cast<int32_t>(layout_.variables.size());
        layout_.variables.push_back(variable.get());
        // The size is read after the push, hence the - 1. Entries are appended in rising order of
        // their first index, which the binary search in ownerOf relies on.
        owners.push_back({layout_.variables.size() - 1, variable});
    }
    return variable;
}

// An owner covers the indices from its first up to the next owner's first. With owners starting at
// 0, 1 and 5, index 3 finds 5 as the first start above it and steps back to the owner at 1, a
// block of four cells.
const std::shared_ptr<void>& System::ownerOf(size_t index) const
{
    assert(index < layout_.variables.size());
    // The last owner that starts at or before the index.
    const auto after = std::upper_bound(owners.begin(), owners.end(), index,
                                        [](size_t i, const Owner& owner) { return i < owner.first; });
    assert(after != owners.begin());
    return std::prev(after)->owner;
}

std::shared_ptr<Variable> System::sharedVariableAt(int32_t index) const
{
    const auto i = static_cast<uint32_t>(index);
    if (i < layout_.variables.size()) {
        // The pointer shares the owner's reference count but points at the variable, so holding
        // one cell of a block keeps the whole block alive.
        return {ownerOf(i), layout_.variables[i]};
    }
    assert(i - layout_.variables.size() < dynamic_.variables.size());
    return dynamic_.variables[i - layout_.variables.size()];
}

// Dynamic slots follow the static ones: with 5 static slots the first dynamic calls return 5 and
// 6. A static slot taken after that would be 5 again, so the static slots have to be complete
// first.
uint64_t System::takeIntSlot(bool dynamic)
{
    return dynamic ? layout_.intSlots + dynamic_.intSlots++ : layout_.intSlots++;
}

uint64_t System::takeDoubleSlot(bool dynamic)
{
    return dynamic ? layout_.doubleSlots + dynamic_.doubleSlots++ : layout_.doubleSlots++;
}

// Shared tail of the state variable factories. The static list is a template parameter because its
// type may differ from the plain vector of the dynamic lists.
template <class StaticKind>
std::shared_ptr<Variable> System::addStateVariable(std::shared_ptr<Variable> v, bool dynamic, StaticKind& staticKind,
                                                   std::vector<Variable*>& dynamicKind)
{
    layoutChanged();
    if (dynamic) {
        dynamicKind.push_back(v.get());
        dynamic_.stateVariables.push_back(v.get());
    } else {
        staticKind.push_back(v.get());
        layout_.stateVariables.push_back(v.get());
    }
    addVariable(v, dynamic);
    // Must follow addVariable, which sets the index read here.
    insertIndexRange(layout_.variableIndices, v->index, v->index);
    return v;
}

// A constant takes an index but no slot, and is entered in no range set or state variable list.
std::shared_ptr<Variable> System::makeConstantVariable(int32_t value, bool dynamic)
{
    auto v = std::make_shared<ConstantVariable>(value, dynamic);
    return addVariable(std::move(v), dynamic);
}

std::shared_ptr<Variable> System::makeConstantFPVariable(bool dynamic, double value)
{
    return addVariable(std::make_shared<ConstantFPVariable>(value), dynamic);
}

// Only notes the capacity and stride. The block itself is made by the first addCell, which knows
// the names, the first index and the first slot.
void System::openCellBlock(size_t count, size_t stride)
{
    openBlock.reset();
    openBlockCapacity = count;
    openBlockStride = stride;
    // Room for the cells at once, and for the few variables that usually follow: growing by
    // doubling past a large array would keep the old table and one twice the size as well.
    constexpr size_t followers = 1024;
    if (layout_.variables.size() + count > layout_.variables.capacity()) {
        // Taking at least twice the capacity keeps a series of small arrays from reallocating each
        // time: at size and capacity 5000, 10 more cells reserve 10000 entries, not 6034.
        layout_.variables.reserve(
            std::max(layout_.variables.size() + count + followers, 2 * layout_.variables.capacity()));
    }
}

// Drops only the reference used for filling; a block that has cells lives on through owners.
// Capacity 0 is what makes addCell refuse further cells.
void System::closeCellBlock() noexcept
{
    openBlock.reset();
    openBlockCapacity = 0;
}

// Tries to make the variable as the next cell of the open block. On false nothing has been added,
// and makeStateVariable makes a separate variable instead; a cell that does not continue the block
// also closes it, so the cells after it become separate too.
bool System::addCell(const VariableName& name, int32_t min, int32_t max, int32_t initial)
{
    // A block names its cells from one shared name record.
    if (openBlockCapacity == 0 || !dynamic_.variables.empty() || !name.isArrayElement()) {
        return false;
    }
    if (openBlock == nullptr) {
        // Index and slot are read before the cell is counted, so they are those of the block's
        // first cell. The block gets a single entry in owners, however many cells follow.
        openBlock = std::make_shared<CellBlock>(layout_.variables, name, static_cast<int32_t>(layout_.variables.size()),
                                                layout_.intSlots, openBlockCapacity, openBlockStride);
        layout_.variables.addBlock(openBlock);
        owners.push_back({layout_.variables.size(), openBlock});
    } else if (!openBlock->fits(min, max) || !openBlock->names().sharesNames(name) ||
               static_cast<size_t>(openBlock->firstIndex()) + openBlock->size() != layout_.variables.size() ||
               openBlock->slotOf(openBlock->size()) != layout_.intSlots) {
        // A block computes index and slot from the cell's position, so the run may have no gap. A
        // block begun at index 20 with 3 cells needs a table of size 23; one other variable made
        // in between gives 24 and ends the block. A slot taken in between does the same.
        closeCellBlock();
        return false;
    }
    dbm::pollWorkWatch();
    const size_t k = openBlock->size();
    openBlock->add(min, max, initial);
    ++layout_.intSlots;
    layout_.variables.pushCell();
    layoutChanged();
    // The block's cells lie one after another: each list keeps them as one run.
    layout_.intVariables.pushCell(openBlock.get(), k);
    layout_.stateVariables.pushCell(openBlock.get(), k);
    insertIndexRange(layout_.variableIndices, static_cast<int32_t>(layout_.variables.size() - 1),
                     static_cast<int32_t>(layout_.variables.size() - 1));
    if (openBlock->full()) {
        closeCellBlock();
    }
    return true;
}

std::shared_ptr<Variable> System::makeStateVariable(VariableName name, int32_t min, int32_t max, int32_t initial,
                                                    bool dynamic)
{
    // addCell only reads the name, so after a refusal it is still whole and can be moved into the
    // separate variable.
    if (!dynamic && addCell(name, min, max, initial)) {
        // The cell just added is the last static variable.
        return sharedVariableAt(static_cast<int32_t>(layout_.variables.size() - 1));
    }
    auto v = std::make_shared<StateVariable>(std::move(name), min, max, initial, takeIntSlot(dynamic));
    return addStateVariable(std::move(v), dynamic, layout_.intVariables, dynamic_.intVariables);
}

std::shared_ptr<Variable> System::makeStateMetaVariable(std::string name, int32_t min, int32_t max, int32_t initial)
{
    auto v = std::make_shared<StateMetaVariable>(std::move(name), min, max, initial, layout_.metaSlots++);
    // State metas are static only: with dynamic false the last argument is not used, and the
    // static list merely fills the place.
    return addStateVariable(std::move(v), false, layout_.metaVariables, layout_.metaVariables);
}

std::shared_ptr<Variable> System::makeFPVariable(std::string name, bool dynamic, double initial)
{
    auto v = std::make_shared<FPVariable>(std::move(name), takeDoubleSlot(dynamic), initial);
    return addStateVariable(std::move(v), dynamic, layout_.fpVariables, dynamic_.fpVariables);
}

// A variable without its own value is listed as a context meta and, when static, gets a slot among
// the state's metas. One with its own value, or a dynamic one, gets no slot. Neither kind joins
// the state variables.
std::shared_ptr<Variable> System::makeSystemMetaVariable(std::string name, bool ownValue, int32_t min, int32_t max,
                                                         int32_t initial, bool dynamic)
{
    auto v = std::make_shared<SystemMetaVariable>(std::move(name), ownValue, min, max, initial);
    if (!ownValue) {
        layout_.contextMetaVariables.push_back(v.get());
        if (!dynamic) {
            v->stateSlot = static_cast<int64_t>(layout_.metaSlots++);
        }
    }
    addVariable(v, dynamic);
    insertIndexRange(layout_.variableIndices, v->index, v->index);
    return v;
}

std::shared_ptr<Variable> System::makeSystemMetaFPVariable(std::string name, bool ownValue, bool dynamic,
                                                           double initial)
{
    auto v = std::make_shared<SystemMetaFPVariable>(std::move(name), ownValue, initial);
    if (!ownValue) {
        layout_.contextMetaVariables.push_back(v.get());
        if (!dynamic) {
            // The double's two words.
            v->stateSlot = static_cast<int64_t>(layout_.metaSlots);
            // With 7 slots taken, stateSlot is 7, the double fills 7 and 8, and the next meta gets
            // 9.
            layout_.metaSlots += 2;
        }
    }
    addVariable(v, dynamic);
    insertIndexRange(layout_.variableIndices, v->index, v->index);
    return v;
}

std::shared_ptr<Variable> System::makeLocationVariable(uint64_t processIndex, Location* location, bool dynamic)
{
    auto made = std::make_shared<LocationVariable>(processIndex, location);
    auto v = addVariable(std::move(made), dynamic);
    insertIndexRange(layout_.locationIndices, v->index, v->index);
    return v;
}

// Ordinary clocks are numbered from the bottom by their place in layout_.clocks, which is their
// DBM index; hybrid ones count down from the clock limit, so a limit of 10 gives 9, then 8;
// dynamic ones continue from the clock count. Hybrid is tested before dynamic, both for the number
// and for the list.
std::shared_ptr<Variable> System::makeClockVariable(std::string name, bool dynamic, bool hybrid, double initial)
{
    int32_t number;
    if (hybrid) {
        // With clock limit 0 (the first of the two compilations) this counts -1, -2, ...
        number = static_cast<int32_t>(--layout_.clockLimit);
    } else if (dynamic) {
        number = static_cast<int32_t>(clockCount());
    } else {
        // Read before the clock is pushed, so the size is the clock's own position.
        number = static_cast<int32_t>(layout_.clocks.size());
    }
    layoutChanged();
    auto clock = std::make_shared<ClockVariable>(std::move(name), number, initial);
    clock->hybrid = hybrid;
    if (hybrid) {
        layout_.hybridClocks.push_back(clock.get());
    } else if (dynamic) {
        dynamic_.clocks.push_back(clock.get());
    } else {
        layout_.clocks.push_back(clock.get());
    }
    addVariable(clock, dynamic);
    insertIndexRange(layout_.clockIndices, clock->index, clock->index);
    return clock;
}

namespace {

std::string elementName(const std::string& array, int32_t index)
{
    return (boost::format("%1%[%2%]") % array % index).str();
}

}  // namespace

// Packs the elements as bits, 32 to an integer slot: 70 elements take 3 slots, and element 40 is
// bit 8 of the second. Names are derived from the first index, so no other variable may be added
// while the loop runs.
std::vector<std::shared_ptr<Variable>> System::makeBoolArray(const std::string& name, int32_t firstIndex,
                                                             const std::vector<bool>& initialBits)
{
    layoutChanged();
    std::vector<std::shared_ptr<Variable>> elements;
    // The elements take the next static indices, one each.
    const VariableName names =
        VariableName::arrayElements(name, static_cast<int32_t>(layout_.variables.size()), firstIndex);
    uint32_t bit = 0;
    for (size_t i = 0; i < initialBits.size(); ++i) {
        // Bit 0 starts a new slot, so an empty array takes none.
        if (bit == 0) {
            ++layout_.intSlots;
        }
        auto element = std::make_shared<StateBitVariable>(names, bit, initialBits[i] ? 1 : 0, layout_.intSlots - 1);
        layout_.intVariables.push_back(element.get());
        layout_.stateVariables.push_back(element.get());
        elements.push_back(addVariable(std::move(element), false));
        assert(elements.back()->getName() ==
               elementName(name, static_cast<int32_t>(firstIndex + static_cast<int64_t>(i))));
        bit = (bit + 1) % 32;
    }
    // The indices are consecutive, so one range covers them; an empty array has no front or back
    // to read.
    if (!elements.empty()) {
        insertIndexRange(layout_.variableIndices, elements.front()->index, elements.back()->index);
    }
    return elements;
}

// Unlike makeBoolArray, nothing is packed: without its own value each element takes a whole meta
// slot. The elements are static.
std::vector<std::shared_ptr<Variable>> System::makeSystemMetaBoolArray(const std::string& name, bool ownValue,
                                                                       int32_t firstIndex,
                                                                       const std::vector<bool>& initialBits)
{
    std::vector<std::shared_ptr<Variable>> elements;
    for (size_t i = 0; i < initialBits.size(); ++i) {
        auto element = std::make_shared<SystemMetaVariable>(
            elementName(name, static_cast<int32_t>(firstIndex + static_cast<int64_t>(i))), ownValue, 0, 1,
            initialBits[i] ? 1 : 0);
        if (!ownValue) {
            layout_.contextMetaVariables.push_back(element.get());
            element->stateSlot = static_cast<int64_t>(layout_.metaSlots++);
        }
        elements.push_back(addVariable(std::move(element), false));
    }
    if (!elements.empty()) {
        insertIndexRange(layout_.variableIndices, elements.front()->index, elements.back()->index);
    }
    return elements;
}

// Numbers the process, dynamic ones after the static, and returns a new constant variable holding
// that number. The constant takes a variable index too, so a static process cannot follow dynamic
// variables.
std::shared_ptr<Variable> System::addProcess(std::shared_ptr<Process> process, bool dynamic)
{
    layoutChanged();
    if (dynamic) {
        process->number = static_cast<int32_t>(layout_.processes.size() + dynamic_.processes.size());
        dynamic_.processes.push_back(process);
    } else {
        process->number = static_cast<int32_t>(layout_.processes.size());
        layout_.processes.push_back(process);
        // Its slot is in no list: the urgency queries look at every slot again.
        layout_.committedListed = false;
        layout_.urgentOrCommittedListed = false;
    }
    return makeConstantVariable(process->number, dynamic);
}

// Drops plain constraint sets that mention a clock outside the zone. With 3 ordinary clocks the
// zone has indices 0 to 2, so a single constraint on clock 3 drops the whole set of its invariant
// or guard. The ordinary clocks must all be made by then, since their count is the limit.
void System::evaluateConstraintsPastZone()
{
    const auto pastZone = [this](const PlainConstraints& constraints) {
        return constraints.plain && std::any_of(constraints.constraints.begin(), constraints.constraints.end(),
                                                [this](const dbm::clock_constraint_t& c) {
                                                    return c.i >= layout_.clocks.size() || c.j >= layout_.clocks.size();
                                                });
    };
    for (const std::shared_ptr<Process>& process : layout_.processes) {
        for (Location* location : process->locations) {
            if (location != nullptr && pastZone(location->plainInvariant())) {
                location->dropPlainInvariant();
            }
        }
        for (const auto* edges : {&process->pendingEdges, &process->edges}) {
            for (const std::shared_ptr<Edge>& edge : *edges) {
                if (pastZone(edge->plainGuard)) {
                    edge->plainGuard = PlainConstraints();
                }
            }
        }
    }
}

// Lists the process slots that have a committed location, and those with a committed or urgent
// one, so that urgency queries can skip the others. It reads the locations as they are now, so it
// has to run again after processes or locations change.
void System::computeUrgencySlots()
{
    layout_.committedSlots.clear();
    layout_.urgentOrCommittedSlots.clear();
    for (size_t slot = 0; slot < layout_.processes.size(); ++slot) {
        const std::vector<Location*>& locations = layout_.processes[slot]->locations;
        const bool committed = std::any_of(locations.begin(), locations.end(),
                                           [](const Location* l) { return l != nullptr && l->committed(); });
        const bool urgent = std::any_of(locations.begin(), locations.end(),
                                        [](const Location* l) { return l != nullptr && l->urgent(); });
        if (committed) {
            layout_.committedSlots.push_back(static_cast<uint32_t>(slot));
        }
        if (committed || urgent) {
            layout_.urgentOrCommittedSlots.push_back(static_cast<uint32_t>(slot));
        }
    }
    // A list naming every slot saves nothing, so it counts as unlisted: with 5 processes, 2 listed
    // slots set the flag and 5 leave it false.
    layout_.committedListed = layout_.committedSlots.size() < layout_.processes.size();
    layout_.urgentOrCommittedListed = layout_.urgentOrCommittedSlots.size() < layout_.processes.size();
}

// Removes the variables with index n and above, from whichever table n falls in. An n at or past
// the end changes nothing.
void System::truncateVariables(uint64_t n)
{
    if (n < layout_.variables.size()) {
        layout_.variables.resize(n);
        // A block that starts below n stays, as its first cells are still in the table: cutting at
        // 12 keeps the owner of a block begun at 10.
        while (!owners.empty() && owners.back().first >= n) {
            owners.pop_back();
        }
    } else if (n - layout_.variables.size() < dynamic_.variables.size()) {
        dynamic_.variables.resize(n - layout_.variables.size());
    } else {
        return;
    }
    dropIndicesFrom(n);
}

// The bound is clamped to the largest int32_t, since a larger n would turn into a wrong, possibly
// negative, index in the cast.
void System::dropIndicesFrom(uint64_t n)
{
    // The next variable made takes index n: an index left behind would classify it wrongly.
    const auto first = static_cast<int32_t>(std::min<uint64_t>(n, std::numeric_limits<int32_t>::max()));
    for (ExpressionAnalyser::indexrange_t* set :
         {&layout_.variableIndices, &layout_.clockIndices, &layout_.locationIndices}) {
        dropFrom(*set, first);
    }
}

void System::setActionNames(const std::map<std::string, int32_t>& labels)
{
    layout_.actionNames.assign(labels.size(), std::string());
    for (const auto& [text, number] : labels) {
        // Numbers must lie in 0 to labels.size() - 1, or at throws std::out_of_range. If two
        // labels share a number, the later in text order wins and some other number keeps an empty
        // name.
        layout_.actionNames.at(static_cast<size_t>(number)) = text;
    }
}

// Static processes are searched first, so on equal names the static one is found. Null when no
// process has the name.
Process* System::findProcess(const std::string& name) const
{
    for (const auto* list : {&layout_.processes, &dynamic_.processes}) {
        for (const std::shared_ptr<Process>& process : *list) {
            if (process->name == name) {
                return process.get();
            }
        }
    }
    return nullptr;
}

// Searches the static variables only; null when the name is not among them.
std::shared_ptr<Variable> System::getVariable(const std::string& name) const
{
    const size_t i = layout_.variables.findName(name);
    return i < layout_.variables.size() ? sharedVariableAt(static_cast<int32_t>(i)) : nullptr;
}

std::string System::getActionName(int32_t i) const
{
    if (i == -1) {
        return "delay";
    }
    // Not range checked: apart from -1, i must be a number given by setActionNames.
    return layout_.actionNames[static_cast<size_t>(i)];
}

// k counts through the ordinary, hybrid and dynamic clocks in that order: with 3 ordinary and 2
// hybrid clocks, 3 is the first hybrid and 5 the first dynamic one. k must be below the clock
// count; findClock answers null beyond it.
ClockVariable* System::getClock(uint64_t k) const
{
    if (k < layout_.clocks.size()) {
        return layout_.clocks[k];
    }
    k -= layout_.clocks.size();
    if (k < layout_.hybridClocks.size()) {
        return layout_.hybridClocks[k];
    }
    assert(k - layout_.hybridClocks.size() < dynamic_.clocks.size());
    return dynamic_.clocks[k - layout_.hybridClocks.size()];
}

ClockVariable* System::findClock(uint64_t k) const
{
    return k < clockCount() ? getClock(k) : nullptr;
}

// Gives a name even for a k without a clock, such as #clock7, so messages can be built from
// unchecked numbers.
std::string System::clockName(uint64_t k) const
{
    const ClockVariable* clock = findClock(k);
    return clock != nullptr ? clock->getName() : "#clock" + std::to_string(k);
}
