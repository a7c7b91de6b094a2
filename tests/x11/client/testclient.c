/* pennik_testclient: a small X client the x11 tests drive.
 *
 * Opens one window (more with "open") and reports on standard output, one
 * line each: "ready 0xID" once the window is mapped, "key press|release
 * CODE STATE" for the keys it receives, "delete 0xID" when asked to close,
 * "closed 0xID" when it gives in, "ok" after each command.
 *
 * Options (all optional):
 *   --title TEXT        _NET_WM_NAME (UTF-8) and WM_NAME (as given)
 *   --net-name TEXT     _NET_WM_NAME only
 *   --wm-name TEXT      WM_NAME only, type --wm-name-type (default STRING)
 *   --wm-name-type ATOM UTF8_STRING, COMPOUND_TEXT, STRING ...
 *   --pid N | --no-pid  _NET_WM_PID (default: its own)
 *   --type NAME         _NET_WM_WINDOW_TYPE_NAME (DOCK, DIALOG, ...)
 *   --size WxH          default 300x200; --pos X,Y
 *   --icon WxH[:N]      _NET_WM_ICON claiming WxH, holding N pixels (default W*H)
 *   --desktop N         _NET_WM_DESKTOP before mapping
 *   --class NAME        WM_CLASS instance and class
 *   --refuse-close      ignores WM_DELETE_WINDOW
 *   --no-close          Motif hints without the close function: the window
 *                       manager offers no way to close it
 *   --no-delete         no WM_DELETE_WINDOW in WM_PROTOCOLS (a window manager
 *                       then kills the client to close it)
 *   --ping              answers the window manager's _NET_WM_PING (while it
 *                       runs: a stopped one does not)
 *   --bells             reports "bell" for every bell rung on the server
 *                       (XKB bell notifications)
 *   --unmapped          creates the window without mapping it
 *
 * Commands on standard input, one a line, about the newest window unless
 * the line ends in a window id:
 *   title TEXT | net-name TEXT | wm-name TEXT   change the title
 *   open TEXT         another window with that title
 *   map | unmap | close (destroy and report) | quit (exit at once)
 *   sync              answer "ok" once the server has seen everything before
 */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xkb.h>

#define MAX_WINDOWS 64

static xcb_connection_t* c;
static xcb_screen_t* screen;
static xcb_window_t windows[MAX_WINDOWS];
static int nwindows;
static int refuseClose;
static int noClose;
static int noDelete;
static int ping;
static uint8_t xkbFirstEvent;  // 0: bells not watched

static xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

static void setText(xcb_window_t w, const char* prop, const char* type, const char* text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(prop), atom(type), 8,
                        (uint32_t)strlen(text), text);
}

struct Options {
    const char* netName;
    const char* wmName;
    const char* wmNameType;
    long pid;  // -1: none
    const char* type;
    int w, h, x, y;
    int iconW, iconH;
    long iconPixels;  // -1: none
    long desktop;     // -1: unset
    const char* klass;
    int unmapped;
};

static xcb_window_t openWindow(const struct Options* o) {
    xcb_window_t w = xcb_generate_id(c);
    uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS |
                                                  XCB_EVENT_MASK_KEY_RELEASE |
                                                  XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)o->x, (int16_t)o->y,
                      (uint16_t)o->w, (uint16_t)o->h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (o->netName) setText(w, "_NET_WM_NAME", "UTF8_STRING", o->netName);
    if (o->wmName) setText(w, "WM_NAME", o->wmNameType ? o->wmNameType : "STRING", o->wmName);
    if (o->pid >= 0) {
        uint32_t pid = (uint32_t)o->pid;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                            1, &pid);
    }
    if (o->type) {
        char name[128];
        snprintf(name, sizeof name, "_NET_WM_WINDOW_TYPE_%s", o->type);
        xcb_atom_t t = atom(name);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &t);
    }
    if (o->iconPixels >= 0) {
        uint32_t* data = calloc((size_t)o->iconPixels + 2, sizeof(uint32_t));
        data[0] = (uint32_t)o->iconW;
        data[1] = (uint32_t)o->iconH;
        for (long i = 0; i < o->iconPixels; ++i)
            data[i + 2] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL,
                            32, (uint32_t)o->iconPixels + 2, data);
        free(data);
    }
    if (o->desktop >= 0) {
        uint32_t d = (uint32_t)o->desktop;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                            32, 1, &d);
    }
    const char* k = o->klass ? o->klass : "pennik_testclient";
    char klass[256];
    int n = snprintf(klass, sizeof klass, "%s%c%s", k, 0, k);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        (uint32_t)n + 1, klass);
    xcb_atom_t protocols[2];
    uint32_t nprotocols = 0;
    if (!noDelete) protocols[nprotocols++] = atom("WM_DELETE_WINDOW");
    if (ping) protocols[nprotocols++] = atom("_NET_WM_PING");
    if (nprotocols)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32,
                            nprotocols, protocols);
    if (noClose) {
        // flags, functions, decorations, input mode, status: functions given,
        // all but close (resize 2 | move 4 | minimise 8 | maximise 16).
        uint32_t hints[5] = {1, 2 | 4 | 8 | 16, 0, 0, 0};
        xcb_atom_t motif = atom("_MOTIF_WM_HINTS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, motif, motif, 32, 5, hints);
    }
    if (!o->unmapped) xcb_map_window(c, w);
    xcb_flush(c);
    if (nwindows < MAX_WINDOWS) windows[nwindows++] = w;
    return w;
}

