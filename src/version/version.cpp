/*
 * Hands out the generated version and commit texts, and joins them into a caller's buffer, leaving
 * the commit out when its text is empty.
 */
#include "version/version.h"

#include <cstdio>

#include "kv_version_generated.h"

const char* kv_version() { return KV_VERSION_TEXT; }
const char* kv_commit() { return KV_COMMIT_TEXT; }

char* kv_version_line(char* out, unsigned n, const char* name) {
    if (!n) return out;
    if (kv_commit()[0])
        std::snprintf(out, n, "%s %s (commit %s)", name, kv_version(), kv_commit());
    else
        std::snprintf(out, n, "%s %s", name, kv_version());
    return out;
}
