// Small random networks that speak the whole modelling language, for the law between the
// symbolic checker and the brute-force explorer (tests/support/brute_force_explorer.h):
// a clock array indexed by constants, by a bounded variable and by select variables, clocks
// reset inside a function through a reference parameter, a struct (of integers: the language
// takes no clock in a struct),
// templates with a clock and an integer-array reference parameter, a meta variable, committed
// and urgent locations, binary, broadcast and urgent channels with guarded receivers, integer
// arrays indexed by variables, and invariants with lower bounds (x >= c, x > c) besides upper
// ones.
//
// Every constant of a guard or invariant is at most K, clocks are only ever set to 0, and
// every update stays inside its range, so a network never meets a run-time error and its
// largest constant is K. Its locations are L0, L1, ... in processes P0, P1, ...
//
// FullNetwork::Features switches each feature on or off, so that the law can keep one out of
// its draw while a fault in it is being mended.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace tolmar_test {

class FullNetwork
{
public:
    static constexpr int K = 3;  // the largest constant of the model

    struct Features
    {
        bool clockArray = true;          // clock c[2], read and reset through constant indices
        bool variableIndexReads = true;  // c[k] read in guards and invariants (int[0,1] k)
        // c[k] = 0 and reset(c[k]): a reset through a variable index.
        bool variableIndexResets = true;
        bool selectIndices = true;  // select i : int[0,1] on edges, c[i] and a[i]
        bool references = true;     // void reset(clock &r), void bump(int[0,3] &v)
        bool structs = true;        // struct { int[0,3] v; } s (the language takes no clock in a struct)
        bool templateParameters = true;
        bool meta = true;  // meta int mm, written only: states that differ in it are one
        bool committed = true;
        bool urgentLocations = true;
        bool broadcast = true;
        bool urgentChannels = true;
        // Broadcast receivers guarded by clocks while a process may be committed.
        bool committedWithClockGuardedReceivers = true;
        // Invariants that bound a clock from below, outside the initial locations (whose
        // invariant the initial valuation would break).
        bool lowerBoundInvariants = true;
    };

    std::string xml;
    int processes = 0;
    std::vector<int> locations;         // per process
    std::vector<std::string> clocks;    // the clocks a query names
    std::vector<std::string> integers;  // the integers a query names
    std::vector<int> integerTop;        // the largest value of each

    static FullNetwork random(std::mt19937& random, const Features& features);
};

namespace full_network_parts {

// The draws that make one network, in parts. Each part draws in the order the network has
// always been drawn in, so that a seed keeps giving the network its failures were reported with.
class Draw
{
public:
    // upper: < or <=; lower: >= or >; otherwise any comparison.
    enum class Side { upper, lower, any };
    struct Channel
    {
        std::string name;
        bool broadcast;
        bool urgent;
    };

    Draw(std::mt19937& random, const FullNetwork::Features& features) : random(random), f(features) {}

    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    std::string any(const std::vector<std::string>& v)
    {
        return v[static_cast<size_t>(pick(static_cast<int>(v.size())))];
    }

    std::string bound(const std::string& clock, Side side)
    {
        const char* ops[] = {" &lt; ", " &lt;= ", " &gt;= ", " &gt; ", " == "};
        const bool upper = side == Side::upper;
        const int op = upper ? pick(2) : side == Side::lower ? 2 + pick(2) : pick(5);
        int constant = pick(FullNetwork::K + 1);
        if (upper && op == 0 && constant == 0) constant = 1;
        return clock + ops[op] + std::to_string(constant);
    }

