/*
 * Gives the pendant's loaded main form its look and opens its companion windows. Small builder
 * functions turn picture names into style sheet text, and the apply steps hand that text to
 * widgets looked up by object name. The constructor runs these steps once, in a fixed order, and
 * creates the model environment last; menu icons and the deferred pane fill are separate calls.
 * Pictures are named relative to the current directory, so the working directory has to be set
 * before the sheets and icons load them.
 */
#include "ui/style.h"

#include "ui/environment.h"
#include "ui/fonts.h"
#include "ui/forms.h"
#include "ui/frame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDynamicPropertyChangeEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QtPlugin>

// Icons of one picture file share its pixels (style_icons.cpp).
Q_IMPORT_PLUGIN(SharedPictureIcons)

namespace style {

// Equal minimum and maximum heights pin the bar at 89 px. The disabled and checked rules weigh the
// same, so the later one wins: a button that is both checked and disabled shows white on blue, not
// grey.
QString menuBarSheet() {
    return QStringLiteral(
        "QToolBar { background-color: #FFFFFF; min-height: 89px; max-height: 89px; min-width: 1280px;"
        " border: 0px; margin: 0px; }"
        "QToolButton { background-color: #FFFFFF; color: #000000; font: bold 14px " PENDANT_FONT ";"
        " width: 86px; padding-top: 5px; padding-bottom: 6px; border: 0px; }"
        "QToolButton:disabled { background-color: #FFFFFF; color: #B3B3B3; }"
        "QToolButton:checked { background-color: #3672D9; color: #FFFFFF; }");
}

// The home and teaching bars share this text and differ only in the %1 slot inside the plain
// QToolButton rule. A button's 66 px width plus its 10 px left and right margins fills the bar's
// 86 px exactly, so these three numbers have to change together.
static QString sideToolbarSheet(bool transparentButtons) {
    return QStringLiteral(
               "QToolBar { background-color: #2E5599; width: 86px; spacing: 0px; border: 0px; margin: 0px; }"
               "QToolButton { color: #FFFFFF; font: 12pt " PENDANT_FONT
               "; margin-top: 20px; margin-left: 10px;"
               " margin-right: 10px; width: 66px; border: 0px;%1 }"
               "QToolButton:disabled { color: #3672D9; }"
               "QToolButton:checked { color: #FFFFFF; }")
        .arg(transparentButtons ? QStringLiteral(" background: transparent;") : QString());
}

QString homeToolbarSheet() { return sideToolbarSheet(false); }
QString tchToolbarSheet() { return sideToolbarSheet(true); }

QString statusLabelSheet() {
    return QStringLiteral("QLabel { background-color: #FFFFFF; color: #000000; font: bold 12pt " PENDANT_FONT
                          ";"
                          " border: 2px solid #000000; border-radius: 10px; }");
}

// The word is a piece of the file name: "home" gives
// ../image/Button_icon/button_icon_menu_home.png.
QString menuIcon(const QString &word) {
    return QStringLiteral("../image/Button_icon/button_icon_menu_%1.png").arg(word);
}

// Takes the largest width and the largest height over the toolbars that hold the action, so one
// picture serves them all: bars with 40 x 40 and 60 x 30 icons give 60 x 40. Associated widgets
// that are not toolbars are passed over. A null action, or one on no toolbar, gives an invalid
// size, which iconPicture takes as "leave the picture as it is".
QSize shownIconSize(const QAction *action) {
    QSize size;
    if (action)
        for (QWidget *w : action->associatedWidgets())
            if (auto *bar = qobject_cast<QToolBar *>(w)) size = size.expandedTo(bar->iconSize());
    return size;
}

// Returns a null pixmap when the file cannot be read, and the unscaled picture when `shown` is
// invalid.
QPixmap iconPicture(const QString &file, QSize shown) {
    // Read past the pixmap cache: the full-size picture is not kept there either.
    QPixmap picture = QPixmap::fromImage(QImageReader(file).read());
    if (picture.isNull() || !shown.isValid()) return picture;
    // Scaled as the icon would scale it when drawn (to fit, never up, smooth),
    // so that it looks the same.
    const QSize fitted = picture.size().scaled(shown * qApp->devicePixelRatio(), Qt::KeepAspectRatio);
    // At a pixel ratio of 1, a 200 x 100 picture shown at 50 x 50 is fitted to 50 x 25 and goes on
    // to be scaled; a 40 x 40 one would be fitted to 50 x 50 and is returned untouched. At a ratio
    // of 2 the box is 100 x 100, which keeps the icon sharp on a dense screen.
    if (fitted.width() >= picture.width() && fitted.height() >= picture.height()) return picture;
    // `fitted` already has the picture's proportions, so ignoring the ratio here only makes the
    // result exactly that size.
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The size is measured now, so the action has to be on its toolbars, with their icon sizes set,
// before this call. Otherwise the full-size picture is kept, and a toolbar enlarged later has no
// bigger picture to draw from.
void setActionIcon(QAction *action, const QString &file) {
    setActionIcon(action, QIcon(iconPicture(file, shownIconSize(action))), file);
}

// The label is stored on the action because a QIcon made from pixmaps cannot tell which file it
// came from. A null action is ignored, so callers can pass a failed lookup straight in.
void setActionIcon(QAction *action, const QIcon &icon, const QString &label) {
    if (!action) return;
    action->setIcon(icon);
    action->setProperty("iconFile", label);
}

} // namespace style

namespace {

// Has no :checked rule, so buttons given this text alone look the same checked or not;
// runButtonSheet adds that state.
const QString kBlueButton = QStringLiteral(
    "QPushButton { background-color: #3672DF; color: #FFFFFF; font: bold 14pt " PENDANT_FONT ";"
    " border: 3px solid #2E5599; border-radius: 8px; }"
    "QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8; }");

// The added rules must follow the blue ones: :checked weighs the same as :pressed and would hide
// the pressed colour on a checked button. The :checked:pressed rule names both states, so it
// outranks either. It sets only the background, and the text stays black from :checked.
QString runButtonSheet() {
    return kBlueButton + QStringLiteral("QPushButton:checked { background-color: #FFC107; color: #000000; }"
                                        "QPushButton:checked:pressed { background-color: #2E5599; }");
}

// `picture` is part of two file names and must be spelt as the files are: "encoderReset" gives
// button_icon_big_encoderReset.png and button_icon_big_encoderReset_click.png. One arg call fills
// both %1 slots. The checked rule changes colours only, so the picture stays.
QString specialButtonSheet(const QString &picture) {
    const QString base = QStringLiteral("../image/Button_icon/button_icon_big_%1").arg(picture);
    return QStringLiteral(
               "QPushButton { background-color: #3672DF; color: #FFFFFF; font: bold 14pt " PENDANT_FONT ";"
               " border: 3px solid #2E5599; border-radius: 8px;"
               " background-image: url(%1.png); background-repeat: no-repeat; background-position: top "
               "center; }"
               "QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8;"
               " background-image: url(%1_click.png); }"
               "QPushButton:checked { background-color: #FFC107; color: #000000; }")
        .arg(base);
}

// A border-image is stretched over the whole button, so the picture follows the button's size.
// Both names go in through one arg call, which keeps a percent sign in the first name from being
// taken for a place marker.
QString pictureButtonSheet(const QString &normal, const QString &pressed) {
    return QStringLiteral("QPushButton { border-image: url(%1); background: transparent; border: 0px; }"
                          "QPushButton:pressed { border-image: url(%2); }")
        .arg(normal, pressed);
}

// The `on` picture follows the checked state, so it appears only on a checkable button.
QString toggleSheet(const QString &off, const QString &on) {
    return QStringLiteral("QPushButton { border-image: url(%1); background-color: #FFFFFF; border: 0px; }"
                          "QPushButton:checked { border-image: url(%2); }")
        .arg(off, on);
}

// Keeps a label's picture (the file in its property ui::kPictureFile) decoded
// only while the label is on screen; a new file there takes effect at once.
class PictureWhileShown : public QObject {
public:
    // The label becomes the parent, so the filter is deleted with it and nobody has to keep the
    // pointer. A label that is already visible sends no further Show event, hence the direct call.
    explicit PictureWhileShown(QLabel *label) : QObject(label), label_(label) {
        label->installEventFilter(this);
        if (label->isVisible()) ui::showPicture(label);
    }

