/*
 * Renders the pendant's screens to images without showing a window, by loading the Designer forms
 * at run time. reviewShots() and helpShots() describe the pictures as Screen entries whose
 * callbacks put a loaded form into the wanted state; writeShots() passes each entry to takeShot()
 * and saves the result as PNG. The main form also gets its toolbars, chosen from the page and the
 * "loggedIn" property that the callback has set, so callbacks must run before the bars are added.
 * pictureSheet() is independent of this path and lays out a folder of image files in a labelled
 * grid.
 */
#include "ui/page_render.h"
#include "ui/fonts.h"

#include <pendant_version.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QUiLoader>

#include <cstdio>
#include <memory>

namespace ui {
namespace {

// These paths are relative to the working directory, not to the executable, so the program must be
// started from a directory beside `_uiFiles` and `image`.
const QString kForms = QStringLiteral("../_uiFiles/");
const QString kIcons = QStringLiteral("../image/Button_icon/button_icon_menu_%1.png");

// Returns null on failure and puts the reason in `error`, which may itself be null. A form that
// opens but cannot be built reports the loader's message.
std::unique_ptr<QWidget> loadForm(const QString &file, QString *error) {
    QFile f(kForms + file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1").arg(f.fileName());
        return nullptr;
    }
    QUiLoader loader;
    // The form is loaded without a parent, so the unique_ptr is its sole owner and the caller's
    // scope decides how long the widgets live.
    std::unique_ptr<QWidget> w(loader.load(&f));
    if (!w && error) *error = QStringLiteral("%1: %2").arg(file, loader.errorString());
    return w;
}

// Searches all descendants and gives null when the name is absent or belongs to another widget
// class. The helpers below rely on that null to skip what a form lacks.
template <class T> T *child(QWidget *root, const char *name) {
    return root->findChild<T *>(QLatin1String(name));
}

// Does nothing if either name is not found. The page must belong to that stack for the switch to
// work.
void showPanel(QWidget *root, const char *stack, const char *page) {
    auto *s = child<QStackedWidget>(root, stack);
    auto *p = child<QWidget>(root, page);
    if (s && p) s->setCurrentWidget(p);
}

void setTab(QWidget *root, const char *tabs, int index) {
    if (auto *t = child<QTabWidget>(root, tabs)) t->setCurrentIndex(index);
}

// Only labels and line edits are handled, and other classes are left as they are. Text edits such
// as memoEdit are therefore filled separately in fillSamples().
void setText(QWidget *root, const char *name, const QString &text) {
    QWidget *w = child<QWidget>(root, name);
    if (auto *l = qobject_cast<QLabel *>(w)) l->setText(text);
    if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(text);
}

// Called from the help shots only, so the review shots show these labels as the form leaves them.
void hideCovers(QWidget *root) {
    for (const char *c :
         {"tchXYdisableLbl", "tchJntdisableLbl", "tchMoveTodisableLbl", "tchPathCheckdisableLbl"})
        if (auto *l = child<QLabel>(root, c)) l->hide();
}

// The row and column counts must be set before the cells, because a table accepts items only
// inside its current size. Values beyond the headers are dropped, and a short row leaves its last
// cells without an item. The table owns the items.
void fillTable(QTableWidget *t, const QStringList &headers, const QList<QStringList> &rows, int rowHeight) {
    t->setColumnCount(headers.size());
    t->setHorizontalHeaderLabels(headers);
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        t->setRowHeight(r, rowHeight);
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(Qt::AlignCenter);
            t->setItem(r, c, item);
        }
    }
}

// 19 columns, matched by position with the values in sampleRecords(). A column added or moved here
// needs the same change in each record.
const QStringList kDisplayColumns = {
    "idx",   "Position Name", "Description", "DataType", "DateTime", "PosX", "PosY", "PosZ", "PosRz", "PosRy",
    "PosRx", "PosPosture",    "PosMulti",    "Jnt1",     "Jnt2",     "Jnt3", "Jnt4", "Jnt5", "Jnt6"};

