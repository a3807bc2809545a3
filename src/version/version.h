#pragma once
// The programs' version: the project's version number and the commit of the
// sources when they were built from a git checkout.

// "1.2.3".
const char* kv_version();
// The abbreviated commit, "" when unknown.
const char* kv_commit();
// "NAME VERSION", with " (commit C)" when the commit is known.
// Writes at most n bytes; returns out.
char* kv_version_line(char* out, unsigned n, const char* name);
