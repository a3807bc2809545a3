#pragma once
// kvheadless in an online session: KV_NET=host:PORT or KV_NET=join:ADDRESS:PORT.
// Returns the process's exit status.
int net_play(const char* datadir, long long frames);
// Prints digest=<16 hex digits> of the machine, as a session's end does.
void net_print_digest();
