/*
 * Builds the program, its Qt status item and its delegate on a simulated desktop, and gives tests
 * ways to advance it and to look into the settings window. Tests prepare the simulated state
 * first, then call launch(), which wires the objects together and lets the start-up work settle.
 * Later steps go through settle() or run(), which advance the simulated dispatch before Qt handles
 * its own events. The widget helpers need the settings window to have been created.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/Program.h"
#include "app/view/QtSettingsWindow.h"
#include "app/view/QtStatusItem.h"
#include "platform/sim/SimDesktop.h"
#include "tests/switcher/RecordingPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {

// The shell with its real Qt views on a simulated desktop.
class ViewTest : public ::testing::Test {
  protected:
    // Declared before the objects that refer to it, so it is destroyed after them.
    SimDesktop sim;
    RecordingPanel panel;
    std::unique_ptr<Program> program;
    std::unique_ptr<QtStatusItem> statusItem;
    std::unique_ptr<AppDelegate> delegate;
    // Not owned. Null until the delegate calls the factory given in launch(), and not to be used
    // once the delegate is gone.
    QtSettingsWindow* window = nullptr;

    void launch() {
        program =
            std::make_unique<Program>(sim.platform(), panel, MacDesktop::maker(sim.platform()));
        statusItem = std::make_unique<QtStatusItem>();
        delegate = std::make_unique<AppDelegate>(*program, *statusItem, [this](SettingsWindow& c) {
            auto made = std::make_unique<QtSettingsWindow>(c);
            window = made.get();
            return made;
        });
        delegate->applicationDidFinishLaunching();
        settle();
    }
    void TearDown() override {
        // A test that never called launch() has no program to stop.
        if (program) program->tap.stop();
        sim.dispatch().drain();
        // The delegate goes first because it was built on references to the other two.
        delegate.reset();
        statusItem.reset();
        program.reset();
    }
    void settle() {
        sim.dispatch().runUntilIdle(5);
        QApplication::processEvents();
    }
    void run(double seconds) {
        sim.dispatch().runFor(seconds);
        QApplication::processEvents();
    }

    SettingsModel& model() { return delegate->settingsWindow().model(); }
    Prefs prefs() { return Prefs(sim.defaults()); }
    template <class T = QWidget>
    T* find(const QString& name) {
        // A widget of that name but another type is also reported as missing.
        T* widget = window->findChild<T*>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }
    // Asks whether the widget would show if the window did, so the window itself may be hidden.
    bool shown(const QString& name) { return find(name)->isVisibleTo(window); }
    QString text(const QString& name) { return find<QLabel>(name)->text(); }
    // The visible labels of one kind, top to bottom.
    std::vector<std::string> texts(const QString& name) {
        std::vector<QLabel*> labels;
        for (QLabel* label : window->findChildren<QLabel*>(name))
            if (label->isVisibleTo(window)) labels.push_back(label);
        std::stable_sort(labels.begin(), labels.end(), [this](QLabel* a, QLabel* b) {
            // Labels may have different parents, so positions are compared in window coordinates.
            // Labels at (10, 40), (200, 40) and (10, 12) come out as third, first, second.
            const QPoint pa = a->mapTo(window, QPoint()), pb = b->mapTo(window, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        std::vector<std::string> out;
        for (QLabel* label : labels) out.push_back(label->text().toStdString());
        return out;
    }
};

}  // namespace pennik