    // Qt sends Show and Hide to a child as well when the page around it appears or goes, so
    // switching pages is enough to load and release the picture.
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show: ui::showPicture(label_); break;
        case QEvent::Hide: ui::dropPicture(label_); break;
        case QEvent::DynamicPropertyChange:
            // Other dynamic properties arrive through the same event and must not cause a reload.
            // When the file changes, the old picture is released first; a hidden label then loads
            // nothing until its next Show.
            if (static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == ui::kPictureFile) {
                ui::dropPicture(label_);
                if (label_->isVisible()) ui::showPicture(label_);
            }
            break;
        default: break;
        }
        // Returning false lets the label go on to handle the event itself; true would swallow its
        // show and hide handling.
        return false;
    }

private:
    // Not owned: the label is this object's parent and deletes it.
    QLabel *label_;
};

// The illustrations (I/O connectors, jog axes, joint diagrams; 2.5 MB decoded)
// are their labels' pictures, held only while the label is on screen, not
// border-images, which the style keeps as long as the sheet is set. The model
// environments switch them through the label's ui::kPictureFile.
void pictureWhileShown(QLabel *label, const QString &file) {
    // A form without this label is accepted; there is then nothing to watch.
    if (!label) return;
    label->setStyleSheet(QStringLiteral("border-image: none;")); // over the form's own
    label->setScaledContents(true); // drawn over the whole label, as the border-image was
    // The file has to be set before the filter is made, because the filter's constructor shows the
    // picture at once on a visible label.
    label->setProperty(ui::kPictureFile, file);
    new PictureWhileShown(label);
}

