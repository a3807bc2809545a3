/*
 * Deterministic integer workloads that each boil down to one returned integer. The seeded kernels
 * expand their seed through next_random, usually into a static buffer, work on that data and fold
 * it into a sum or hash. Each call refills the part of its buffer that it reads, so results depend
 * on the arguments alone, but the shared buffers rule out concurrent calls to the same kernel.
 * k_workload chains nine of the kernels, feeding its running hash into most of them, so an early
 * difference carries into later rounds.
 */
#include "kernels.h"

/* Callers pass the address of their own by-value seed, so their caller's variable stays unchanged.
   Multiplier and increment are both odd, so bit 0 simply alternates; k_crc32 and k_dispatch
   therefore draw from the top bits. */
static uint32_t next_random(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state;
}

static uint8_t byte_buffer[4096];

uint32_t k_crc32(uint32_t seed, uint32_t length) {
    if (length > sizeof byte_buffer) length = sizeof byte_buffer;
    for (uint32_t i = 0; i < length; ++i) byte_buffer[i] = (uint8_t)(next_random(&seed) >> 24);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= byte_buffer[i];
        /* 0u - (crc & 1u) is all ones or zero, which applies the polynomial without a branch. */
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint64_t k_mul64(uint64_t a, uint64_t b) { return a * b + (a >> 7) * (b | 1u); }
uint64_t k_udiv64(uint64_t a, uint64_t b) { return b ? a / b + a % b : 0; }
int64_t k_sdiv64(int64_t a, int64_t b) { return b ? a / b : 0; }
int64_t k_smod64(int64_t a, int64_t b) { return b ? a % b : 0; }

/* Masking keeps count and 63 - count both within 0..63, since shifting by 64 is undefined. A count
   of 64 thus acts as 0. */
uint64_t k_shift64(uint64_t a, uint32_t count) {
    count &= 63;
    int64_t s = (int64_t)a;
    return (a << count) ^ (a >> count) ^ (uint64_t)(s >> count) ^ (uint64_t)(s >> (63 - count));
}

int32_t k_div32(int32_t a, int32_t b) {
    /* INT32_MIN / -1 is 2^31, which does not fit an int32_t, so it is excluded along with zero.
       For a = -7, b = 2 the terms are -9, -1 and 2147483644, giving 2147483634. */
    if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
    return (int32_t)((uint32_t)(a / b) * 3u + (uint32_t)(a % b) + (uint32_t)a / (uint32_t)b);
}

/* 16.16 fixed point: multiply, divide and an integer square root. */
static int32_t fix_mul(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 16); }
/* Multiplies by 65536 because left-shifting a negative value is undefined. 1.5 / 0.5 is 98304 *
   65536 / 32768 = 196608, or 3.0. */
static int32_t fix_div(int32_t a, int32_t b) { return b ? (int32_t)(((int64_t)a * 65536) / b) : 0; }
/* Finds the root one binary digit at a time. v is below 2^48, so 2^46 is the highest power of four
   needed. The extra 16-bit shift keeps the result in 16.16: 4.0 gives v = 2^34 and root 2^17, or
   2.0. For x = 0, bit shifts down to zero and the root stays 0. */
static uint32_t fix_sqrt(uint32_t x) {
    uint64_t v = (uint64_t)x << 16, root = 0, bit = (uint64_t)1 << 46;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return (uint32_t)root;
}

uint32_t k_fixed_point(int32_t a, int32_t b) {
    int32_t m = fix_mul(a, b);
    int32_t d = fix_div(a, b | 1);
    /* Negating as unsigned gives INT32_MIN the magnitude 2^31 without signed overflow. */
    uint32_t r = fix_sqrt(a < 0 ? 0u - (uint32_t)a : (uint32_t)a);
    return (uint32_t)m ^ ((uint32_t)d << 3) ^ (r * 7u);
}

/* A switch dense enough to become a jump table. */
static uint32_t step(uint32_t op, uint32_t acc, uint32_t arg) {
    switch (op & 15) {
    case 0: return acc + arg;
    case 1: return acc - arg;
    case 2: return acc ^ (arg << 3);
    case 3: return acc * (arg | 1);
    case 4: return acc / ((arg & 0xFF) + 1);
    /* Rotate left. The outer & 31 turns a right shift of 32, undefined in C, into 0 when the count
       is 0. */
    case 5: return (acc << (arg & 31)) | (acc >> ((32 - (arg & 31)) & 31));
    case 6: return acc & ~arg;
    case 7: return acc | (arg >> 5);
    case 8: return (uint32_t)((int32_t)acc >> (arg & 15));
    case 9: return acc % ((arg & 0xFFF) + 3);
    case 10: return ~acc + arg;
    case 11: return acc + (uint32_t)(int16_t)arg;
    case 12: return acc - (uint32_t)(int8_t)arg;
    default: return acc * 33u + op;
    }
}

