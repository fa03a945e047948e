// The last builder level: a whole model into a Document.
//
// DocumentBuilder decides where declarations go (the open template's block, else the global
// block), and builds templates, locations, branchpoints and edges (document_builder.cpp), the
// instantiations, the system line and priorities (instantiation_building.cpp), live sequence
// charts (lsc_building.cpp), and gantt charts, progress measures and update hooks
// (gantt_progress_updates.cpp), and the options and queries of an XML model (query_records.cpp).
//
// The records it keeps pointers to (templates, edges, chart elements) never move: the document
// keeps them in lists and deques. An edge whose source or target did not resolve is not added;
// its labels are then dropped silently, while a label outside any edge is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/document.h"
#include "modeldoc/query.h"
#include "modeldoc/template.h"
#include "parser/builder/statement_builder.h"

namespace QORL {

class DocumentBuilder : public StatementBuilder
{
public:
    DocumentBuilder(Document& document, std::vector<std::filesystem::path> libraryPaths);
    ~DocumentBuilder() override;

    // ---- Declaration hooks ----
    /// Into the open function's innermost scope, else into currentDeclarations().
    variable_t* addVariable(type_t type, const std::string& name, expression_t initialiser,
                            position_t position) override;
    bool addFunction(type_t type, const std::string& name, position_t position) override;

    /// The block that receives declarations: the open template's, else the global one.
    declarations_t& currentDeclarations();

    // ---- Templates, locations and edges (document_builder.cpp) ----
    void lscProcBegin(const char* name, bool isTimedAutomaton, const std::string& chartType,
                      const std::string& chartMode) override;
    void procEnd() override;
    void declDynamicTemplate(const std::string& templateName) override;
    void procState(const char* name, bool hasInvariant, bool hasExponentialRate) override;
    void procStateCommit(const char* name) override;
    void procStateUrgent(const char* name) override;
    void procStateInit(const char* name) override;
    void procBranchpoint(const char* name) override;
    void procEdgeBegin(const char* source, const char* target, bool controllable, const char* action) override;
    void procEdgeEnd(const char* source, const char* target) override;
    void procSelect(const char* name) override;
    void procGuard() override;
    void procSync(int direction) override;
    void procUpdate() override;
    void procProb() override;
    void documentEnd() override;

    // ---- Instantiations, system line and priorities (instantiation_building.cpp) ----
    void instantiationBegin(const char* name, std::size_t parameters, const char* templateName) override;
    void instantiationEnd(const char* name, std::size_t parameters, const char* templateName,
                          std::size_t arguments) override;
    void process(const char* name) override;
    void processListEnd() override;
    void incProcPriority() override;
    void procPriority(const std::string& processName) override;
    void beginChanPriority() override;
    void addChanPriority(char separator) override;
    void defaultChanPriority() override;

    // ---- Live sequence charts (lsc_building.cpp) ----
    void hasPrechart(bool prechart) override;
    void procInstanceLine() override;
    void instanceName(const char* name, bool hasArguments) override;
    void instanceNameBegin(const char* name) override;
    void instancNameEnd(const char* name, std::size_t arguments) override;
    void procMessage(const char* source, const char* target, int location, bool inPrechart) override;
    void procMessage(int direction) override;
    void procCondition(const std::vector<std::string>& anchors, int location, bool inPrechart, bool hot) override;
    void procCondition() override;
    void procLscUpdate(const char* anchor, int location, bool inPrechart) override;
    void procLscUpdate() override;

    // ---- Gantt charts, progress measures and update hooks (gantt_progress_updates.cpp) ----
    void beforeUpdate() override;
    void afterUpdate() override;
    void declProgress(bool hasGuard) override;
    void ganttDeclStart(const char* name) override;
    void ganttDeclSelect(const char* name) override;
    void ganttDeclEnd() override;
    void ganttStart() override;
    void ganttEntrySelect(const char* name) override;
    void ganttEntryEnd() override;

    // ---- Options and queries of an XML model (query_records.cpp) ----
    void modelOption(const char* key, const char* value) override;
    void queryBegin() override;
    void queryFormula(const char* formula, const char* location) override;
    void queryComment(const char* comment) override;
    void queryOption(const char* key, const char* value) override;
    void expectationBegin() override;
    void expectationEnd() override;
    void expectationValue(const char* outcome, const char* type, const char* value) override;
    void expectResource(const char* name, const char* value, const char* unit) override;
    void queryResultsBegin() override;
    void queryResultsEnd() override;
    void queryEnd() override;

    /// Declares a select variable of the type on top of the type stack, as a constant, in the
    /// frame: an edge's select, or a gantt chart's or entry's.
    void addSelectSymbol(const std::string& name, frame_t frame, position_t position);

protected:
    std::int32_t currentProcPriority = 0;               ///< level of the processes of the system line
    edge_t* currentEdge = nullptr;                      ///< the open edge; null outside a successful one
    std::unique_ptr<gantt_t> currentGantt;              ///< the gantt chart being declared
    condition_t* currentCondition = nullptr;            ///< the chart condition added last
    update_t* currentUpdate = nullptr;                  ///< the chart update added last
    message_t* currentMessage = nullptr;                ///< the chart message added last
    instance_line_t* currentInstanceLine = nullptr;     ///< the chart instance line added last
    std::unique_ptr<query_t> currentQuery;              ///< between queryBegin and queryEnd
    std::unique_ptr<expectation_t> currentExpectation;  ///< between expectationBegin and expectationEnd
    /// Between the begin and end of an edge that could not be made: its labels are dropped
    /// silently (a label while no edge is current is reported instead).
    bool edgeFailed = false;
    frame_t edgeFrame;                   ///< the scope procEdgeBegin pushed, also for an edge that failed
    std::size_t templateFrameDepth = 0;  ///< size of the scope stack before the open template's

    /// The open template; TypeException when none is open.
    template_t& openTemplate();
    /// Marks the location committed or urgent (the prefix), unless it is already the other.
    void markLocation(const char* name, kind_t prefix, kind_t conflicting);
    /// For an edge label: true when it goes into currentEdge; false when the operand is to be
    /// dropped (the edge failed, or there is no current edge, which is reported).
    bool labelTarget();
    /// The restricted symbols that arguments bound to restricted parameters bring along.
    static void restrictArguments(const instance_t& source, instance_t& target,
                                  const std::vector<expression_t>& arguments);
    /// Takes n expressions off the expression stack, in source order (the last was on top).
    std::vector<expression_t> takeArguments(std::size_t n);

    /// The arguments of an instantiation ("P(int i) = T(i, 2)") or of an instance line's name
    /// ("T(2)") with what they are bound to.
    struct BoundArguments
    {
        symbol_t source;                   ///< the template (or instance); empty when nothing is bound
        frame_t parameters;                ///< the scope openArgumentScope opened, with its parameters
        std::vector<expression_t> values;  ///< the arguments in source order
    };
    /// Moves the parameters declared so far into a new innermost scope, where the arguments
    /// that follow see them.
    void openArgumentScope();
    /// Closes that scope and takes the n arguments off the expression stack. When the name is
    /// no template (of kind INSTANCE, or also LSC_INSTANCE when charts are accepted), or when n
    /// is not its number of free parameters (reported), the arguments are dropped and the
    /// result's source is empty.
    BoundArguments closeArgumentScope(const char* templateName, std::size_t n, bool acceptCharts);
};

}  // namespace QORL
