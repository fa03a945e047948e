// Reading figures from /proc text files; see proc_value.h.
#include "base/proc_value.h"

#include <cctype>

namespace base {

uint64_t readProcValue(std::FILE* file, const char* key)
{
    if (key[0] == '\0') {
        return 0;
    }
    // Naive matching: on a mismatch the key starts again at the next character of
    // the file; the mismatching character is not compared with the key's first.
    const char* k = key;
    while (*k != '\0') {
        const int c = std::fgetc(file);
        if (c == EOF) {
            return 0;
        }
        k = (c == static_cast<unsigned char>(*k)) ? k + 1 : key;
    }
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c)) {
        c = std::fgetc(file);
    }
    uint64_t value = 0;
    bool digits = false;
    while (c != EOF && c >= '0' && c <= '9') {
        value = value * 10 + static_cast<uint64_t>(c - '0');  // wraps on absurd input
        digits = true;
        c = std::fgetc(file);
    }
    if (c != EOF) {
        std::ungetc(c, file);
    }
    return digits ? value : 0;
}

}  // namespace base
