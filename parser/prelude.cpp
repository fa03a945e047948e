// The built-in prelude of the new syntax: standard integer types and limits, floating-point
// limits and mathematical constants, declared before every model. One declaration per line.
#include "parser/parser.h"

namespace QORL {

// Supplies the declarations as model source text, in the same language the user writes, so the
// parser needs no separate path for built-in names. The adjacent literals join into one string
// with static lifetime: callers may keep the pointer and must not free it. Whole-model parsing in
// the new syntax reads this text before the user's, so its constants and types are already
// declared there.
const char* builtinPrelude()
{
    // Order matters: each typedef takes its bounds from constants declared above it, so int8_t
    // must follow INT8_MIN and INT8_MAX. The unsigned types start at a literal 0 and need only a
    // maximum. The digits of the mathematical constants are those of the nearest double, not of
    // the exact value: M_PI leaves pi at the sixteenth decimal, with 1 where pi has 2.
    return "const int    INT8_MIN   = -128;\n"
           "const int    INT8_MAX   = 127;\n"
           "const int    UINT8_MAX  = 255;\n"
           "const int    INT16_MIN  = -32768;\n"
           "const int    INT16_MAX  = 32767;\n"
           "const int    UINT16_MAX = 65535;\n"
           "const int    INT32_MIN  = -2147483648;\n"
           "const int    INT32_MAX  = 2147483647;\n"
           "typedef int[INT8_MIN,INT8_MAX]   int8_t;\n"
           "typedef int[0,UINT8_MAX]         uint8_t;\n"
           "typedef int[INT16_MIN,INT16_MAX] int16_t;\n"
           "typedef int[0,UINT16_MAX]        uint16_t;\n"
           "typedef int[INT32_MIN,INT32_MAX] int32_t;\n"
           "const double FLT_MIN    = 1.1754943508222875079687365372222456778186655567720875e-38;\n"
           "const double FLT_MAX    = 340282346638528859811704183484516925440.0;\n"
           "const double DBL_MIN    = 2.2250738585072013830902327173324040642192159804623318e-308;\n"
           "const double DBL_MAX    = 1.79769313486231570814527423731704356798070567525845e+308;\n"
           "const double M_PI       = 3.141592653589793115997963468544185161590576171875;\n"
           "const double M_PI_2     = 1.5707963267948965579989817342720925807952880859375;\n"
           "const double M_PI_4     = 0.78539816339744827899949086713604629039764404296875;\n"
           "const double M_E        = 2.718281828459045090795598298427648842334747314453125;\n"
           "const double M_LOG2E    = 1.442695040888963387004650940070860087871551513671875;\n"
           "const double M_LOG10E   = 0.43429448190325181666793241674895398318767547607421875;\n"
           "const double M_LN2      = 0.69314718055994528622676398299518041312694549560546875;\n"
           "const double M_LN10     = 2.30258509299404590109361379290930926799774169921875;\n"
           "const double M_1_PI     = 0.31830988618379069121644420192751567810773849487304688;\n"
           "const double M_2_PI     = 0.63661977236758138243288840385503135621547698974609375;\n"
           "const double M_2_SQRTPI = 1.1283791670955125585606992899556644260883331298828125;\n"
           "const double M_SQRT2    = 1.4142135623730951454746218587388284504413604736328125;\n"
           "const double M_SQRT1_2  = 0.70710678118654757273731092936941422522068023681640625;\n";
}

}  // namespace QORL
