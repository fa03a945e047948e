// CSMA/CD for N stations on one bus as a model document (XML), for the benchmarks of the
// symbolic engine: the protocol of tests/models/csma_cd.xml with the number of stations as a
// parameter, sigma = 26 and lambda = 808. One clock per station and one for the bus:
//   Station: wait -(begin!; x = 0)-> transm, invariant x <= lambda
//            transm -(x == lambda; end!; x = 0)-> wait
//            transm, wait -(cd?; x = 0)-> retry, invariant x < 2 sigma; wait -(busy?; x = 0)-> retry
//            retry -(begin!; x = 0)-> transm; retry -(busy? or cd?; x = 0)-> retry
//   Bus:     idle -(begin?; y = 0)-> active -(end?; y = 0)-> idle
//            active -(y >= sigma; busy!)-> active
//            active -(y < sigma; begin?; y = 0)-> collision, invariant y < sigma
//            collision -(cd!, a broadcast; y = 0)-> idle
// with one query that holds, a bus that is idle has no sender (the whole state space is
// explored). Under lower/upper extrapolation the state space grows about 2.5 times per
// station; without it (deadlock queries) the clocks of retrying stations keep their order
// and it grows much faster.
#pragma once

#include <string>

namespace bench_models {

inline constexpr const char* CSMA_CD_IDLE_BUS = "A[] Bus.idle imply forall (i : id_t) !Station(i).transm";

inline std::string csmaCdModelXml(int stations)
{
    auto edge = [](const char* source, const char* target, const char* guard, const char* sync, const char* update) {
        std::string text = std::string("<transition><source ref=\"") + source + "\"/><target ref=\"" + target + "\"/>";
        if (*guard != '\0') text += std::string("<label kind=\"guard\">") + guard + "</label>";
        text += std::string("<label kind=\"synchronisation\">") + sync + "</label>";
        if (*update != '\0') text += std::string("<label kind=\"assignment\">") + update + "</label>";
        return text + "</transition>\n";
    };
    return R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
<declaration>const int N = )" +
           std::to_string(stations) + R"(;
const int lambda = 808;
const int sigma = 26;
typedef int[0,N-1] id_t;
chan begin, end, busy;
broadcast chan cd;</declaration>
<template>
<name>Station</name>
<parameter>const id_t id</parameter>
<declaration>clock x;</declaration>
<location id="wait"><name>wait</name></location>
<location id="transm"><name>transm</name><label kind="invariant">x &lt;= lambda</label></location>
<location id="retry"><name>retry</name><label kind="invariant">x &lt; 2 * sigma</label></location>
<init ref="wait"/>
)" + edge("wait", "transm", "", "begin!", "x = 0") +
           edge("transm", "wait", "x == lambda", "end!", "x = 0") + edge("transm", "retry", "", "cd?", "x = 0") +
           edge("wait", "retry", "", "busy?", "x = 0") + edge("wait", "retry", "", "cd?", "x = 0") +
           edge("retry", "transm", "", "begin!", "x = 0") + edge("retry", "retry", "", "busy?", "x = 0") +
           edge("retry", "retry", "", "cd?", "x = 0") + R"(</template>
<template>
<name>Bus</name>
<declaration>clock y;</declaration>
<location id="idle"><name>idle</name></location>
<location id="active"><name>active</name></location>
<location id="collision"><name>collision</name><label kind="invariant">y &lt; sigma</label></location>
<init ref="idle"/>
)" + edge("idle", "active", "", "begin?", "y = 0") +
           edge("active", "idle", "", "end?", "y = 0") + edge("active", "active", "y &gt;= sigma", "busy!", "") +
           edge("active", "collision", "y &lt; sigma", "begin?", "y = 0") +
           edge("collision", "idle", "", "cd!", "y = 0") + R"(</template>
<system>system Station, Bus;</system>
</nta>
)";
}

}  // namespace bench_models
