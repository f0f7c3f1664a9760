/*
 * Functions the lazy loader's tests call through stubs, each returning a value built from its
 * arguments so that a lost or swapped one shows; a counter raised by a constructor at load tells
 * how many times the library was loaded.
 */
#include "LazyTestLibrary.h"

#include <stdarg.h>

static int loads;

// Runs when the library is loaded; a second load would make lazy_test_loads return 2.
__attribute__((constructor)) static void loaded(void)
{
    ++loads;
}

int lazy_test_loads(void)
{
    return loads;
}

int lazy_test_add(int a, int b)
{
    return a + b;
}

double lazy_test_many(long a, long b, long c, long d, long e, long f, long g, long h, double x0, double x1, double x2,
                      double x3, double x4, double x5, double x6, double x7, double x8, double x9)
{
    // Each argument with its own weight, so that a swapped or lost one shows.
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 1.5 * x0 + 2.5 * x1 + 3.5 * x2 + 4.5 * x3 +
           5.5 * x4 + 6.5 * x5 + 7.5 * x6 + 8.5 * x7 + 9.5 * x8 + 10.5 * x9;
}

double lazy_test_sum(int n, ...)
{
    va_list args;
    va_start(args, n);
    double sum = 0;
    // Each value is weighted by its position, so n 3 with 1, 10 and 100 gives 321.
    for (int i = 0; i < n; ++i)
        sum += (i + 1) * va_arg(args, double);
    va_end(args);
    return sum;
}

struct lazy_test_triple lazy_test_triple_of(long x)
{
    struct lazy_test_triple t = {x, 2 * x, 3 * x};
    return t;
}

int lazy_test_call(int (*callback)(int), int x)
{
    // The added one shows the callback's own result came back: twice(20) gives 41.
    return callback(x) + 1;
}

float lazy_test_scale(float x, float by)
{
    return x * by;
}

long lazy_test_racy(long x)
{
    return x * 7;
}
