/* Built, never run: every call stub of kv_amiga.h expands and assembles. */
#include "kv_amiga.h"

/* Supervisor needs a function that leaves through RTE, so the return that the compiler puts at the
   end is not reached. */
static void in_supervisor(void) { __asm__ volatile("rte"); }

/* The stubs are static inline and produce no code until they are called, so a stub added to the
   header needs a call here; otherwise a bad operand or register would go unnoticed. */
int main(void) {
    /* Collects the results and is returned at the end, so each value added to it is used. */
    u32 s = 0;
    /* Stands for ports, messages, requests and semaphores alike. Its 16 bytes would be too few for
       a real request, but only the argument types matter here. */
    char buf[16];
    Disable(); Enable(); Forbid(); Permit();
    /* The inner call runs first, so UserState gets the stack value from SuperState, the order a
       real program needs. */
    s += SetSR(0, 0); UserState(SuperState());
    s += (u32)SetIntVector(5, buf); AddIntServer(5, buf); RemIntServer(5, buf); Cause(buf);
    s += (u32)AllocMem(8, MEMF_CLEAR); s += (u32)AllocAbs(8, buf); FreeMem(buf, 8); s += AvailMem(0);
    s += (u32)FindTask(0); s += (u32)SetTaskPri(0, 0); s += SetSignal(0, 0); s += Wait(0); Signal(0, 0);
    s += (u32)AllocSignal(-1); FreeSignal(16);
    PutMsg(buf, buf); s += (u32)GetMsg(buf); ReplyMsg(buf); s += (u32)WaitPort(buf);
    s += (u32)OldOpenLibrary("x"); CloseLibrary(buf); s += (u32)SetFunction(buf, -30, 0);
    s += (u32)OpenDevice("cd.device", 0, buf, 0); CloseDevice(buf); s += (u32)DoIO(buf); SendIO(buf);
    s += (u32)CheckIO(buf); s += (u32)WaitIO(buf); AbortIO(buf); s += (u32)OpenResource("ciaa.resource");
    s += (u32)OpenLibrary("x", 0); InitSemaphore(buf); ObtainSemaphore(buf); ReleaseSemaphore(buf);
    s += AttemptSemaphore(buf); CopyMem(buf, buf + 4, 4); CopyMemQuick(buf, buf + 4, 4);
    CacheClearU(); CacheClearE(buf, 4, 0); s += CacheControl(0, 0);
    s += (u32)CreateIORequest(buf, 48); DeleteIORequest(buf); s += (u32)CreateMsgPort(); DeleteMsgPort(buf);
    s += (u32)AllocVec(8, 0); FreeVec(buf); s += Supervisor(in_supervisor);
    s += (u32)Open("x", MODE_OLDFILE); s += (u32)Close(1); s += (u32)Read(1, buf, 4); s += (u32)Write(1, buf, 4);
    s += (u32)Input(); s += (u32)Output(); s += (u32)Seek(1, 0, OFFSET_END); s += (u32)Lock("x", 0); UnLock(1);
    s += (u32)CurrentDir(0); s += (u32)IoErr(); s += LoadSeg("x"); UnLoadSeg(0); Delay(1);
    LoadView(0); WaitBlit(); WaitTOF(); s += (u32)VBeamPos(); WaitBOVP(0); OwnBlitter(); DisownBlitter();
    s += SetChipRev(0xF);
    s += ReadJoyPort(1); s += GetLanguageSelection(); s += GetKey(); s += SystemControlA(0);
    s += AddVBlankInt(0, 0); RemVBlankInt(1); s += SetJoyPortAttrsA(1, 0);
    s += (u32)GetCopyNV("a", "b", 0); FreeNVData(0); s += StoreNV("a", "b", buf, 1, 0); s += (u32)GetNVInfo(0);
    s += (u32)OpenScreenTagList(0, 0); CloseScreen(0);
    return (int)s;
}
