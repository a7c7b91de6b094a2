/*
 * Builds the settings page once, in the constructor, and from then on only updates it: a fixed
 * header above a scrolling column of banners and titled sections. Controls write to the model or
 * call the controller, and refresh() copies the model's state back into the widgets, so the
 * widgets hold no settings of their own. refresh() runs at the end of construction, at each
 * notification from the model and after a change made with the picker or a switch. It uses
 * pointers filled in while the rows are built, so those rows must exist before its first call.
 */
#include "app/view/SettingsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <algorithm>

#include "app/view/RoundedPanel.h"
#include "app/view/Symbols.h"
#include "app/view/Text.h"

namespace pennik {

namespace {

// The literals in this file are taken as UTF-8 bytes, which the Korean text needs.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The platform's text styles, in pixels for its points.
QFont textStyle(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}
QFont headline() {
    return textStyle(13, QFont::Bold);
}
QFont callout() {
    return textStyle(12);
}

// The label has no parent yet; the layout it is added to gives it one. `secondary` dims the
// palette's own text colour to 55% opacity instead of naming a grey.
QLabel* label(const QString& text, const QFont& font, const QString& name, bool secondary = false) {
    auto* l = new QLabel(text);
    l->setFont(font);
    l->setObjectName(name);
    // Left to itself a QLabel guesses whether a text is rich text. Names of programs and chords
    // must appear just as they are.
    l->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette p = l->palette();
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(0.55);
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
    }
    return l;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName("divider");
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(0,0,0,28); border: none;"));
    return line;
}

// The caller reads this as a C string, so the key's text must end in a null byte and outlive the
// call.
const char* switchName(Prefs::Switch s) {
    return std::string_view(Prefs::key(s)).data();
}

// A chord as the key source names it ("Alt+Shift+Control+Tab") in the desktop's own
// words and order, as the tips write chords: Ctrl+Alt+Shift+Tab, or ⌃⌘⇧Tab.
QString chordInWords(const std::string& name, const DesktopWords& words) {
    // The parts are gathered first and written afterwards in a fixed order: control, hold key,
    // shift, key. "Alt+Shift+Control+Tab" thus comes out as the words for control, command and
    // shift followed by Tab, whatever order the name had. Of two hold keys, or two plain keys, the
    // later one wins.
    bool control = false, shift = false;
    std::string_view hold, key;
    std::string_view rest = name;
    while (!rest.empty()) {
        const std::size_t plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        // For "Alt+Tab" the first turn takes "Alt" and leaves "Tab"; the second finds no plus,
        // takes "Tab" and leaves nothing, which ends the loop.
        rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
        if (part == "Control")
            control = true;
        else if (part == "Shift")
            shift = true;
        else if (part == "Alt")
            hold = words.command;
        else if (part == "Super")
            hold = words.option;
        else
            key = part == "grave" ? std::string_view("`") : part;
    }
    std::string out;
    for (std::string_view piece : {control ? words.control : std::string_view(), hold,
                                   shift ? words.shift : std::string_view(), key}) {
        // Absent parts are skipped before the joiner is added, so it never leads or doubles.
        if (piece.empty()) continue;
        if (!out.empty()) out += words.join;
        out += piece;
    }
    return QString::fromStdString(out);
}

}  // namespace

