/* Integer kernels compiled both for the 68020 and for the host; the tests
   compare their results.  Only fixed-width types, so int and long sizes
   do not matter, and no floating point. */
#ifndef CPU020_KERNELS_H
#define CPU020_KERNELS_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t k_crc32(uint32_t seed, uint32_t length);
uint64_t k_mul64(uint64_t a, uint64_t b);
uint64_t k_udiv64(uint64_t a, uint64_t b);
int64_t k_sdiv64(int64_t a, int64_t b);
int64_t k_smod64(int64_t a, int64_t b);
uint64_t k_shift64(uint64_t a, uint32_t count);
int32_t k_div32(int32_t a, int32_t b);
uint32_t k_fixed_point(int32_t a, int32_t b);
uint32_t k_dispatch(uint32_t seed, uint32_t steps);
uint32_t k_bitfields(uint32_t seed, uint32_t count);
uint32_t k_atomics(uint32_t seed, uint32_t count);
uint32_t k_sort(uint32_t seed, uint32_t count);
uint32_t k_recursion(uint32_t seed, uint32_t count);
uint32_t k_lz(uint32_t seed, uint32_t length);
uint32_t k_workload(uint32_t rounds);

#ifdef __cplusplus
}
#endif
#endif
