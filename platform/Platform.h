#pragma once

#include "platform/Application.h"
#include "platform/Apps.h"
#include "platform/BundleInfo.h"
#include "platform/Defaults.h"
#include "platform/DesktopWords.h"
#include "platform/Dispatch.h"
#include "platform/DistributedNotifications.h"
#include "platform/KeySource.h"
#include "platform/Log.h"
#include "platform/LoginItems.h"
#include "platform/MouseMonitor.h"
#include "platform/ScreenCapture.h"
#include "platform/Trust.h"
#include "platform/WindowManagerKeys.h"

namespace pennik {

// Every outside component the program talks to on any desktop, one interface each. A
// backend owns the implementations; main builds this and hands it down. What a list of
// windows needs goes through the desktop seam (desktop/Desktop.h), which each desktop
// implements over its own components.
struct Platform {
    Dispatch& dispatch;
    Defaults& defaults;
    BundleInfo& bundle;
    Log& log;
    Trust& trust;
    Apps& apps;
    ProcessInfo& process;
    Sound& sound;
    KeySource& keys;
    ScreenCapture& capture;
    Screens& screens;
    MouseMonitor& mouse;
    LoginItems& loginItems;
    DistributedNotifications& notifications;
    Application& application;
    // What the user calls its keys and the computer; the home platform's
    // unless the backend says otherwise.
    DesktopWords words = DesktopWords::mac();
    // What the window manager binds of the chords, and the way to free them.
    WindowManagerKeys& windowManager = NoWindowManagerKeys::shared();
};

}  // namespace pennik
