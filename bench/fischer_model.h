// Fischer's mutual-exclusion protocol for N processes as a model document (XML), for the
// benchmarks of the symbolic engine. The classic form, one clock per process and one shared
// lock variable:
//   A -(id == 0; x = 0)-> req, invariant x <= K
//   req -(x <= K; x = 0, id = pid)-> wait
//   wait -(id == pid && x > K)-> cs -(id = 0)-> A
//   wait -(id == 0; x = 0)-> req
// with one query, mutual exclusion. The benchmarks use K = 10 and N = 6..9.
#pragma once

#include <string>

namespace bench_models {

inline std::string fischerModelXml(int processes, int k = 10)
{
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
<declaration>const int N = )" + std::to_string(processes) + R"(;
typedef int[1,N] id_t;
int id;</declaration>
<template>
<name>P</name>
<parameter>const id_t pid</parameter>
<declaration>clock x;
const int k = )" + std::to_string(k) + R"(;</declaration>
<location id="A"><name>A</name></location>
<location id="req"><name>req</name><label kind="invariant">x &lt;= k</label></location>
<location id="wait"><name>wait</name></location>
<location id="cs"><name>cs</name></location>
<init ref="A"/>
<transition><source ref="A"/><target ref="req"/>
<label kind="guard">id == 0</label><label kind="assignment">x = 0</label></transition>
<transition><source ref="req"/><target ref="wait"/>
<label kind="guard">x &lt;= k</label><label kind="assignment">x = 0, id = pid</label></transition>
<transition><source ref="wait"/><target ref="cs"/>
<label kind="guard">id == pid &amp;&amp; x &gt; k</label></transition>
<transition><source ref="cs"/><target ref="A"/>
<label kind="assignment">id = 0</label></transition>
<transition><source ref="wait"/><target ref="req"/>
<label kind="guard">id == 0</label><label kind="assignment">x = 0</label></transition>
</template>
<system>system P;</system>
<queries>
<query><formula>A[] forall (i : id_t) forall (j : id_t) P(i).cs &amp;&amp; P(j).cs imply i == j</formula></query>
</queries>
</nta>
)";
    return xml;
}

}  // namespace bench_models
