/*
 * Turns the workspace's application handles into plain records of process id, bundle identifier
 * and executable path, leaving out null handles.
 */
#include "platform/sim/SimApps.h"

namespace pennik {

std::vector<Apps::Running> SimApps::running() {
    std::vector<Running> out;
    for (const RunningApp& app : workspace_.runningApplications()) {
        if (!app) continue;
        out.push_back({app->processIdentifier(), app->bundleIdentifier(), app->executablePath()});
    }
    return out;
}

}  // namespace pennik
