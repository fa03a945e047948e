// Recognisers of the service replies whose content depends on the build and the host
// (the version text, the memory figures), shared by the unit and end-to-end tests.
#pragma once

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace reply_shapes {

// "TOLMAR version <digits and points> (rev. <no ')' or blank>), <Month> <yyyy> -- server."
inline bool is_version_text(const std::string& text)
{
    std::size_t i = 0;
    auto literal = [&](const std::string& s) {
        if (text.compare(i, s.size(), s) != 0) {
            return false;
        }
        i += s.size();
        return true;
    };
    auto run = [&](auto accept) {
        const std::size_t begin = i;
        while (i < text.size() && accept(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return i > begin;
    };
    return literal("TOLMAR version ") && run([](unsigned char c) { return std::isdigit(c) || c == '.'; }) &&
           literal(" (rev. ") && run([](unsigned char c) { return c != ')' && !std::isspace(c); }) && literal("), ") &&
           run([](unsigned char c) { return std::isupper(c); }) &&
           run([](unsigned char c) { return std::islower(c); }) && literal(" ") &&
           run([](unsigned char c) { return std::isdigit(c); }) && literal(" -- server.") && i == text.size();
}

// The quoted "info" of a getVersion reply at the start of text, up to and including the
// reply's newline; the text's length consumed goes to consumed.
inline std::optional<std::string> version_reply(const std::string& text, std::size_t& consumed)
{
    const std::string head = "{\"res\":\"ok\",\"info\":\"";
    const std::string tail = "\"}\n";
    if (text.compare(0, head.size(), head) != 0) {
        return std::nullopt;
    }
    const std::size_t end = text.find(tail, head.size());
    if (end == std::string::npos) {
        return std::nullopt;
    }
    consumed = end + tail.size();
    return text.substr(head.size(), end - head.size());
}

struct system_info
{
    uint64_t virt = 0;
    uint64_t phys = 0;
    uint64_t swap = 0;
};

// A getSystemInfo reply at the start of text, up to and including its newline.
inline std::optional<system_info> system_info_reply(const std::string& text, std::size_t& consumed)
{
    system_info info;
    if (std::sscanf(text.c_str(),
                    "{\"res\":\"ok\",\"info\":{\"virt\":%" SCNu64 ",\"phys\":%" SCNu64 ",\"swap\":%" SCNu64, &info.virt,
                    &info.phys, &info.swap) != 3) {
        return std::nullopt;
    }
    // Written back, the figures must give exactly the text (no blanks, signs or zeros
    // that the scan would have accepted).
    const std::string exact = "{\"res\":\"ok\",\"info\":{\"virt\":" + std::to_string(info.virt) +
                              ",\"phys\":" + std::to_string(info.phys) + ",\"swap\":" + std::to_string(info.swap) +
                              "}}\n";
    if (text.compare(0, exact.size(), exact) != 0) {
        return std::nullopt;
    }
    consumed = exact.size();
    return info;
}

}  // namespace reply_shapes
