/* The four memory functions the compiler may call on its own, even in a
   freestanding program (structure copies, large initialisers). */
#include "kv_amiga.h"

typedef __SIZE_TYPE__ size_t;

void* memcpy(void* dst, const void* src, size_t n) {
    u8* d = (u8*)dst;
    const u8* s = (const u8*)src;
    while (n--) *d++ = *s++;
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    u8* d = (u8*)dst;
    const u8* s = (const u8*)src;
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n--) *--d = *--s;
    }
    return dst;
}

void* memset(void* dst, int v, size_t n) {
    u8* d = (u8*)dst;
    while (n--) *d++ = (u8)v;
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) { return kv_memcmp(a, b, (u32)n); }
