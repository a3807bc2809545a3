#pragma once
// Stand-ins of the runner's operations that the menu calls, with what they
// were asked recorded for the tests.
#include <cstdint>
#include <string>
#include <vector>

struct StandinPicture {
  std::string name;
  std::vector<uint32_t> px;  // empty: fe_extra_image gives null
  int w = 0, h = 0;          // the size reported, whatever px holds
};

struct Standin {
  const char* slot_info[5] = {};  // per slot 1-4; null empty
  std::vector<int> saved, loaded;
  int restarts = 0, quits = 0;
  std::vector<StandinPicture> pictures;
};

extern Standin fe;
void standin_reset();
