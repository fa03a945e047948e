// The running source position of the scanner (see source_position.h).
#include "parser/source_position.h"

namespace QORL {

ScannerPosition& scannerPosition()
{
    static ScannerPosition current;
    return current;
}

void resetSourcePositions()
{
    scannerPosition() = ScannerPosition{};
}

}  // namespace QORL
