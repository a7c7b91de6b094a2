#pragma once

namespace pennik {

// Whether the user let this program read and steer the desktop and take the keys it needs.
// Any thread.
class Trust {
  public:
    virtual ~Trust() = default;
    virtual bool isProcessTrusted() = 0;
    // The same, and with `prompt` the system asks the user for it where it can.
    virtual bool isProcessTrustedWithPrompt(bool prompt) = 0;
};

}  // namespace pennik
