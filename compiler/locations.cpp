// Location compilation: the Location of one location of the process being compiled, with
// its invariant as a clock-constraint formula (rate equations in it are recorded on the
// location), its exponential rate, its cost rate and its LocationVariable.
#include "compiler/compiler.h"

#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "modeldoc/template.h"
#include "vm/program.h"

namespace {

// Clears the compiler's current location on every exit.
class CurrentLocation
{
public:
    CurrentLocation(Location*& current, Location* location) : current(current) { current = location; }
    ~CurrentLocation() { current = nullptr; }
    CurrentLocation(const CurrentLocation&) = delete;
    CurrentLocation& operator=(const CurrentLocation&) = delete;

private:
    Location*& current;
};

}  // namespace

void Compiler::compileLocation(Symbol& s, bool dynamic, Process& process)
{
    const auto* record = static_cast<const QORL::location_t*>(s.data);
    if (record == nullptr) {
        throw Bug("Location " + s.name + " without record");
    }
    const QORL::position_t position = s.symbol.getPosition();
    Location* location = system->compilerLayout().locations.add(
        process.number, record->nr, s.name, &position, s.type.is(QORL::COMMITTED), s.type.is(QORL::URGENT), dynamic);
    const CurrentLocation current(currentLocation, location);

    const QORL::expression_t invariant =
        record->invariant.empty() ? QORL::expression_t::createConstant(1, QORL::position_t{}) : record->invariant;
    location->setInvariant(compileFormula(invariant, nullptr), record->invariant);
    system->compilerFeatures().entryInvariants = system->features().entryInvariants || location->invariantOnEntry();
    if (!record->exponentialRate.empty()) {
        location->setExponentialRate(compileStateExpression(record->exponentialRate, true), record->exponentialRate);
    }
    if (record->costRate.empty()) {
        location->setCostRate(getConstantExpression(0));
    } else {
        location->setCostRate(compileStateExpression(record->costRate, false));
        if (record->costRate.usesFP()) {
            // Symbolic methods cannot follow a cost that grows at a double rate.
            system->compilerFeatures().fpClocks = true;
        }
    }
    system->makeLocationVariable(static_cast<uint64_t>(process.number), location, dynamic);
    process.setLocation(record->nr, location);
    if (dumpRecords != nullptr) {
        // The invariant once more, so that the dump can show where its code starts.
        const uint32_t address = static_cast<uint32_t>(program->label());
        compileFormula(invariant, nullptr);
        dumpRecords->locations << static_cast<int32_t>(system->layout().variables.size()) - 1 << ':'
                               << static_cast<uint32_t>(process.number) << ':' << address << '\n';
    }
}