uint32_t k_dispatch(uint32_t seed, uint32_t steps) {
    uint32_t acc = seed;
    for (uint32_t i = 0; i < steps; ++i) {
        uint32_t r = next_random(&seed);
        acc = step(r >> 28, acc, r);
    }
    return acc;
}

/* The first four fields total 32 bits. Bit order differs between targets, so k_bitfields reads
   fields by name and never the raw words. */
struct packed_record {
    unsigned kind : 3;
    unsigned level : 7;
    signed delta : 5;
    unsigned position : 17;
    signed wide : 12;
    unsigned flag : 1;
};

static struct packed_record records[256];

uint32_t k_bitfields(uint32_t seed, uint32_t count) {
    if (count > 256) count = 256;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = next_random(&seed);
        records[i].kind = r;
        records[i].level = r >> 3;
        records[i].delta = (int32_t)(r >> 10);
        records[i].position = r >> 15;
        records[i].wide = (int32_t)next_random(&seed);
        records[i].flag = r >> 31;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        struct packed_record* p = &records[i];
        /* Both updates wrap at the field width: level 125 plus kind 5 becomes 2, and delta -16
           minus 3 becomes 13. */
        p->level += p->kind;
        p->delta = p->delta - 3;
        sum = sum * 31u + p->kind + p->level * 5u + (uint32_t)p->delta * 7u + p->position +
              (uint32_t)p->wide * 3u + p->flag;
    }
    return sum;
}

static volatile uint32_t shared_word;

uint32_t k_atomics(uint32_t seed, uint32_t count) {
    shared_word = seed;
    uint32_t misses = 0;
    for (uint32_t i = 0; i < count; ++i) {
        /* Every fourth round expects a wrong value, so the swap fails, memory stays as it was and
           a miss is counted. Seed 10 with count 1 misses, adds 5 and returns 15 ^ 0x01000000. */
        uint32_t expected = (i & 3) ? shared_word : shared_word + 1;
        uint32_t seen = __sync_val_compare_and_swap(&shared_word, expected, expected * 3u + i);
        if (seen != expected) ++misses;
        __sync_fetch_and_add(&shared_word, 5u);
    }
    return shared_word ^ (misses << 24);
}

static int32_t numbers[512];

uint32_t k_sort(uint32_t seed, uint32_t count) {
    if (count > 512) count = 512;
    for (uint32_t i = 0; i < count; ++i) numbers[i] = (int32_t)next_random(&seed) >> 8;
    for (uint32_t i = 1; i < count; ++i) {
        int32_t v = numbers[i];
        uint32_t j = i;
        /* j > 0 must be tested first, or the scan would read numbers[-1]. */
        while (j > 0 && numbers[j - 1] > v) {
            numbers[j] = numbers[j - 1];
            --j;
        }
        numbers[j] = v;
    }
    uint32_t h = 0;
    for (uint32_t i = 0; i < count; ++i) h = (h ^ (uint32_t)numbers[i]) * 16777619u;
    return h;
}

/* Recursion through a function pointer, struct assignment and a small
   table of handlers: calls, frames and register saves. */
struct item {
    int32_t key;
    uint16_t tag;
    uint8_t flags[6];
};

static struct item items[128];

/* Compares instead of subtracting, since the difference of two full-range keys may overflow;
   16-bit tags cannot. */
static int by_key(const struct item* a, const struct item* b) { return a->key < b->key ? -1 : a->key > b->key; }
static int by_tag(const struct item* a, const struct item* b) { return (int)a->tag - (int)b->tag; }

static void quick_sort(struct item* v, int lo, int hi, int (*less)(const struct item*, const struct item*)) {
    while (lo < hi) {
        /* The pivot is a copy because the swaps below may move the original element. */
        struct item pivot = v[(lo + hi) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (less(&v[i], &pivot) < 0) ++i;
            while (less(&v[j], &pivot) > 0) --j;
            if (i <= j) {
                struct item t = v[i];
                v[i] = v[j];
                v[j] = t;
                ++i;
                --j;
            }
        }
        /* Recursing into the smaller part and looping on the larger keeps the stack depth
           logarithmic. */
        if (j - lo < hi - i) {
            quick_sort(v, lo, j, less);
            lo = i;
        } else {
            quick_sort(v, i, hi, less);
            hi = j;
        }
    }
}

static uint32_t fold(uint32_t n) { return n < 2 ? n : fold(n - 1) + fold(n - 2) * 3u; }