SettingsView::SettingsView(SettingsWindow& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), model_(controller.model()) {
    const DesktopWords& words = model_.words();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header());
    root->addWidget(divider());

    auto* scroll = new QScrollArea;
    scroll->setObjectName("scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content follows the viewport's width and its long texts wrap, so there is nothing to
    // scroll sideways. The vertical bar is always shown, which keeps that width, and with it the
    // line breaks, the same when a banner comes or goes.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->setObjectName("content");
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(18);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    stack->addWidget(banner("banner.keys", QString(), QString(), &keysTitle_, &keysMessage_));
    // Fetched back as the last item of the column, so nothing may be added to `stack` between
    // these two statements. The same holds for the two banners below.
    keysBanner_ = stack->itemAt(stack->count() - 1)->widget();
    keysAction_ = new QPushButton;
    keysAction_->setObjectName("banner.keys.action");
    keysAction_->setFont(callout());
    // One button does both jobs, chosen by the same freedByUs flag that picks its text in
    // refreshKeysBanner(). Nothing is refreshed here: the banner changes when the model notifies.
    QObject::connect(keysAction_, &QPushButton::clicked, this, [this] {
        if (model_.windowManager().freedByUs)
            model_.giveBackChords();
        else
            model_.takeChords();
    });
    // The cast relies on banner() giving its box a QHBoxLayout; another layout there has to be
    // matched here.
    static_cast<QHBoxLayout*>(keysBanner_->layout())->addWidget(keysAction_, 0, Qt::AlignVCenter);
    stack->addWidget(banner("banner.others", QString(),
                            u("같은 단축키를 쓰면 서로 겹칩니다. 하나만 켜 두십시오."),
                            &othersTitle_));
    othersBanner_ = stack->itemAt(stack->count() - 1)->widget();
    // Names the option key outright, because refresh() shows this banner only while option is the
    // hold key.
    stack->addWidget(banner("banner.sibling", u("타빅과 단축키가 겹칩니다"),
                            u("타빅의 빠른 번역도 ") +
                                qt(words.chord({sign(HoldKey::option, words), "Tab"})) +
                                u("을 씁니다. 한쪽을 바꾸십시오."),
                            nullptr));
    siblingBanner_ = stack->itemAt(stack->count() - 1)->widget();

    // Adds a titled panel to the column and returns the layout inside the panel, which the calls
    // below fill with rows. The panel has no top or bottom margin because each row brings its own.
    auto addSection = [&](const QString& title) {
        auto* box = new QWidget;
        box->setObjectName("section");
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(label(title, headline(), "sectionTitle"));
        auto* body = new RoundedPanel(QColor(128, 128, 128, 18), 10);
        body->setObjectName("sectionBody");
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(14, 0, 14, 0);
        rows->setSpacing(0);
        column->addWidget(body);
        stack->addWidget(box);
        return rows;
    };

    QVBoxLayout* body = addSection(u("권한"));
    row(body, u("손쉬운 사용"), u("단축키를 받고 창을 바꾸는 데 꼭 필요합니다."),
        permission("accessibility", accessibility_,
                   [this] { controller_.openAccessibilitySettings(); }));
    body->addWidget(divider());
    row(body, u("화면 기록"),
        u("창 미리보기에 씁니다. 끄면 앱 아이콘이 보입니다.\n") + qt(words.picturesKept),
        permission("capture", capture_, [this] { controller_.openCaptureSettings(); }));

    body = addSection(u("단축키"));
    picker_ = new SegmentedControl;
    picker_->setObjectName("holdPicker");
    // The widest chord sets the width of all segments. Two segments with a widest chord of 70
    // pixels get 2 * (70 + 20) = 180; with 30 pixels the sum is 100, and the minimum of 130
    // applies.
    int widest = 0;
    // Segments are added in the order of allHoldKeys, so a segment's index is its key's position
    // there. onSelect and refresh() both depend on that.
    for (HoldKey key : allHoldKeys) {
        const QString chord = qt(words.chord({sign(key, words), "Tab"}));
        widest = std::max(widest, picker_->fontMetrics().horizontalAdvance(chord));
        picker_->addSegment(chord,
                            QStringLiteral("hold.") + QString::fromLatin1(rawValue(key).data()));
    }
    // Wide enough for the chords' names, which a PC keyboard spells out.
    picker_->setFixedWidth(std::max(130, static_cast<int>(allHoldKeys.size()) * (widest + 20)));
    picker_->onSelect = [this](int index) {
        // The range is checked while the index is still signed; a negative one would turn into a
        // huge position after the cast.
        if (index >= 0 && index < static_cast<int>(allHoldKeys.size()))
            model_.setHold(allHoldKeys[static_cast<std::size_t>(index)]);
        refresh();
    };
    row(body, u("창 바꾸기"), qt(words.holdKeys), picker_);
    body->addWidget(divider());
    // The explanation starts empty because it names the current hold key; refresh() writes it
    // through the pointer kept here.
    row(body, u("같은 앱의 창만 바꾸기"), QString(), toggle(Prefs::Switch::sameApp),
        &sameAppExplanation_);
    body->addWidget(divider());
    row(body, u("숫자로 바로 고르기"), u("목록이 열렸을 때 1~9를 누르면 그 창으로 갑니다."),
        toggle(Prefs::Switch::numbers));

    body = addSection(u("바탕화면에서"));
    row(body, u("고른 창만 열기"),
        u("바탕화면 보기에서 고르면 그 창 하나만 나옵니다.\n") + qt(words.allComeBack),
        toggle(Prefs::Switch::desktopAlone));

    body = addSection(u("목록에 넣을 창"));
    row(body, u("다른 데스크탑의 창"), qt(words.otherDesktops), toggle(Prefs::Switch::allDesktops));
    body->addWidget(divider());
    row(body, u("최소화한 창"), u("고르면 원래 크기로 돌아옵니다."),
        toggle(Prefs::Switch::minimized));
    body->addWidget(divider());
    row(body, u("이 화면의 창만"),
        u("목록이 열리는 화면에 있는 창만 보입니다.\n두 화면에 걸친 창은 더 많이 놓인 화면의 "
          "창으로 칩니다."),
        toggle(Prefs::Switch::thisScreenOnly));

    tips(addSection(u("쓰는 법")));

    body = addSection(u("그 밖에"));
    login_ = new ToggleSwitch;
    login_->setObjectName("switch.launchAtLogin");
    QObject::connect(login_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setLaunchAtLogin(on);
        // The system may not have done it: show what it did.
        refresh();
    });
    row(body, u("로그인할 때 자동 실행"), qt(words.atLogin), login_);

    // Takes up the spare height, so the sections stay together at the top of a tall window.
    stack->addStretch(1);
    // Comes last, since a notification runs refresh(), which touches the widgets made above.
    observer_ = model_.observe([this] { refresh(); });
    refresh();
}

