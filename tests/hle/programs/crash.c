/* Runs an illegal instruction: the emulation reports the crash. */
int main(void) {
    __asm__ volatile("illegal");
    return 0;
}
