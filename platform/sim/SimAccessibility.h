#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace pennik {

class SimDesktop;
class SimApp;

// The Accessibility API of the simulated desktop. Element calls message the
// owning application: they wait on the virtual clock, answer from the desktop's
// state, and change it on writes and actions. Made on the main thread they
// break the platform's rule and are reported as a violation.
class SimAccessibility : public Accessibility {
  public:
    struct Element : AXUIElementObject {
        enum class Kind { application, window, closeButton };
        Kind kind = Kind::application;
        pid_t32 pid = 0;
        std::uint32_t window = 0;
        std::optional<float> timeout;  // this reference's messaging time-out
    };
    struct Observer : AXObserverObject {
        pid_t32 pid = 0;
        AXObserverCallback callback;
        std::set<std::string> notifications;
        bool canRegister = true;
        bool inRunLoop = false;
    };

    static constexpr float kDefaultTimeout = 6.0f;

    explicit SimAccessibility(SimDesktop& desktop) : desktop_(desktop) {}

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool prompt) override;
    AXUIElement createApplication(pid_t32 pid) override;
    AXError setMessagingTimeout(const AXUIElement& element, float seconds) override;
    AXError copyAttributeValue(const AXUIElement& element, const std::string& attribute,
                               AXValue& value) override;
    AXError setAttributeValue(const AXUIElement& element, const std::string& attribute,
                              const AXValue& value) override;
    AXError performAction(const AXUIElement& element, const std::string& action) override;
    AXError getPid(const AXUIElement& element, pid_t32& pid) override;
    AXError observerCreate(pid_t32 pid, AXObserverCallback callback, AXObserver& observer) override;
    AXError observerAddNotification(const AXObserver& observer, const AXUIElement& element,
                                    const std::string& notification) override;
    void addToMainRunLoop(const AXObserver& observer) override;
    void removeFromMainRunLoop(const AXObserver& observer) override;

    static AXUIElement make(Element::Kind kind, pid_t32 pid, std::uint32_t window = 0);
    // Deliver a notification to the observers of `pid` that registered it.
    void notify(pid_t32 pid, const std::string& name, const AXUIElement& element);
    // The process ended: its observers hear nothing more.
    void forget(pid_t32 pid);

  private:
    // The messaging part every element call shares: the rule check, the wait,
    // the time-out. Success means the application answers.
    AXError message(const Element& element, const char* call);
    AXError copyApp(SimApp& app, const std::string& attribute, AXValue& value);
    AXError copyWindow(const Element& e, const std::string& attribute, AXValue& value);

    SimDesktop& desktop_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace pennik
