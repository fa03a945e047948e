// The compile-only dump: the compiled model as text, section by section (layout, byte code,
// processes, locations, edges, expressions), for comparing the compiler's output line by line.
// Location, edge, process and expression compilation record their lines while they work; the
// dump prints them once the whole document is compiled.
#pragma once

#include "model/expression_analyser.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <vector>

class Program;
class System;

struct CompileOnlyRecords
{
    // The lines of the "locations", "edges" and "expressions" sections.
    std::ostringstream locations;
    std::ostringstream edges;
    std::ostringstream expressions;
    // Per static process, in compilation order: the variable index of its initial location.
    std::vector<int32_t> initialLocations;
};

// The process-wide records, empty before main; filled only by compilers made while the
// compile-only flag is set, and never emptied.
CompileOnlyRecords& compileOnlyRecords();

// Every member of the set in increasing order, separated by ","; nothing for the empty set.
void printIndexList(std::ostream& os, const ExpressionAnalyser::indexrange_t& set);

// One expression line: start, reads, writes and the expression's text.
void recordExpression(CompileOnlyRecords& records, int32_t start, const ExpressionAnalyser::indexrange_t& reads,
                      const ExpressionAnalyser::indexrange_t& writes, const std::string& text);

// Writes the whole dump, doubles with 17 significant digits (the stream keeps that
// precision), flushing after every line.
void writeCompileOnlyDump(std::ostream& os, const System& system, const Program& program,
                          const CompileOnlyRecords& records);
