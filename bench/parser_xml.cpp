// Reading generated XML models of growing size (about 1 MB to 50 MB) with the XML model reader.
//
// The models hold many templates, each with its declarations, locations with invariants, edges
// with guard, synchronisation and update labels, and one query per template. The BM_ReadXml*
// benchmarks answer every event without doing anything, so their figures are those of libxml2's
// pull reader, the element rules and the grammar. The BM_LoadXml* benchmarks build the real
// document and type-check it (loadXmlModelBuffer); their "peak_bytes_per_input_byte" counter is
// the most heap the load held at once, over the size of the text. Time and memory should grow
// linearly with the document (the complexity fit reports the time).
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/null_builder.h"
#include "modeldoc/document.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/xml/reader.h"
#include "typecheck/model_loading.h"

// Heap accounting for the peak counters: every allocation of this executable carries a small
// header with its size, so that the live and the peak byte counts are exact.
namespace parser_xml {
namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* countedAllocate(std::size_t size)
{
    void* block = std::malloc(size + HEADER);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::int64_t live = liveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                              static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(block) + HEADER;
}

void countedRelease(void* pointer) noexcept
{
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - HEADER;
    liveBytes.fetch_sub(static_cast<std::int64_t>(*static_cast<std::size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace
}  // namespace parser_xml

void* operator new(std::size_t size)
{
    return parser_xml::countedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return parser_xml::countedAllocate(size);
}
void operator delete(void* pointer) noexcept
{
    parser_xml::countedRelease(pointer);
}
void operator delete[](void* pointer) noexcept
{
    parser_xml::countedRelease(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    parser_xml::countedRelease(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    parser_xml::countedRelease(pointer);
}

namespace parser_xml {
namespace {

using bench::NullBuilder;

// One template with `locations` locations in a ring, each edge guarded, synchronising and
// updating, plus a query about it.
void appendTemplate(std::string& xml, std::string& queries, std::int64_t t, int locations)
{
    const std::string name = "P" + std::to_string(t);
    xml += "\t<template>\n\t\t<name x=\"0\" y=\"0\">" + name + "</name>\n";
    xml += "\t\t<parameter>const int id</parameter>\n";
    xml += "\t\t<declaration>clock x;\nint[0,10] n = 0;\nbool done[4];</declaration>\n";
    for (int l = 0; l < locations; ++l) {
        const std::string id = "id" + std::to_string(t) + "_" + std::to_string(l);
        xml += "\t\t<location id=\"" + id + "\" x=\"" + std::to_string(l * 64) + "\" y=\"0\">\n";
        xml += "\t\t\t<name x=\"0\" y=\"-32\">L" + std::to_string(l) + "</name>\n";
        xml += "\t\t\t<label kind=\"invariant\" x=\"0\" y=\"16\">x &lt;= " + std::to_string(l + 5) + "</label>\n";
        if (l % 5 == 4) xml += "\t\t\t<committed/>\n";
        xml += "\t\t</location>\n";
    }
    xml += "\t\t<init ref=\"id" + std::to_string(t) + "_0\"/>\n";
    for (int l = 0; l < locations; ++l) {
        const std::string source = "id" + std::to_string(t) + "_" + std::to_string(l);
        const std::string target = "id" + std::to_string(t) + "_" + std::to_string((l + 1) % locations);
        xml += "\t\t<transition>\n\t\t\t<source ref=\"" + source + "\"/>\n\t\t\t<target ref=\"" + target + "\"/>\n";
        xml += "\t\t\t<label kind=\"guard\" x=\"8\" y=\"8\">x &gt;= " + std::to_string(l % 3) +
               " &amp;&amp; n &lt; 10 &amp;&amp; !done[id % 4]</label>\n";
        xml += "\t\t\t<label kind=\"synchronisation\" x=\"8\" y=\"24\">c[id % 8]" + std::string(l % 2 ? "!" : "?") +
               "</label>\n";
        xml +=
            "\t\t\t<label kind=\"assignment\" x=\"8\" y=\"40\">x = 0, n = (n + 1) % 10, total = total + id</label>\n";
        xml += "\t\t\t<nail x=\"16\" y=\"16\"/>\n\t\t</transition>\n";
    }
    xml += "\t</template>\n";
    queries += "\t\t<query>\n\t\t\t<formula>A[] " + name + ".L0 imply " + name +
               ".x &lt;= 5</formula>\n\t\t\t<comment>generated</comment>\n\t\t</query>\n";
}

// A model of roughly `bytes` bytes: templates until the size is reached, one instance of each.
std::string generatedModel(std::int64_t bytes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nta>\n\t<declaration>";
    xml += "chan c[8];\nint total;\nconst int LIMIT = 100;\n</declaration>\n";
    std::string queries = "\t<queries>\n";
    std::string instances;
    std::string processes = "system ";
    for (std::int64_t t = 0; static_cast<std::int64_t>(xml.size() + queries.size() + instances.size()) < bytes; ++t) {
        appendTemplate(xml, queries, t, 12);
        const std::string index = std::to_string(t);
        instances += "IP" + index + " = P" + index + "(" + std::to_string(t % 100) + ");\n";
        processes += (t == 0 ? "IP" : ", IP") + index;
    }
    xml += "\t<system>" + instances + processes + ";</system>\n" + queries + "\t</queries>\n</nta>\n";
    return xml;
}

// A model whose global declaration alone is roughly `bytes` bytes: one large text node, then a
// template of one location and its one process.
std::string modelWithLargeDeclaration(std::int64_t bytes)
{
    std::string xml = "<nta>\n\t<declaration>";
    for (std::int64_t i = 0; static_cast<std::int64_t>(xml.size()) < bytes; ++i) {
        const std::string id = std::to_string(i);
        xml += "int v" + id + " = " + id + " % 7;\nbool b" + id + "[2] = {true, false}; // flags &amp; more\n";
    }
    xml += "</declaration>\n\t<template>\n\t\t<name>T</name>\n\t\t<location id=\"l0\"/>\n"
           "\t\t<init ref=\"l0\"/>\n\t</template>\n\t<system>system T;</system>\n</nta>\n";
    return xml;
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Reads the model once per iteration with `read` (the reader's call on the builder it is given)
// and reports the bytes of the text read; a model the reader finds fault with is skipped.
template <typename Read>
void readXmlModel(benchmark::State& state, const std::string& xml, Read read)
{
    NullBuilder builder;
    try {
        for (auto _ : state) {
            const int result = read(builder);
            benchmark::DoNotOptimize(result);
        }
    } catch (const QORL::NotSupportedException& error) {
        state.SkipWithError(error.what());
    }
    if (builder.errors != 0 || builder.warnings != 0) state.SkipWithError("the generated model has errors");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.SetComplexityN(static_cast<std::int64_t>(xml.size()));
}

void BM_ReadXmlModelFromMemory(benchmark::State& state)
{
    const std::string xml = generatedModel(state.range(0) << 20);
    readXmlModel(state, xml,
                 [&](NullBuilder& builder) { return QORL::readXmlModelBuffer(xml.c_str(), &builder, true); });
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReadXmlModelFromMemory)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ReadXmlModelWithLargeDeclaration(benchmark::State& state)
{
    const std::string xml = modelWithLargeDeclaration(state.range(0) << 20);
    readXmlModel(state, xml,
                 [&](NullBuilder& builder) { return QORL::readXmlModelBuffer(xml.c_str(), &builder, true); });
}
BENCHMARK(BM_ReadXmlModelWithLargeDeclaration)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ReadXmlModelFromFile(benchmark::State& state)
{
    const std::string xml = generatedModel(state.range(0) << 20);
    char path[] = "/tmp/tolmar_bench_model_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, xml.data(), xml.size()) != static_cast<ssize_t>(xml.size())) {
        state.SkipWithError("cannot write the generated model");
        return;
    }
    close(fd);
    readXmlModel(state, xml, [&](NullBuilder& builder) { return QORL::readXmlModelFile(path, &builder, true); });
    std::remove(path);
}
BENCHMARK(BM_ReadXmlModelFromFile)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Loads the model into a fresh document per iteration with the real builder and type checker;
// reports the largest heap the loading held beyond what was live before it, per input byte.
void loadXmlModel(benchmark::State& state, const std::string& xml)
{
    std::int64_t peak = 0;
    bool failed = false;
    for (auto _ : state) {
        const std::int64_t before = liveBytes.load(std::memory_order_relaxed);
        peakBytes.store(before, std::memory_order_relaxed);
        {
            QORL::Document doc;
            const int result = QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {});
            failed = failed || result != 0 || doc.hasErrors() || !doc.warnings.empty();
            benchmark::DoNotOptimize(doc);
        }
        peak = std::max(peak, peakBytes.load(std::memory_order_relaxed) - before);
    }
    if (failed) state.SkipWithError("the generated model has errors or warnings");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.SetComplexityN(static_cast<std::int64_t>(xml.size()));
    state.counters["peak_bytes_per_input_byte"] = static_cast<double>(peak) / static_cast<double>(xml.size());
}

void BM_LoadXmlModel(benchmark::State& state)
{
    loadXmlModel(state, generatedModel(state.range(0) << 20));
}
BENCHMARK(BM_LoadXmlModel)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LoadXmlModelWithLargeDeclaration(benchmark::State& state)
{
    loadXmlModel(state, modelWithLargeDeclaration(state.range(0) << 20));
}
BENCHMARK(BM_LoadXmlModelWithLargeDeclaration)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace parser_xml
