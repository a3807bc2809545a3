/* Returns 5 to the exit trap. */
int main(void) { return 5; }
