#pragma once
// kvheadless in an online session: KV_NET=host:PORT or KV_NET=join:ADDRESS:PORT.
// The game's NV items are those of saves (the host's) or the host's copied to
// a folder of the session's own (the guest's).  Returns the process's exit status.
int net_play(const char* datadir, const char* saves, long long frames);
