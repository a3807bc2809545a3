/* A module loaded with LoadSeg: its first byte is this function, called
   with the C calling convention.  Its table lives in another hunk, so the
   call only works when the loader relocated across hunks. */
typedef unsigned long u32;

static u32 table[4] = {100, 200, 300, 400};
static u32 calls;

__attribute__((section(".text.kvstart"))) u32 module_entry(u32 index) {
    ++calls;
    return table[index & 3] + calls;
}
