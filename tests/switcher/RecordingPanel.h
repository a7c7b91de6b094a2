/*
 * Stands in for a real panel in the switcher tests: calls are stored and nothing is shown, so a
 * test feeds keys and then reads what the switcher asked for.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "switcher/Panel.h"

namespace pennik {

// The panel as a test sees it: every model prepared and drawn, every presentation, hiding,
// selection and image, in order.
class RecordingPanel : public Panel {
  public:
    std::vector<PanelModel> prepares;
    std::vector<PanelModel> draws;
    std::vector<int> selections;
    std::vector<std::pair<std::uint32_t, Image>> images;
    int presents = 0;
    int hides = 0;
    bool visible = false;

    void prepare(const PanelModel& model) override { prepares.push_back(model); }
    void draw(const PanelModel& model) override { draws.push_back(model); }
    bool isVisible() const override { return visible; }
    // Counts a repeated call too, even when the panel is already visible.
    void present() override {
        visible = true;
        ++presents;
    }
    void hide() override {
        visible = false;
        ++hides;
    }
    void select(int index) override { selections.push_back(index); }
    void setImage(std::uint32_t id, const Image& image) override { images.emplace_back(id, image); }

    // Needs at least one earlier draw. The next draw may reallocate the vector and leave the
    // reference dangling.
    const PanelModel& last() const { return draws.back(); }
    // Reads the last drawn model, never a prepared one; empty before the first draw.
    std::vector<std::uint32_t> tileIds() const {
        std::vector<std::uint32_t> ids;
        if (!draws.empty())
            for (const auto& tile : draws.back().tiles) ids.push_back(tile.id);
        return ids;
    }
};

}  // namespace pennik
