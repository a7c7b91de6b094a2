#pragma once

#include "platform/Trust.h"
#include "platform/x11/X11Connection.h"

namespace pennik {

// On X11 nothing asks the user: the program may steer the desktop while it can read the
// root window's properties.
class X11Trust : public Trust {
  public:
    explicit X11Trust(X11Connection& connection) : conn_(connection) {}
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool) override { return isProcessTrusted(); }

  private:
    X11Connection& conn_;
};

}  // namespace pennik
