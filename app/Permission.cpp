/*
 * Keeps track of whether this process is trusted for Accessibility, and opens the privacy panes. A
 * system notification and a repeating timer both lead to check(), which calls onChange only when
 * the trust differs from last_. The timer's pace depends on that state, so each change makes a new
 * timer.
 */
#include "app/Permission.h"

namespace pennik {

bool Permission::last() {
    if (!last_) last_ = platform_.trust.isProcessTrusted();
    return *last_;
}

void Permission::startMonitoring() {
    if (timer_) return;
    // Fixes the state that later checks compare with; timer_ above serves as the mark of having
    // started.
    last();
    platform_.notifications.addObserver(kTrustChangedNotification, lifetime_.guard([this] {
        // The system posts before the new state can be read everywhere.
        platform_.dispatch.after(kNotificationWait, lifetime_.guard([this] { check(); }));
    }));
    schedule();
}

void Permission::check() {
    const bool trusted = platform_.trust.isProcessTrusted();
    if (trusted == last()) return;
    last_ = trusted;
    log_.notice("accessibility trusted → %{bool,public}d", trusted);
    // last_ is already updated, and has to be: schedule() picks the interval from it, 30 s when
    // trusted and 1.5 s when not.
    schedule();
    if (onChange) onChange(trusted);
}

void Permission::schedule() {
    if (timer_) timer_->cancel();
    const bool trusted = last();
    timer_ = platform_.dispatch.repeating(
        trusted ? kTrustedInterval : kUntrustedInterval,
        trusted ? kTrustedTolerance : kUntrustedTolerance, lifetime_.guard([this] {
            platform_.dispatch.async(lifetime_.guard([this] { check(); }));
        }));
}

void Permission::openSettings() {
    platform_.trust.isProcessTrustedWithPrompt(true);
    open(kAccessibilityAnchor);
}

void Permission::openCaptureSettings() {
    platform_.capture.requestAccess();
    open(kCaptureAnchor);
}

void Permission::open(std::string_view anchor) {
    if (auto address = settingsAddress(anchor)) platform_.apps.openURL(*address);
}

std::optional<std::string> Permission::settingsAddress(std::string_view anchor) {
    if (anchor.empty()) return std::nullopt;
    // Only what a URL fragment may hold unescaped.
    for (char c : anchor) {
        // A space, slash or percent sign anywhere refuses the whole anchor.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain) return std::nullopt;
    }
    return "x-apple.systempreferences:com.apple.preference.security?" + std::string(anchor);
}

}  // namespace pennik
