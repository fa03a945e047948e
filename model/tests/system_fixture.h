// A small system built by hand through the factories, in the order the model compiler
// builds one, for the tests of this folder and of the subsystems above it until the
// compiler can build systems from model texts:
//   clocks "#t(0)" (0), "#time" (1), x (2); int v in [0, 10] starting at 2; bool array
//   b[0..2] = {1, 0, 1}; double d = 1.5; meta m in [0, 100];
//   an urgent binary channel c (id 1) and a broadcast channel go (id 2);
//   process P with locations A (initial) and B (committed), process Q with location C;
//   every location has the invariant 1, as the compiler stores for "no invariant".
#pragma once

#include "model/basic_expressions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace model_testing {

struct HandBuiltSystem
{
    std::shared_ptr<System> system;
    ClockVariable* x = nullptr;
    Variable* v = nullptr;
    std::vector<std::shared_ptr<Variable>> b;
    Variable* d = nullptr;
    Variable* m = nullptr;
    std::shared_ptr<Process> p;
    std::shared_ptr<Process> q;
    Location* a = nullptr;
    Location* bLocation = nullptr;
    Location* c = nullptr;
};

inline Location* addLocation(System& system, Process& process, int32_t number, const char* name, bool committed = false,
                             bool urgent = false)
{
    Location* location = system.compilerLayout().locations.add(process.number == INT_MAX ? 0 : process.number, number,
                                                               name, nullptr, committed, urgent, false);
    location->setInvariant(std::make_shared<Constant>(1), QORL::expression_t());
    location->setCostRate(std::make_shared<Constant>(0));
    process.setLocation(number, location);
    return location;
}

inline HandBuiltSystem buildHandBuiltSystem()
{
    HandBuiltSystem h;
    h.system = std::make_shared<System>();
    System& s = *h.system;
    s.setClockLimit(0);
    s.makeClockVariable("#t(0)", false, false, 0.0);
    s.makeClockVariable("#time", false, false, 0.0);
    h.x = static_cast<ClockVariable*>(s.makeClockVariable("x", false, false, 0.0).get());
    h.v = s.makeStateVariable("v", 0, 10, 2, false).get();
    h.b = s.makeBoolArray("b", 0, {true, false, true});
    h.d = s.makeFPVariable("d", false, 1.5).get();
    h.m = s.makeStateMetaVariable("m", 0, 100, 0).get();
    s.addChannel(true, false, "c");
    s.addChannel(false, true, "go");

    s.reserveLocations(3);
    h.p = std::make_shared<Process>("P", "T", 2);
    h.q = std::make_shared<Process>("Q", "U", 1);
    s.addProcess(h.p, false);
    s.addProcess(h.q, false);
    h.a = addLocation(s, *h.p, 0, "A");
    h.bLocation = addLocation(s, *h.p, 1, "B", true);
    h.c = addLocation(s, *h.q, 0, "C");
    h.p->initialLocation = h.a;
    h.q->initialLocation = h.c;
    s.makeLocationVariable(0, h.a, false);
    s.makeLocationVariable(0, h.bLocation, false);
    s.makeLocationVariable(1, h.c, false);
    return h;
}

// One unregistered variable of each kind, with the name of its class, in the order of the
// kind codes; the location variable stands for location A of a hand-built system.
struct OneOfEachKind
{
    HandBuiltSystem h = buildHandBuiltSystem();
    ConstantVariable k{1, false};
    ConstantFPVariable kf{1.0};
    ClockVariable c{"c", 1, 0.0};
    StateVariable s{"s", 0, 1, 0, 0};
    StateMetaVariable sm{"sm", 0, 1, 0, 0};
    StateBitVariable sb{"sb", 0, 0, 0};
    StateMetaBitVariable smb{"smb", 0, 0, 0};
    FPVariable f{"f", 0, 0.0};
    LocationVariable l{0, h.a};
    SystemMetaVariable m{"m", true, 0, 1, 0};
    SystemMetaFPVariable mf{"mf", true, 0.0};

    std::vector<std::pair<std::string, Variable*>> all()
    {
        return {{"ConstantVariable", &k},       {"ConstantFPVariable", &kf},  {"ClockVariable", &c},
                {"StateVariable", &s},          {"StateMetaVariable", &sm},   {"StateBitVariable", &sb},
                {"StateMetaBitVariable", &smb}, {"FPVariable", &f},           {"LocationVariable", &l},
                {"SystemMetaVariable", &m},     {"SystemMetaFPVariable", &mf}};
    }
};

}  // namespace model_testing
