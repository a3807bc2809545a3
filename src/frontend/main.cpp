// The runner's entry: everything else lives in the front end's library.
#include <SDL.h>

int fe_main(int argc, char** argv);

int main(int argc, char** argv) { return fe_main(argc, argv); }
