/* Freestanding support for 68k test programs: library bases, the call
   stubs of the library functions in their AmigaOS registers, and a few
   helpers.  Include this from every test program; crt0.S sets SysBase and
   calls main(), whose return value reaches the emulator in d0. */
#ifndef KV_AMIGA_H
#define KV_AMIGA_H

/* The widths hold for m68k compilers, where long and pointers have 32 bits; the stubs below rely
   on this when they cast pointers to u32 and back. */
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned long u32;
typedef long s32;

extern void* SysBase;
/* Each of these bases must hold its opened library before a stub of that library runs, because the
   stub jumps relative to the base. */
extern void* DOSBase;
extern void* GfxBase;
extern void* IntuitionBase;
extern void* LowLevelBase;
extern void* NVBase;

/* Result area that host tests read back after the program ended: above the
   argument line and far below the supervisor stack. */
#define KV_RESULTS ((volatile u32*)0x1F9000)

/* Attribute bits for AllocMem, AllocVec and AvailMem, joined with |. MEMF_CHIP | MEMF_CLEAR, for
   instance, is 0x10002: zeroed memory that the custom chips can reach. */
#define MEMF_ANY 0UL
#define MEMF_PUBLIC 0x1UL
#define MEMF_CHIP 0x2UL
#define MEMF_CLEAR 0x10000UL
/* Meant for AvailMem, which then reports the largest single free block instead of the total. */
#define MEMF_LARGEST 0x20000UL

#define MODE_OLDFILE 1005L
/* Reference points for Seek, which takes the mode as its third argument. */
#define OFFSET_BEGINNING (-1L)
#define OFFSET_CURRENT 0L
#define OFFSET_END 1L

/* One library call: a6 = base, jsr lvo(a6).  d0, d1, a0 and a1 are scratch
   registers of the calling convention, so they are in/out operands; d2, d3
   and a2 carry further arguments and are preserved by the callee. */
#define KV_LIBCALL(base, lvo, vd0, vd1, va0, va1, vd2, vd3, va2) ({                    \
    register u32 _d0 __asm__("d0") = (u32)(vd0);                                        \
    register u32 _d1 __asm__("d1") = (u32)(vd1);                                        \
    register u32 _a0 __asm__("a0") = (u32)(va0);                                        \
    register u32 _a1 __asm__("a1") = (u32)(va1);                                        \
    register u32 _d2 __asm__("d2") = (u32)(vd2);                                        \
    register u32 _d3 __asm__("d3") = (u32)(vd3);                                        \
    register u32 _a2 __asm__("a2") = (u32)(va2);                                        \
    register void* _a6 __asm__("a6") = (base);                                          \
    __asm__ volatile("jsr %c[off](%%a6)"                                                \
                     : "+r"(_d0), "+r"(_d1), "+r"(_a0), "+r"(_a1)                       \
                     : [off] "i"(lvo), "r"(_d2), "r"(_d3), "r"(_a2), "r"(_a6)           \
                     : "cc", "memory");                                                 \
    _d0; })

/* In each stub the values after the offset go to d0, d1, a0, a1, d2, d3 and a2 in this order, with
   0 for a register the call does not use. AllocMem(8, MEMF_CLEAR) loads d0 = 8, d1 = 0x10000 and
   a6 = SysBase, then runs jsr -198(a6). The unused attribute silences warnings about stubs that a
   program does not call. */
#define KV_INLINE static inline __attribute__((always_inline, unused))

/* ---- exec.library ---- */
KV_INLINE void Disable(void) { KV_LIBCALL(SysBase, -120, 0, 0, 0, 0, 0, 0, 0); }
/* Disable and Enable nest: each Disable needs its own Enable, and interrupts return with the last
   one. */
