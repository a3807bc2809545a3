// The menu's host in the tests: slots, restart, quit and the gallery, all
// recorded in `fe`.
#include "standin_host.h"

#include "lang/lang.h"

// Backs the menu's callbacks with plain functions over one global record. Requests are appended or
// counted in fe, while queries are answered from what a test placed there, so a test calls
// standin_reset first, then fills fe, drives the menu and reads fe back.
Standin fe;

namespace {

const char* slot_info(int slot) { return slot >= 1 && slot <= 4 ? fe.slot_info[slot] : nullptr; }
void save_state(int slot) {
  fe.saved.push_back(slot);
  // Any slot number is recorded above, but only 1-4 gets a description, so slot_info(2) turns
  // non-null after save_state(2).
  if (slot >= 1 && slot <= 4) fe.slot_info[slot] = "salvato il 03/03 alle 14:07";
}
void load_state(int slot) { fe.loaded.push_back(slot); }
void restart() { ++fe.restarts; }
void quit() { ++fe.quits; }
int extra_count() { return int(fe.pictures.size()); }
const char* extra_name(int i) {
  return i >= 0 && i < int(fe.pictures.size()) ? fe.pictures[size_t(i)].name.c_str() : "";
}
const uint32_t* extra_image(int i, int* w, int* h) {
  if (i < 0 || i >= int(fe.pictures.size())) return nullptr;
  const StandinPicture& p = fe.pictures[size_t(i)];
  *w = p.w;
  *h = p.h;
  // The size is already written, so a picture without pixels still reports its dimensions
  // alongside null.
  return p.px.empty() ? nullptr : p.px.data();
}

void settings_changed() {
  ++fe.settings_changes;
  fe.ui_lang_seen = ui_lang;
}

int replay_count() { return int(fe.replays.size()); }
const char* replay_text(int i) {
  return i >= 0 && i < int(fe.replays.size()) ? fe.replays[size_t(i)].c_str() : "";
}
int play_replay(int i) {
  fe.played.push_back(i);
  // The request is logged even when refused; the default of -1 refuses no valid row.
  if (i != fe.refused) return 1;
  menu_message("Replay rifiutato: il replay è danneggiato");
  return 0;
}
void online_host(int port) { fe.hosted.push_back(port); }
void online_join(const char* address) { fe.joined.emplace_back(address); }
void online_leave() { ++fe.leaves; }
const char* online_status() { return fe.status.c_str(); }

}  // namespace

MenuHost standin_host() {
  // Positional: restart and quit share a signature, so swapping them would still compile.
  return {slot_info,    save_state,   load_state,  restart,     quit,         extra_count, extra_name,
          extra_image,  settings_changed, replay_count, replay_text, play_replay, online_host, online_join,
          online_leave, online_status};
}

void standin_reset() {
  fe = Standin{};
  menu_init(standin_host());
}