// Applies `sheet` to every existing widget named prefix1 ... prefixN.
void sheetRange(QObject *root, const QString &prefix, int first, int last, const QString &sheet,
                const QString &suffix = QString()) {
    // Both ends are included: prefix "DI", 1 to 16 and suffix "Btn" cover DI1Btn to DI16Btn.
    for (int i = first; i <= last; ++i)
        ui::setSheet(root, prefix + QString::number(i) + suffix, sheet);
}

} // namespace

Style_sheet::Style_sheet(Frame &frame_, LoginState &loginState_, tooloffsets::Offsets &toolOffsets_,
                         History *history_, WorkingCopy *workingCopy_, Hooks hooks_)
    : frame(frame_), ow(frame_.form()), loginState(loginState_), toolOffsets(toolOffsets_), history(history_),
      workingCopy(workingCopy_), hooks(std::move(hooks_)) {
    // Passed to the Moveto and both Deactivate calls, so it needs a value before the first of
    // them.
    last_radiobtn = 1;
    setRecordTableColumns();
    loadSubForms();
    applyPageStyles();
    applyTeachingStyles();
    applyIOStyles();
    setMotionButtonIcons();
    setInitialIndexes();
    // The timer repeats; deferredFill stops it, so each LoadingSet leads to one fill.
    timer.setSingleShot(false);
    // The timer is a member and the sender, so the connection ends with this object and the
    // captured `this` cannot outlive it.
    QObject::connect(&timer, &QTimer::timeout, [this] { deferredFill(); });
    // Comes after the style steps because those set each illustration's starting file, such as the
    // six-axis joint picture. A file the environment had chosen earlier would be overwritten by
    // them.
    modelEnv = std::make_unique<environment::ModelEnvironment>(ow);
    modelEnv->thread_check_servo();
}

// Takes down the model environment and the timer before the windows. The pointers are guarded: a
// window already deleted elsewhere reads as null, and deleting null does nothing.
Style_sheet::~Style_sheet() {
    modelEnv.reset();
    timer.stop();
    for (QWidget *w : {toolw.data(), login.data(), Loading.data()})
        delete w;
    // Kept out of the loop because its pointer type is QMessageBox, not QWidget. It was created
    // without a parent, so no other widget deletes it.
    delete MsgBoxLogin.data();
}

void Style_sheet::Teach_Activate_Spd_RadioBtn() { environment::Teach_Activate_Spd_RadioBtn(ow); }
void Style_sheet::Teach_Activate_Pch_RadioBtn() { environment::Teach_Activate_Pch_RadioBtn(ow); }
// Works with the same last_radiobtn as the two Deactivate calls; the Spd and Pch calls do without
// it.
void Style_sheet::Teach_Activate_Moveto_RadioBtn() {
    environment::Teach_Activate_Moveto_RadioBtn(ow, last_radiobtn);
}
void Style_sheet::Teach_Deactivate_RadioBtn() { environment::Teach_Deactivate_RadioBtn(ow, last_radiobtn); }
void Style_sheet::Teach_Deactivate_RadioBtn_2() {
    environment::Teach_Deactivate_RadioBtn_2(ow, last_radiobtn);
}