SettingsView::~SettingsView() {
    // The observer captures `this`, so it must be gone before the view is. The model therefore has
    // to be alive still when the view is destroyed.
    model_.unobserve(observer_);
}

QWidget* SettingsView::header() {
    auto* box = new QWidget;
    box->setObjectName("header");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setObjectName("appIcon");
    icon->setFixedSize(44, 44);
    // A screen ratio above 1 is passed on as it is, and anything else becomes 2: 1.5 stays 1.5,
    // while 1 gives 2. It is read once, so moving the window to another screen does not draw the
    // icon again.
    icon->setPixmap(Symbols::appIcon(44, devicePixelRatioF() > 1 ? devicePixelRatioF() : 2));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(qt(controller_.displayName()), textStyle(17, QFont::Bold), "title"));
    texts->addWidget(label(qt(model_.words().tagline), callout(), "subtitle", true));
    row->addLayout(texts, 1);
    return box;
}

// The two label pointers are optional. They hand back the labels whose text refresh() rewrites
// later; a banner with a fixed text passes null. The caller must put the returned box into a
// layout, which then owns it.
QWidget* SettingsView::banner(const QString& name, const QString& title, const QString& message,
                              QLabel** titleLabel, QLabel** messageLabel) {
    auto* box = new RoundedPanel(QColor(255, 149, 0, 31), 8);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::exclamationTriangle(20, Symbols::orange(), 2));
    icon->setFixedSize(20, 20);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* t = label(title, headline(), name + ".title");
    t->setWordWrap(true);
    texts->addWidget(t);
    QLabel* m = label(message, callout(), name + ".message");
    m->setWordWrap(true);
    texts->addWidget(m);
    row->addLayout(texts, 1);
    if (titleLabel) *titleLabel = t;
    if (messageLabel) *messageLabel = m;
    return box;
}

// `control` must not be null, and the row's layout takes it over. An empty explanation still makes
// its label, so that a caller can fill it in later through explanationLabel.
void SettingsView::row(QVBoxLayout* body, const QString& title, const QString& explanation,
                       QWidget* control, QLabel** explanationLabel) {
    auto* box = new QWidget;
    box->setObjectName("row");
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, headline(), "rowTitle"));
    QLabel* e = label(explanation, callout(), "rowExplanation", true);
    e->setWordWrap(true);
    texts->addWidget(e);
    line->addLayout(texts, 1);
    // The label is hidden, as with the platform's toggles; screen readers still say it.
    control->setAccessibleName(title);
    line->addWidget(control, 0, Qt::AlignVCenter);
    body->addWidget(box);
    if (explanationLabel) *explanationLabel = e;
}