// The records are plain cell texts. The Integer record leaves its 14 pose and joint cells as empty
// strings, so that it still has 19 values.
QList<QStringList> sampleRecords() {
    return {
        {"0000", "home", "start", "Joint", "2024-03-04 09:12:00", "350.000", "0.000", "420.000", "0.000",
         "0.000", "180.000", "0", "0x000000", "0.000", "0.000", "90.000", "0.000", "90.000", "0.000"},
        {"0001", "pick [0]", "above part", "Position", "2024-03-04 09:15:31", "412.500", "-120.250",
         "210.000", "0.000", "0.000", "180.000", "2", "0x000000", "-16.251", "31.870", "71.322", "0.000",
         "76.808", "-16.251"},
        {"0002", "pick [1]", "grip", "Position", "2024-03-04 09:16:02", "412.500", "-120.250", "150.000",
         "0.000", "0.000", "180.000", "2", "0x000000", "-16.251", "36.402", "74.116", "0.000", "69.482",
         "-16.251"},
        {"0003", "place", "conveyor", "Position", "2024-03-04 09:20:44", "150.000", "380.000", "250.000",
         "90.000", "0.000", "180.000", "2", "0x000000", "68.459", "22.170", "88.301", "0.000", "69.529",
         "-21.541"},
        {"0004", "count", "", "Integer", "2024-03-04 09:21:10", "", "", "", "", "", "", "", "", "", "", "",
         "", "", ""},
    };
}

