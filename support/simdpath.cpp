/*
 * Combines a processor test, made once, with a run-time switch that can turn the wide path off but
 * never force it on.
 */
#include "support/simdpath.h"

#include <atomic>

namespace {

bool processorHasAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Needed before the query if this runs ahead of static constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<bool> allowed{true};

}  // namespace

namespace simd {

bool Wide()
{
    static const bool has = processorHasAvx2();
    return has && allowed.load(std::memory_order_relaxed);
}

void AllowWide(bool allow) { allowed.store(allow, std::memory_order_relaxed); }

}  // namespace simd