KV_INLINE void Enable(void) { KV_LIBCALL(SysBase, -126, 0, 0, 0, 0, 0, 0, 0); }
/* Stops task switching but not interrupts, and nests like Disable; each Forbid needs a Permit. */
KV_INLINE void Forbid(void) { KV_LIBCALL(SysBase, -132, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE void Permit(void) { KV_LIBCALL(SysBase, -138, 0, 0, 0, 0, 0, 0, 0); }
/* Changes only the status register bits set in mask and returns the old value, so SetSR(0, 0) just
   reads it. */
KV_INLINE u32 SetSR(u32 bits, u32 mask) { return KV_LIBCALL(SysBase, -144, bits, mask, 0, 0, 0, 0, 0); }
KV_INLINE u32 SuperState(void) { return KV_LIBCALL(SysBase, -150, 0, 0, 0, 0, 0, 0, 0); }
/* Takes the value that the matching SuperState returned, from which the system stack is restored. */
KV_INLINE void UserState(u32 sysstack) { KV_LIBCALL(SysBase, -156, sysstack, 0, 0, 0, 0, 0, 0); }
KV_INLINE void* SetIntVector(u32 intnum, void* interrupt) { return (void*)KV_LIBCALL(SysBase, -162, intnum, 0, 0, interrupt, 0, 0, 0); }
/* The interrupt structure is linked into a system list, so it has to stay in memory until
   RemIntServer has taken it out. */
KV_INLINE void AddIntServer(u32 intnum, void* interrupt) { KV_LIBCALL(SysBase, -168, intnum, 0, 0, interrupt, 0, 0, 0); }
KV_INLINE void RemIntServer(u32 intnum, void* interrupt) { KV_LIBCALL(SysBase, -174, intnum, 0, 0, interrupt, 0, 0, 0); }
KV_INLINE void Cause(void* interrupt) { KV_LIBCALL(SysBase, -180, 0, 0, 0, interrupt, 0, 0, 0); }
KV_INLINE void* AllocMem(u32 size, u32 req) { return (void*)KV_LIBCALL(SysBase, -198, size, req, 0, 0, 0, 0, 0); }
KV_INLINE void* AllocAbs(u32 size, void* where) { return (void*)KV_LIBCALL(SysBase, -204, size, 0, 0, where, 0, 0, 0); }
/* Needs the same size that was given to AllocMem, which does not record it in the block. Blocks
   from AllocVec go to FreeVec instead. */
KV_INLINE void FreeMem(void* block, u32 size) { KV_LIBCALL(SysBase, -210, size, 0, 0, block, 0, 0, 0); }
/* The attributes go in d1, as for AllocMem, although there is no size to put in d0. */
KV_INLINE u32 AvailMem(u32 req) { return KV_LIBCALL(SysBase, -216, 0, req, 0, 0, 0, 0, 0); }
/* A null name gives the calling task itself. */
KV_INLINE void* FindTask(const char* name) { return (void*)KV_LIBCALL(SysBase, -294, 0, 0, 0, name, 0, 0, 0); }
KV_INLINE s32 SetTaskPri(void* task, s32 pri) { return (s32)KV_LIBCALL(SysBase, -300, pri, 0, 0, task, 0, 0, 0); }
/* Returns the signals as they were before; SetSignal(0, 0) reads them without changing any. */
KV_INLINE u32 SetSignal(u32 newsig, u32 mask) { return KV_LIBCALL(SysBase, -306, newsig, mask, 0, 0, 0, 0, 0); }
/* Sleeps until at least one signal of the set arrives, then returns those that did and clears
   them. */
KV_INLINE u32 Wait(u32 sigset) { return KV_LIBCALL(SysBase, -318, sigset, 0, 0, 0, 0, 0, 0); }
KV_INLINE void Signal(void* task, u32 sigs) { KV_LIBCALL(SysBase, -324, sigs, 0, 0, task, 0, 0, 0); }
/* Passing -1 takes any free signal, and -1 comes back when none is left. The result is a bit
   number, so Wait needs 1 << num. */
KV_INLINE s32 AllocSignal(s32 num) { return (s32)KV_LIBCALL(SysBase, -330, num, 0, 0, 0, 0, 0, 0); }
KV_INLINE void FreeSignal(s32 num) { KV_LIBCALL(SysBase, -336, num, 0, 0, 0, 0, 0, 0); }
KV_INLINE void PutMsg(void* port, void* msg) { KV_LIBCALL(SysBase, -366, 0, 0, port, msg, 0, 0, 0); }
KV_INLINE void* GetMsg(void* port) { return (void*)KV_LIBCALL(SysBase, -372, 0, 0, port, 0, 0, 0, 0); }
KV_INLINE void ReplyMsg(void* msg) { KV_LIBCALL(SysBase, -378, 0, 0, 0, msg, 0, 0, 0); }
/* Returns the first message but leaves it on the port; GetMsg has to follow to remove it. */
KV_INLINE void* WaitPort(void* port) { return (void*)KV_LIBCALL(SysBase, -384, 0, 0, port, 0, 0, 0, 0); }
KV_INLINE void* OldOpenLibrary(const char* name) { return (void*)KV_LIBCALL(SysBase, -408, 0, 0, 0, name, 0, 0, 0); }
KV_INLINE void CloseLibrary(void* lib) { KV_LIBCALL(SysBase, -414, 0, 0, 0, lib, 0, 0, 0); }
/* The new function's address goes in d0 and the offset of the patched vector in a0. The old
   address comes back, so the caller can restore it later. */
KV_INLINE void* SetFunction(void* lib, s32 lvo, void* fn) { return (void*)KV_LIBCALL(SysBase, -420, fn, 0, lvo, lib, 0, 0, 0); }
/* Answers 0 on success, the opposite of OpenLibrary, where 0 means failure. */
KV_INLINE s32 OpenDevice(const char* name, u32 unit, void* req, u32 flags) { return (s32)KV_LIBCALL(SysBase, -444, unit, flags, name, req, 0, 0, 0); }
KV_INLINE void CloseDevice(void* req) { KV_LIBCALL(SysBase, -450, 0, 0, 0, req, 0, 0, 0); }
KV_INLINE s32 DoIO(void* req) { return (s32)KV_LIBCALL(SysBase, -456, 0, 0, 0, req, 0, 0, 0); }
/* Returns without waiting for the device, so the request and its buffer must stay untouched until
   WaitIO has collected the request. */
KV_INLINE void SendIO(void* req) { KV_LIBCALL(SysBase, -462, 0, 0, 0, req, 0, 0, 0); }
KV_INLINE void* CheckIO(void* req) { return (void*)KV_LIBCALL(SysBase, -468, 0, 0, 0, req, 0, 0, 0); }
KV_INLINE s32 WaitIO(void* req) { return (s32)KV_LIBCALL(SysBase, -474, 0, 0, 0, req, 0, 0, 0); }
/* Only asks for the request to be stopped; WaitIO is still needed before the request can be
   reused. */
KV_INLINE void AbortIO(void* req) { KV_LIBCALL(SysBase, -480, 0, 0, 0, req, 0, 0, 0); }
KV_INLINE void* OpenResource(const char* name) { return (void*)KV_LIBCALL(SysBase, -498, 0, 0, 0, name, 0, 0, 0); }
KV_INLINE void* OpenLibrary(const char* name, u32 version) { return (void*)KV_LIBCALL(SysBase, -552, version, 0, 0, name, 0, 0, 0); }
KV_INLINE void InitSemaphore(void* sem) { KV_LIBCALL(SysBase, -558, 0, 0, sem, 0, 0, 0, 0); }
KV_INLINE void ObtainSemaphore(void* sem) { KV_LIBCALL(SysBase, -564, 0, 0, sem, 0, 0, 0, 0); }
KV_INLINE void ReleaseSemaphore(void* sem) { KV_LIBCALL(SysBase, -570, 0, 0, sem, 0, 0, 0, 0); }
KV_INLINE u32 AttemptSemaphore(void* sem) { return KV_LIBCALL(SysBase, -576, 0, 0, sem, 0, 0, 0, 0); }
KV_INLINE void CopyMem(const void* src, void* dst, u32 size) { KV_LIBCALL(SysBase, -624, size, 0, src, dst, 0, 0, 0); }
/* Both addresses must be long-aligned and the size a multiple of 4; CopyMem has no such limits. */
KV_INLINE void CopyMemQuick(const void* src, void* dst, u32 size) { KV_LIBCALL(SysBase, -630, size, 0, src, dst, 0, 0, 0); }
/* Needed after code has been written or changed in memory, or the processor may run stale
   instructions from its cache. */
KV_INLINE void CacheClearU(void) { KV_LIBCALL(SysBase, -636, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE void CacheClearE(void* addr, u32 len, u32 caches) { KV_LIBCALL(SysBase, -642, len, caches, addr, 0, 0, 0, 0); }
KV_INLINE u32 CacheControl(u32 bits, u32 mask) { return KV_LIBCALL(SysBase, -648, bits, mask, 0, 0, 0, 0, 0); }
KV_INLINE void* CreateIORequest(void* port, u32 size) { return (void*)KV_LIBCALL(SysBase, -654, size, 0, port, 0, 0, 0, 0); }
KV_INLINE void DeleteIORequest(void* req) { KV_LIBCALL(SysBase, -660, 0, 0, req, 0, 0, 0, 0); }
KV_INLINE void* CreateMsgPort(void) { return (void*)KV_LIBCALL(SysBase, -666, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE void DeleteMsgPort(void* port) { KV_LIBCALL(SysBase, -672, 0, 0, port, 0, 0, 0, 0); }
KV_INLINE void* AllocVec(u32 size, u32 req) { return (void*)KV_LIBCALL(SysBase, -684, size, req, 0, 0, 0, 0, 0); }
KV_INLINE void FreeVec(void* block) { KV_LIBCALL(SysBase, -690, 0, 0, 0, block, 0, 0, 0); }

/* Supervisor(fn): fn runs in supervisor mode and must end with RTE. */
KV_INLINE u32 Supervisor(void (*fn)(void)) {
    /* KV_LIBCALL has no place for an argument in a5, hence the separate body. The four scratch
       registers are pure outputs, listed so that the compiler keeps no live value in them across
       the call. */
    register u32 _d0 __asm__("d0");
    register u32 _d1 __asm__("d1");
    register u32 _a0 __asm__("a0");
    register u32 _a1 __asm__("a1");
    register void (*_a5)(void) __asm__("a5") = fn;
    register void* _a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -30(%%a6)" : "=r"(_d0), "=r"(_d1), "=r"(_a0), "=r"(_a1) : "r"(_a5), "r"(_a6) : "cc", "memory");
    (void)_d1; (void)_a0; (void)_a1;
    return _d0;
}

/* ---- dos.library ---- */
KV_INLINE s32 Open(const char* name, s32 mode) { return (s32)KV_LIBCALL(DOSBase, -30, 0, name, 0, 0, mode, 0, 0); }
/* dos.library takes even pointers in data registers: the first argument goes in d1, then d2 and
   d3, which is why the d0 slot stays 0. */
KV_INLINE s32 Close(s32 fh) { return (s32)KV_LIBCALL(DOSBase, -36, 0, fh, 0, 0, 0, 0, 0); }
/* Returns the number of bytes read, 0 at the end of the file and -1 on an error, so a short count
   alone is no failure. */
KV_INLINE s32 Read(s32 fh, void* buf, s32 len) { return (s32)KV_LIBCALL(DOSBase, -42, 0, fh, 0, 0, buf, len, 0); }
KV_INLINE s32 Write(s32 fh, const void* buf, s32 len) { return (s32)KV_LIBCALL(DOSBase, -48, 0, fh, 0, 0, buf, len, 0); }
KV_INLINE s32 Input(void) { return (s32)KV_LIBCALL(DOSBase, -54, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE s32 Output(void) { return (s32)KV_LIBCALL(DOSBase, -60, 0, 0, 0, 0, 0, 0, 0); }
/* Returns the position before the move. The length of a file thus takes two calls: seek to
   OFFSET_END, then back to OFFSET_BEGINNING, whose result is the length. */
KV_INLINE s32 Seek(s32 fh, s32 pos, s32 mode) { return (s32)KV_LIBCALL(DOSBase, -66, 0, fh, 0, 0, pos, mode, 0); }
KV_INLINE s32 Lock(const char* name, s32 mode) { return (s32)KV_LIBCALL(DOSBase, -84, 0, name, 0, 0, mode, 0, 0); }
KV_INLINE void UnLock(s32 lock) { KV_LIBCALL(DOSBase, -90, 0, lock, 0, 0, 0, 0, 0); }
/* Returns the lock of the former directory, which the caller has to keep and set again later. */
KV_INLINE s32 CurrentDir(s32 lock) { return (s32)KV_LIBCALL(DOSBase, -126, 0, lock, 0, 0, 0, 0, 0); }
/* Has to come straight after the failed call, since further dos calls may overwrite the code. */
KV_INLINE s32 IoErr(void) { return (s32)KV_LIBCALL(DOSBase, -132, 0, 0, 0, 0, 0, 0, 0); }
/* Returns 0 on failure, otherwise a BCPL pointer: it has to be shifted left by 2 to give an
   address. */
KV_INLINE u32 LoadSeg(const char* name) { return KV_LIBCALL(DOSBase, -150, 0, name, 0, 0, 0, 0, 0); }
KV_INLINE void UnLoadSeg(u32 seglist) { KV_LIBCALL(DOSBase, -156, 0, seglist, 0, 0, 0, 0, 0); }
/* Ticks last 1/50 second, so Delay(50) waits about one second. */
KV_INLINE void Delay(s32 ticks) { KV_LIBCALL(DOSBase, -198, 0, ticks, 0, 0, 0, 0, 0); }

/* ---- graphics.library ---- */
KV_INLINE void LoadView(void* view) { KV_LIBCALL(GfxBase, -222, 0, 0, 0, view, 0, 0, 0); }
KV_INLINE void WaitBlit(void) { KV_LIBCALL(GfxBase, -228, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE void WaitTOF(void) { KV_LIBCALL(GfxBase, -270, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE s32 VBeamPos(void) { return (s32)KV_LIBCALL(GfxBase, -384, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE void WaitBOVP(void* vp) { KV_LIBCALL(GfxBase, -402, 0, 0, vp, 0, 0, 0, 0); }
/* Gives exclusive use, but an earlier blit may still be running, so WaitBlit has to follow before
   the registers are written. Pair it with DisownBlitter. */
KV_INLINE void OwnBlitter(void) { KV_LIBCALL(GfxBase, -456, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE void DisownBlitter(void) { KV_LIBCALL(GfxBase, -462, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE u32 SetChipRev(u32 want) { return KV_LIBCALL(GfxBase, -888, want, 0, 0, 0, 0, 0, 0); }

/* ---- lowlevel.library ---- */
KV_INLINE u32 ReadJoyPort(u32 port) { return KV_LIBCALL(LowLevelBase, -30, port, 0, 0, 0, 0, 0, 0); }
KV_INLINE u32 GetLanguageSelection(void) { return KV_LIBCALL(LowLevelBase, -36, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE u32 GetKey(void) { return KV_LIBCALL(LowLevelBase, -48, 0, 0, 0, 0, 0, 0, 0); }
KV_INLINE u32 SystemControlA(const void* tags) { return KV_LIBCALL(LowLevelBase, -72, 0, 0, 0, tags, 0, 0, 0); }
/* Returns a handle for RemVBlankInt, or 0 if the routine could not be added. */
KV_INLINE u32 AddVBlankInt(void* code, void* data) { return KV_LIBCALL(LowLevelBase, -108, 0, 0, code, data, 0, 0, 0); }
KV_INLINE void RemVBlankInt(u32 handle) { KV_LIBCALL(LowLevelBase, -114, 0, 0, 0, handle, 0, 0, 0); }
KV_INLINE u32 SetJoyPortAttrsA(u32 port, const void* tags) { return KV_LIBCALL(LowLevelBase, -132, port, 0, 0, tags, 0, 0, 0); }

/* ---- nonvolatile.library ---- */
KV_INLINE void* GetCopyNV(const char* app, const char* item, u32 killreq) { return (void*)KV_LIBCALL(NVBase, -30, 0, killreq, app, item, 0, 0, 0); }
/* Releases what GetCopyNV or GetNVInfo returned; these copies belong to the caller. */
KV_INLINE void FreeNVData(void* data) { KV_LIBCALL(NVBase, -36, 0, 0, data, 0, 0, 0, 0); }
KV_INLINE u32 StoreNV(const char* app, const char* item, const void* data, u32 tens, u32 killreq) {
    /* The size counts in tens of bytes, rounded up: 25 bytes need tens = 3. This is the one stub
       that uses the a2 slot, for the data pointer. */
    return KV_LIBCALL(NVBase, -42, tens, killreq, app, item, 0, 0, data);
}
KV_INLINE void* GetNVInfo(u32 killreq) { return (void*)KV_LIBCALL(NVBase, -54, 0, killreq, 0, 0, 0, 0, 0); }

/* ---- intuition.library (every call answers 0) ---- */
KV_INLINE void* OpenScreenTagList(const void* newscreen, const void* tags) { return (void*)KV_LIBCALL(IntuitionBase, -612, 0, 0, newscreen, tags, 0, 0, 0); }
KV_INLINE void CloseScreen(void* screen) { KV_LIBCALL(IntuitionBase, -66, 0, 0, screen, 0, 0, 0, 0); }

/* ---- helpers (no libc here) ---- */
static inline void kv_memset(void* dst, int v, u32 n) { u8* d = (u8*)dst; while (n--) *d++ = (u8)v; }
/* Compares unsigned bytes and returns the difference of the first unequal pair, so 0x80 against
   0x7F gives 1. With n = 0 the blocks count as equal. */
static inline int kv_memcmp(const void* a, const void* b, u32 n) {
    const u8* x = (const u8*)a; const u8* y = (const u8*)b;
    for (; n; --n, ++x, ++y) if (*x != *y) return *x - *y;
    return 0;
}
/* volatile makes each call read memory again, so a loop can poll an address that hardware or an
   interrupt changes. */
static inline u32 kv_peek32(u32 addr) { return *(volatile u32*)addr; }
static inline u16 kv_peek16(u32 addr) { return *(volatile u16*)addr; }
static inline u8 kv_peek8(u32 addr) { return *(volatile u8*)addr; }

#endif
