// A tiny native library for the import tests: the tests load it through import declarations and
// call the functions they find in it.
extern "C" {

int fixture_add(int a, int b)
{
    return a + b;
}

double fixture_half(double x)
{
    return x / 2;
}

static int counter = 0;

void fixture_reset()
{
    counter = 0;
}

int fixture_count()
{
    return ++counter;
}
}
