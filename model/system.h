// System: the compiled network of timed automata. The model compiler creates it through
// make_shared and fills it with the factories below; afterwards the engines read it.
//
// Four numberings are kept apart:
// - variable index: position in `variables` (static ones), then static count + position
//   in `dynamicParts().variables`; all static variables exist before the first dynamic one;
// - clock number: 0 is "#t(0)", 1 is "#time"; ordinary clocks get the size of `clocks`,
//   hybrid ones count down from the clock limit (so with limit 0 they are -1, -2, ...),
//   dynamic ones get the total size of the three clock lists;
// - location id: creation order in the LocationTable;
// - process number: the slot in every state, static processes first.
// Integer slots: static variables take `intSlots`, dynamic ones intSlots + dynamicParts().intSlots;
// double slots likewise; meta slots come from `metaSlots` alone.
#pragma once

#include "model/cell_block.h"
#include "model/channel_library.h"
#include "model/expression_analyser.h"
#include "model/location.h"
#include "model/variable_list.h"
#include "model/variable_name.h"
#include "model/visitors.h"
#include "modeldoc/sync_kind.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace QORL {
struct template_t;
}

class ClockVariable;
class DiscreteState;
class Expression;
class Process;
class EvaluationContext;
class SymbolicEvalContext;
class SymbolicState;
class Transition;
class Variable;

class System : public ModelElement, public std::enable_shared_from_this<System>, public ChannelLibrary
{
public:
    using ExpressionPair = std::pair<std::shared_ptr<Expression>, std::shared_ptr<Expression>>;

    // One entry of a gantt row: while the condition holds, the row shows the value.
    struct GanttEntry
    {
        std::shared_ptr<Expression> condition;
        std::shared_ptr<Expression> value;
    };
    // One row of a gantt chart per combination of the chart's parameters, evaluated by the
    // simulator and listed by the system description.
    struct GanttRow
    {
        std::string label;
        int32_t number = 0;
        std::list<GanttEntry> entries;
    };

    // The compiled layout: the processes, their locations, the static variables and clocks by
    // their numberings (the head of this file), the index sets, slots, channel priorities,
    // strings and charts. The compiler and the factories build it; the engines only read it.
    struct Layout
    {
        // Number of distinct action labels plus one.
        int32_t actionCount = 0;
        std::vector<std::string> actionNames;
        std::vector<std::shared_ptr<Process>> processes;
        // The static slots whose process has some committed location, and those whose process
        // has some urgent or committed one, as computeUrgencySlots found them. Where a list is
        // shorter than the static processes (listed), the per-state urgency queries look at its
        // slots (and every dynamic one) only; a system built without the compiler, or given a
        // static process since (addProcess clears the marks), has every slot looked at.
        std::vector<uint32_t> committedSlots;
        std::vector<uint32_t> urgentOrCommittedSlots;
        bool committedListed = false;
        bool urgentOrCommittedListed = false;
        // The static variables by index. A pointer a variable, not its owner: a cell of an array's
        // block is owned by the block, which makes its object when it is first asked for.
        VariableTable variables;
        // Indices of the value-holding variables (integer, boolean, meta, double, system meta).
        ExpressionAnalyser::indexrange_t variableIndices;
        ExpressionAnalyser::indexrange_t clockIndices;
        ExpressionAnalyser::indexrange_t locationIndices;
        // The lists of raw pointers below point into `variables` and `dynamicParts().variables`; the
        // cells of an array's block take one entry of a VariableList together.
        VariableList intVariables;
        // The first so many of intVariables are the model's own; the compilation of queries
        // appends its helpers (loop variables over dynamic instances) after them.
        size_t declaredIntVariables = SIZE_MAX;
        std::vector<Variable*> metaVariables;
        std::vector<Variable*> contextMetaVariables;
        // Every static variable that lives in the discrete state, in creation order.
        VariableList stateVariables;
        std::vector<Variable*> fpVariables;
        uint64_t clockLimit = 0;
        // A clock's position in `clocks` is its clock number.
        std::vector<ClockVariable*> clocks;
        std::vector<ClockVariable*> hybridClocks;
        int32_t timeClock = 1;
        uint64_t intSlots = 0;
        uint64_t metaSlots = 0;
        uint64_t doubleSlots = 0;
        // Channel priority matrix, (channels + 1)^2 bits; empty without priority declarations.
        std::vector<bool> priorities;
        // (guard, measure) pairs.
        std::list<ExpressionPair> progressMeasures;
        std::list<GanttRow> ganttRows;
        LocationTable locations;
        // A string-typed value is a position in this list.
        std::vector<std::string> strings;
    };
    const Layout& layout() const noexcept { return layout_; }
    // For the compiler, which builds the layout through the factories and fills the rest
    // (processes' locations, priorities, strings, charts), and for tests that build a system
    // by hand.
    Layout& compilerLayout() noexcept { return layout_; }