// Call this once the toolbars hold their actions and have their icon sizes, since each picture is
// scaled to the size found at that moment. An action missing from the form is skipped by
// setActionIcon.
void Style_sheet::setMenuIcons() {
    auto icon = [this](const char *name, const QString &file) {
        style::setActionIcon(ow->findChild<QAction *>(QLatin1String(name)), file);
    };
    icon("actionHome", style::menuIcon("home"));
    icon("actionProgram", "../image/Main/program.png");
    icon("actionTeaching", style::menuIcon("teaching"));
    icon("actionSetting", style::menuIcon("setting"));
    icon("actionLogin", style::menuIcon("home_login"));
    icon("actionHelp", style::menuIcon("home_help"));
    icon("actionPower", style::menuIcon("home_power"));
    icon("actionTch", style::menuIcon("teaching_jog"));
    icon("actionIO", style::menuIcon("teaching_IO"));
    icon("actionRun", "../image/Sub/run.ico");
    auto *viewer = ow->findChild<QAction *>(QStringLiteral("actionViewer"));
    const QSize shown = style::shownIconSize(viewer);
    const QPixmap disabled = style::iconPicture(style::menuIcon("teaching_viewer_disable"), shown);
    // Emptied first because addPixmap adds to what the icon holds; a second call would otherwise
    // pile new pictures on the old ones.
    viewerIcon = QIcon();
    viewerIcon.addPixmap(style::iconPicture(style::menuIcon("teaching_viewer"), shown), QIcon::Normal,
                         QIcon::Off);
    viewerIcon.addPixmap(style::iconPicture(style::menuIcon("teaching_viewer_sel"), shown), QIcon::Normal,
                         QIcon::On);
    // Given for both Off and On, so that a viewer button disabled while checked also shows this
    // picture and not one QIcon derives from the others.
    viewerIcon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
    viewerIcon.addPixmap(disabled, QIcon::Disabled, QIcon::On);
    // The icon holds several pictures but the action stores one label, the file of the normal
    // unchecked state.
    style::setActionIcon(viewer, viewerIcon, style::menuIcon("teaching_viewer"));
}

void Style_sheet::setRecordTableColumns() {
    auto *table = ow->findChild<QTableWidget *>(QStringLiteral("tchRecordTable"));
    if (!table) return;
    // The loop takes its count from the array, eleven columns here, so a width can be added
    // without touching the loop. The widths add up to 875 px.
    const int widths[] = {100, 75, 60, 80, 80, 80, 80, 80, 80, 60, 100};
    for (int c = 0; c < int(sizeof widths / sizeof widths[0]); ++c)
        table->setColumnWidth(c, widths[c]);
}

