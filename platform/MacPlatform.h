#pragma once

#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/SymbolSource.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace pennik {

// The Mac's own vocabulary beside what every desktop has: Accessibility elements, the
// window server's list and the private calls looked up by name. Only the Mac desktop
// (windows/) and its simulation use it.
struct MacPlatform : Platform {
    Accessibility& accessibility;
    WindowServer& windowServer;
    Workspace& workspace;
    SymbolSource& symbols;
};

}  // namespace pennik