    // The table's in-place locations, as the pointers a state holds (not const): for the state
    // stores, which decode a location from its place in this span.
    std::span<Location> inPlaceLocations() noexcept { return layout_.locations.inPlaceLocations(); }

    // Sets the urgency lists of the layout from the static processes' locations as they are now.
    void computeUrgencySlots();
    // Guards and invariants of the static processes whose plain constraints name a clock
    // past the ordinary ones (a hybrid clock, which zones leave out) are evaluated instead:
    // a zone refuses such a constraint, and only the evaluation knows where it stands.
    // Called once every clock is declared.
    void evaluateConstraintsPastZone();

    // What the compiler finds about the model as it builds it, which chooses the engines'
    // ways (the filters of a search, the delay stage, the simulator's shortcuts).
    struct Features
    {
        bool hasPriorities = false;
        QORL::SyncKind syncUsed = QORL::SyncKind::NONE;
        bool hasClockRates = false;
        uint8_t urgentClockGuards = 0;
        // Some update assigns a clock to a clock.
        bool copiesClocks = false;
        bool broadcastClockGuards = false;
        bool hasStrictInvariants = false;
        // Some location's invariant must hold on entry, before time passes
        // (Location::invariantOnEntry).
        bool entryInvariants = false;
        bool hasStrictControllableGuards = false;
        // The channel priorities fall into classes that are pairwise ordered.
        bool totalPriorityOrder = false;
        bool fpClockRates = false;
        bool fpClocks = false;
        // Set by a run that meets a stopped clock (SymbolicState's delay), not by the compiler.
        bool usesStopwatches = false;
        // The updates of a transition read the values from before the step; an option of the
        // query being checked, not of the model.
        bool simultaneousUpdates = false;

        // Whether lower/upper extrapolation may add states that do not exist: priorities and
        // clock-guarded broadcast receivers enable a move where another's guard fails, which no
        // bound of a clock can keep exact.
        bool lowerUpperInexact() const { return hasPriorities || broadcastClockGuards; }
    };

    const Features& features() const noexcept { return features_; }
    // For the compiler, which finds the features while it builds the system, and for tests
    // that build a system by hand.
    Features& compilerFeatures() noexcept { return features_; }
    // The two features the engines set.
    void noteStopwatches() noexcept { features_.usesStopwatches = true; }
    void setSimultaneousUpdates(bool simultaneous) noexcept { features_.simultaneousUpdates = simultaneous; }

    // What spawning adds at run time, beside the static layout: the dynamic processes and
    // their variables and clocks (numbered after the static ones, as the head of this file
    // says), and the templates a spawn instantiates. The factories add to it (with dynamic
    // set) and clearDynamic empties it.
    struct DynamicParts
    {
        std::vector<std::shared_ptr<Process>> processes;
        std::vector<std::shared_ptr<Variable>> variables;
        std::vector<Variable*> intVariables;
        std::vector<Variable*> stateVariables;
        std::vector<Variable*> fpVariables;
        std::vector<ClockVariable*> clocks;
        // Point into the document, which outlives the system.
        std::vector<const QORL::template_t*> templates;
        uint64_t intSlots = 0;
        uint64_t doubleSlots = 0;
    };
    const DynamicParts& dynamicParts() const noexcept { return dynamic_; }
    // For the compiler, which lists the spawnable templates and the compiled instances, and
    // for tests that stand in for a spawn.
    DynamicParts& compilerDynamicParts() noexcept { return dynamic_; }

    // The model's hooks and the query preparations' update hooks.
    struct Hooks
    {
        // Run by initialise and destruct.
        std::vector<std::shared_ptr<Expression>> constructors;
        std::vector<std::shared_ptr<Expression>> destructors;
        // Run by onBegin and onEnd around a simulation.
        std::vector<std::shared_ptr<Expression>> beginHooks;
        std::vector<std::shared_ptr<Expression>> endHooks;
        // Around every transition's updates (addBeforeUpdate, addAfterUpdate); null when none.
        std::shared_ptr<Expression> beforeUpdate;
        std::shared_ptr<Expression> afterUpdate;
    };
    const Hooks& hooks() const noexcept { return hooks_; }
    // For the compiler, which collects the model's hooks, and for tests.
    Hooks& compilerHooks() noexcept { return hooks_; }

    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System() override;

