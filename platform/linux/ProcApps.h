#pragma once

#include <string>

#include "platform/Apps.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace pennik {

// The user's running programs, from /proc: a switcher that holds the same keys has no
// window while it waits, so the processes are asked, not the windows. Addresses open in
// the user's browser through xdg-open; the Mac's privacy panes have no counterpart.
class ProcApps : public Apps {
  public:
    ProcApps(Dispatch& dispatch, Log& log, std::string procRoot = "/proc");
    std::vector<Running> running() override;
    bool openURL(const std::string& url) override;

  private:
    Dispatch& dispatch_;
    Log& log_;
    const std::string proc_;
};

}  // namespace pennik