// Puts three alternatives side by side: the granted mark, the button that opens the system's
// setting, and the note that there is none. They are kept in `control`, and refresh() decides
// which one shows.
QWidget* SettingsView::permission(const QString& name, Permission& control,
                                  std::function<void()> open) {
    auto* box = new QWidget;
    auto* stack = new QHBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    control.granted = new QWidget;
    control.granted->setObjectName("permission." + name + ".granted");
    auto* granted = new QHBoxLayout(control.granted);
    granted->setContentsMargins(0, 0, 0, 0);
    granted->setSpacing(4);
    auto* check = new QLabel;
    check->setPixmap(Symbols::checkmarkCircle(14, Symbols::green(), 2));
    check->setFixedSize(14, 14);
    granted->addWidget(check);
    QLabel* text = label(u("켜져 있습니다"), callout(), "permission." + name + ".label");
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, Symbols::green());
    text->setPalette(p);
    granted->addWidget(text);
    stack->addWidget(control.granted);
    control.button = new QPushButton(u("켜기…"));
    control.button->setObjectName("permission." + name + ".button");
    control.button->setFont(callout());
    QObject::connect(control.button, &QPushButton::clicked, this, std::move(open));
    stack->addWidget(control.button);
    control.unavailable = label(u("이 데스크탑에는 없습니다"), callout(),
                                "permission." + name + ".unavailable", true);
    // refresh() sets this note's visibility for screen capture only. For accessibility this line
    // is what keeps it hidden.
    control.unavailable->setVisible(false);
    stack->addWidget(control.unavailable);
    return box;
}

// Listens to clicked, which a user's press emits and setChecked() does not. refresh() can
// therefore set the switch without writing the value back to the model.
ToggleSwitch* SettingsView::toggle(Prefs::Switch s) {
    auto* t = new ToggleSwitch;
    t->setObjectName(QStringLiteral("switch.") + QString::fromLatin1(switchName(s)));
    QObject::connect(t, &QAbstractButton::clicked, this, [this, s](bool on) {
        model_.setSwitch(s, on);
        refresh();
    });
    // This is how refresh() finds the switch. A second toggle for the same setting would take the
    // first one's place here, and the first would no longer be updated.
    switches_[s] = t;
    return t;
}

void SettingsView::tips(QVBoxLayout* body) {
    const DesktopWords& words = model_.words();
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    const QString descriptions[] = {
        u("바로 앞에 쓰던 창으로"),
        u("다음 창 (") + qt(words.shift) + u("와 함께면 이전 창)"),
        u("고른 창으로 바꾸기"),
        u("손을 떼도 목록이 그대로"),
        u("창 찾기. 카카오톡은 ㅋㅋㅇ도 됩니다"),
        u("목록에서 옮겨 다니기"),
        u("고른 창 닫기"),
        u("그만두기"),
    };
    const QString fixedKeys[] = {u("글자 치기"), u("← → ↑ ↓"), qt(words.closeKey), u("Esc")};
    // The first four tips depend on the hold key: their labels start empty, and refresh() fills
    // them through holdTips_. Tips 4 to 7 take fixedKeys 0 to 3. The descriptions, the fixed keys
    // and the count of 8 must change together.
    for (int i = 0; i < 8; ++i) {
        auto* tip = new QHBoxLayout;
        tip->setSpacing(6);
        QLabel* keys =
            label(i < 4 ? QString() : fixedKeys[i - 4], textStyle(12, QFont::Medium), "tipKeys");
        // One width for all the key labels lines the descriptions up in a column.
        keys->setFixedWidth(150);
        if (i < 4) holdTips_[static_cast<std::size_t>(i)] = keys;
        tip->addWidget(keys, 0, Qt::AlignTop);
        QLabel* description = label(descriptions[i], callout(), "tipDescription", true);
        description->setWordWrap(true);
        tip->addWidget(description, 1, Qt::AlignTop);
        column->addLayout(tip);
    }
    body->addLayout(column);
}