    // Every static process, then visitSystem.
    void accept(ModelVisitor& visitor) override;

    // Factories: each makes a variable, gives it its slot or number, lists it, registers it
    // (addVariable) and records its index in the matching index set.
    std::shared_ptr<Variable> addVariable(std::shared_ptr<Variable> variable, bool dynamic);
    std::shared_ptr<Variable> makeConstantVariable(int32_t value, bool dynamic);
    std::shared_ptr<Variable> makeConstantFPVariable(bool dynamic, double value);
    // An element of a static array may share its array's names (VariableName::arrayElements).
    // While a cell block is open, a static one is placed in it.
    std::shared_ptr<Variable> makeStateVariable(VariableName name, int32_t min, int32_t max, int32_t initial,
                                                bool dynamic);
    // The next `count` static integer variables (the cells of a static array, whose ranges
    // repeat every `stride` cells) are kept in one CellBlock: four bytes a cell, and an object
    // only for a cell asked for by `variableAt(index)` or a walk of the lists. The block
    // closes when full or on closeCellBlock.
    void openCellBlock(size_t count, size_t stride = 1);
    void closeCellBlock() noexcept;
    // As makeStateVariable of a static variable, as the next cell of the open block, making
    // no object; false (and nothing made) when no block is open or the cell does not fit its
    // ranges. The first cell's names name the block's every cell.
    bool addCell(const VariableName& name, int32_t min, int32_t max, int32_t initial);
    std::shared_ptr<Variable> makeStateMetaVariable(std::string name, int32_t min, int32_t max, int32_t initial);
    std::shared_ptr<Variable> makeFPVariable(std::string name, bool dynamic, double initial);
    std::shared_ptr<Variable> makeSystemMetaVariable(std::string name, bool ownValue, int32_t min, int32_t max,
                                                     int32_t initial, bool dynamic);
    std::shared_ptr<Variable> makeSystemMetaFPVariable(std::string name, bool ownValue, bool dynamic, double initial);
    std::shared_ptr<Variable> makeLocationVariable(uint64_t processIndex, Location* location, bool dynamic);
    // Hybrid wins over dynamic.
    std::shared_ptr<Variable> makeClockVariable(std::string name, bool dynamic, bool hybrid, double initial);
    // One StateBitVariable per element, 32 to an integer slot, named name[firstIndex + i]
    // (one shared ArrayNames); always static.
    std::vector<std::shared_ptr<Variable>> makeBoolArray(const std::string& name, int32_t firstIndex,
                                                         const std::vector<bool>& initialBits);
    // One SystemMetaVariable of range [0, 1] per element; no state slot.
    std::vector<std::shared_ptr<Variable>> makeSystemMetaBoolArray(const std::string& name, bool ownValue,
                                                                   int32_t firstIndex,
                                                                   const std::vector<bool>& initialBits);
    // A cost declaration creates no variable: an empty pointer.
    std::shared_ptr<Variable> makeCostVariable() { return nullptr; }
    // Numbers the process and returns the constant variable holding its number.
    std::shared_ptr<Variable> addProcess(std::shared_ptr<Process> process, bool dynamic);
    // Drops every variable with index n or higher from the list that holds index n, and
    // those indices from the three index sets.
    void truncateVariables(uint64_t n);
    void setClockLimit(uint64_t limit) { layout_.clockLimit = limit; }
    void reserveLocations(uint64_t n) { layout_.locations.reserve(n); }
    void setActionNames(const std::map<std::string, int32_t>& labels);

    // Channel priorities, on `priorities` sized to (channels + 1)^2 bits by the compiler.
    // Index 0 is the default entry, index k the channel with id k; bit (r, c) means r has
    // higher priority than c.
    // Sets bit (h, l) for every h in higher and l in lower.
    void addChannelPriorities(const std::vector<int32_t>& higher, const std::vector<int32_t>& lower);
    // Places every channel that no declaration names (bit k of named clear) where the
    // default entry stands relative to each named channel.
    void addDefaultChannelPriorities(const std::vector<bool>& named);
    // Closes the relation transitively and sets totalPriorityOrder when the channels fall
    // into classes that are pairwise ordered. False, with the text in message, when two
    // channels have priority over each other.
    bool closeChannelPriorities(std::string& message);
    // The name of a row of the priority matrix: "default" for 0, else the channel's name (its
    // number when it has none).
    std::string priorityEntryName(size_t entry) const;

