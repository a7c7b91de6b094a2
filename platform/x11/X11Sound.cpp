/*
 * Sends the bell request and flushes it out immediately.
 */
#include "platform/x11/X11Sound.h"

namespace pennik {

void X11Sound::beep() {
    xcb_bell(conn_.xcb(), 0);
    conn_.flush();
}

}  // namespace pennik
