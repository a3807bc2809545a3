// The runner's side of the menu, as stand-ins (the menu library is tested
// without the front end).
#include "fe_standin.h"

#include "frontend/frontend.h"

Standin fe;

// Assigning a fresh object empties the slots, the records and the pictures together, so a field
// added to Standin is covered too.
void standin_reset() { fe = Standin{}; }

const char* fe_slot_info(int slot) { return slot >= 1 && slot <= 4 ? fe.slot_info[slot] : nullptr; }
void fe_save_state(int slot) {
  fe.saved.push_back(slot);
  // Saving makes the slot read as occupied from then on. A number outside 1 to 4 is recorded but
  // changes no slot.
  if (slot >= 1 && slot <= 4) fe.slot_info[slot] = "salvato il 03/03 alle 14:07";
}
void fe_load_state(int slot) { fe.loaded.push_back(slot); }
void fe_restart() { ++fe.restarts; }
void fe_quit() { ++fe.quits; }
int fe_extra_count() { return int(fe.pictures.size()); }
const char* fe_extra_name(int i) {
  return i >= 0 && i < int(fe.pictures.size()) ? fe.pictures[size_t(i)].name.c_str() : "";
}
const uint32_t* fe_extra_image(int i, int* w, int* h) {
  if (i < 0 || i >= int(fe.pictures.size())) return nullptr;
  const StandinPicture& p = fe.pictures[size_t(i)];
  *w = p.w;
  *h = p.h;
  // The size has already been written here even when there are no pixels; a bad index leaves it
  // untouched.
  return p.px.empty() ? nullptr : p.px.data();
}