static void forget(xcb_window_t w) {
    for (int i = 0; i < nwindows; ++i)
        if (windows[i] == w) {
            memmove(&windows[i], &windows[i + 1], (size_t)(nwindows - i - 1) * sizeof windows[0]);
            --nwindows;
            return;
        }
}

static void roundTrip(void) {
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
}

// Splits a trailing " 0x..." window id off the line.
static xcb_window_t target(char* line) {
    char* sp = strrchr(line, ' ');
    if (sp && sp[1] == '0' && sp[2] == 'x') {
        xcb_window_t w = (xcb_window_t)strtoul(sp + 1, NULL, 16);
        *sp = 0;
        return w;
    }
    return nwindows ? windows[nwindows - 1] : XCB_NONE;
}

static int command(char* line, const struct Options* base) {
    size_t len = strlen(line);
    while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (strcmp(line, "quit") == 0) return 0;
    if (strncmp(line, "open ", 5) == 0) {
        struct Options o = *base;
        o.netName = line + 5;
        o.wmName = line + 5;
        o.wmNameType = "UTF8_STRING";
        xcb_window_t w = openWindow(&o);
        roundTrip();
        printf("opened 0x%x\n", w);
    } else {
        xcb_window_t w = target(line);
        if (strncmp(line, "title ", 6) == 0) {
            setText(w, "_NET_WM_NAME", "UTF8_STRING", line + 6);
            setText(w, "WM_NAME", "UTF8_STRING", line + 6);
        } else if (strncmp(line, "net-name ", 9) == 0) {
            setText(w, "_NET_WM_NAME", "UTF8_STRING", line + 9);
        } else if (strncmp(line, "wm-name ", 8) == 0) {
            setText(w, "WM_NAME", "STRING", line + 8);
        } else if (strcmp(line, "map") == 0) {
            xcb_map_window(c, w);
        } else if (strcmp(line, "unmap") == 0) {
            xcb_unmap_window(c, w);
        } else if (strcmp(line, "close") == 0) {
            xcb_destroy_window(c, w);
            forget(w);
            printf("closed 0x%x\n", w);
        } else if (strcmp(line, "sync") != 0) {
            printf("unknown %s\n", line);
        }
        roundTrip();
    }
    printf("ok\n");
    fflush(stdout);
    return 1;
}

// Every bell on the server, whoever rings it.
static void watchBells(void) {
    const xcb_query_extension_reply_t* x = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!x || !x->present) return;
    xcb_xkb_use_extension_reply_t* v =
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), NULL);
    int supported = v && v->supported;
    free(v);
    if (!supported) return;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                          XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, NULL);
    roundTrip();
    xkbFirstEvent = x->first_event;
}

