// Run-time choice of vector width for plain loops that the compiler
// vectorises: on x86-64, a loop marked ZERKA_VECTOR_CLONES is compiled twice,
// for the baseline (SSE2) and for AVX2, and the compiler's CPU check picks one
// when the program starts. Elsewhere the mark is empty.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZERKA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZERKA_VECTOR_CLONES
#endif
