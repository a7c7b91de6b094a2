/*
 * Holds the toolkit's messages from construction until release, which replays them in order
 * through the earlier handler. A fatal message ends the process at once with one line on stderr,
 * its reason picked from the messages held so far. The state is at file level because the toolkit
 * takes a plain function as handler.
 */
#include "app/view/ToolkitStart.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <vector>

namespace pennik {
namespace {

struct Held {
    QtMsgType type;
    std::string category;
    QString text;
};

bool holding = false;
std::string startDisplay;
std::vector<Held> held;
QtMessageHandler previous = nullptr;

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.push_back({type, context.category ? context.category : "", text});
        return;
    }
    // The first message that says something of the display says it best
    // ("could not connect to display :5"); the fatal one after it only
    // that no platform could start.
    QString reason = text.section(u'\n', 0, 0);
    // The fatal text's first line stays as the reason when no held message mentions a display.
    for (const Held& h : held)
        if (h.text.contains(QLatin1String("display"), Qt::CaseInsensitive)) {
            reason = h.text.section(u'\n', 0, 0).trimmed();
            break;
        }
    const std::string l = ToolkitStart::line(startDisplay, reason.toStdString()) + "\n";
    std::fwrite(l.data(), 1, l.size(), stderr);
    // _exit skips the flush of stdio buffers that a normal exit does, so all of them are flushed
    // here.
    std::fflush(nullptr);
    _exit(ToolkitStart::kStatus);  // instead of abort()
}

}  // namespace

ToolkitStart::ToolkitStart(std::string display) {
    startDisplay = std::move(display);
    held.clear();
    holding = true;
    previous = qInstallMessageHandler(&hold);
}

ToolkitStart::~ToolkitStart() {
    release();
}

void ToolkitStart::release() {
    // Makes a second call harmless, such as the destructor's after an explicit release.
    if (!holding) return;
    holding = false;
    // The earlier handler goes back before the replay, so that replayed messages don't land in the
    // list being walked.
    qInstallMessageHandler(previous);
    for (const Held& h : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category.c_str());
        if (previous)
            previous(h.type, context, h.text);
        else
            qt_message_output(h.type, context, h.text);
    }
    held.clear();
}

std::string ToolkitStart::line(const std::string& display, const std::string& reason) {
    std::string l = "pennik: no usable display (";
    l += display.empty() ? "DISPLAY is not set" : "DISPLAY=" + display;
    l += ")";
    if (!reason.empty()) l += ": " + reason;
    return l;
}

}  // namespace pennik
