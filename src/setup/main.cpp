// The installer's entry; everything else lives in the setup library.
#include <SDL.h>

#include "setup/setup.h"

int main(int argc, char** argv) { return setup::setup_main(argc, argv); }