    // The global declarations; fills in n's clocks and integers and the channels.
    std::string declarations(FullNetwork& n)
    {
        // Clocks: at most three, so that the explorer's state space stays small.
        const bool scalar = !f.clockArray || chance(50);
        std::string declarations;
        if (scalar) {
            declarations += "clock x; ";
            n.clocks.push_back("x");
        }
        if (f.clockArray) {
            declarations += "clock c[2]; ";
            n.clocks.push_back("c[0]");
            n.clocks.push_back("c[1]");
        }
        if (f.structs) {
            declarations += "typedef struct { int[0,3] v; } S; S s; ";
            n.integers.push_back("s.v");
            n.integerTop.push_back(3);
        }
        if (n.clocks.empty()) {
            declarations += "clock x; ";
            n.clocks.push_back("x");
        }
        declarations += "int[0,3] n; int[0,1] k; int[0,3] a[2]; ";
        for (const char* name : {"n", "k", "a[0]", "a[1]"}) n.integers.push_back(name);
        n.integerTop.insert(n.integerTop.end(), {3, 1, 3, 3});
        if (f.meta) declarations += "meta int[0,3] mm; ";
        channels = {{"ca", false, false}};
        if (f.broadcast) channels.push_back({"cb", true, false});
        if (f.urgentChannels) channels.push_back({"cu", false, true});
        if (f.urgentChannels && f.broadcast && chance(50)) channels.push_back({"cub", true, true});
        if (chance(40)) channels.push_back({"ce", false, false});
        for (const Channel& c : channels) {
            declarations +=
                std::string(c.urgent ? "urgent " : "") + (c.broadcast ? "broadcast " : "") + "chan " + c.name + "; ";
        }
        if (f.references)
            declarations += "void reset(clock &amp;r) { r = 0; } void bump(int[0,3] &amp;v) { v = (v + 1) % 4; } ";
        // Whether some location may be committed, and whether broadcast receivers then take clock guards.
        committed = f.committed && chance(50);
        guardedReceivers = !committed || f.committedWithClockGuardedReceivers;
        return declarations;
    }

    // The locations of process `name`, its initial one L0.
    std::string locations(const std::string& name, int count, const std::vector<std::string>& readClocks)
    {
        std::string body;
        for (int l = 0; l < count; ++l) {
            body += "<location id=\"" + name + "_" + std::to_string(l) + "\"><name>L" + std::to_string(l) + "</name>";
            std::string invariant;
            const int bounds = pick(3) == 0 ? 1 + pick(2) : 0;
            for (int b = 0; b < bounds; ++b) {
                const bool lower = f.lowerBoundInvariants && l > 0 && chance(35);
                invariant += (b == 0 ? "" : " &amp;&amp; ") + bound(any(readClocks), lower ? Side::lower : Side::upper);
            }
            if (!invariant.empty()) body += "<label kind=\"invariant\">" + invariant + "</label>";
            const int kind = pick(10);
            if (kind == 0 && committed) body += "<committed/>";
            if (kind == 1 && f.urgentLocations) body += "<urgent/>";
            body += "</location>";
        }
        return body + "<init ref=\"" + name + "_0\"/>";
    }

    // One edge of process `name`, over what the process may read, reset and write.
    std::string edge(const std::string& name, int locationCount, const std::vector<std::string>& readClocks,
                     const std::vector<std::string>& resetClocks, const std::vector<std::string>& ints)
    {
        const bool select = f.selectIndices && chance(25);
        std::vector<std::string> clocksHere = readClocks;
        std::vector<std::string> resetsHere = resetClocks;
        std::vector<std::string> intsHere = ints;
        if (select && f.clockArray) {
            clocksHere.push_back("c[i]");
            resetsHere.push_back("c[i]");
        }
        if (select) intsHere.push_back("a[i]");
        std::vector<std::string> labels;
        if (select) labels.push_back("<label kind=\"select\">i : int[0,1]</label>");
        const Channel* channel = nullptr;
        bool send = false;
        if (chance(55)) {
            channel = &channels[static_cast<size_t>(pick(static_cast<int>(channels.size())))];
            send = chance(50);
        }
        const std::string guard = this->guard(channel, send, clocksHere, intsHere);
        if (!guard.empty()) labels.push_back("<label kind=\"guard\">" + guard + "</label>");
        if (channel != nullptr)
            labels.push_back("<label kind=\"synchronisation\">" + channel->name + (send ? "!" : "?") + "</label>");
        const std::string updates = this->updates(resetsHere, intsHere);
        if (!updates.empty()) labels.push_back("<label kind=\"assignment\">" + updates + "</label>");
        std::string text = "<transition><source ref=\"" + name + "_" + std::to_string(pick(locationCount)) +
                           "\"/><target ref=\"" + name + "_" + std::to_string(pick(locationCount)) + "\"/>";
        for (const std::string& label : labels) text += label;
        return text + "</transition>";
    }

