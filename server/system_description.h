// The description of a freshly loaded model that answers "newXMLSystem3": the document's
// warnings and supported methods, and the names the client's editor and simulators are
// built from (variables, clocks, processes with their bound parameters, Gantt rows).
// Each writer writes fields into an object whose '{' the caller has written.
#pragma once

class json_writer;
class Process;
class System;

namespace QORL {
class Document;
}

// "warnings", "supportedMethods", "vars", "clocks", "procs", "gantt". A clock's place in
// "clocks" is the place of its value in a concrete state's clock values; clocks of
// processes spawned at run time are not listed, nor are such processes.
void write_system_description(json_writer& writer, const QORL::Document& document, const System& system);

// "name", "templ" and "args": the bindings of reference and constant parameters only, as
// {"par":name,"v":text} with the text the model compiler recorded.
void write_process(json_writer& writer, const Process& process);
