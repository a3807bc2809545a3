// kvinstall CUE DEST: installs the game from the player's disc image without a
// desktop. Progress goes to standard error; on failure the error text is
// printed there and the exit status is 1.
#include <cstdio>

#include "install/install.h"

namespace {

int last_percent = -1;

void show_progress(const char* message, double fraction) {
  int percent = static_cast<int>(fraction * 100.0 + 0.5);
  if (message) {
    std::fprintf(stderr, "[install] %s %d%%\n", message, percent);
  } else if (percent / 10 != last_percent / 10) {
    std::fprintf(stderr, "[install] %d%%\n", percent);
  }
  last_percent = percent;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s FILE.cue CARTELLA_DATI\n", argc > 0 ? argv[0] : "kvinstall");
    return 2;
  }
  if (const char* error = install_from_cue(argv[1], argv[2], show_progress)) {
    std::fprintf(stderr, "[install] %s\n", error);
    return 1;
  }
  return 0;
}
