#pragma once

#include "platform/SymbolSource.h"
#include "platform/x11/X11Actions.h"

namespace pennik {

// The private window-server functions, as this backend's own functions
// under the names the logic looks up (in any library it opens, or the
// global name space):
//
//   _AXUIElementGetWindow        a window element's X window id
//   CGSMainConnectionID          1 (there is one connection that counts)
//   CGSCopyManagedDisplaySpaces  one entry for the whole screen: its
//                                "Current Space" id64 is the current
//                                desktop + 1, "Spaces" every desktop
//   CGSCopySpacesForWindows      a window's desktop + 1; every desktop for
//                                a sticky one
//   GetProcessForPID             a serial number that carries the pid
//   _SLPSSetFrontProcessWithOptions  switch to the window's desktop, then
//                                activate it (0 = done; the window must
//                                belong to the process)
//   CoreDockSendNotification     "com.apple.showdesktop.awake" ends
//                                show-desktop (_NET_SHOWING_DESKTOP 0)
//
// SLPSPostEventRecordTo has no counterpart (X has no event records to post
// to a process): it is absent, and the logic does without.
class X11Symbols : public SymbolSource {
  public:
    explicit X11Symbols(X11Clients& clients, X11Actions& actions);

    LibraryHandle open(const std::string& path, int mode) override;
    std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) override;

  private:
    X11Clients& clients_;
    X11Actions& actions_;
    char library_ = 0;  // the handle of every library "opened" here
};

}  // namespace pennik