    // An edge's guard: clock bounds, an integer test, a test of k; empty for none.
    std::string guard(const Channel* channel, bool send, const std::vector<std::string>& clocksHere,
                      const std::vector<std::string>& intsHere)
    {
        std::string guard;
        auto conjoin = [&guard](const std::string& term) { guard += (guard.empty() ? "" : " &amp;&amp; ") + term; };
        // Urgent channels take no clock guard; broadcast receivers only where allowed.
        const bool clockGuard = !(channel != nullptr && channel->urgent) &&
                                !(channel != nullptr && channel->broadcast && !send && !guardedReceivers);
        if (clockGuard) {
            const int bounds = pick(3);
            for (int b = 0; b < bounds; ++b) conjoin(bound(any(clocksHere), Side::any));
        }
        if (chance(35)) {
            const char* tests[] = {" == ", " != ", " &lt; "};
            conjoin(any(intsHere) + tests[pick(3)] + std::to_string(pick(4)));
        }
        if (chance(15)) conjoin(std::string("k == ") + std::to_string(pick(2)));
        return guard;
    }

    // An edge's updates, comma-separated: a clock reset, an integer write, k, mm; empty for none.
    std::string updates(const std::vector<std::string>& resetsHere, const std::vector<std::string>& intsHere)
    {
        std::vector<std::string> updates;
        if (chance(40)) {
            const std::string clock = any(resetsHere);
            updates.push_back(f.references && chance(40) ? "reset(" + clock + ")" : clock + " = 0");
        }
        if (chance(40)) {
            const std::string target = any(intsHere);
            const int how = pick(3);
            if (how == 0) {
                updates.push_back(target + " = " + std::to_string(pick(4)));
            } else if (how == 1 && f.references) {
                updates.push_back("bump(" + target + ")");
            } else {
                updates.push_back(target + " = (" + target + " + 1) % 4");
            }
        }
        if (chance(20)) updates.push_back(chance(50) ? "k = 1 - k" : "k = " + std::to_string(pick(2)));
        if (f.meta && chance(20)) updates.push_back("mm = (mm + 1) % 4");
        std::string text;
        for (const std::string& u : updates) text += (text.empty() ? "" : ", ") + u;
        return text;
    }

    // Process p's template; its instance is added to `system`.
    std::string process(FullNetwork& n, int p, std::string& system)
    {
        const std::string name = "P" + std::to_string(p);
        const bool parameters = f.templateParameters && chance(60);
        // The clocks and integers this process names.
        std::vector<std::string> readClocks = n.clocks;
        std::vector<std::string> resetClocks = n.clocks;
        if (f.clockArray && f.variableIndexReads) readClocks.push_back("c[k]");
        if (f.clockArray && f.variableIndexResets) resetClocks.push_back("c[k]");
        std::vector<std::string> ints = {"n", "a[0]", "a[1]", "a[k]"};
        if (f.structs) ints.push_back("s.v");
        std::string head = "<template><name>T" + std::to_string(p) + "</name>";
        std::string instance = name + " = T" + std::to_string(p) + "(";
        if (parameters) {
            head += "<parameter>clock &amp;own, int[0,3] &amp;arr[2]</parameter>";
            const std::string own = any(n.clocks);
            instance += own + ", a";
            readClocks.push_back("own");
            resetClocks.push_back("own");
            ints.push_back("arr[1]");
            ints.push_back("arr[k]");
        }
        instance += ");";
        system += instance + " ";
        const int locationCount = 2 + pick(3);
        n.locations.push_back(locationCount);
        std::string body = locations(name, locationCount, readClocks);
        const int edges = 2 + pick(2 * locationCount);
        for (int e = 0; e < edges; ++e) body += edge(name, locationCount, readClocks, resetClocks, ints);
        return head + "<declaration></declaration>" + body + "</template>";
    }

private:
    std::mt19937& random;
    const FullNetwork::Features& f;
    std::vector<Channel> channels;
    bool committed = false;
    bool guardedReceivers = true;
};

}  // namespace full_network_parts

inline FullNetwork FullNetwork::random(std::mt19937& random, const Features& f)
{
    full_network_parts::Draw draw(random, f);
    FullNetwork n;
    const std::string declarations = draw.declarations(n);
    n.processes = 2 + draw.pick(2);
    std::string templates;
    std::string system;
    for (int p = 0; p < n.processes; ++p) templates += draw.process(n, p, system);
    system += "system ";
    for (int p = 0; p < n.processes; ++p) system += (p == 0 ? "P" : ", P") + std::to_string(p);
    system += ";";
    n.xml =
        "<nta><declaration>" + declarations + "</declaration>" + templates + "<system>" + system + "</system></nta>";
    return n;
}

}  // namespace tolmar_test