// Plausible contents, so that the help pictures show a working pendant.
void fillSamples(QWidget *root, bool loggedIn) {
    // All pages live in one form, so everything is filled whichever page is shown, and names the
    // form lacks are skipped. The samples describe one situation: program "pick_place" with record
    // "pick [0]" selected. The names, pose and joint values further down repeat that record and
    // should be changed together with it.
    showPanel(root, "modelWidget", "VexoPage");
    setText(root, "vexoModelName", "QMH-080P");
    setText(root, "serialNum", "QX90-21034");
    setText(root, "MCSVersion", "V131, 2107");
    setText(root, "HWVersion", "0110");
    setText(root, "axisNum", "6");
    setText(root, "dateTimeEdit", "2024-03-04 09:30:12");
    // Taken from the build's version header, so the pictures carry the version they were made
    // with.
    setText(root, "versionNumber", PENDANT_VERSION_TEXT);
    setText(root, "TempertureStat", QStringLiteral("48.3\u2103"));
    setText(root, "CPUStat", "12.5%");
    setText(root, "MemoryStat", "0.12 GiB");
    // Without a login these two labels keep the text the form gives them.
    if (loggedIn) {
        setText(root, "modeName", "ENGINEER");
        setText(root, "accountLabel2", "eng01");
    }
    if (auto *memo = child<QTextEdit>(root, "memoEdit"))
        memo->setPlainText("Gripper pads changed 2024-03-01.\nCheck conveyor sensor before the night shift.");
    setText(root, "companyEdit", "QX90 Robot Service");
    setText(root, "emailEdit", "service@example.com");
    setText(root, "phoneEdit", "+82 2 000 0000");
    setText(root, "siteEdit", "www.example.com");
    setText(root, "yearEdit", "2024");
    setText(root, "monthEdit", "3");
    setText(root, "dayEdit", "4");
    setText(root, "hourEdit", "9");
    setText(root, "minuteEdit", "30");
    setText(root, "secondEdit", "0");
    if (auto *h = child<QTextEdit>(root, "historyLine"))
        h->setPlainText(
            "2024-03-04 09:12:40 login ENGINEER eng01\n2024-03-04 09:14:02 jog +X Button Pressed\n"
            "2024-03-04 09:14:03 jog Button Released\n2024-03-04 09:20:51 io DO1 ON");
    if (auto *tree = child<QTreeWidget>(root, "treeWidget")) {
        // The counter is padded to two digits, so the entries read "01." to "04.". The tree takes
        // ownership of the items.
        int n = 0;
        for (const char *prog : {"conveyor", "palletize", "pick_place", "test_move"})
            tree->addTopLevelItem(new QTreeWidgetItem(
                {QStringLiteral("%1.").arg(++n, 2, 10, QLatin1Char('0')), QLatin1String(prog)}));
        // Index 2 is "pick_place", the same program that tchFileNameEdit shows. This counts from
        // the first top-level item, so it assumes the form brings none of its own.
        tree->setCurrentItem(tree->topLevelItem(2));
    }
    if (auto *tree = child<QTreeWidget>(root, "treeWidget_2"))
        tree->addTopLevelItem(new QTreeWidgetItem({"1.", "teach_data"}));
    if (loggedIn) {
        setText(root, "tchFileNameEdit", "pick_place");
        setText(root, "tchFilePosName", "pick [0]");
        setText(root, "label_27", "pick [0]");
        setText(root, "label_29", "pick [0]");
        // What a successful load and a chosen record leave enabled.
        for (const char *on :
             {"tchPosSelectBtn", "tchPosEditBtn", "tchNameEditBtn", "tchFilePosName", "viewerEditBtn"})
            if (auto *w = child<QWidget>(root, on)) w->setEnabled(true);
        for (const char *name : {"tchFileNameEdit", "tchFilePosName"})
            if (auto *w = child<QWidget>(root, name)) w->setStyleSheet(QStringLiteral("color: #000000;"));
    }
    // The teaching page's table has a 20th column "i" holding the row's index in the list, for
    // example "1" for "pick [0]". The viewer table further down uses the plain 19 columns and a
    // fresh copy of the records.
    QStringList withRow = kDisplayColumns;
    withRow << "i";
    QList<QStringList> rows = sampleRecords();
    for (int i = 0; i < rows.size(); ++i)
        rows[i] << QString::number(i);
    if (auto *t = child<QTableWidget>(root, "tchFileTblWgt")) {
        fillTable(t, withRow, rows, 60);
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Row 1 is "pick [0]", the record named in the fields above.
        t->selectRow(1);
    }
    if (auto *t = child<QTableWidget>(root, "tchFileTblWgt_View")) {
        fillTable(t, kDisplayColumns, sampleRecords(), 40);
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    // This table keeps the columns and headers defined in the form, so fillTable() is not used,
    // and cells are written only up to the form's column count.
    if (auto *t = child<QTableWidget>(root, "tchRecordTable")) {
        const QList<QStringList> targets = {
            {"home", "Joint", "PTP", "0.000", "0.000", "90.000", "0.000", "90.000", "0.000", "0", "0x000000"},
            {"pick [0]", "Position", "Linear", "412.500", "-120.250", "210.000", "0.000", "0.000", "180.000",
             "2", "0x000000"}};
        t->setRowCount(targets.size());
        for (int r = 0; r < targets.size(); ++r) {
            t->setRowHeight(r, 50);
            for (int c = 0; c < targets[r].size() && c < t->columnCount(); ++c) {
                auto *item = new QTableWidgetItem(targets[r][c]);
                item->setTextAlignment(Qt::AlignCenter);
                t->setItem(r, c, item);
            }
        }
        // One width for each of the 11 values of a target row. The limit of 11 in the loop keeps
        // the index inside this array if the form has more columns.
        const int widths[] = {100, 75, 60, 80, 80, 80, 80, 80, 80, 60, 100};
        for (int c = 0; c < t->columnCount() && c < 11; ++c)
            t->setColumnWidth(c, widths[c]);
    }
    // The order is X, Y, Z, Rz, Ry, Rx, and both name arrays below must follow it. The values are
    // those of "pick [0]" in sampleRecords().
    const QString cart[] = {"412.500", "-120.250", "210.000", "0.000", "0.000", "180.000"};
    const char *curNames[] = {"Tch_Cur_X",  "Tch_Cur_Y",  "Tch_Cur_Z",
                              "Tch_Cur_RZ", "Tch_Cur_RY", "Tch_Cur_RX"};
    const char *tgtNames[] = {"Tch_Target_X",  "Tch_Target_Y",  "Tch_Target_Z",
                              "Tch_Target_Rz", "Tch_Target_Ry", "Tch_Target_Rx"};
    // Current and target fields get the same numbers, as if the robot stood at the selected
    // record.
    for (int i = 0; i < 6; ++i) {
        setText(root, curNames[i], cart[i]);
        setText(root, tgtNames[i], cart[i]);
    }
    setText(root, "Tch_Cur_Posture", "2");
    setText(root, "Tch_Target_Posture_1", "2");
    const QString jnt[] = {"-16.251", "31.870", "71.322", "0.000", "76.808", "-16.251"};
    for (int i = 0; i < 6; ++i) {
        // The fields are numbered from 1, so i = 0 fills Tch_Cur_J1. The temporary string behind
        // qPrintable lives until the call is over, which is long enough for the lookup by name.
        setText(root, qPrintable(QStringLiteral("Tch_Cur_J%1").arg(i + 1)), jnt[i]);
        setText(root, qPrintable(QStringLiteral("Tch_Target_J%1").arg(i + 1)), jnt[i]);
    }
    // setChecked() has an effect only on buttons that the form marks as checkable.
    for (const char *on :
         {"DI1Btn", "DI4Btn", "DI9Btn", "DO1Btn", "DO3Btn", "AI2Btn", "AO1Btn", "tchOutBtn_1", "tchOutBtn_3"})
        if (auto *b = child<QAbstractButton>(root, on)) b->setChecked(true);
}

// The bars the main window adds around the form at start-up, drawn as the pendant shows them.
enum class Bar { Home, Teaching, Setting };

// Expects a form already put into its final state, because `bar` and `loggedIn` are read from it
// by shootMain(). Actions the form lacks are skipped.
void dressMainWindow(QMainWindow *w, Bar bar, bool loggedIn) {
    auto action = [w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    auto icon = [&](const char *name, const QString &word) {
        if (QAction *a = action(name)) a->setIcon(QIcon(kIcons.arg(word)));
    };
    // The word completes the file name in kIcons: "home_sel" gives button_icon_menu_home_sel.png.
    icon("actionHome", bar == Bar::Home ? "home_sel" : "home");
    // The login state is tested first, so a logged-out window shows the disabled icon even when
    // the teaching bar is chosen.
    icon("actionTeaching", !loggedIn              ? "teaching_disable"
                           : bar == Bar::Teaching ? "teaching_sel"
                                                  : "teaching");
    icon("actionSetting", !loggedIn ? "setting_disable" : bar == Bar::Setting ? "setting_sel" : "setting");
    icon("actionLogin", loggedIn ? "home_logout" : "home_login");
    icon("actionHelp", "home_help");
    icon("actionPower", "home_power");
    icon("actionTch", "teaching_jog_sel");
    icon("actionIO", "teaching_IO");
    icon("actionViewer", "teaching_viewer");
    if (QAction *a = action("actionProgram")) a->setVisible(false);
    if (QAction *a = action("actionLogin")) a->setText(loggedIn ? "Logout" : "Login");
    for (const char *a : {"actionTeaching", "actionSetting"})
        if (QAction *act = action(a)) act->setEnabled(loggedIn);
    // The icon alone does not mark the page as current; the checked state also drives the style of
    // the tool button.
    if (QAction *a = action(bar == Bar::Home       ? "actionHome"
                            : bar == Bar::Teaching ? "actionTeaching"
                                                   : "actionSetting"))
        a->setChecked(true);
    if (bar == Bar::Teaching)
        if (QAction *a = action("actionTch")) a->setChecked(true);

    // Widgets are placed in the order they are added, after the actions the form already has. The
    // four labels take 305 + 350 + 20 + 300 = 975 pixels, which leaves about 305 of the 1280-pixel
    // window for those actions.
    if (auto *menu = w->findChild<QToolBar *>(QStringLiteral("menu"))) {
        menu->setFixedHeight(89);
        menu->setIconSize(QSize(48, 48));
        auto *past = new QLabel(menu);
        past->setFixedWidth(305);
        menu->addWidget(past);
        auto *status = new QLabel(menu);
        status->setObjectName(QStringLiteral("statusLbl"));
        status->setFixedSize(350, 70);
        status->setAlignment(Qt::AlignCenter);
        status->setWordWrap(true);
        status->setText(bar == Bar::Teaching && loggedIn ? "JOG MOVE" : "");
        menu->addWidget(status);
        auto *last = new QLabel(menu);
        last->setFixedWidth(20);
        menu->addWidget(last);
        auto *logo = new QLabel(menu);
        logo->setFixedWidth(300);
        logo->setPixmap(QPixmap(QStringLiteral("../image/Main/logo.png")));
        logo->setStyleSheet(QStringLiteral("border: none; margin: 0px;"));
        menu->addWidget(logo);
    }
    // The setting page has no side bar. For the other pages the window is the parent of the bar
    // and deletes it.
    if (bar == Bar::Setting) return;
    auto *side = new QToolBar(QStringLiteral("Exit"), w);
    side->setMovable(false);
    side->setIconSize(QSize(65, 65));
    side->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    side->setStyleSheet(QStringLiteral(
        "QToolBar { background-color: #2E5599; min-width: 86px; max-width: 86px; spacing: 0px; border: none;"
        " margin: 0px; }"
        "QToolButton { color: #FFFFFF; font: 12pt " PENDANT_FONT "; margin-top: 20px; margin-left: 10px;"
        " margin-right: 10px; width: 66px; border: none; background: transparent; }"
        "QToolButton:disabled { color: #3672D9; } QToolButton:checked { color: #FFFFFF; }"));
    const char *const home[] = {"actionLogin", "actionHelp", "actionPower"};
    const char *const teach[] = {"actionTch", "actionIO", "actionViewer"};
    // Both arrays must have the same length. With different lengths the conditional would yield a
    // pointer, which a range-based for cannot walk.
    for (const char *a : bar == Bar::Home ? home : teach)
        if (QAction *act = action(a)) side->addAction(act);
    w->addToolBar(Qt::LeftToolBarArea, side);
}

// Leaves the widget hidden again and returns an image that does not depend on it, so callers can
// destroy the form right after.
QImage grabShown(QWidget *w, QSize size) {
    // With this attribute show() still runs polishing and layout but puts no window on the screen.
    // It has to be set before show().
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->resize(size);
    w->show();
    // Handling layout and polish events can post new ones, so the queue is worked through several
    // times before the grab.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QImage image = w->grab(QRect(QPoint(0, 0), size)).toImage();
    w->hide();
    return image;
}

// Only the home and setting pages are tested by name. The rest, such as IOPage and viewerPage,
// share the teaching bar, and so does a form where no current page is found.
Bar barFor(QWidget *main) {
    auto *pages = child<QStackedWidget>(main, "pageList");
    const QString current =
        pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
    if (current == QLatin1String("mainPage")) return Bar::Home;
    if (current == QLatin1String("settingPage")) return Bar::Setting;
    return Bar::Teaching;
}

// Makes a picture of the main form in a fixed size of 1280 x 800. The caller passes the callback
// separately, since an overlay shot prepares its background with prepareBack instead of prepare.
QImage shootMain(const Screen &screen, const std::function<void(QWidget *)> &prepare, QString *error) {
    auto form = loadForm(QStringLiteral("TP_9.ui"), error);
    // `main` only borrows the window; `form` keeps owning it until the function returns.
    auto *main = qobject_cast<QMainWindow *>(form.get());
    if (!main) {
        // A message from loadForm() is kept; this one is for a form that loaded but has another
        // top-level class.
        if (error && error->isEmpty()) *error = QStringLiteral("TP_9.ui is not a main window");
        return {};
    }
    // The callback sets the current page and the "loggedIn" property, and both are read right
    // below, so it must run first. Without a callback the property is unset and counts as logged
    // out.
    if (prepare) prepare(main);
    const bool loggedIn = main->property("loggedIn").toBool();
    dressMainWindow(main, barFor(main), loggedIn);
    (void)screen;
    return grabShown(main, QSize(1280, 800));
}

} // namespace

// Takes one of three routes: the main form alone, a second form drawn over a dimmed main form, or
// a single other form in its own size. Failure gives a null image, with the reason in `error`.
QImage takeShot(const Screen &screen, QString *error) {
    if (screen.form == QLatin1String("TP_9.ui") && screen.overForm.isEmpty())
        return shootMain(screen, screen.prepare, error);
    // On this route `screen.form` is not consulted: the background comes from the main form,
    // prepared by prepareBack, while prepare works on the form laid over it.
    if (!screen.overForm.isEmpty()) {
        QImage back = shootMain(screen, screen.prepareBack, error);
        auto sub = loadForm(screen.overForm, error);
        if (back.isNull() || !sub) return {};
        if (screen.prepare) screen.prepare(sub.get());
        const QImage front = grabShown(sub.get(), sub->size());
        QPainter p(&back);
        // An alpha of 90 out of 255 darkens the background by about 35 percent. It is painted
        // before the front image so that the overlay itself stays bright.
        p.fillRect(back.rect(), QColor(0, 0, 0, 90));
        // A negative offset means centred: a front 600 pixels wide on the 1280-pixel background
        // starts at x = 340.
        const int x = screen.overX >= 0 ? screen.overX : (back.width() - front.width()) / 2;
        const int y = screen.overY >= 0 ? screen.overY : (back.height() - front.height()) / 2;
        p.drawImage(x, y, front);
        return back;
    }
    auto sub = loadForm(screen.form, error);
    if (!sub) return {};
    if (screen.prepare) screen.prepare(sub.get());
    return grabShown(sub.get(), sub->size());
}

namespace {

// Builds a callback that stores the login state, selects the page and then runs `more`, which can
// thus change panels on that page. `name` is kept as a bare pointer, so it must outlive the
// callback; the callers pass string literals.
std::function<void(QWidget *)> page(const char *name, bool loggedIn = true,
                                    std::function<void(QWidget *)> more = nullptr) {
    return [name, loggedIn, more](QWidget *root) {
        root->setProperty("loggedIn", loggedIn);
        showPanel(root, "pageList", name);
        if (more) more(root);
    };
}

// Each entry becomes a picture of its own in reviewShots(), named after the form file.
const char *const kSubForms[] = {"init.ui",
                                 "Login.ui",
                                 "Loading.ui",
                                 "Tool_Setting_Box.ui",
                                 "setTool.ui",
                                 "setPosture.ui",
                                 "setCrossoverCounter.ui",
                                 "setCrossoverCounter_View.ui",
                                 "Add_Target.ui",
                                 "Help.ui",
                                 "keypad.ui",
                                 "keyboard.ui",
                                 "keyboard_qline.ui",
                                 "keyboard_memo.ui"};

} // namespace

// These shots show the forms with their own contents and no sample data. The entries list name,
// main form, prepare callback, overlay form and background callback, in that order; empty braces
// mean unused.
std::vector<Screen> reviewShots() {
    std::vector<Screen> shots;
    for (const char *p : {"mainPage", "teachingPage", "IOPage", "viewerPage", "programPage", "settingPage"})
        shots.push_back({QLatin1String(p), "TP_9.ui", page(p), {}, {}});
    // The teaching page's other panels and tabs, as the form leaves them.
    shots.push_back({"teachingPage_positions",
                     "TP_9.ui",
                     page("teachingPage", true,
                          [](QWidget *r) {
                              showPanel(r, "tchPosBox", "tchFilePage");
                              setTab(r, "tabWidget_3", 0);
                          }),
                     {},
                     {}});
    shots.push_back({"teachingPage_record",
                     "TP_9.ui",
                     page("teachingPage", true,
                          [](QWidget *r) {
                              showPanel(r, "tchPosBox", "tchReplacePage");
                              showPanel(r, "tchRightBox", "tchRbMotionPage");
                              setTab(r, "tabWidget_3", 2);
                          }),
                     {},
                     {}});
    shots.push_back({"teachingPage_outputs",
                     "TP_9.ui",
                     page("teachingPage", true,
                          [](QWidget *r) {
                              showPanel(r, "tchPosBox", "tchPosPage");
                              setTab(r, "tabWidget_3", 3);
                          }),
                     {},
                     {}});
    shots.push_back({"teachingPage_wait",
                     "TP_9.ui",
                     page("teachingPage", true, [](QWidget *r) { showPanel(r, "tchPosBox", "waitPage"); }),
                     {},
                     {}});
    shots.push_back({"IOPage_arm",
                     "TP_9.ui",
                     page("IOPage", true, [](QWidget *r) { setTab(r, "IOTabWidget", 1); }),
                     {},
                     {}});
    shots.push_back({"settingPage_expert",
                     "TP_9.ui",
                     page("settingPage", true,
                          [](QWidget *r) {
                              if (auto *f = child<QWidget>(r, "settingFrame_2")) f->setFixedHeight(441);
                          }),
                     {},
                     {}});
    for (const char *f : kSubForms) {
        QString name = QLatin1String(f);
        // Removes the three characters ".ui", so "Login.ui" is saved as Login.png. An entry with a
        // longer extension would keep part of it.
        name.chop(3);
        shots.push_back({name, QLatin1String(f), {}, {}, {}});
    }
    return shots;
}

// Here the forms carry the sample data. The picture names become file names in writeShots(), where
// a repeated name would overwrite the earlier picture.
std::vector<Screen> helpShots() {
    auto filled = [](const char *p, bool loggedIn, std::function<void(QWidget *)> more = nullptr) {
        // The order matters: page() sets the login state and page, then the samples are filled,
        // and `more` comes last so that its panels and texts win over the sample values.
        return page(p, loggedIn, [loggedIn, more](QWidget *r) {
            fillSamples(r, loggedIn);
            hideCovers(r);
            if (more) more(r);
        });
    };
    std::vector<Screen> shots;
    shots.push_back({"mainPage1", "TP_9.ui", filled("mainPage", false), {}, {}});
    shots.push_back({"mainPage2", "TP_9.ui", filled("mainPage", true), {}, {}});
    // The first callback fills the login form on top, the second prepares the logged-out home page
    // behind it.
    Screen login{"login", "TP_9.ui", [](QWidget *w) { setText(w, "ID_QLine", "eng01"); }, "Login.ui",
                 filled("mainPage", false)};
    // Fixed offsets replace the centring that takeShot() would do for negative values.
    login.overX = 417;
    login.overY = 30;
    shots.push_back(login);
    shots.push_back({"tchPage1",
                     "TP_9.ui",
                     filled("teachingPage", true, [](QWidget *r) { showPanel(r, "tchPosBox", "page"); }),
                     {},
                     {}});
    shots.push_back({"tchPage2",
                     "TP_9.ui",
                     filled("teachingPage", true,
                            [](QWidget *r) {
                                showPanel(r, "tchPosBox", "tchReplacePage");
                                showPanel(r, "tchRightBox", "tchRbMotionPage");
                                showPanel(r, "tchCurPosBox", "tchCurXYPage");
                                showPanel(r, "tchTargetPosBox", "tchTargetXYPage");
                                if (auto *b = child<QRadioButton>(r, "tchReplaceCurrentCoord_1"))
                                    b->setChecked(true);
                                if (auto *b = child<QRadioButton>(r, "tchReplaceCurrentCoord_3"))
                                    b->setChecked(true);
                                setTab(r, "tabWidget_3", 0);
                            }),
                     {},
                     {}});
    shots.push_back(
        {"tchFile",
         "TP_9.ui",
         filled("teachingPage", true, [](QWidget *r) { showPanel(r, "tchPosBox", "tchFilePage"); }),
         {},
         {}});
    shots.push_back({"tchTab",
                     "TP_9.ui",
                     filled("teachingPage", true,
                            [](QWidget *r) {
                                showPanel(r, "tchPosBox", "tchFilePage");
                                setTab(r, "tabWidget_3", 2);
                            }),
                     {},
                     {}});
    // The same tool has to appear in both layers: "Tool 2 Offset" in the box and "Tool 2" on the
    // teaching page behind it.
    Screen tool{"toolOffset", "TP_9.ui",
                [](QWidget *w) {
                    setText(w, "TchToolNoLbl", "Tool 2 Offset");
                    setText(w, "TchToolZ", "125.0");
                },
                "Tool_Setting_Box.ui", filled("teachingPage", true, [](QWidget *r) {
                    showPanel(r, "tchPosBox", "tchReplacePage");
                    showPanel(r, "tchRightBox", "tchRbMotionPage");
                    setText(r, "Tch_Select_Tool", "Tool 2");
                })};
    tool.overX = 510;
    tool.overY = 270;
    shots.push_back(tool);
    shots.push_back({"IOPage1", "TP_9.ui", filled("IOPage", true), {}, {}});
    shots.push_back({"IOPage2",
                     "TP_9.ui",
                     filled("IOPage", true, [](QWidget *r) { setTab(r, "IOTabWidget", 1); }),
                     {},
                     {}});
    shots.push_back({"viewerPage", "TP_9.ui", filled("viewerPage", true), {}, {}});
    shots.push_back({"settingPage", "TP_9.ui", filled("settingPage", true), {}, {}});
    return shots;
}

// Returns the number of pictures that failed, so 0 means success. A failure is printed and the
// loop goes on with the next screen.
int writeShots(const std::vector<Screen> &screens, const QString &folder) {
    QDir().mkpath(folder);
    int failures = 0;
    for (const Screen &screen : screens) {
        // Declared inside the loop so that a message from one screen is not reported for the next.
        QString error;
        const QImage image = takeShot(screen, &error);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
        // failed save leaves an existing picture untouched.
        QSaveFile file(QDir(folder).filePath(screen.name + ".png"));
        // The tests run from left to right and stop at the first failure, so a null image does not
        // even open the file. If `error` is still empty at that point, the writing went wrong.
        if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") ||
            !file.commit()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(screen.name),
                         qPrintable(error.isEmpty() ? QStringLiteral("cannot write") : error));
            ++failures;
        }
    }
    return failures;
}