static void event(xcb_generic_event_t* ev) {
    if (xkbFirstEvent && (ev->response_type & 0x7f) == xkbFirstEvent) {
        // Every XKB event shares this code; the kind is the second byte.
        if (((xcb_xkb_bell_notify_event_t*)ev)->xkbType == XCB_XKB_BELL_NOTIFY) printf("bell\n");
        fflush(stdout);
        return;
    }
    switch (ev->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            xcb_key_press_event_t* k = (xcb_key_press_event_t*)ev;
            printf("key %s %u %u\n",
                   (ev->response_type & 0x7f) == XCB_KEY_PRESS ? "press" : "release", k->detail,
                   k->state);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            xcb_client_message_event_t* m = (xcb_client_message_event_t*)ev;
            if (m->data.data32[0] == atom("_NET_WM_PING")) {
                // The answer goes back to the root, as the window manager expects it.
                xcb_client_message_event_t pong = *m;
                pong.response_type = XCB_CLIENT_MESSAGE;
                pong.window = screen->root;
                xcb_send_event(
                    c, 0, screen->root,
                    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                    (const char*)&pong);
                xcb_flush(c);
                break;
            }
            printf("delete 0x%x\n", m->window);
            if (!refuseClose) {
                xcb_destroy_window(c, m->window);
                forget(m->window);
                roundTrip();
                printf("closed 0x%x\n", m->window);
            }
            break;
        }
        default:
            break;
    }
    fflush(stdout);
}

int main(int argc, char** argv) {
    struct Options o = {0};
    int bells = 0;
    o.pid = getpid();
    o.w = 300;
    o.h = 200;
    o.iconPixels = -1;
    o.desktop = -1;
    const char* title = "pennik test client";
    o.netName = title;
    o.wmName = title;
    o.wmNameType = "UTF8_STRING";
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        int takes = 1;
        if (strcmp(a, "--title") == 0) {
            o.netName = o.wmName = v;
        } else if (strcmp(a, "--net-name") == 0) {
            o.netName = v;
            o.wmName = NULL;
        } else if (strcmp(a, "--wm-name") == 0) {
            o.wmName = v;
            o.netName = NULL;
            o.wmNameType = "STRING";
        } else if (strcmp(a, "--wm-name-type") == 0) {
            o.wmNameType = v;
        } else if (strcmp(a, "--pid") == 0) {
            o.pid = atol(v);
        } else if (strcmp(a, "--type") == 0) {
            o.type = v;
        } else if (strcmp(a, "--size") == 0) {
            sscanf(v, "%dx%d", &o.w, &o.h);
        } else if (strcmp(a, "--pos") == 0) {
            sscanf(v, "%d,%d", &o.x, &o.y);
        } else if (strcmp(a, "--icon") == 0) {
            o.iconPixels = -1;
            if (sscanf(v, "%dx%d:%ld", &o.iconW, &o.iconH, &o.iconPixels) < 3)
                o.iconPixels = (long)o.iconW * o.iconH;
        } else if (strcmp(a, "--desktop") == 0) {
            o.desktop = atol(v);
        } else if (strcmp(a, "--class") == 0) {
            o.klass = v;
        } else {
            takes = 0;
            if (strcmp(a, "--no-pid") == 0) {
                o.pid = -1;
            } else if (strcmp(a, "--refuse-close") == 0) {
                refuseClose = 1;
            } else if (strcmp(a, "--no-close") == 0) {
                noClose = 1;
            } else if (strcmp(a, "--no-delete") == 0) {
                noDelete = 1;
            } else if (strcmp(a, "--ping") == 0) {
                ping = 1;
            } else if (strcmp(a, "--bells") == 0) {
                bells = 1;
            } else if (strcmp(a, "--unmapped") == 0) {
                o.unmapped = 1;
            } else {
                fprintf(stderr, "unknown option %s\n", a);
                return 2;
            }
        }
        i += takes;
    }
    c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (bells) watchBells();
    xcb_window_t w = openWindow(&o);
    roundTrip();
    printf("ready 0x%x\n", w);
    fflush(stdout);

    struct pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
    char buf[8192];
    size_t have = 0;
    for (;;) {
        xcb_generic_event_t* ev;
        while ((ev = xcb_poll_for_event(c))) {
            event(ev);
            free(ev);
        }
        if (xcb_connection_has_error(c)) return 1;
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            // Raw reads: a buffered reader would hide a second line from poll().
            ssize_t n = read(0, buf + have, sizeof buf - 1 - have);
            if (n <= 0) return 0;  // the test went away
            have += (size_t)n;
            char* nl;
            while ((nl = memchr(buf, '\n', have))) {
                *nl = 0;
                size_t used = (size_t)(nl - buf) + 1;
                if (!command(buf, &o)) return 0;
                memmove(buf, buf + used, have - used);
                have -= used;
            }
            if (have == sizeof buf - 1) have = 0;  // an endless line: drop it
        }
    }
}
