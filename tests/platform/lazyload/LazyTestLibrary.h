#pragma once

// A small shared library of this build that the lazy loader's tests open through stubs: one
// function for each kind of call the stubs must pass through untouched.
#ifdef __cplusplus
extern "C" {
#endif

struct lazy_test_triple {
    long a, b, c;
};

// How many times the library was loaded (its constructor ran) in this process.
int lazy_test_loads(void);
int lazy_test_add(int a, int b);
// Eight integers and ten doubles: the last two of each kind are passed on the stack.
double lazy_test_many(long a, long b, long c, long d, long e, long f, long g, long h, double x0, double x1, double x2,
                      double x3, double x4, double x5, double x6, double x7, double x8, double x9);
// Variadic: n doubles (the caller says in %al how many vector registers it used).
double lazy_test_sum(int n, ...);
// A structure returned through memory the caller passes.
struct lazy_test_triple lazy_test_triple_of(long x);
// Calls back into the caller.
int lazy_test_call(int (*callback)(int), int x);
float lazy_test_scale(float x, float by);
// Called first from many threads at once.
long lazy_test_racy(long x);

#ifdef __cplusplus
}
#endif
