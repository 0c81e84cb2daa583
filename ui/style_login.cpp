// Login and logout on the style object: the top bar, the labels of the
// level and account, the setting frame, the history and the teach mode.
#include "ui/login.h"
#include "ui/style.h"

#include "model/history.h"
#include "platform/log.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

QString LoginState::who() const {
    // The level and name stay set after a logout; only a login counts.
    const QString who = loggedIn_ ? (levelName_ + " " + account_).trimmed() : QString();
    return who.isEmpty() ? QStringLiteral("no login") : who;
}

void LoginState::enter(const QString &levelName, const QString &account) {
    levelName_ = levelName;
    account_ = account;
    loggedIn_ = true;
}

namespace login {

// The level serves as the row index, so the rows must follow the order of the Level values and a
// level must lie between 0 and 2.
const LevelInfo &info(Level level) {
    static const LevelInfo levels[] = {
        {"USER", "User_check", "User Mode", 361},
        {"ENGINEER", "Engineer_check", "ENGINEER Mode", 361},
        {"EXPERT", "Expert_check", "Expert Mode", 441},
    };
    return levels[level];
}

const std::vector<OperationRule> &operationRules() {
    static const std::vector<OperationRule> rules = {
        {Operation::Teaching, USER, {}},
        {Operation::Setting, USER, {}},
        {Operation::SetClock,
         USER,
         {"dateTimeEditBtn", "yearEdit", "monthEdit", "dayEdit", "hourEdit", "minuteEdit", "secondEdit"}},
        {Operation::DeviceTest, USER, {"speakerBtn", "vibrationBtn", "ledRightBtn"}},
        {Operation::ClearHistory, USER, {"historyClearBtn"}},
        {Operation::SetCard,
         USER,
         {"asInfoEditBtn", "companyEditor", "emailEditor", "phoneEditor", "siteEditor"}},
        {Operation::Update, EXPERT, {"updateDirBtn", "updateOKBtn"}},
    };
    return rules;
}

bool allows(int level, Operation op) {
    for (const OperationRule &r : operationRules())
        if (r.op == op) return level >= r.least;
    return false;
}

// An account with an empty ID or password matches nothing, so a level without a complete account
// cannot be entered by leaving the fields blank. The comparison is exact, including case and
// surrounding spaces.
bool matches(const LoginAccount &account, const QString &id, const QString &password) {
    if (account.id.isEmpty() || account.password.isEmpty()) return false;
    return id == account.id && password == account.password;
}

} // namespace login

void Style_sheet::setLabel(const char *name, const QString &text) {
    if (auto *l = ow->findChild<QLabel *>(QLatin1String(name))) l->setText(text);
}

bool Style_sheet::allowed(login::Operation op) const {
    if (op == login::Operation::Teaching && teachingLocked_) return false;
    return login::allows(level_, op);
}

void Style_sheet::applyRights() {
    for (const login::OperationRule &r : login::operationRules())
        for (const char *name : r.controls)
            if (auto *w = ow->findChild<QWidget *>(QLatin1String(name))) w->setEnabled(allowed(r.op));
}

void Style_sheet::lockTeaching() {
    teachingLocked_ = true;
    setTopEntries(level_ != login::kGuest);
}

void Style_sheet::setTopEntries(bool loggedIn) {
    const struct {
        const char *name;
        login::Operation op;
    } entries[] = {{"actionTeaching", login::Operation::Teaching},
                   {"actionSetting", login::Operation::Setting}};
    for (const auto &e : entries) {
        QAction *a = ow->findChild<QAction *>(QLatin1String(e.name));
        if (!a) continue;
        const bool on = allowed(e.op);
        a->setEnabled(on);
        const QString word = QString::fromLatin1(e.name).mid(6).toLower();
        style::setActionIcon(a, style::menuIcon(on ? word : word + QStringLiteral("_disable")));
    }
    applyRights();
    if (auto *blank = frame.widget<QLabel>(QStringLiteral("pastBlankLbl"))) blank->setFixedWidth(305);
    if (QAction *a = ow->findChild<QAction *>(QStringLiteral("actionLogin"))) {
        style::setActionIcon(a, style::menuIcon(loggedIn ? "home_logout" : "home_login"));
        a->setText(loggedIn ? QStringLiteral("Logout") : QStringLiteral("Login"));
    }
}

void Style_sheet::record(const QString &event) {
    if (history) history->record(event);
}

void Style_sheet::Login_Open() {
    if (QAction *a = ow->findChild<QAction *>(QStringLiteral("actionLogin"))) a->setChecked(false);
    if (!loginState.loggedIn()) {
        qCInfo(lcUi, "Action_login");
        if (!login) return;
        login->setGeometry(417, 30, 446, 548);
        login->setWindowModality(Qt::ApplicationModal);
        login->show();
    } else {
        qCInfo(lcUi, "Action_logout");
        check_logout();
    }
}

void Style_sheet::Login_Check() {
    if (!login) return;
    int level = -1;
    for (int l : {login::USER, login::ENGINEER, login::EXPERT}) {
        auto *radio = login->findChild<QAbstractButton *>(QLatin1String(login::info(login::Level(l)).radio));
        if (radio && radio->isChecked()) {
            level = l;
            break;
        }
    }
    if (level < 0) return;
    auto *idLine = login->findChild<QLineEdit *>(QStringLiteral("ID_QLine"));
    auto *pwLine = login->findChild<QLineEdit *>(QStringLiteral("PW_QLine"));
    const LoginAccount &account = loginAccounts[level];
    if (!idLine || !pwLine || !login::matches(account, idLine->text(), pwLine->text())) {
        if (!MsgBoxLogin) return;
        MsgBoxLogin->setWindowTitle(QStringLiteral("Message"));
        MsgBoxLogin->setText(QStringLiteral("Please check your ID or password."));
        MsgBoxLogin->setStandardButtons(QMessageBox::Ok);
        MsgBox::run(*MsgBoxLogin);
        return;
    }
    login->close();
    pwLine->clear();
    enter(login::Level(level), account.id);
}

void Style_sheet::enter(login::Level level, const QString &account) {
    const login::LevelInfo &lv = login::info(level);
    if (level == login::USER) qCInfo(lcUi, "Login_Check");
    qCInfo(lcUi, "%s", lv.logLine);
    level_ = level;
    loginState.enter(QLatin1String(lv.name), account);
    record(History::loginText(loginState.levelName(), loginState.account()));
    setLabel("modeName", loginState.levelName());
    setLabel("accountLabel2", loginState.account());
    setTopEntries(true);
    if (auto *frame = ow->findChild<QFrame *>(QStringLiteral("settingFrame_2")))
        frame->setFixedHeight(lv.frameHeight);
    if (hooks.loginShown) hooks.loginShown();
    // A robot the pendant does not support is never taught: its controller
    // is not told to expect teaching either.
    if (!teachingLocked_) teachMode(true);
}

void Style_sheet::check_logout() {
    setLabel("modeName", QStringLiteral("GUEST"));
    setLabel("accountLabel2", QStringLiteral("guest"));
    record(History::logoutText(loginState.levelName(), loginState.account()));
    level_ = login::kGuest;
    setTopEntries(false);
    loginState.leave();
    teachMode(false); // also after a lock that came while logged in
}

void Style_sheet::Login_Cancel() {
    if (login) login->close();
}

void Style_sheet::teachMode(bool on) {
    const auto &hook = on ? hooks.teachModeOn : hooks.teachModeOff;
    // The login stands even when the controller cannot be told.
    try {
        if (hook) hook();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "teach mode %s failed: %s", on ? "on" : "off", e.what());
    }
}