// A form that fails to load leaves its pointer null, and its set-up is skipped. Code that uses
// these windows has to allow for that.
void Style_sheet::loadSubForms() {
    // Qt::Window makes a form a window of its own even though it is loaded with the main form; the
    // other flags take away the title bar and frame.
    const Qt::WindowFlags frameless = Qt::Window | Qt::CustomizeWindowHint | Qt::FramelessWindowHint;

    loadToolDialog();

    login = ui::loadForm(QStringLiteral("Login.ui"), ow);
    if (login) {
        // Done before the form is first shown, since changing the flags of a visible window hides
        // it.
        login->setWindowFlags(frameless);
        login->hide();
        // The password stays masked whatever the form says.
        if (auto *pw = login->findChild<QLineEdit *>(QStringLiteral("PW_QLine")))
            pw->setEchoMode(QLineEdit::Password);
        if (auto *logo = login->findChild<QLabel *>(QStringLiteral("logoLbl")))
            logo->setPixmap(QPixmap(QStringLiteral("../image/Main/logo.png")));
        // The same text as the `radio` sheet in applyTeachingStyles; change both to keep the radio
        // buttons alike.
        for (const char *name : {"User_check", "Engineer_check", "Expert_check"})
            ui::setSheet(login, QLatin1String(name),
                         QStringLiteral("QRadioButton { font: bold 14pt " PENDANT_FONT "; }"
                                        "QRadioButton::indicator { width: 30px; height: 30px; }"
                                        "QRadioButton::indicator::unchecked { image: "
                                        "url(../image/QRadioButton/QRadiobutton_unchecked.png); }"
                                        "QRadioButton::indicator::checked { image: "
                                        "url(../image/QRadioButton/QRadiobutton_checked.png); }"));
    }

    // Built once and kept for reuse; having no parent, it lives until the destructor deletes it.
    MsgBoxLogin = new QMessageBox;
    MsgBoxLogin->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    MsgBoxLogin->setStyleSheet(QStringLiteral(
        "QMessageBox { font: bold 24px " PENDANT_FONT "; background-color: #D6D6D6; min-width: 100px;"
        " min-height: 50px; }"
        "QMessageBox QLabel { font: bold 24px " PENDANT_FONT
        "; min-height: 50px; background-color: transparent; "
        "}"
        "QMessageBox QPushButton { background-color: #3672DF; color: #FFFFFF; font: bold 20pt " PENDANT_FONT
        ";"
        " border: 3px solid #2E5599; border-radius: 8px; width: 160px; height: 50px; }"
        "QMessageBox QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8; }"));

    Loading = ui::loadForm(QStringLiteral("Loading.ui"), ow);
    if (Loading) {
        Loading->setWindowFlags(frameless | Qt::WindowStaysOnTopHint);
        // Has to be set before the window is first shown, and goes together with the frameless
        // flag, which some platforms need for a see-through window.
        Loading->setAttribute(Qt::WA_TranslucentBackground);
        Loading->hide();
    }
}

void Style_sheet::applyPageStyles() {
    // The #name selector keeps the background on the page itself: for mainPage the rule reads
    // QWidget#mainPage. Without a selector every child widget would draw the same picture again.
    for (const char *page : {"mainPage", "teachingPage", "IOPage", "viewerPage", "settingPage"})
        ui::setSheet(ow, QLatin1String(page),
                     QStringLiteral("QWidget#%1 { background-image: url(../image/Main/TP_GUI_BG.png); }")
                         .arg(QLatin1String(page)));

    // The robot pictures are the model labels' own pictures (as a border-image
    // too they were decoded twice); only the model on show keeps its picture.
    ui::picturesFollowPage(ow->findChild<QStackedWidget *>(QStringLiteral("modelWidget")));

    ui::setSheet(ow, QStringLiteral("historyLine"),
                 QStringLiteral("background-color: #000000; color: #FFFFFF; font: 14pt " PENDANT_FONT ";"));
    for (const char *name : {"dateTimeEditBtn", "asInfoEditBtn"})
        ui::setSheet(ow, QLatin1String(name), kBlueButton);
}

