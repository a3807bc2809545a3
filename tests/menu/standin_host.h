#pragma once
// A host for the menu that records what it was asked, for the tests (the
// menu library is tested without the runner).
#include <cstdint>
#include <string>
#include <vector>

#include "menu/menu.h"

struct StandinPicture {
  std::string name;
  std::vector<uint32_t> px;  // empty: the host gives no pixels
  int w = 0, h = 0;          // the size reported, whatever px holds
};

struct Standin {
  const char* slot_info[5] = {};  // per slot 1-4; null empty
  std::vector<int> saved, loaded;
  int restarts = 0, quits = 0;
  int settings_changes = 0;
  int ui_lang_seen = -1;  // the interface language when the settings last changed
  std::vector<StandinPicture> pictures;
  std::vector<std::string> replays;  // the rows of the replay list
  std::vector<int> played;           // the replays asked for
  int refused = -1;                  // this one is refused
  std::vector<int> hosted;            // ports asked to host on
  std::vector<std::string> joined;    // addresses asked to join
  int leaves = 0;
  std::string status = "Nessuna partita in rete";
};

extern Standin fe;
// Clears what was recorded and gives the menu this host.
void standin_reset();
MenuHost standin_host();