    // Null when no process has the name; static processes are searched first.
    Process* findProcess(const std::string& name) const;
    // A static variable by name, or an empty pointer.
    std::shared_ptr<Variable> getVariable(const std::string& name) const;
    // The variable of a variable index: below the number of static variables a static one,
    // else the dynamic one at the difference. Checked by assert only (debug builds).
    Variable* variableAt(int32_t index) const
    {
        const auto i = static_cast<uint32_t>(index);
        const size_t statics = layout_.variables.size();
        assert(i < statics + dynamic_.variables.size());
        return i < statics ? layout_.variables[i] : dynamic_.variables[i - statics].get();
    }
    // As variableAt, for a holder that keeps the variable: the pointer shares its owner.
    std::shared_ptr<Variable> sharedVariableAt(int32_t index) const;
    // Marks the integer variables made so far as the model's own: called once the model is
    // compiled, before the queries add their helpers.
    void markDeclaredInts() noexcept { layout_.declaredIntVariables = layout_.intVariables.size(); }
    // The model's own integer variables: the first declaredIntVariables of intVariables.
    VariableList::Range declaredInts() const noexcept
    {
        return layout_.intVariables.prefix(std::min(layout_.declaredIntVariables, layout_.intVariables.size()));
    }
    // "delay" for -1, else the label's text.
    std::string getActionName(int32_t i) const;
    bool hasGlobalTimeClock() const { return true; }
    // The clock at position k of ordinary, hybrid and dynamic clocks read as one sequence;
    // k is checked by assert only (debug builds).
    ClockVariable* getClock(uint64_t k) const;
    // How many clocks getClock reads: the ordinary, hybrid and dynamic ones.
    size_t clockCount() const { return layout_.clocks.size() + layout_.hybridClocks.size() + dynamic_.clocks.size(); }
    // As getClock, but null past the end of the three lists (hybrid clock numbers may be
    // negative, read as large unsigned positions).
    ClockVariable* findClock(uint64_t k) const;
    // The name of the clock at position k, for error texts; "#clock" and k past the end.
    std::string clockName(uint64_t k) const;

    // Adds [low, high] to a range set (nothing when low > high).
    static void insertIndexRange(ExpressionAnalyser::indexrange_t& set, int32_t low, int32_t high);

    // --- run-time services (system_runtime.cpp) -------------------------------------------
    // Analyses every static process, runs the constructors on globalEvaluationContext and
    // marks the system initialised.
    void initialise();
    // Runs the destructors once per initialisation; nothing on a system never initialised.
    void destruct();
    // Between initialise and destruct.
    bool initialised() const noexcept { return initialised_; }
    // The run hooks of a simulation, on ctx.
    void onBegin(EvaluationContext& ctx);
    void onEnd(EvaluationContext& ctx);

    // Appended after the existing update (a CommaExpression runs the old part first).
    void addBeforeUpdate(std::shared_ptr<Expression> e);
    void addAfterUpdate(std::shared_ptr<Expression> e);
    // "#depth", grown by one with every transition; made once.
    void addDepthCounter();
    // "#dist"; made once.
    void addDistanceVariable();
    // The two above, null until made: what the shortest-trace and the distance-guided
    // searches rank a state of this system by.
    const std::shared_ptr<Variable>& depthCounter() const { return depth; }
    const std::shared_ptr<Variable>& distanceVariable() const { return distance; }

    // The initial symbolic state, owned by the caller (give it back with release).
    // InitialStateUndefinedException when an initial invariant fails.
    SymbolicState* createInitialState();
    // Whether the invariant of every process's current location holds (static slots, then
    // the live dynamic ones the state holds); the first failing slot goes to *failing when
    // failing is not null.
    bool checkInvariants(EvaluationContext& ctx, uint32_t* failing);
    // The same test on a symbolic context, whose zone it restricts; plain invariants are
    // applied from their precompiled constraints. False when the zone is left empty.
    bool constrainToInvariants(SymbolicEvalContext& ctx);
    // The same for the invariants of the current locations that must hold on entry, before
    // time passes (Location::invariantOnEntry); the first failing slot goes to *failing
    // when failing is not null.
    bool constrainToEntryInvariants(SymbolicEvalContext& ctx, uint32_t* failing = nullptr);
    // Fills bits (the stopped set, then the defined set, each ceil(ordinary clocks / 32)
    // words) from the clock rates of the current locations; true when a clock is stopped.
    // The buffer is left alone when no rate applies. Rates other than 0 and 1 and a clock
    // that one process stops and a later one runs are refused.
    bool computeStoppedClocks(EvaluationContext& ctx, uint32_t* bits);
    // LogicError when stopwatches were used.
    void checkNoStopwatches() const;
    // The before-update, every edge's update in order, the after-update; through a
    // ModestContext when updates are simultaneous.
    void applyUpdates(EvaluationContext& ctx, const Transition* t);
    // The initial values of the static state variables but doubles into their slots, through
    // context.
    void writeInitialValues(EvaluationContext& context) const;
    // The initial values of the model's meta variables into their slots of state (a state
    // carries them, symbolic or concrete).
    void initialiseMetaSlots(DiscreteState& state) const;
    // The clock numbers of the clocks among the variable indices of set.
    ExpressionAnalyser::indexrange_t getClocks(const ExpressionAnalyser::indexrange_t& set) const;