// Widgets are looked up by name, so renaming one in the form takes it out of these steps. The
// illustration labels go through pictureWhileShown, the buttons through sheets.
void Style_sheet::applyTeachingStyles() {
    for (const char *name : {"tchRunTarget_Cycle", "tchRunTarget_Step"})
        ui::setSheet(ow, QLatin1String(name), runButtonSheet());
    ui::setSheet(ow, QStringLiteral("tchMoveToBtn"), runButtonSheet());
    ui::setSheet(ow, QStringLiteral("tchMoveBackToBtn"), runButtonSheet());
    ui::setSheet(ow, QStringLiteral("tchMoveToHome"), specialButtonSheet(QStringLiteral("homePostion")));
    ui::setSheet(ow, QStringLiteral("tchMoveToEncReset"), specialButtonSheet(QStringLiteral("encoderReset")));
    ui::setSheet(ow, QStringLiteral("tchMoveToHandAlign"),
                 specialButtonSheet(QStringLiteral("handAlignment")));

    // Jog arrows: High is the "p" picture, Low the "m" one.
    const char *arrows[][2] = {{"tchXHighBtn", "Xp"}, {"tchXLowBtn", "Xm"},  {"tchYHighBtn", "Yp"},
                               {"tchYLowBtn", "Ym"},  {"tchZHighBtn", "Zp"}, {"tchZLowBtn", "Zm"}};
    // tchXHighBtn gets Xp.png and, while pressed, XpClick.png; tchYLowBtn gets Ym.png and
    // Ymclick.png. The case matters where file names are case-sensitive.
    for (const auto &a : arrows) {
        const QString pic = QStringLiteral("../image/XYZ/%1").arg(QLatin1String(a[1]));
        // The Y- pressed picture is spelt in lower case.
        const QString click =
            QLatin1String(a[1]) == QLatin1String("Ym") ? pic + "click.png" : pic + "Click.png";
        ui::setSheet(ow, QLatin1String(a[0]), pictureButtonSheet(pic + ".png", click));
    }
    // The turning axes carry "Btn" in their file names, unlike the arrows above: Rz with High
    // names the widget tchRzHighBtn and the files RzpBtn.png and RzpBtnClick.png.
    for (const char *axis : {"Rz", "Ry", "Rx"}) {
        const QString ax = QLatin1String(axis);
        for (const auto &dir : {std::make_pair("High", "p"), std::make_pair("Low", "m")}) {
            const QString pic = QStringLiteral("../image/XYZ/%1%2Btn").arg(ax, QLatin1String(dir.second));
            ui::setSheet(ow, QStringLiteral("tch%1%2Btn").arg(ax, QLatin1String(dir.first)),
                         pictureButtonSheet(pic + ".png", pic + "Click.png"));
        }
        pictureWhileShown(ow->findChild<QLabel *>(QStringLiteral("tch%1Picture").arg(ax)),
                          QStringLiteral("../image/XYZ/%1Backgrnd.png").arg(ax));
    }
    pictureWhileShown(ow->findChild<QLabel *>(QStringLiteral("tchJntPicture")),
                      QStringLiteral("../image/Joint/Joint_6AXIS.png"));

    const QString outCheck =
        QStringLiteral("QCheckBox { font: 11pt " PENDANT_FONT "; }"
                       "QCheckBox::indicator:unchecked { image: url(../image/IO/IO_tch_Off.png); }"
                       "QCheckBox::indicator:checked { image: url(../image/IO/IO_tch_On.png); }");
    sheetRange(ow, QStringLiteral("tchOutBtn_"), 1, 32, outCheck);
    sheetRange(ow, QStringLiteral("tchAOutBtn_"), 1, 4, outCheck);

    const QString radio = QStringLiteral(
        "QRadioButton { font: bold 14pt " PENDANT_FONT "; }"
        "QRadioButton::indicator { width: 30px; height: 30px; }"
        "QRadioButton::indicator::unchecked { image: url(../image/QRadioButton/QRadiobutton_unchecked.png); }"
        "QRadioButton::indicator::checked { image: url(../image/QRadioButton/QRadiobutton_checked.png); }");
    for (const char *name :
         {"tchLnrBtn", "tchPTPBtn", "tchLnrBtn_2", "tchPTPBtn_2", "tchNormalModeBtn", "tchAdvanceModeBtn"})
        ui::setSheet(ow, QLatin1String(name), radio);
    sheetRange(ow, QStringLiteral("tchReplaceCurrentCoord_"), 1, 4, radio);

    // Spd gives the widget tchSpdBtn and the files button_tab_vertical_speed_off.png and
    // button_tab_vertical_speed_on.png. The sheet has rules for both a radio button and a push
    // button; only those matching the widget's class take effect. One arg call fills all four %1
    // slots.
    for (const char *tab : {"Spd", "Pch"}) {
        const QString word = QLatin1String(tab) == QLatin1String("Spd") ? "speed" : "pitch";
        ui::setSheet(
            ow, QStringLiteral("tch%1Btn").arg(QLatin1String(tab)),
            QStringLiteral(
                "QRadioButton::indicator { width: 112px; height: 48px; }"
                "QRadioButton::indicator::unchecked { image: "
                "url(../image/Button_icon/button_tab_vertical_%1_off.png); }"
                "QRadioButton::indicator::checked { image: "
                "url(../image/Button_icon/button_tab_vertical_%1_on.png); }"
                "QPushButton { border-image: url(../image/Button_icon/button_tab_vertical_%1_off.png); }"
                "QPushButton:checked { border-image: "
                "url(../image/Button_icon/button_tab_vertical_%1_on.png); }")
                .arg(word));
    }
    ui::setSheet(ow, QStringLiteral("Tch_UseCC"),
                 QStringLiteral("QCheckBox { font: 10pt " PENDANT_FONT "; }"
                                "QCheckBox::indicator { width: 25px; height: 25px; }"
                                "QCheckBox::indicator:unchecked { image: "
                                "url(../image/Button_general/button_checkBox_off.png); }"
                                "QCheckBox::indicator:checked { image: "
                                "url(../image/Button_general/button_checkBox_on.png); }"));
    // The target buttons borrow the gripper buttons' pictures: tchUpTarget and tchGrprOutBtn_Up
    // both use button_teaching_out_up.png, and its _click file while pressed.
    const char *updown[][2] = {{"tchGrprOutBtn_Up", "up"},
                               {"tchGrprOutBtn_Down", "down"},
                               {"tchUpTarget", "up"},
                               {"tchDownTarget", "down"}};
    for (const auto &u : updown) {
        const QString pic =
            QStringLiteral("../image/Button_general/button_teaching_out_%1").arg(QLatin1String(u[1]));
        ui::setSheet(ow, QLatin1String(u[0]), pictureButtonSheet(pic + ".png", pic + "_click.png"));
    }
    // The handle is meant to be taller than the 35 px groove. Its negative margin lets it reach 3
    // px beyond the groove above and below; without it the handle would be held to the groove's
    // height.
    ui::setSheet(
        ow, QStringLiteral("tchPosSpd"),
        QStringLiteral("QSlider { background-color: #FFFFFF; min-height: 75px; max-height: 150px; }"
                       "QSlider::groove:horizontal { height: 35px; background: #D6D6D6; }"
                       "QSlider::sub-page:horizontal { background: #203864; }"
                       "QSlider::handle:horizontal { image: url(../image/Button_general/button_slider.png);"
                       " width: 100px; height: 40px; margin: -3px 0; }"
                       "QSlider::handle:horizontal:pressed { image: "
                       "url(../image/Button_general/button_slider_click.png); }"));
    ui::setSheet(ow, QStringLiteral("tchPchValue"),
                 QStringLiteral("font: bold 14pt " PENDANT_FONT "; background-color: transparent;"));
    for (const char *name : {"label_16", "label_18", "label_27", "label_29"})
        ui::setSheet(ow, QLatin1String(name), QStringLiteral("font: bold 12pt " PENDANT_FONT ";"));
    ui::setSheet(ow, QStringLiteral("tchFileShowOpt"),
                 QStringLiteral("QComboBox { background-color: #FFFFFF; font: bold 14pt " PENDANT_FONT ";"
                                " min-width: 72px; min-height: 48px; }"
                                "QComboBox QAbstractItemView::item { min-height: 48px; }"));
}