uint32_t k_recursion(uint32_t seed, uint32_t count) {
    if (count > 128) count = 128;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = next_random(&seed);
        items[i].key = (int32_t)r >> 4;
        items[i].tag = (uint16_t)(r >> 7);
        for (int k = 0; k < 6; ++k) items[i].flags[k] = (uint8_t)(r >> (k * 4));
    }
    int (*const orders[2])(const struct item*, const struct item*) = {by_key, by_tag};
    uint32_t h = fold(seed & 15);
    for (int pass = 0; pass < 2; ++pass) {
        /* The second pass starts from the first pass's order. The sort is not stable, so the order
           of equal tags, and with it the hash, depends on the exact partition steps. A count of 0
           passes hi = -1 and sorts nothing. */
        quick_sort(items, 0, (int)count - 1, orders[(seed >> pass) & 1]);
        for (uint32_t i = 0; i < count; ++i)
            h = (h ^ (uint32_t)items[i].key ^ ((uint32_t)items[i].tag << 16) ^ items[i].flags[i % 6]) * 16777619u;
    }
    return h;
}

/* A small LZ77 coder: byte and word traffic through pointers, the kind of
   decompressor loaded data goes through.  Returns a hash of the packed
   stream with bit 31 set when the round trip failed. */
static uint8_t lz_source[2048], lz_packed[2048 * 9 / 8 + 16], lz_unpacked[2048];

static uint32_t lz_pack(const uint8_t* in, uint32_t n, uint8_t* out) {
    uint32_t o = 0, i = 0;
    while (i < n) {
        /* Reserves the flag byte, which is known only after its group of up to eight tokens. A set
           bit marks a distance and length pair, a clear bit a literal. Four equal bytes pack as
           flags 0x02, the literal, distance 1 and length code 0. */
        uint32_t flag_at = o++;
        uint8_t flags = 0;
        for (int bit = 0; bit < 8 && i < n; ++bit) {
            uint32_t best_len = 0, best_dist = 0;
            /* The distance must fit one byte. */
            uint32_t window = i < 255 ? i : 255;
            for (uint32_t d = 1; d <= window; ++d) {
                uint32_t len = 0;
                while (len < 18 && i + len < n && in[i + len] == in[i + len - d]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_dist = d;
                }
            }
            /* A match costs two bytes, so shorter ones gain nothing. */
            if (best_len >= 3) {
                flags |= (uint8_t)(1u << bit);
                out[o++] = (uint8_t)best_dist;
                out[o++] = (uint8_t)(best_len - 3);
                i += best_len;
            } else {
                out[o++] = in[i++];
            }
        }
        out[flag_at] = flags;
    }
    return o;
}

static uint32_t lz_unpack(const uint8_t* in, uint32_t n, uint8_t* out) {
    uint32_t i = 0, o = 0;
    while (i < n) {
        uint8_t flags = in[i++];
        for (int bit = 0; bit < 8 && i < n; ++bit) {
            if (flags & (1u << bit)) {
                uint32_t dist = in[i], len = in[i + 1] + 3u;
                i += 2;
                /* The source may overlap the output when dist is less than len, so the copy must
                   run forward byte by byte; memcpy would not repeat the run. */
                const uint8_t* from = out + o - dist;
                while (len--) out[o++] = *from++;
            } else {
                out[o++] = in[i++];
            }
        }
    }
    return o;
}

uint32_t k_lz(uint32_t seed, uint32_t length) {
    if (length > sizeof lz_source) length = sizeof lz_source;
    for (uint32_t i = 0; i < length; ++i) {
        /* Five of eight draws copy one of the previous eight bytes; i >= 8 keeps that index from
           going negative. */
        uint32_t r = next_random(&seed);
        /* Runs and repeats, so matches occur. */
        lz_source[i] = (r >> 29) < 5 && i >= 8 ? lz_source[i - 1 - ((r >> 20) & 7)] : (uint8_t)(r >> 24);
    }
    uint32_t packed = lz_pack(lz_source, length, lz_packed);
    uint32_t unpacked = lz_unpack(lz_packed, packed, lz_unpacked);
    uint32_t h = packed;
    for (uint32_t i = 0; i < packed; ++i) h = (h ^ lz_packed[i]) * 16777619u;
    int same = unpacked == length;
    for (uint32_t i = 0; same && i < length; ++i) same = lz_source[i] == lz_unpacked[i];
    return same ? h & 0x7FFFFFFFu : h | 0x80000000u;
}

uint32_t k_workload(uint32_t rounds) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < rounds; ++i) {
        h ^= k_crc32(i, 64);
        h += (uint32_t)k_mul64(h * 0x9E3779B9ull, i + 12345u);
        h ^= (uint32_t)k_udiv64(((uint64_t)h << 20) | i, i + 7u);
        h += k_div32((int32_t)h, (int32_t)(i | 3));
        /* The mask keeps the first operand non-negative and below 16.0. */
        h ^= k_fixed_point((int32_t)(h & 0xFFFFF), (int32_t)(i * 977u + 65536u));
        h += k_dispatch(h, 32);
        h ^= k_bitfields(h, 16);
        h += k_sort(h, 24);
        h ^= k_recursion(h, 16);
    }
    return h;
}
