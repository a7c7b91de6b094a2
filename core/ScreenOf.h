#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/Geometry.h"

namespace pennik {

// Which screen a window is on, for the lists of one screen's windows: the screen that holds
// the largest part of its frame; the first of them when two hold as much (the screens come
// primary first). A frame on no screen at all (moved off every edge) is on the screen
// nearest to its centre, so that it is listed somewhere. Nothing when there is no screen.
struct ScreenOf {
    static std::optional<std::size_t> index(const Rect& frame, const std::vector<Rect>& screens);
};

}  // namespace pennik
