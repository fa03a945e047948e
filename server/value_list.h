// The result text of sup and inf queries: the values that the model checker's message lists
// in its first line, re-written as a short list.
#pragma once

#include <string>
#include <string_view>

struct value_list
{
    std::string text;
    unsigned count = 0;  // values seen, the tenth included when there were more than nine
};

// The values of text: numbers, and the words "∞" and "∞," as infinity; other words are
// skipped. Numbers are written as a stream writes a double by default, joined by ", "; after
// nine values a tenth is written as "…" and reading stops.
value_list format_value_list(const std::string& text);

// The part of a sup or inf message that lists the values: from just after the first ':' (the
// start when there is none), blanks skipped, to the first line break (the end when there is
// none), without a ':' that stands right before that line break.
std::string_view value_list_piece(std::string_view message);