// Returns one image with all pictures found below `imageDir`, ten to a row with the file name
// under each. An empty folder gives a sheet of height 0, which is a null image.
QImage pictureSheet(const QString &imageDir) {
    struct Item {
        QString name;
        QImage image;
    };
    std::vector<Item> items;
    QDirIterator it(imageDir, {"*.png", "*.ico", "*.gif"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QImage image(file);
        // Large pictures are reduced while loading, since all of them stay in memory until the
        // sheet is drawn. A file that cannot be read has size 0, passes through, and leaves an
        // empty cell above its name.
        if (image.width() > 400 || image.height() > 400)
            image = image.scaled(400, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        items.push_back({QDir(imageDir).relativeFilePath(file), image});
    }
    // QDirIterator promises no order. Sorting by relative path makes the sheet repeatable and
    // keeps the files of a folder together.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.name < b.name; });
    const int cell = 200, cols = 10;
    // Rounds up to whole rows: 23 pictures give (23 + 9) / 10 = 3 rows. Each row is 224 pixels
    // high, 200 for the picture and 24 for the name.
    const int rows = int(items.size() + cols - 1) / cols;
    QImage sheet(cols * cell, rows * (cell + 24), QImage::Format_ARGB32);
    sheet.fill(QColor("#808C99"));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < items.size(); ++i) {
        // Picture 12 lands in column 2 of row 1, at x = 400 and y = 224.
        const int x = int(i % cols) * cell, y = int(i / cols) * (cell + 24);
        QImage img = items[i].image;
        // Pictures above 192 pixels are shrunk to leave a 4-pixel margin on each side. Smaller
        // ones keep their size and are only centred, so a 100 x 50 icon is offset by 50 and 75.
        if (img.width() > cell - 8 || img.height() > cell - 8)
            img = img.scaled(cell - 8, cell - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(x + (cell - img.width()) / 2, y + (cell - img.height()) / 2, img);
        p.setPen(Qt::white);
        // Only the part after the last slash is printed, so equal names from different folders can
        // be told apart just by their place in the order.
        p.drawText(QRect(x, y + cell, cell, 24), Qt::AlignCenter | Qt::TextWrapAnywhere,
                   items[i].name.section('/', -1));
    }
    return sheet;
}

} // namespace ui
