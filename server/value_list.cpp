// Values of sup and inf messages.
#include "server/value_list.h"

#include <limits>
#include <sstream>

namespace {

constexpr const char* infinity_sign = "\u221e";
constexpr const char* ellipsis = "\u2026";
constexpr unsigned most_values = 9;

}  // namespace

value_list format_value_list(const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream out;
    value_list list;
    for (;;) {
        double value = 0;
        if (!(in >> value)) {
            // A word that is not a number leaves the stream failed, and it must be cleared before
            // the word can be read. In "3, 5" the 3 is read, "," fails as a number and is skipped
            // as a word, then 5 is read.
            in.clear();
            std::string word;
            if (!(in >> word)) {
                break;
            }
            if (word != infinity_sign && word != std::string(infinity_sign) + ",") {
                continue;
            }
            value = std::numeric_limits<double>::infinity();
        }
        ++list.count;
        if (list.count > 1) {
            out << ", ";
        }
        // Ten values give nine numbers, then ", …" with count 10; later values are neither read
        // nor counted.
        if (list.count > most_values) {
            out << ellipsis;
            break;
        }
        if (value == std::numeric_limits<double>::infinity()) {
            out << infinity_sign;
        } else {
            out << value;
        }
    }
    list.text = out.str();
    return list;
}

// The result is a view into message, so it must not outlive that text. For "a: 1, 2:\nrest" it is
// "1, 2".
std::string_view value_list_piece(std::string_view message)
{
    const size_t colon = message.find(':');
    std::string_view piece = colon == std::string_view::npos ? message : message.substr(colon + 1);
    const size_t start = piece.find_first_not_of(" \t");
    piece = start == std::string_view::npos ? std::string_view() : piece.substr(start);
    size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
        return piece;
    }
    // The line break may open the piece: there is no character before it then.
    if (end > 0 && piece[end - 1] == ':') {
        --end;
    }
    return piece.substr(0, end);
}