// Runs after applyPageStyles, which also sets a sheet on IOPage. The background rule is repeated
// here beside the table rule, so the page's picture does not depend on the earlier sheet.
void Style_sheet::applyIOStyles() {
    // The I/O panels take their #CCE1F1 face from the form's common sheet.
    ui::setSheet(ow, QStringLiteral("IOPage"),
                 QStringLiteral("QWidget#IOPage { background-image: url(../image/Main/TP_GUI_BG.png); }"
                                "QTableWidget { background-color: #FFFFFF; }"));
    // Inputs and outputs differ only in their pictures; both show their state through the button's
    // checked flag, so whoever updates a signal sets that flag and leaves the sheet alone.
    const QString input =
        toggleSheet(QStringLiteral("../image/IO/IO_Off.png"), QStringLiteral("../image/IO/IO_On.png"));
    sheetRange(ow, QStringLiteral("DI"), 1, 16, input, QStringLiteral("Btn"));
    sheetRange(ow, QStringLiteral("AI"), 1, 8, input, QStringLiteral("Btn"));
    for (const char *name : {"speakerBtn", "vibrationBtn", "ledRightBtn"})
        ui::setSheet(ow, QLatin1String(name), input);
    const QString output = toggleSheet(QStringLiteral("../image/IO/IO_Toggle_Off.png"),
                                       QStringLiteral("../image/IO/IO_Toggle_On.png"));
    sheetRange(ow, QStringLiteral("DO"), 1, 32, output, QStringLiteral("Btn"));
    sheetRange(ow, QStringLiteral("AO"), 1, 4, output, QStringLiteral("Btn"));
    ui::setSheet(ow, QStringLiteral("IOTabWidget"),
                 QStringLiteral(
                     "QTabBar::tab { background-color: #203864; color: #FFFFFF; font: bold 18pt " PENDANT_FONT
                     ";"
                     " border: 2px solid #000000; width: 300px; height: 50px; border-radius: 5px; }"
                     "QTabBar::tab:selected { background-color: #4472C4; }"));
    // With no selector these declarations also reach the tables' child widgets, headers included,
    // so the font and white ground hold for the whole table.
    for (const char *name : {"DITable", "DOTable_1", "DOTable_2", "AIOTable"})
        ui::setSheet(ow, QLatin1String(name),
                     QStringLiteral("font: 14pt " PENDANT_FONT "; background-color: #FFFFFF; border: 0px;"));
    pictureWhileShown(ow->findChild<QLabel *>(QStringLiteral("DIOImgLbl")),
                      QStringLiteral("../image/IO/DIO_img.png"));
    pictureWhileShown(ow->findChild<QLabel *>(QStringLiteral("AIOImgLbl")),
                      QStringLiteral("../image/IO/AIO_img.png"));
}

