// A model in an engine session of its own, as the law tests between the engines ask it
// (engine_laws.h, explorer_laws_test.cpp): queries with a time limit, their answers
// as a status letter and texts, and the values of a sup answer.
#pragma once

#include "checker/model_checker.h"
#include "modeldoc/document.h"
#include "server/engine_session.h"
#include "server/progress.h"
#include "server/tests/engine_session_access.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace law_session {

// The number in the environment variable, or otherwise when it is unset or not positive.
inline unsigned numberFrom(const char* variable, unsigned otherwise)
{
    const char* text = std::getenv(variable);
    if (text == nullptr) return otherwise;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<unsigned>(value) : otherwise;
}

// Interrupts a query once its time is up: the job's clock runs twenty times faster than the
// wall clock, so it reports every 50 ms.
class Deadline : public progress_listener
{
public:
    std::chrono::steady_clock::time_point end;
    bool passed = false;
    bool on_progress(const progress_info&) override
    {
        passed = passed || std::chrono::steady_clock::now() > end;
        return passed;
    }
};

struct Answer
{
    char letter = '?';  // the status letter; 'E' also for an exception, 'L' out of time
    std::string text;   // the result text, or the error
    std::string message;
    protocol::Result result;
};

class Session
{
public:
    explicit Session(const std::string& xml, const std::string& options = "")
    {
        if (!options.empty()) session.reset_options(options);
        const QORL::Document& document = session.new_system(xml);
        for (const QORL::error_t& error : document.errors) errors += error.message + " (" + error.context + ")\n";
        const auto start = std::chrono::system_clock::now();
        engine_session_access::clock(session) = [start] {
            return start + (std::chrono::system_clock::now() - start) * 20;
        };
        engine_session_access::listener(session) = &deadline;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool loaded() const { return errors.empty() && session.has_model_checker(); }
    System& system() { return *session.model_checker().getSystem(); }

    Answer check(const std::string& query, double seconds = 60)
    {
        if (std::getenv("TOLMAR_LAW_TRACE") != nullptr) std::cerr << query << std::endl;
        deadline.end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        deadline.passed = false;
        Answer answer;
        try {
            answer.result = session.check_query(query);
        } catch (const std::exception& e) {
            answer.letter = deadline.passed ? 'L' : 'E';
            answer.text = e.what();
            return answer;
        }
        if (deadline.passed) {
            answer.letter = 'L';
        } else if (const auto* symbolic = std::get_if<protocol::SymResult>(&answer.result)) {
            answer.letter = "TFMNEI"[symbolic->status];
            answer.text = symbolic->result;
            answer.message = symbolic->message;
        } else if (const auto* statistical = std::get_if<protocol::SMCResult>(&answer.result)) {
            answer.letter = "TFMNEI"[statistical->status];
            answer.text = statistical->result;
        } else {
            answer.letter = 'E';
            answer.text = std::get<protocol::ErrorResult>(answer.result).error.msg;
        }
        return answer;
    }

    std::string errors;
    Deadline deadline;
    engine_session session;
};

// The values of a sup answer, infinity for ∞: its result ("3"), or for several values the first
// line of its message ("sup: 1, 0, ∞:"), which lists them all.
inline std::vector<double> supValues(const Answer& answer)
{
    std::string text = answer.text;
    if (!answer.message.empty()) {
        text = answer.message.substr(0, answer.message.find('\n'));
        text = text.substr(text.find(':') + 1);
        if (!text.empty() && text.back() == ':') text.pop_back();
    }
    std::vector<double> values;
    std::istringstream in(text);
    std::string word;
    while (std::getline(in, word, ',')) {
        word.erase(0, word.find_first_not_of(' '));
        values.push_back(word.rfind("\u221e", 0) == 0 ? std::numeric_limits<double>::infinity()
                                                      : std::strtod(word.c_str(), nullptr));
    }
    return values;
}

}  // namespace law_session
