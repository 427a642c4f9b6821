// Redirecting a loaded module's import slots, as the tests on Windows do to
// put their own versions of KERNEL32's or the host core's routines between
// the module and the real ones.
#pragma once

#include <windows.h>

namespace pcxtest {

// For each routine that `module` imports by name from `library`, asks
// `replacementFor` for a routine to call in its place (null: none) and
// points the import slot at it.
void RedirectImports(HMODULE module, const char *library, void *(*replacementFor)(const char *name));

}  // namespace pcxtest
