// What the in-process server counts so that COM knows when it may unload
// the DLL: live objects and locks of the class factory.
#pragma once

#include <windows.h>

namespace pcxwic {

void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool ServerInUse();

// The DLL's own module, for its path in the registry.
HMODULE ThisModule();

}  // namespace pcxwic
