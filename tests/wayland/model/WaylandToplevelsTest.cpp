// The toplevel model fed the way the protocol's listeners feed it: what a done takes in, the
// applications' numbers, and the recency.
#include "platform/wayland/WaylandToplevels.h"

#include <gtest/gtest.h>
#include <wayland/wlr-foreign-toplevel-client.h>

#include <set>

namespace pennik {
namespace {

constexpr std::uint32_t kActivated = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
constexpr std::uint32_t kMinimized = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED;

// Gathers each report of the model in `changes`, so a test can count the reports and read the
// newest. The callback holds this object's address, so a Model has to stay where it was made: a
// copy would go on reporting into the first one.
struct Model {
    WaylandToplevels toplevels;
    std::vector<WaylandToplevels::Changes> changes;
    Model() {
        toplevels.onChanged = [this](const WaylandToplevels::Changes& c) { changes.push_back(c); };
    }
    // Sends the parts in one batch with a single done, so the toplevel appears with app id, title
    // and activation together. With `active` false no state is sent at all.
    std::uint32_t add(const char* appId, const char* title, bool active = false) {
        const std::uint32_t id = toplevels.toplevel(nullptr);
        toplevels.appId(id, appId);
        toplevels.title(id, title);
        if (active) activate(id);
        toplevels.done(id);
        return id;
    }
    // Without `done` the state only waits, which lets `add` put the activation into the toplevel's
    // first batch.
    void activate(std::uint32_t id, bool done = false) {
        const std::uint32_t s[] = {kActivated};
        toplevels.state(id, s);
        if (done) toplevels.done(id);
    }
    // A state event carries the whole set, so an empty one takes away the activation and any other
    // state too.
    void deactivate(std::uint32_t id) {
        toplevels.state(id, {});
        toplevels.done(id);
    }
    // Returning true keeps the walk going, so the result holds the full order, front first.
    std::vector<std::uint32_t> order() const {
        std::vector<std::uint32_t> out;
        toplevels.eachByRecency([&](const WaylandToplevels::Toplevel& t) {
            out.push_back(t.id);
            return true;
        });
        return out;
    }
};

TEST(WaylandToplevels, WhatComesBeforeADoneIsTakenInAtOnce) {
    Model m;
    const std::uint32_t id = m.toplevels.toplevel(nullptr);
    m.toplevels.title(id, "draft");
    m.toplevels.appId(id, "editor");
    // Not known before its first done: neither found nor reported.
    EXPECT_EQ(m.toplevels.find(id), nullptr);
    EXPECT_TRUE(m.changes.empty());
    m.toplevels.done(id);
    ASSERT_NE(m.toplevels.find(id), nullptr);
    ASSERT_EQ(m.changes.size(), 1u);
    EXPECT_EQ(m.changes[0].appeared, id);

    // A new title stays out until the done that ends its batch.
    m.toplevels.title(id, "final");
    const std::uint32_t s[] = {kMinimized};
    m.toplevels.state(id, s);
    EXPECT_EQ(m.toplevels.find(id)->now.title, "draft");
    m.toplevels.done(id);
    EXPECT_EQ(m.toplevels.find(id)->now.title, "final");
    EXPECT_TRUE(m.toplevels.find(id)->now.minimized);
    // A done that changes nothing is no change.
    m.toplevels.done(id);
    // One report for the first done and one for the title and the minimized state together. The
    // empty done raised neither this count nor `batches()`.
    EXPECT_EQ(m.changes.size(), 2u);
    EXPECT_EQ(m.toplevels.batches(), 2u);

    // A close needs no done: the toplevel is out of `find` and reported as gone right away.
    m.toplevels.closed(id);
    EXPECT_EQ(m.toplevels.find(id), nullptr);
    ASSERT_EQ(m.changes.size(), 3u);
    EXPECT_EQ(m.changes[2].gone, id);
    // One that closes before it was ever shown is not reported.
    const std::uint32_t brief = m.toplevels.toplevel(nullptr);
    m.toplevels.closed(brief);
    EXPECT_EQ(m.changes.size(), 3u);
    EXPECT_EQ(m.toplevels.size(), 0u);
}

TEST(WaylandToplevels, EachAppIdIsOneApplicationAndAToplevelWithoutOneIsItsOwn) {
    Model m;
    const std::uint32_t a1 = m.add("editor", "one");
    const std::uint32_t a2 = m.add("editor", "two");
    const std::uint32_t b = m.add("mail", "inbox");
    const std::uint32_t n1 = m.add("", "nameless");
    const std::uint32_t n2 = m.add("", "nameless too");
    // Reads through `find` unchecked, so it may only be given toplevels that are past their first
    // done and not closed.
    auto app = [&](std::uint32_t id) { return m.toplevels.find(id)->app; };
    EXPECT_EQ(app(a1), app(a2));
    // The set folds equal numbers, so four entries prove that the editor, the mail program and
    // both nameless toplevels all differ. a2 is left out because it shares a1's number.
    const std::set<std::int32_t> apps = {app(a1), app(b), app(n1), app(n2)};
    EXPECT_EQ(apps.size(), 4u);
    for (std::int32_t number : apps) {
        // Never 0, never a process id (Linux's stop below 2^22).
        EXPECT_GE(number, WaylandToplevels::kFirstAppNumber);
    }
    EXPECT_EQ(m.toplevels.appIdOf(app(b)), "mail");
    EXPECT_EQ(m.toplevels.appIdOf(app(n1)), "");
    EXPECT_EQ(m.toplevels.ofApp(app(a1))->size(), 2u);

    // An app id given later moves the toplevel to that application.
    m.toplevels.appId(n1, "mail");
    m.toplevels.done(n1);
    EXPECT_EQ(app(n1), app(b));
    EXPECT_EQ(m.toplevels.ofApp(app(b))->size(), 2u);

    // The last window of an application going is told; the number stays the app id's.
    const std::int32_t editor = app(a1);
    m.toplevels.closed(a1);
    // 0 means that no application went: a2 still holds the editor.
    EXPECT_EQ(m.changes.back().goneApp, 0);
    m.toplevels.closed(a2);
    EXPECT_EQ(m.changes.back().goneApp, editor);
    // An application without windows gives null, not an empty list.
    EXPECT_EQ(m.toplevels.ofApp(editor), nullptr);
    EXPECT_EQ(app(m.add("editor", "again")), editor);
}

TEST(WaylandToplevels, RecencyFollowsActivationAndTheProgramsOwnRequests) {
    Model m;
    const std::uint32_t a = m.add("a", "a", true);
    const std::uint32_t b = m.add("b", "b");
    const std::uint32_t c = m.add("c", "c");
    // Found at the start: in the order told (the newest first), the activated one in front.
    EXPECT_EQ(m.order(), (std::vector<std::uint32_t>{a, b, c}));
    EXPECT_EQ(m.toplevels.activated(), a);
    // Before this call a new toplevel goes behind those already told; after it, to the front, as d
    // does at the end.
    m.toplevels.markStart();

    // Each step acts on what the steps before it left, so the rows cannot be reordered or run
    // alone. An `activated` of 0 means none.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::uint32_t> order;
        std::uint32_t activated;
    };
    // The first two rows send the same switch in both orders. In the second, a is activated while
    // b still is, giving {a, b, c}; b's end then comes late and must neither move b nor clear a as
    // the activated one.
    const Step steps[] = {
        {"b activated, a left", [&] { m.deactivate(a), m.activate(b, true); }, {b, a, c}, b},
        {"a's activation told before b's end",
         [&] { m.activate(a, true), m.deactivate(b); },
         {a, b, c},
         a},
        {"the program's own focus", [&] { m.toplevels.used(c); }, {c, a, b}, a},
        {"sent back", [&] { m.toplevels.sentBack(a); }, {c, b, a}, a},
        {"the activated one loses it: none is", [&] { m.deactivate(a); }, {c, b, a}, 0},
        {"a state change that is no activation",
         [&] {
             // The set lacks kActivated, so b is taken in as changed but keeps its place behind c.
             const std::uint32_t s[] = {kMinimized};
             m.toplevels.state(b, s);
             m.toplevels.done(b);
         },
         {c, b, a},
         0},
        {"closed", [&] { m.toplevels.closed(b); }, {c, a}, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(m.order(), step.order) << step.what;
        EXPECT_EQ(m.toplevels.activated(), step.activated) << step.what;
    }
    // A new window goes to the front, just as one that the user switched to.
    const std::uint32_t d = m.add("d", "d");
    EXPECT_EQ(m.order(), (std::vector<std::uint32_t>{d, c, a}));
}

TEST(WaylandToplevels, ArrivalCountsTheBatchesAfterTheStart) {
    Model m;
    const std::uint32_t first = m.add("a", "a");
    m.toplevels.markStart();
    EXPECT_EQ(m.toplevels.find(first)->arrival, 0u);
    // Read here and not assumed to be 0, so the checks below hold whatever the count is after the
    // start. The arrival is the count with the toplevel's own batch included, hence `before + 1`.
    const std::uint64_t before = m.toplevels.batches();
    const std::uint32_t later = m.add("b", "b");
    EXPECT_EQ(m.toplevels.find(later)->arrival, before + 1);
    EXPECT_EQ(m.toplevels.batches(), before + 1);
}

TEST(WaylandToplevels, OutputsAndParentAreTakenInWithTheRest) {
    Model m;
    // Made-up addresses that serve only as identities; reading through them would crash.
    auto* left = reinterpret_cast<wl_output*>(0x10);
    auto* right = reinterpret_cast<wl_output*>(0x20);
    const std::uint32_t dialogParent = m.add("a", "main");
    const std::uint32_t id = m.toplevels.toplevel(nullptr);
    m.toplevels.outputEnter(id, left);
    m.toplevels.outputEnter(id, right);
    // Entering the same output twice must leave one entry, in the place of the first entry.
    m.toplevels.outputEnter(id, left);
    m.toplevels.parent(id, dialogParent);
    m.toplevels.done(id);
    EXPECT_EQ(m.toplevels.find(id)->now.outputs, (std::vector<wl_output*>{left, right}));
    EXPECT_EQ(m.toplevels.find(id)->now.parent, dialogParent);
    // Leaving waits for the done like everything else, so both outputs are still listed until
    // then.
    m.toplevels.outputLeave(id, left);
    EXPECT_EQ(m.toplevels.find(id)->now.outputs.size(), 2u);
    m.toplevels.done(id);
    EXPECT_EQ(m.toplevels.find(id)->now.outputs, (std::vector<wl_output*>{right}));
}

}  // namespace
}  // namespace pennik
