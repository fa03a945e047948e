// A small native library for the external-call tests: one function per kind of signature
// that a model can import. The functions record what they received in the exported
// fixture_* globals, which the tests read through the loader.
#include <cstdint>
#include <cstring>

extern "C" {

int fixture_last_int = 0;
double fixture_last_double = 0;
unsigned char fixture_last_bytes[8] = {};
uint64_t fixture_last_pointer = 0;
char fixture_last_text[32] = {};
int fixture_ticks = 0;

double ffi_multiply(int a, double b)
{
    fixture_last_int = a;
    fixture_last_double = b;
    return a * b;
}

// Keeps the bytes it received, then negates each of the four flags.
void ffi_flip_flags(bool* flags)
{
    std::memcpy(fixture_last_bytes, flags, 4);
    for (int i = 0; i < 4; ++i) {
        flags[i] = !flags[i];
    }
}

void ffi_add_ten(int* x)
{
    *x += 10;
}

void ffi_halve(double* x)
{
    *x /= 2;
}

// Sums five ints and then overwrites them all (a constant array must not see that).
int ffi_sum_five_and_scribble(int* values)
{
    int sum = 0;
    for (int i = 0; i < 5; ++i) {
        sum += values[i];
        values[i] = 99;
    }
    return sum;
}

// Swaps the two int32 halves of each of two record elements.
void ffi_swap_halves(int32_t* pairs)
{
    for (int i = 0; i < 2; ++i) {
        const int32_t low = pairs[2 * i];
        pairs[2 * i] = pairs[2 * i + 1];
        pairs[2 * i + 1] = low;
    }
}

void* ffi_make_pointer()
{
    return reinterpret_cast<void*>(uintptr_t{0x12345678fedcba98u});
}

bool ffi_is_odd(int x)
{
    return (x & 1) != 0;
}

int ffi_take_pointer(void* pointer)
{
    fixture_last_pointer = reinterpret_cast<uintptr_t>(pointer);
    return 1;
}

int ffi_text_length(const char* text)
{
    std::strncpy(fixture_last_text, text, sizeof fixture_last_text - 1);
    return static_cast<int>(std::strlen(text));
}

void ffi_tick()
{
    ++fixture_ticks;
}

// The benchmark's function.
int ffi_bench(int a, double b)
{
    return a + static_cast<int>(b);
}
}
