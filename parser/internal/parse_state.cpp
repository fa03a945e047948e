// The module-level parser state and the tracked message buffer (see parse_state.h).
#include "parser/internal/parse_state.h"

#include <cstdlib>

namespace QORL::internal {

ParserState parserState;

void* allocateMessageBuffer(std::size_t size)
{
    void* buffer = std::malloc(size);
    parserState.messageBuffer = buffer;
    return buffer;
}

void freeMessageBuffer(void* buffer)
{
    if (buffer == parserState.messageBuffer) parserState.messageBuffer = nullptr;
    std::free(buffer);
}

}  // namespace QORL::internal
