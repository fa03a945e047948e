// Observer composition over real, checked and compiled models: a model text in the XML format
// is loaded, compiled as the model checker does (twice), and a Composer is made over it for a
// chart of the model.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "model/process.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "query/composer.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

namespace observer_test {

/// An XML model from a global declaration, templates (and charts), and a system text.
inline std::string nta(const std::string& declaration, const std::string& body, const std::string& system)
{
    return "<nta><declaration>" + declaration + "</declaration>" + body + "<system>" + system + "</system></nta>";
}

/// The text of tests/models/pingpong.xml, the shared model of the scenario queries.
inline std::string pingpong()
{
    std::ifstream in(tolmar_test::sourcePath("tests/models/pingpong.xml"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ObserverFixture : public ::testing::Test
{
protected:
    std::unique_ptr<QORL::Document> doc = std::make_unique<QORL::Document>();
    std::unique_ptr<Compiler> compiler;
    std::shared_ptr<System> system;
    std::unique_ptr<Composer> composer;

    /// Loads and compiles the model into a new document and makes a composer for the chart;
    /// throws (failing the test) when the model has errors.
    void load(const std::string& xml, const std::string& chartName)
    {
        composer.reset();
        system.reset();
        compiler.reset();
        doc = std::make_unique<QORL::Document>();
        QORL::loadXmlModelBuffer(xml.c_str(), *doc, true, {});
        if (!doc->errors.empty()) throw std::runtime_error("model does not load: " + doc->errors.front().message);
        compiler = std::make_unique<Compiler>(*doc);
        system = compileTwice();
        QORL::symbol_t chart;
        if (!doc->globals.frame.resolve(chartName, chart)) throw std::runtime_error("no chart " + chartName);
        composer =
            std::make_unique<Composer>(*doc, compiler.get(), static_cast<QORL::instance_t*>(chart.getData()), system);
    }

    /// Compiles the document as the model checker does: clock limit 0, then the clock count.
    std::shared_ptr<System> compileTwice()
    {
        const std::shared_ptr<System> first = compiler->compile(0);
        const auto clocks = static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size());
        return compiler->compile(clocks);
    }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> result;
        for (const QORL::error_t& error : doc->errors) result.push_back(error.message);
        return result;
    }

    QORL::symbol_t global(const std::string& name) const
    {
        QORL::symbol_t symbol;
        if (!doc->globals.frame.resolve(name, symbol)) throw std::runtime_error("no global " + name);
        return symbol;
    }

    QORL::template_t& templ(const std::string& name) const
    {
        for (QORL::template_t& t : doc->templates) {
            if (t.uid.getName() == name) return t;
        }
        throw std::runtime_error("no template " + name);
    }

    const QORL::instance_t& process(const std::string& name) const
    {
        for (const QORL::instance_t& p : doc->processes) {
            if (p.uid.getName() == name) return p;
        }
        throw std::runtime_error("no process " + name);
    }

    std::vector<std::string> processNames() const
    {
        std::vector<std::string> names;
        for (const QORL::instance_t& p : doc->processes) names.push_back(p.uid.getName());
        return names;
    }

    /// "source->target [guard | sync | update]" of an edge; branchpoint ends by their names.
    static std::string edgeText(const QORL::edge_t& edge)
    {
        const auto end = [](const QORL::location_t* l, const QORL::branchpoint_t* b) {
            return l != nullptr ? l->uid.getName() : b->uid.getName();
        };
        return end(edge.src, edge.srcBranchpoint) + "->" + end(edge.dst, edge.dstBranchpoint) + " [" +
               edge.guard.toString() + " | " + edge.sync.toString() + " | " + edge.assign.toString() + "]";
    }

    static std::vector<std::string> edgeTexts(const QORL::template_t& t)
    {
        std::vector<std::string> texts;
        for (const QORL::edge_t& edge : t.edges) texts.push_back(edgeText(edge));
        return texts;
    }
};

}  // namespace observer_test
