#pragma once
// Which vector width the hot image kernels use.
//
// The kernels are built for the 16-byte vectors every x86-64 processor has (SSE2); where the
// processor also has 32-byte ones (AVX2), the kernels that gain from them take that path instead,
// chosen at run time, so one program runs on old and new panel PCs alike. The wide paths are
// written with the processor's own intrinsics in functions compiled for AVX2 alone: no inline code
// of a library is ever built for AVX2, so nothing of it can reach a processor without it.
namespace simd {

// True when the 32-byte kernels run: the processor has AVX2 and they are not switched off.
bool Wide();

// Switches the 32-byte kernels off (false) or back to what the processor allows (true). For tests,
// which check that both paths give the same pictures; call it while no inspection runs.
void AllowWide(bool allowed);

}  // namespace simd