// Covers three states: our change is in place and can be given back, the window manager can be
// asked to free the chords, or the user can only be told what to do. The message is put together
// in a local string and set once at the end.
void SettingsView::refreshKeysBanner() {
    const WindowManagerChords& wm = model_.windowManager();
    const auto conflicts = model_.conflicts();
    // Stays visible while our change is in place even if no chord conflicts, since its button is
    // the way to give the chords back.
    keysBanner_->setVisible(!conflicts.empty() || wm.freedByUs);
    // The window manager as the sentence names it; the particle follows the Korean word.
    const QString manager =
        wm.windowManager.empty() ? u("창 관리자") : u("창 관리자(") + qt(wm.windowManager) + u(")");
    const QString program = qt(controller_.displayName());
    QString message;
    if (wm.freedByUs) {
        keysTitle_->setText(program + u("이 ") + manager + u("의 단축키를 쓰고 있습니다"));
        message = u("바꾼 것: ") + qt(wm.changed) + u("\n돌려주면 ") + manager +
                  u("의 설정이 원래대로 돌아갑니다.");
        // What is still held after our change (another binding, another program).
        if (!conflicts.empty()) {
            QStringList chords;
            for (const auto& chord : conflicts) chords << chordInWords(chord, model_.words());
            message += u("\n아직 받을 수 없는 단축키: ") + chords.join(u(", "));
        }
        keysAction_->setText(u("돌려주기"));
    } else {
        // With no conflicts the list is empty and the title ends after its colon, but the banner
        // is hidden in that case.
        QStringList chords;
        for (const auto& chord : conflicts) chords << chordInWords(chord, model_.words());
        keysTitle_->setText(u("받을 수 없는 단축키: ") + chords.join(u(", ")));
        // The offer needs both conditions, and the button's visibility below tests the same pair.
        // If they drifted apart, the text could offer a button that is not there.
        if (wm.canFree && !wm.bound.empty()) {
            message = manager + u("가 이 단축키를 쓰고 있습니다. ") + program + u("이 ") + manager +
                      u("의 설정에서 빼고 대신 받을 수 있습니다. 설정은 백업해 두며, "
                        "언제든 돌려줄 수 있습니다.");
        } else {
            message =
                u("다른 프로그램이 이미 쓰고 있습니다. 대개 창 관리자의 창 전환 "
                  "단축키입니다. 창 관리자의 설정에서 그 단축키를 빼거나 아래에서 "
                  "다른 키를 고르십시오.");
        }
        // The chord is built from the current hold key, so choosing another one in the picker also
        // changes this button.
        const DesktopWords& words = model_.words();
        keysAction_->setText(program + u("이 ") +
                             qt(words.chord({sign(model_.hold(), words), "Tab"})) +
                             u("을 쓰게 하기"));
    }
    if (!model_.windowManagerFailure().empty())
        message += u("\n바꾸지 못했습니다: ") + qt(model_.windowManagerFailure());
    keysMessage_->setText(message);
    keysAction_->setVisible(wm.freedByUs || (wm.canFree && !wm.bound.empty()));
    // While a change is under way a second click cannot start another.
    keysAction_->setEnabled(!model_.windowManagerBusy());
}

// Works everything out again from the model, so it can run at any time and any number of times
// once the widgets exist.
void SettingsView::refresh() {
    const auto& others = model_.others();
    othersBanner_->setVisible(!others.empty());
    // Two names give "A, B" before the fixed ending. With none, only the ending is left, in a
    // banner that is hidden.
    QStringList names;
    for (const auto& name : others) names << qt(name);
    othersTitle_->setText(names.join(u(", ")) + u("도 켜져 있습니다"));
    refreshKeysBanner();
    const HoldKey hold = model_.hold();
    siblingBanner_->setVisible(hold == HoldKey::option && model_.tarvikRunning());

    accessibility_.granted->setVisible(model_.trusted());
    accessibility_.button->setVisible(!model_.trusted());
    capture_.granted->setVisible(model_.canCapture());
    // Where no setting gives the pictures, the row says so instead of offering one.
    const bool askable = model_.captureCanBeGranted();
    // Exactly one of the three capture widgets shows: the mark when capture works, the button when
    // it does not but can be granted, the note when it can be neither used nor granted.
    capture_.button->setVisible(!model_.canCapture() && askable);
    capture_.unavailable->setVisible(!model_.canCapture() && !askable);

    for (std::size_t i = 0; i < allHoldKeys.size(); ++i)
        if (allHoldKeys[i] == hold) picker_->setSelected(static_cast<int>(i));
    const DesktopWords& words = model_.words();
    // 0x60 is the backtick, the key that chordInWords() receives as "grave".
    sameAppExplanation_->setText(qt(name(hold, words)) + u(" + ") + QChar(0x60) +
                                 u(" 키로 지금 앱의 창만 봅니다."));
    for (auto& [s, toggle] : switches_) toggle->setChecked(model_.isOn(s));
    login_->setChecked(model_.launchAtLogin());

    const std::string_view h = sign(hold, words);
    // These four positions belong to the first four descriptions in tips(); reordering one side
    // means reordering the other.
    holdTips_[0]->setText(qt(words.chord({h, "Tab"})) + u(" 톡"));
    holdTips_[1]->setText(qt(h) + u(" 누른 채 Tab"));
    holdTips_[2]->setText(qt(h) + u(" 떼기"));
    holdTips_[3]->setText(qt(words.chord({words.control, h, "Tab"})));
}

}  // namespace pennik
