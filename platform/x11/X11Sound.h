#pragma once

#include "platform/Workspace.h"
#include "platform/x11/X11Connection.h"

namespace pennik {

// The beep is the X bell (at the server's configured volume).
class X11Sound : public Sound {
  public:
    explicit X11Sound(X11Connection& connection) : conn_(connection) {}
    void beep() override;

  private:
    X11Connection& conn_;
};

}  // namespace pennik
