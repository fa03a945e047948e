// Fischer's mutual-exclusion protocol for N processes as a model document (XML), for the
// benchmarks of the symbolic engine. The classic form, one clock per process and one shared
// lock variable:
//   A -(id == 0; x = 0)-> req, invariant x <= K
//   req -(x <= K; x = 0, id = pid)-> wait
//   wait -(id == pid && x > K)-> cs -(id = 0)-> A
//   wait -(id == 0; x = 0)-> req
// with one query, mutual exclusion. The benchmarks use K = 10 and N = 6..9.
//
// The scalarset variant gives the processes the values of a scalarset instead of ids 1..N;
// since no value can stand for "free", a flag says whether the lock is taken and the lock
// keeps the last writer:
//   A -(!set; x = 0)-> req -(x <= K; x = 0, id = pid, set = true)-> wait
//   wait -(set && id == pid && x > K)-> cs -(set = false)-> A
//   wait -(!set; x = 0)-> req
#pragma once

#include <string>

namespace bench_models {

namespace detail {

// What differs between the variants: the global declarations and the texts (XML-escaped) of
// the lock tests and updates.
struct FischerLock
{
    std::string declarations;
    const char* free;
    const char* claim;
    const char* owned;
    const char* release;
};

inline std::string fischerXml(int processes, int k, const FischerLock& lock)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
<declaration>const int N = )" +
           std::to_string(processes) + ";\n" + lock.declarations + R"(</declaration>
<template>
<name>P</name>
<parameter>const id_t pid</parameter>
<declaration>clock x;
const int k = )" +
           std::to_string(k) + R"(;</declaration>
<location id="A"><name>A</name></location>
<location id="req"><name>req</name><label kind="invariant">x &lt;= k</label></location>
<location id="wait"><name>wait</name></location>
<location id="cs"><name>cs</name></location>
<init ref="A"/>
<transition><source ref="A"/><target ref="req"/>
<label kind="guard">)" +
           lock.free + R"(</label><label kind="assignment">x = 0</label></transition>
<transition><source ref="req"/><target ref="wait"/>
<label kind="guard">x &lt;= k</label><label kind="assignment">x = 0, )" +
           lock.claim + R"(</label></transition>
<transition><source ref="wait"/><target ref="cs"/>
<label kind="guard">)" +
           lock.owned + R"( &amp;&amp; x &gt; k</label></transition>
<transition><source ref="cs"/><target ref="A"/>
<label kind="assignment">)" +
           lock.release + R"(</label></transition>
<transition><source ref="wait"/><target ref="req"/>
<label kind="guard">)" +
           lock.free + R"(</label><label kind="assignment">x = 0</label></transition>
</template>
<system>system P;</system>
<queries>
<query><formula>A[] forall (i : id_t) forall (j : id_t) P(i).cs &amp;&amp; P(j).cs imply i == j</formula></query>
</queries>
</nta>
)";
}

}  // namespace detail

inline std::string fischerModelXml(int processes, int k = 10)
{
    return detail::fischerXml(processes, k,
                              {"typedef int[1,N] id_t;\nint id;", "id == 0", "id = pid", "id == pid", "id = 0"});
}

inline std::string fischerScalarsetModelXml(int processes, int k = 10)
{
    return detail::fischerXml(processes, k,
                              {"typedef scalar[N] id_t;\nbool set;\nid_t id;", "!set", "id = pid, set = true",
                               "set &amp;&amp; id == pid", "set = false"});
}

}  // namespace bench_models