    // Deletes the pooled symbolic states.
    void clearStatePool();
    // Deletes every state allocated for the system, in use or pooled (at its end).
    void deleteAllStates();
    // Forgets what spawned processes added, their variable indices included: only static
    // variables may be made while no dynamic one exists, and they reuse those indices.
    void clearDynamic();
    // Zeroes the simulation statistics of locations and edges.
    void resetStatistics();

    // Printing: the variable listing of the compile dump and the texts of a state.
    void printVariables(std::ostream& os) const;
    // "( " then "process.location " per shown slot, then ")"; a null mask shows every slot.
    void printLocations(const DiscreteState& state, std::ostream& os, const char* mask) const;
    // name=value of the state variables whose names do not start with "#".
    void printValues(const DiscreteState& state, std::ostream& os) const;
    void printState(const DiscreteState& state, std::ostream& os, const char* mask) const;

    // The free symbolic states, the last released last (SymbolicState::allocate takes from
    // the end).
    const std::vector<SymbolicState*>& pooledStates() const { return statePool; }

private:
    // SymbolicState::allocate and release take states from the pool and give them back.
    friend class SymbolicState;

    // Free symbolic states for reuse, used as a stack.
    // A vector keeps its capacity: a deque would free and allocate blocks as a search
    // takes and returns states around a block boundary.
    std::vector<SymbolicState*> statePool;
    // Every symbolic state allocated for this system and not deleted, pooled or in use: a
    // search that a run-time error of the model ends may leave states in flight between its
    // stages, and they go with the system rather than leak.
    std::vector<SymbolicState*> allocatedStates;
    // checkInvariants; with usePlain, plain invariants apply their precompiled constraints;
    // with entryOnly, only the invariants that must hold on entry are evaluated.
    bool invariantsHold(EvaluationContext& ctx, uint32_t* failing, bool usePlain, bool entryOnly = false);
    // Removes every index >= n from variableIndices, clockIndices and locationIndices.
    void dropIndicesFrom(uint64_t n);
    // The next integer or double slot by the numbering rule above.
    uint64_t takeIntSlot(bool dynamic);
    uint64_t takeDoubleSlot(bool dynamic);
    // A pooled state is as large as the state was when it was released: a new state
    // variable, clock or process makes the pool's states stale, so it is emptied.
    void layoutChanged() { clearStatePool(); }
    Layout layout_;
    Features features_;
    DynamicParts dynamic_;
    Hooks hooks_;
    bool initialised_ = false;
    // The integers of the state before a step with simultaneous updates (applyUpdates), at
    // least intSlots long once used.
    std::vector<int32_t> updateBuffer;
    std::shared_ptr<Variable> depth;
    std::shared_ptr<Variable> distance;
    // The block that takes the next cells, while one is open.
    std::shared_ptr<CellBlock> openBlock;
    std::size_t openBlockCapacity = 0;
    std::size_t openBlockStride = 1;
    // The owners of the static variables, by ascending first index: one per variable made
    // alone, and one per block.
    struct Owner
    {
        size_t first;
        std::shared_ptr<void> owner;
    };
    std::vector<Owner> owners;
    // The owner of the static variable at the index (index < variables.size()).
    const std::shared_ptr<void>& ownerOf(size_t index) const;
    // Lists v in the state-variable lists, registers it and records its value index.
    template <class StaticKind>
    std::shared_ptr<Variable> addStateVariable(std::shared_ptr<Variable> v, bool dynamic, StaticKind& staticKind,
                                               std::vector<Variable*>& dynamicKind);
};
