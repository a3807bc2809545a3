#pragma once
// kvheadless in an online session: KV_NET=host:PORT or KV_NET=join:ADDRESS:PORT.
// Returns the process's exit status.
int net_play(const char* datadir, long long frames);