// Four buttons get a real icon here. The other three have their picture as a sheet background from
// specialButtonSheet, so they get only a caption, which replaces the form's text.
void Style_sheet::setMotionButtonIcons() {
    auto icon = [this](const char *name, const char *file) {
        if (auto *b = ow->findChild<QAbstractButton *>(QLatin1String(name))) {
            b->setIcon(QIcon(QStringLiteral("../image/Button_icon/%1").arg(QLatin1String(file))));
            b->setIconSize(QSize(32, 32));
        }
    };
    icon("tchRunTarget_Cycle", "button_icon_small_cycle.png");
    icon("tchRunTarget_Step", "button_icon_small_step.png");
    icon("tchMoveBackToBtn", "button_icon_small_back.png");
    icon("tchMoveToBtn", "button_icon_small_moveToTarget.png");
    // Three leading line breaks push the caption below the picture drawn at the top.
    const char *captions[][2] = {{"tchMoveToHome", "\n\n\nHome\nPosition"},
                                 {"tchMoveToEncReset", "\n\n\nEncoder\nReset Position"},
                                 {"tchMoveToHandAlign", "\n\n\nHand\nAlignment"}};
    for (const auto &c : captions)
        if (auto *b = ow->findChild<QAbstractButton *>(QLatin1String(c[0]))) b->setText(QLatin1String(c[1]));
}

void Style_sheet::setInitialIndexes() {
    ui::setPageIndex(ow, QStringLiteral("pageList"), 1);
    ui::setPageIndex(ow, QStringLiteral("tabWidget_3"), 1);
    ui::setPageIndex(ow, QStringLiteral("Tch_IO_Control"), 0);
    // Only the starting panel: deferredFill may later switch tchPosBox to tchFilePage, which it
    // picks by name and not by index.
    ui::setPageIndex(ow, QStringLiteral("tchPosBox"), 1);
}

// Returns at once; the fill runs from the event loop about 5 ms later, which lets pending work
// such as painting go first. Calling it again before then restarts the wait, so the calls end in
// one fill.
void Style_sheet::LoadingSet() { timer.start(5); }

// Stops the repeating timer before anything else, so that a slow fill, or one that runs an event
// loop of its own, is not started a second time.
void Style_sheet::deferredFill() {
    timer.stop();
    // The pane is asked for now, not when LoadingSet was called, so a page change in between is
    // respected. Without a `pane` hook the answer is None and nothing is shown or filled.
    const TeachView::Pane pane = hooks.pane ? hooks.pane() : TeachView::Pane::None;
    if (pane == TeachView::Pane::Jog)
        ui::showPanel(ow, QStringLiteral("tchPosBox"), QStringLiteral("tchFilePage"));
    else if (pane == TeachView::Pane::Viewer)
        ui::showPanel(ow, QStringLiteral("viewBox"), QStringLiteral("view"));
    // The panel is switched before the fill: for Jog, tchFilePage comes up in tchPosBox and then
    // fillPane(Jog) runs. An empty fillPane hook still leaves the panel switched.
    if (pane != TeachView::Pane::None && hooks.fillPane) hooks.fillPane(pane);
}
