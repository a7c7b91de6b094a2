#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <map>

#include "app/SettingsWindow.h"
#include "app/view/SegmentedControl.h"
#include "app/view/ToggleSwitch.h"
#include "settings/Prefs.h"

namespace pennik {

// The settings window's content: header, warnings, the six sections and the
// tips. It keeps no state of its own: every published change of the model
// redraws it from the model.
class SettingsView : public QWidget {
  public:
    explicit SettingsView(SettingsWindow& controller, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows what the model holds now.
    void refresh();

  private:
    struct Permission {
        QWidget* granted = nullptr;
        QPushButton* button = nullptr;
        QLabel* unavailable = nullptr;  // no setting gives it on this desktop
    };

    QWidget* header();
    QWidget* banner(const QString& name, const QString& title, const QString& message,
                    QLabel** titleLabel, QLabel** messageLabel = nullptr);
    void refreshKeysBanner();
    QVBoxLayout* section(const QString& title);
    void row(QVBoxLayout* body, const QString& title, const QString& explanation, QWidget* control,
             QLabel** explanationLabel = nullptr);
    QWidget* permission(const QString& name, Permission& control, std::function<void()> open);
    ToggleSwitch* toggle(Prefs::Switch s);
    void tips(QVBoxLayout* body);

    SettingsWindow& controller_;
    SettingsModel& model_;
    int observer_ = -1;

    QWidget* othersBanner_ = nullptr;
    QLabel* othersTitle_ = nullptr;
    QWidget* siblingBanner_ = nullptr;
    QWidget* keysBanner_ = nullptr;
    QLabel* keysTitle_ = nullptr;
    QLabel* keysMessage_ = nullptr;
    QPushButton* keysAction_ = nullptr;  // take the chords, or give them back
    Permission accessibility_;
    Permission capture_;
    SegmentedControl* picker_ = nullptr;
    QLabel* sameAppExplanation_ = nullptr;
    std::map<Prefs::Switch, ToggleSwitch*> switches_;
    ToggleSwitch* login_ = nullptr;
    std::array<QLabel*, 4> holdTips_{};
};

}  // namespace pennik
