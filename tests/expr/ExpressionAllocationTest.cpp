// Evaluating a plain expression must not touch the heap once the table is built. This
// program replaces the global allocation functions to count every allocation.
#include "expr/ExpressionEval.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quillary {
namespace {

long allocationsDuring(TSymbolTable& table, std::string_view text, int times) {
    EvaluateExpression(text, &table);  // warm up: first use of anything lazily built
    const long before = allocations.load();
    for (int i = 0; i < times; ++i) EvaluateExpression(text, &table);
    return allocations.load() - before;
}

TEST(ExpressionAllocation, PlainArithmeticDoesNotAllocate) {
    TSymbolTable table;
    table.ErrorOnUndefined = true;
    EvaluateExpression(":r=2.5;:k()=r*2;1", &table);
    for (const char* text : {"1+2*3-4/5^2+(6-7)%3", "sin(0.5)*pi+sqrt(2)-abs(-1,5e3)", "pi*r^2 > 19 & $FF = 255",
                             "k*2 + fac(5) - round(2.5) + ln(e)", "0.000000000000000000000000000001 + 123456789.125"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(allocationsDuring(table, text, 1000), 0);
    }
}

TEST(ExpressionAllocation, CounterSeesAllocations) {
    TSymbolTable table;
    // A user function binds its argument to a fresh value symbol on each call.
    EvaluateExpression(":f(x)=x+1;1", &table);
    EXPECT_GT(allocationsDuring(table, "f(1)", 10), 0);
}

}  // namespace
}  // namespace quillary
