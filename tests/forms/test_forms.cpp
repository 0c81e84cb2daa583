// The run-time forms, pictures and fonts as the program finds them in the stage:
// forms loaded by QUiLoader from ../_uiFiles with the working directory set to
// the stage's wd, exactly as the pendant loads them.
#include "ui/fonts.h"
#include "ui/page_render.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUiLoader>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the staged forms, pictures and fonts by comparing them with tables of expected names. The
// fixture moves the process into the stage's wd first, because each test reaches its files by
// paths relative to it. Object rows pass through expand() and are looked up by classOf(), while
// picture names from codePictures() are merged with those found in the form text and then decoded.
// The last test draws whole screens through the ui functions and measures the images. Inside the
// loops most checks are EXPECTs, so one run reports many faults; ASSERTs guard values that later
// lines dereference or index.
const QString kStage = QStringLiteral(PENDANT_STAGE_DIR);

// The working directory belongs to the whole process, so these tests cannot share a process with
// threads that depend on another directory. Qt also requires a QApplication to exist before load()
// creates any widget, and the fixture does not create one.
class Forms : public ::testing::Test {
protected:
    // The old directory is stored before the change, so TearDown has a valid path even when the
    // assertion fails. A fatal failure here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        saved_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(kStage + "/wd")) << "stage working directory missing";
    }
    // Runs after an ASSERT has abandoned the test body too, so a failed test does not leave later
    // ones in the wrong directory.
    void TearDown() override { QDir::setCurrent(saved_); }

    // Returns null in two different ways: a file that cannot be opened gives null with no failure
    // recorded, while a form the loader rejects also records the loader's message. The caller
    // therefore has to check the pointer to notice a missing file.
    std::unique_ptr<QWidget> load(const QString &form) {
        QFile file("../_uiFiles/" + form);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        QUiLoader loader;
        // No parent is passed, so the unique_ptr is the sole owner of the root, and deleting the
        // root deletes the whole widget tree under it.
        std::unique_ptr<QWidget> w(loader.load(&file));
        // ADD_FAILURE is used because the ASSERT macros return without a value and would not
        // compile in a function that returns a pointer.
        if (!w) ADD_FAILURE() << form.toStdString() << ": " << loader.errorString().toStdString();
        return w;
    }

    // Directory in force before SetUp, kept per test because gtest builds a new fixture object for
    // each one.
    QString saved_;
};

// One row per object (or numbered run of objects: %1 takes first..last).
struct Named {
    // File name below ../_uiFiles. It is also the key into the map of loaded forms, so it must
    // match an entry of kForms exactly.
    const char *form;
    // Object name to look for, or a pattern with %1 where the number goes, at the end or in the
    // middle as in "tchJ%1HighBtn".
    const char *name;
    // Exact class name as the meta-object reports it. A subclass of the named class does not
    // match.
    const char *cls;
    // Both ends are included. They are read only when the name contains %1, so rows for single
    // objects leave them at zero.
    int first = 0, last = 0;
};

// Names need to be unique only within one form: "CancelBtn" and "memoEdit" occur in several, and
// each row is searched in its own form. A row whose form is absent from kForms would make the map
// lookup create a null entry, which classOf() would then dereference. Ranges may leave gaps on
// purpose of the row, as with helpLabel1 followed by helpLabel5 to helpLabel17, where 2 to 4 are
// not checked.
const std::vector<Named> kNamed = {
    // main window, navigation
    {"TP_9.ui", "MainWindow", "QMainWindow"},
    {"TP_9.ui", "centralwidget", "QWidget"},
    {"TP_9.ui", "pageList", "QStackedWidget"},
    {"TP_9.ui", "menu", "QToolBar"},
    {"TP_9.ui", "actionHome", "QAction"},
    {"TP_9.ui", "actionTeaching", "QAction"},
    {"TP_9.ui", "actionProgram", "QAction"},
    {"TP_9.ui", "actionSetting", "QAction"},
    {"TP_9.ui", "actionLogin", "QAction"},
    {"TP_9.ui", "actionHelp", "QAction"},
    {"TP_9.ui", "actionPower", "QAction"},
    {"TP_9.ui", "actionTch", "QAction"},
    {"TP_9.ui", "actionIO", "QAction"},
    {"TP_9.ui", "actionViewer", "QAction"},
    {"TP_9.ui", "actionRun", "QAction"},
    {"TP_9.ui", "mainPage", "QWidget"},
    {"TP_9.ui", "teachingPage", "QWidget"},
    {"TP_9.ui", "IOPage", "QWidget"},
    {"TP_9.ui", "viewerPage", "QWidget"},
    {"TP_9.ui", "programPage", "QWidget"},
    {"TP_9.ui", "settingPage", "QWidget"},
    // home page: identification, figures, memo, service card
    {"TP_9.ui", "modelWidget", "QStackedWidget"},
    {"TP_9.ui", "VexoPage", "QWidget"},
    {"TP_9.ui", "ScaraPage", "QWidget"},
    {"TP_9.ui", "DeltaPage", "QWidget"},
    {"TP_9.ui", "LinearPage", "QWidget"},
    {"TP_9.ui", "TWUPage", "QWidget"},
    {"TP_9.ui", "MorvelPage", "QWidget"},
    {"TP_9.ui", "NonePage", "QWidget"},
    {"TP_9.ui", "vexoModelName", "QLabel"},
    {"TP_9.ui", "scaraModelName", "QLabel"},
    {"TP_9.ui", "deltaModelName", "QLabel"},
    {"TP_9.ui", "linearModelName_2", "QLabel"},
    {"TP_9.ui", "TWUModelName", "QLabel"},
    {"TP_9.ui", "MorvelName", "QLabel"},
    {"TP_9.ui", "linearModelName_4", "QLabel"},
    {"TP_9.ui", "vexoImage", "QLabel"},
    {"TP_9.ui", "scaraImage", "QLabel"},
    {"TP_9.ui", "deltaImage", "QLabel"},
    {"TP_9.ui", "linearImage", "QLabel"},
    {"TP_9.ui", "TWUImage", "QLabel"},
    {"TP_9.ui", "MorvelImage", "QLabel"},
    {"TP_9.ui", "serialNum", "QLabel"},
    {"TP_9.ui", "MCSVersion", "QLabel"},
    {"TP_9.ui", "HWVersion", "QLabel"},
    {"TP_9.ui", "axisNum", "QLabel"},
    {"TP_9.ui", "dateTimeEdit", "QLabel"},
    {"TP_9.ui", "versionNumber", "QLabel"},
    {"TP_9.ui", "TempertureStat", "QLabel"},
    {"TP_9.ui", "CPUStat", "QLabel"},
    {"TP_9.ui", "MemoryStat", "QLabel"},
    {"TP_9.ui", "modeName", "QLabel"},
    {"TP_9.ui", "accountLabel2", "QLabel"},
    {"TP_9.ui", "memoEdit", "QTextEdit"},
    {"TP_9.ui", "memoClearBtn", "QPushButton"},
    {"TP_9.ui", "companyEdit", "QLineEdit"},
    {"TP_9.ui", "emailEdit", "QLineEdit"},
    {"TP_9.ui", "phoneEdit", "QLineEdit"},
    {"TP_9.ui", "siteEdit", "QLineEdit"},
    // setting page
    {"TP_9.ui", "settingFrame_2", "QFrame"},
    {"TP_9.ui", "historyLine", "QTextEdit"},
    {"TP_9.ui", "historyClearBtn", "QPushButton"},
    {"TP_9.ui", "companyEditor", "QLineEdit"},
    {"TP_9.ui", "emailEditor", "QLineEdit"},
    {"TP_9.ui", "phoneEditor", "QLineEdit"},
    {"TP_9.ui", "siteEditor", "QLineEdit"},
    {"TP_9.ui", "asInfoEditBtn", "QPushButton"},
    {"TP_9.ui", "yearEdit", "QLineEdit"},
    {"TP_9.ui", "monthEdit", "QLineEdit"},
    {"TP_9.ui", "dayEdit", "QLineEdit"},
    {"TP_9.ui", "hourEdit", "QLineEdit"},
    {"TP_9.ui", "minuteEdit", "QLineEdit"},
    {"TP_9.ui", "secondEdit", "QLineEdit"},
    {"TP_9.ui", "dateTimeEditBtn", "QPushButton"},
    {"TP_9.ui", "speakerBtn", "QPushButton"},
    {"TP_9.ui", "vibrationBtn", "QPushButton"},
    {"TP_9.ui", "ledRightBtn", "QPushButton"},
    {"TP_9.ui", "updateDirBtn", "QPushButton"},
    {"TP_9.ui", "updateOKBtn", "QPushButton"},
    {"TP_9.ui", "updatePathLabel", "QLabel"},
    // teaching page: files and positions
    {"TP_9.ui", "tchPosBox", "QStackedWidget"},
    {"TP_9.ui", "page", "QWidget"},
    {"TP_9.ui", "tchPosPage", "QWidget"},
    {"TP_9.ui", "tchFilePage", "QWidget"},
    {"TP_9.ui", "tchReplacePage", "QWidget"},
    {"TP_9.ui", "waitPage", "QWidget"},
    {"TP_9.ui", "treeWidget", "QTreeWidget"},
    {"TP_9.ui", "treeWidget_2", "QTreeWidget"},
    {"TP_9.ui", "tchFileSelectBtn", "QPushButton"},
    {"TP_9.ui", "tchNameEditBtn", "QPushButton"},
    {"TP_9.ui", "tchNameEditBtn_2", "QPushButton"},
    {"TP_9.ui", "tchNormalModeBtn", "QRadioButton"},
    {"TP_9.ui", "tchAdvanceModeBtn", "QRadioButton"},
    {"TP_9.ui", "tchFileNameEdit", "QLineEdit"},
    {"TP_9.ui", "tchFilePosName", "QLineEdit"},
    {"TP_9.ui", "label_16", "QLabel"},
    {"TP_9.ui", "label_18", "QLabel"},
    {"TP_9.ui", "label_27", "QLabel"},
    {"TP_9.ui", "label_29", "QLabel"},
    {"TP_9.ui", "tchFileTblWgt", "QTableWidget"},
    {"TP_9.ui", "tchFileShowOpt", "QComboBox"},
    {"TP_9.ui", "tchPosSelectBtn", "QPushButton"},
    {"TP_9.ui", "tchPosEditBtn", "QPushButton"},
    {"TP_9.ui", "tchPosReplaceBtn", "QPushButton"},
    {"TP_9.ui", "tchTargetPosBox", "QStackedWidget"},
    {"TP_9.ui", "tchTargetXYPage", "QWidget"},
    {"TP_9.ui", "tchTargetJntPage", "QWidget"},
    {"TP_9.ui", "Tch_Target_X", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Y", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Z", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Rz", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Ry", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Rx", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Posture_1", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_Mt_1", "QLineEdit"},
    {"TP_9.ui", "Tch_Target_J%1", "QLineEdit", 1, 6},
    {"TP_9.ui", "Tch_Select_Tool", "QLineEdit"},
    {"TP_9.ui", "Tch_UseCC", "QCheckBox"},
    {"TP_9.ui", "tchCurPosBox", "QStackedWidget"},
    {"TP_9.ui", "tchCurXYPage", "QWidget"},
    {"TP_9.ui", "tchCurJntPage", "QWidget"},
    {"TP_9.ui", "Tch_Cur_X", "QLabel"},
    {"TP_9.ui", "Tch_Cur_Y", "QLabel"},
    {"TP_9.ui", "Tch_Cur_Z", "QLabel"},
    {"TP_9.ui", "Tch_Cur_RZ", "QLabel"},
    {"TP_9.ui", "Tch_Cur_RY", "QLabel"},
    {"TP_9.ui", "Tch_Cur_RX", "QLabel"},
    {"TP_9.ui", "Tch_Cur_Posture", "QLabel"},
    {"TP_9.ui", "Tch_Cur_Mt", "QLabel"},
    {"TP_9.ui", "Tch_Cur_J%1", "QLabel", 1, 6},
    {"TP_9.ui", "tchReplaceCurrentCoord_%1", "QRadioButton", 1, 4},
    // teaching page: jog, move, path check
    {"TP_9.ui", "tabWidget_3", "QTabWidget"},
    {"TP_9.ui", "tchRightBox", "QStackedWidget"},
    {"TP_9.ui", "tchRbMotionPage", "QWidget"},
    {"TP_9.ui", "tchPchBtn", "QRadioButton"},
    {"TP_9.ui", "tchSpdBtn", "QRadioButton"},
    {"TP_9.ui", "tchPosSpd", "QSlider"},
    {"TP_9.ui", "tchPchValue", "QLabel"},
    {"TP_9.ui", "tchPTPBtn", "QRadioButton"},
    {"TP_9.ui", "tchLnrBtn", "QRadioButton"},
    {"TP_9.ui", "tchPTPBtn_2", "QRadioButton"},
    {"TP_9.ui", "tchLnrBtn_2", "QRadioButton"},
    {"TP_9.ui", "tchXHighBtn", "QPushButton"},
    {"TP_9.ui", "tchXLowBtn", "QPushButton"},
    {"TP_9.ui", "tchYHighBtn", "QPushButton"},
    {"TP_9.ui", "tchYLowBtn", "QPushButton"},
    {"TP_9.ui", "tchZHighBtn", "QPushButton"},
    {"TP_9.ui", "tchZLowBtn", "QPushButton"},
    {"TP_9.ui", "tchRzHighBtn", "QPushButton"},
    {"TP_9.ui", "tchRzLowBtn", "QPushButton"},
    {"TP_9.ui", "tchRyHighBtn", "QPushButton"},
    {"TP_9.ui", "tchRyLowBtn", "QPushButton"},
    {"TP_9.ui", "tchRxHighBtn", "QPushButton"},
    {"TP_9.ui", "tchRxLowBtn", "QPushButton"},
    {"TP_9.ui", "tchJ%1HighBtn", "QPushButton", 1, 6},
    {"TP_9.ui", "tchJ%1LowBtn", "QPushButton", 1, 6},
    {"TP_9.ui", "tchRzPicture", "QLabel"},
    {"TP_9.ui", "tchRyPicture", "QLabel"},
    {"TP_9.ui", "tchRxPicture", "QLabel"},
    {"TP_9.ui", "tchJntPicture", "QLabel"},
    {"TP_9.ui", "tchXYdisableLbl", "QLabel"},
    {"TP_9.ui", "tchJntdisableLbl", "QLabel"},
    {"TP_9.ui", "tchMoveTodisableLbl", "QLabel"},
    {"TP_9.ui", "tchPathCheckdisableLbl", "QLabel"},
    {"TP_9.ui", "tchMoveToBtn", "QPushButton"},
    {"TP_9.ui", "tchMoveBackToBtn", "QPushButton"},
    {"TP_9.ui", "tchMoveToHome", "QPushButton"},
    {"TP_9.ui", "tchMoveToEncReset", "QPushButton"},
    {"TP_9.ui", "tchMoveToHandAlign", "QPushButton"},
    {"TP_9.ui", "tchAddTarget", "QPushButton"},
    {"TP_9.ui", "tchRemoveTarget", "QPushButton"},
    {"TP_9.ui", "tchUpTarget", "QPushButton"},
    {"TP_9.ui", "tchDownTarget", "QPushButton"},
    {"TP_9.ui", "tchRecordClrBtn", "QPushButton"},
    {"TP_9.ui", "tchRunTarget_Cycle", "QPushButton"},
    {"TP_9.ui", "tchRunTarget_Step", "QPushButton"},
    {"TP_9.ui", "tchRecordTable", "QTableWidget"},
    // teaching page outputs, I/O page
    {"TP_9.ui", "Tch_IO_Control", "QStackedWidget"},
    {"TP_9.ui", "tchDOPage%1", "QWidget", 1, 4},
    {"TP_9.ui", "tchAOPage1", "QWidget"},
    {"TP_9.ui", "tchOutBtn_%1", "QCheckBox", 1, 32},
    {"TP_9.ui", "tchAOutBtn_%1", "QCheckBox", 1, 4},
    {"TP_9.ui", "tchGrprOutBtn_Up", "QPushButton"},
    {"TP_9.ui", "tchGrprOutBtn_Down", "QPushButton"},
    {"TP_9.ui", "IOTabWidget", "QTabWidget"},
    {"TP_9.ui", "DI%1Btn", "QPushButton", 1, 16},
    {"TP_9.ui", "AI%1Btn", "QPushButton", 1, 8},
    {"TP_9.ui", "DO%1Btn", "QPushButton", 1, 32},
    {"TP_9.ui", "AO%1Btn", "QPushButton", 1, 4},
    {"TP_9.ui", "DOStackedWidget", "QStackedWidget"},
    {"TP_9.ui", "DO1to16Widget", "QWidget"},
    {"TP_9.ui", "DO17to32Widget", "QWidget"},
    {"TP_9.ui", "DOExtendOutputPushBtn", "QPushButton"},
    {"TP_9.ui", "DITable", "QTableWidget"},
    {"TP_9.ui", "DOTable_1", "QTableWidget"},
    {"TP_9.ui", "DOTable_2", "QTableWidget"},
    {"TP_9.ui", "AIOTable", "QTableWidget"},
    {"TP_9.ui", "DIOImgLbl", "QLabel"},
    {"TP_9.ui", "AIOImgLbl", "QLabel"},
    // viewer page
    {"TP_9.ui", "viewBox", "QStackedWidget"},
    {"TP_9.ui", "whiteView", "QWidget"},
    {"TP_9.ui", "view", "QWidget"},
    {"TP_9.ui", "tchFileTblWgt_View", "QTableWidget"},
    {"TP_9.ui", "viewerEditBtn", "QPushButton"},
    // sub-forms
    {"init.ui", "textEdit", "QTextEdit"},
    {"Login.ui", "ID_QLine", "QLineEdit"},
    {"Login.ui", "PW_QLine", "QLineEdit"},
    {"Login.ui", "User_check", "QRadioButton"},
    {"Login.ui", "Engineer_check", "QRadioButton"},
    {"Login.ui", "Expert_check", "QRadioButton"},
    {"Login.ui", "Login_Button", "QPushButton"},
    {"Login.ui", "Login_Cancel", "QPushButton"},
    {"Login.ui", "logoLbl", "QLabel"},
    {"Loading.ui", "tchNameWait", "QLabel"},
    {"Tool_Setting_Box.ui", "TchToolNoLbl", "QLabel"},
    {"Tool_Setting_Box.ui", "TchToolX", "QLineEdit"},
    {"Tool_Setting_Box.ui", "TchToolY", "QLineEdit"},
    {"Tool_Setting_Box.ui", "TchToolZ", "QLineEdit"},
    {"Tool_Setting_Box.ui", "TchToolRz", "QLineEdit"},
    {"Tool_Setting_Box.ui", "TchToolRy", "QLineEdit"},
    {"Tool_Setting_Box.ui", "TchToolRx", "QLineEdit"},
    {"Tool_Setting_Box.ui", "TchToolSetOK", "QPushButton"},
    {"Tool_Setting_Box.ui", "TchToolSetCancel", "QPushButton"},
    {"setTool.ui", "Sel_Tool_%1", "QPushButton", 0, 8},
    {"setTool.ui", "CancelBtn", "QPushButton"},
    {"setPosture.ui", "Sel_Posture_%1", "QPushButton", 0, 7},
    {"setPosture.ui", "CancelBtn", "QPushButton"},
    {"setCrossoverCounter.ui", "J%1_F", "QPushButton", 1, 6},
    {"setCrossoverCounter.ui", "J%1_0", "QPushButton", 1, 6},
    {"setCrossoverCounter.ui", "J%1_1", "QPushButton", 1, 6},
    {"setCrossoverCounter.ui", "Tch_UseCC", "QCheckBox"},
    {"setCrossoverCounter.ui", "OKBtn", "QPushButton"},
    {"setCrossoverCounter.ui", "CancelBtn", "QPushButton"},
    {"setCrossoverCounter_View.ui", "J%1_F", "QPushButton", 1, 6},
    {"setCrossoverCounter_View.ui", "J%1_0", "QPushButton", 1, 6},
    {"setCrossoverCounter_View.ui", "J%1_1", "QPushButton", 1, 6},
    {"setCrossoverCounter_View.ui", "OKBtn", "QPushButton"},
    {"setCrossoverCounter_View.ui", "CancelBtn", "QPushButton"},
    {"Add_Target.ui", "AT_PosName", "QLabel"},
    {"Add_Target.ui", "AT_Radiobtn_Pos", "QRadioButton"},
    {"Add_Target.ui", "AT_Radiobtn_Jnt", "QRadioButton"},
    {"Add_Target.ui", "AT_Radiobtn_PTP", "QRadioButton"},
    {"Add_Target.ui", "AT_Radiobtn_Linear", "QRadioButton"},
    {"Add_Target.ui", "AT_Target_X", "QLineEdit"},
    {"Add_Target.ui", "AT_Target_Y", "QLineEdit"},
    {"Add_Target.ui", "AT_Target_Z", "QLineEdit"},
    {"Add_Target.ui", "AT_Target_Rz", "QLineEdit"},
    {"Add_Target.ui", "AT_Target_Ry", "QLineEdit"},
    {"Add_Target.ui", "AT_Target_Rx", "QLineEdit"},
    {"Add_Target.ui", "AT_Target_J%1", "QLineEdit", 1, 6},
    {"Add_Target.ui", "AT_Btn_OK", "QPushButton"},
    {"Add_Target.ui", "AT_Btn_Cancel", "QPushButton"},
    {"Help.ui", "helpPageList", "QStackedWidget"},
    {"Help.ui", "userGuidePage%1", "QWidget", 1, 16},
    {"Help.ui", "licensePage17", "QWidget"},
    {"Help.ui", "userGuideTreeView", "QTreeWidget"},
    {"Help.ui", "helpBeforeBtn", "QPushButton"},
    {"Help.ui", "helpAfterBtn", "QPushButton"},
    {"Help.ui", "helpCloseBtn", "QPushButton"},
    {"Help.ui", "helpNowPage", "QLabel"},
    {"Help.ui", "helpAllPage", "QLabel"},
    {"Help.ui", "helpLogo", "QLabel"},
    {"Help.ui", "helpLabel1", "QLabel"},
    {"Help.ui", "helpLabel%1", "QLabel", 5, 17},
    {"keypad.ui", "q_lineEdit", "QLineEdit"},
    {"keypad.ui", "num_pushButton_%1", "QPushButton", 0, 9},
    {"keypad.ui", "dot_pushButton", "QPushButton"},
    {"keypad.ui", "del_pushButton", "QPushButton"},
    {"keypad.ui", "clear_pushButton", "QPushButton"},
    {"keypad.ui", "pm_pushButton", "QPushButton"},
    {"keypad.ui", "enter_pushButton", "QPushButton"},
    {"keypad.ui", "cancel_pushButton", "QPushButton"},
    {"keyboard.ui", "keyboard_pushButton_ESC", "QPushButton"},
    {"keyboard_qline.ui", "keyboard_pushButton_ESC", "QPushButton"},
    {"keyboard_qline.ui", "keyboard_qline", "QLineEdit"},
    {"keyboard_memo.ui", "keyboard_pushButton_OK", "QPushButton"},
    {"keyboard_memo.ui", "keyboard_pushButton_Cancel", "QPushButton"},
    {"keyboard_memo.ui", "memoEdit", "QTextEdit"},
};

// Used twice: to load the widget trees for the name check, and to scan the same files as plain
// text for picture references. A form used in kNamed or kKeyboards must be listed here as well.
const char *const kForms[] = {"TP_9.ui",
                              "init.ui",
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

// A subset of kForms, since their trees are taken from the map filled from that list. These forms
// are tested for the full key set in addition to their rows in kNamed.
const char *const kKeyboards[] = {"keyboard.ui", "keyboard_qline.ui", "keyboard_memo.ui"};

// Turns one row into the names it stands for. {"J%1_F", 1, 6} gives J1_F, J2_F and so on to J6_F,
// and a range of 0 to 8 gives nine names. Numbers are written without leading zeros. A row with
// first greater than last would give no names and so check nothing.
std::vector<QString> expand(const Named &n) {
    // Names without the marker return here, because QString::arg() has nothing to replace in them
    // and prints a warning.
    if (!QString::fromLatin1(n.name).contains("%1")) return {QString::fromLatin1(n.name)};
    std::vector<QString> names;
    // The comparison is <= because last is itself one of the numbers; with < the highest object of
    // every run would go unchecked.
    for (int i = n.first; i <= n.last; ++i)
        names.push_back(QString::fromLatin1(n.name).arg(i));
    return names;
}

// The keys every keyboard form carries.
std::vector<QString> keyboardKeys() {
    // Builds 43 object names: ten digits, 26 letters and seven keys named by a word. All share the
    // prefix keyboard_pushButton_, and the test expects each to be a QPushButton.
    std::vector<QString> keys;
    for (char c = '0'; c <= '9'; ++c)
        keys.push_back(QStringLiteral("keyboard_pushButton_%1").arg(QChar(c)));
    // Only lower-case letters are listed. Object names are compared with case, so a key named with
    // a capital would be reported as missing.
    for (char c = 'a'; c <= 'z'; ++c)
        keys.push_back(QStringLiteral("keyboard_pushButton_%1").arg(QChar(c)));
    // These keys carry a word in the object name in place of the character, for example
    // keyboard_pushButton_comma.
    for (const char *k : {"dot", "comma", "space", "bs", "caps", "symbols", "enter"})
        keys.push_back(QStringLiteral("keyboard_pushButton_%1").arg(QLatin1String(k)));
    return keys;
}

// Answers with the class name, or with a text in parentheses when the name is missing or not
// unique. Such a text can never equal a class name, so a single comparison by the caller covers
// existence, uniqueness and kind, and the failure message shows which of them went wrong. The root
// must not be null.
QString classOf(QWidget *root, const QString &name) {
    // findChildren() searches below the object and never returns the object itself, so without
    // this line the MainWindow row would come out as missing.
    if (root->objectName() == name) return QString::fromLatin1(root->metaObject()->className());
    // Searches for QObject, not QWidget, because the QAction rows are not widgets. The search is
    // recursive, so nesting depth does not matter.
    const auto found = root->findChildren<QObject *>(name);
    if (found.isEmpty()) return QStringLiteral("(missing)");
    // A duplicate counts as an error because findChild() hands back just one of several objects
    // with the same name, and the caller cannot tell which.
    if (found.size() > 1) return QStringLiteral("(%1 objects)").arg(found.size());
    // The meta-object gives the object's real class, not the QObject type it was searched as.
    return QString::fromLatin1(found.front()->metaObject()->className());
}

// Loads every form first and only then checks names, so each file is parsed once however many rows
// refer to it.
TEST_F(Forms, EveryNamedObjectExistsOnceWithItsKind) {
    // The key is a std::string so that lookups compare text; with const char* keys the map would
    // compare addresses. The map owns the trees until the test ends.
    std::map<std::string, std::unique_ptr<QWidget>> loaded;
    for (const char *form : kForms) {
        loaded[form] = load(QLatin1String(form));
        // Fatal, because classOf() dereferences the root without checking it. It also catches the
        // file that could not be opened, for which load() records nothing.
        ASSERT_TRUE(loaded[form]) << form << " did not load";
    }
    // A row may expand to many names, and the message prints the expanded one, so a gap in a run
    // such as DO1Btn to DO32Btn is reported by its number.
    for (const Named &n : kNamed)
        for (const QString &name : expand(n))
            EXPECT_EQ(classOf(loaded[n.form].get(), name).toStdString(), n.cls)
                << n.form << " " << name.toStdString();
    // Reuses the trees already loaded. With three forms and 43 keys this makes 129 checks.
    for (const char *form : kKeyboards)
        for (const QString &key : keyboardKeys())
            EXPECT_EQ(classOf(loaded[form].get(), key).toStdString(), "QPushButton")
                << form << " " << key.toStdString();
}

// Other code selects these pages and tabs by number or relies on what lies on them.
TEST_F(Forms, PagesAndTabsSitWhereTheCodeCountsThem) {
    // A fresh copy of the form, independent of the other tests. The lambda below captures it by
    // reference and must not outlive it.
    auto main = load("TP_9.ui");
    ASSERT_TRUE(main);
    // Joins the page names in index order, so one string comparison checks number, order and names
    // of the pages together. If the stack is not found the loop does not run and the result is an
    // empty string, which fails the comparison without a null dereference.
    auto pageNames = [&](const char *stackName) {
        QStringList names;
        auto *stack = main->findChild<QStackedWidget *>(stackName);
        for (int i = 0; stack && i < stack->count(); ++i)
            names << stack->widget(i)->objectName();
        return names.join(',').toStdString();
    };
    // Position in this string is the page index: mainPage is 0, IOPage is 2 and settingPage is 5.
    // Inserting a page in the middle shifts every index after it.
    EXPECT_EQ(pageNames("pageList"), "mainPage,teachingPage,IOPage,viewerPage,programPage,settingPage");
    auto *pos = main->findChild<QStackedWidget *>("tchPosBox");
    ASSERT_TRUE(pos);
    // For this stack only indexes 0 and 3 are pinned to a page; the order of the others is not
    // checked here.
    EXPECT_EQ(pos->widget(0)->objectName(), "tchFilePage");
    EXPECT_EQ(pos->widget(3)->objectName(), "tchReplacePage");
    EXPECT_EQ(pageNames("Tch_IO_Control"), "tchDOPage1,tchDOPage2,tchDOPage3,tchDOPage4,tchAOPage1");

    // Jog tab 0 is Cartesian, tab 1 joint; two further tabs follow.
    auto *jog = main->findChild<QTabWidget *>("tabWidget_3");
    ASSERT_TRUE(jog);
    // Fatal, since the lines below dereference tabs 0 and 1. The total of four is part of the
    // check, so an added tab fails even when placed last.
    ASSERT_EQ(jog->count(), 4);
    // findChild() is called on the tab's own page, so a button that exists elsewhere in the window
    // does not pass. The class is left open because the name test already compares it.
    for (const char *b : {"tchXHighBtn", "tchRxLowBtn", "tchXYdisableLbl"})
        EXPECT_TRUE(jog->widget(0)->findChild<QWidget *>(b)) << b;
    // The first and last joint stand for the run between them; that all of J1 to J6 exist is
    // covered by kNamed.
    for (const char *b : {"tchJ1HighBtn", "tchJ6LowBtn", "tchJntdisableLbl"})
        EXPECT_TRUE(jog->widget(1)->findChild<QWidget *>(b)) << b;

    // Each output panel of the teaching page holds its outputs in ascending order.
    for (int n = 1; n <= 32; ++n) {
        // Eight outputs to a panel, numbered from one. Subtracting one before the division keeps
        // multiples of eight on the lower panel: 8 gives 7 / 8 + 1 = 1, 9 gives 8 / 8 + 1 = 2, and
        // 32 gives 31 / 8 + 1 = 4.
        const QString page = QStringLiteral("tchDOPage%1").arg((n - 1) / 8 + 1);
        EXPECT_TRUE(
            main->findChild<QWidget *>(page)->findChild<QWidget *>(QStringLiteral("tchOutBtn_%1").arg(n)))
            << n;
    }
    // Outputs 16 and 17 are tested because they lie on either side of the split between the two
    // widgets, where a wrong division would show first.
    EXPECT_TRUE(main->findChild<QWidget *>("DO1to16Widget")->findChild<QWidget *>("DO16Btn"));
    EXPECT_TRUE(main->findChild<QWidget *>("DO17to32Widget")->findChild<QWidget *>("DO17Btn"));

    // Help: pages in order, and the topic tree's groups have as many topics as
    // the page ranges they jump into (2-4, 5-7, 8-15, 16, 17).
    auto help = load("Help.ui");
    ASSERT_TRUE(help);
    auto *helpPages = help->findChild<QStackedWidget *>("helpPageList");
    // Fatal, because the loop and the line after it use indexes 0 to 16.
    ASSERT_EQ(helpPages->count(), 17);
    // Indexes start at zero and page names at one, so index 0 holds userGuidePage1 and index 15
    // holds userGuidePage16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(helpPages->widget(i)->objectName(), QStringLiteral("userGuidePage%1").arg(i + 1));
    // The last page breaks the naming pattern, so it is compared apart from the loop.
    EXPECT_EQ(helpPages->widget(16)->objectName(), "licensePage17");
    auto *topics = help->findChild<QTreeWidget *>("userGuideTreeView");
    // Fatal, because the loop below dereferences the top-level items 0 to 4.
    ASSERT_EQ(topics->topLevelItemCount(), 5);
    // The sizes add up to 3 + 3 + 8 + 1 + 1 = 16 topics for 17 pages, because the ranges start at
    // page 2. Adding a help page means changing a size here, the page count above and the form
    // together.
    const int groupSizes[] = {3, 3, 8, 1, 1};
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(topics->topLevelItem(g)->childCount(), groupSizes[g]) << g;
}

// Pictures the code sets by name (the forms' own references are collected from the files).
const char *const kCodePictures[] = {
    "Main/logo.png",
    "Main/program.png",
    "Main/menubar.png",
    "Main/home_loading.png",
    "Main/TP_GUI_BG.png",
    "Main/Vexo.png",
    "Main/Scara.png",
    "Main/Delta.png",
    "Main/Cartesian.png",
    "Main/TWU.png",
    "Main/img_Dravo.png",
    "Sub/run.ico",
    "Etc/Blackloading.gif",
    "Button_icon/button_icon_small_cycle.png",
    "Button_icon/button_icon_small_step.png",
    "Button_icon/button_icon_small_back.png",
    "Button_icon/button_icon_small_moveToTarget.png",
    "Button_icon/button_icon_big_homePostion.png",
    "Button_icon/button_icon_big_homePostion_click.png",
    "Button_icon/button_icon_big_encoderReset.png",
    "Button_icon/button_icon_big_encoderReset_click.png",
    "Button_icon/button_icon_big_handAlignment.png",
    "Button_icon/button_icon_big_handAlignment_click.png",
    "Button_icon/button_tab_vertical_speed_off.png",
    "Button_icon/button_tab_vertical_speed_on.png",
    "Button_icon/button_tab_vertical_pitch_off.png",
    "Button_icon/button_tab_vertical_pitch_on.png",
    "XYZ/XpDisable.png",
    "XYZ/XmDisable.png",
    "XYZ/YpDisable.png",
    "XYZ/YmDisable.png",
    "XYZ/ZpDisable.png",
    "XYZ/ZmDisable.png",
    "XYZ/GrayRzBG.png",
    "XYZ/GrayRyBG.png",
    "XYZ/GrayRxBG.png",
    "XYZ/GrayPlusBtn.png",
    "XYZ/GrayMinusBtn.png",
    "Joint/Joint_6AXIS.png",
    "Joint/Joint_SCARA.png",
    "Joint/Joint_DELTA.png",
    "Joint/Joint_TWU.png",
    "Joint/Joint_Dravo.png",
    "IO/IO_Off.png",
    "IO/IO_On.png",
    "IO/IO_Toggle_Off.png",
    "IO/IO_Toggle_On.png",
    "IO/IO_tch_Off.png",
    "IO/IO_tch_On.png",
    "IO/DIO_img.png",
    "IO/AIO_img.png",
    "IO/TWU_DIO_img.png",
    "QRadioButton/QRadiobutton_unchecked.png",
    "QRadioButton/QRadiobutton_checked.png",
    "QRadioButton/QRadiobutton_unchecked_hover.png",
    "QRadioButton/QRadiobutton_unchecked_pressed.png",
    "QRadioButton/QRadiobutton_checked_hover.png",
    "QRadioButton/QRadiobutton_checked_pressed.png",
    "Button_general/button_checkBox_off.png",
    "Button_general/button_checkBox_on.png",
    "Button_general/button_teaching_out_up.png",
    "Button_general/button_teaching_out_up_click.png",
    "Button_general/button_teaching_out_down.png",
    "Button_general/button_teaching_out_down_click.png",
    "Button_general/button_slider.png",
    "Button_general/button_slider_click.png",
};

// Gives paths relative to ../image, the same shape the form scan produces, so a picture named in
// both places becomes one entry of the set. Families of similar names are built from word lists;
// the remaining ones come from kCodePictures.
std::set<QString> codePictures() {
    std::set<QString> names;
    for (const char *p : kCodePictures)
        names.insert(QLatin1String(p));
    // Menu icons: button_icon_menu_<word>.png
    for (const char *w : {"home", "home_sel", "teaching", "teaching_sel", "teaching_disable", "setting",
                          "setting_sel", "setting_disable", "home_login", "home_logout", "home_help",
                          "home_power", "teaching_jog", "teaching_jog_sel", "teaching_IO", "teaching_IO_sel",
                          "teaching_viewer", "teaching_viewer_sel", "teaching_viewer_disable"})
        names.insert(QStringLiteral("Button_icon/button_icon_menu_%1.png").arg(QLatin1String(w)));
    // Jog arrows and their pressed faces (the Y- arrow's pressed face is spelt "Ymclick").
    for (const char *a : {"Xp", "Xm", "Yp", "Ym", "Zp", "Zm"}) {
        names.insert(QStringLiteral("XYZ/%1.png").arg(QLatin1String(a)));
        // The std::string makes == compare characters, where two const char* would compare
        // addresses. "Xp" gives XYZ/XpClick.png and "Ym" gives XYZ/Ymclick.png. The difference
        // matters on file systems that distinguish case.
        names.insert(QStringLiteral("XYZ/%1%2.png")
                         .arg(QLatin1String(a), QLatin1String(a == std::string("Ym") ? "click" : "Click")));
    }
    // Each of the three names adds five pictures: one background, and the two buttons in their
    // normal and pressed faces. "Rz" gives XYZ/RzBackgrnd.png, XYZ/RzpBtn.png, XYZ/RzpBtnClick.png
    // and the two with m.
    for (const char *r : {"Rz", "Ry", "Rx"}) {
        names.insert(QStringLiteral("XYZ/%1Backgrnd.png").arg(QLatin1String(r)));
        for (const char *s : {"pBtn", "mBtn", "pBtnClick", "mBtnClick"})
            names.insert(QStringLiteral("XYZ/%1%2.png").arg(QLatin1String(r), QLatin1String(s)));
    }
    for (const char *h :
         {"help_home", "mainPage1", "mainPage2", "login", "tchPage1", "tchPage2", "tchFile", "tchTab",
          "toolOffset", "IOPage1", "IOPage2", "viewerPage", "settingPage", "license"})
        names.insert(QStringLiteral("Help/%1.png").arg(QLatin1String(h)));
    return names;
}

// Gathers all names first and decodes afterwards, so a picture used by several forms is read and
// reported once.
TEST_F(Forms, EveryPictureNamedByCodeOrFormIsStagedAndReadable) {
    std::set<QString> names = codePictures();
    // Captures only the part after ../image/, so "../image/IO/IO_On.png" yields "IO/IO_On.png".
    // Quotes, brackets and spaces are outside the character class, which keeps a match from
    // running on into the next reference. Extensions match in lower case only; a form using
    // another picture format needs it added here, or its references go unchecked.
    const QRegularExpression ref(QStringLiteral(R"(\.\./image/([A-Za-z0-9_./-]+\.(?:png|gif|ico)))"));
    // The files are read as text, not loaded as widgets, which also finds references inside style
    // sheets. A relative path that leads nowhere would otherwise just leave a widget without its
    // picture.
    for (const char *form : kForms) {
        QFile f(QStringLiteral("../_uiFiles/") + QLatin1String(form));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << form;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = ref.globalMatch(text); it.hasNext();)
            names.insert(it.next().captured(1));
    }
    // Not fatal, so one run lists every picture that is missing or damaged.
    for (const QString &name : names) {
        // Reading the image proves that the file decodes and that the needed format plugin is
        // present, which a test for existence would not. The reader also supplies the error text
        // for the message.
        QImageReader reader(QStringLiteral("../image/") + name);
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << name.toStdString() << ": " << reader.errorString().toStdString();
    }
    // The loading animation really animates.
    QMovie movie(QStringLiteral("../image/Etc/Blackloading.gif"));
    EXPECT_TRUE(movie.isValid());
    // At least five frames are needed. QMovie reports 0 when it cannot tell the count, and then
    // the frame loop below would run no checks at all; this line makes that case fail.
    EXPECT_GT(movie.frameCount(), 4);
    // Each frame decodes to the drawing: see-through corners, dark dots on the ring.
    QImageReader frames(QStringLiteral("../image/Etc/Blackloading.gif"));
    // Each read() moves the reader on to the next frame, so the frames must be taken in order and
    // exactly once per turn.
    for (int f = 0; f < movie.frameCount(); ++f) {
        const QImage frame = frames.read();
        // Fatal, because pixel() may not be called on a null image.
        ASSERT_FALSE(frame.isNull()) << f;
        // A single point near the top left corner stands for the background. Alpha 0 there shows
        // that transparency survived decoding, so no solid box would cover what lies behind the
        // animation.
        EXPECT_EQ(qAlpha(frame.pixel(2, 2)), 0) << f;
        int dark = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (qAlpha(frame.pixel(x, y)) == 255 && qGray(frame.pixel(x, y)) < 64) ++dark;
        // Only fully opaque pixels darker than grey level 64 were counted. The alpha condition is
        // needed because a transparent pixel often holds black as its colour and would be counted
        // as part of the drawing. An empty frame therefore gives 0 and fails.
        EXPECT_GT(dark, 100) << f;
    }
}

TEST_F(Forms, FamilyEsamanruResolvesToTheStagedFaces) {
    // Returns the families that were registered, which serve below as the list of acceptable
    // results.
    const QStringList families = ui::registerPendantFonts(QStringLiteral("../Font"));
    ASSERT_FALSE(families.isEmpty());
    QFont font(QStringLiteral("esamanru"), 14);
    font.setBold(true);
    // QFont keeps the family that was asked for, while QFontInfo tells which one Qt really picked.
    // If the staged faces did not answer to the name, Qt would substitute another font without an
    // error, and its family would not be in the list.
    EXPECT_TRUE(families.contains(QFontInfo(font).family())) << QFontInfo(font).family().toStdString();
    // A folder that does not exist must give an empty list, so that callers can detect that
    // nothing was registered.
    EXPECT_TRUE(ui::registerPendantFonts(QStringLiteral("/nonexistent")).isEmpty());
}

// Every page and sub-form draws at its size with real content; the pictures go
// to the test output folder for looking over.
TEST_F(Forms, EveryPageAndSubFormRenders) {
    // Registered here again so that the test does not depend on the font test having run before
    // it, for instance when it is selected alone.
    ui::registerPendantFonts(QStringLiteral("../Font"));
    // The environment variable chooses the output folder; when it is unset the system's temporary
    // folder is used.
    const QString outDir = qEnvironmentVariable("PENDANT_TEST_OUTPUT", QDir::tempPath()) + "/forms";
    QDir().mkpath(outDir);
    // The help shots are appended to the others so that both sets pass through the same checks.
    auto shots = ui::reviewShots();
    const auto help = ui::helpShots();
    shots.insert(shots.end(), help.begin(), help.end());
    int mainShots = 0;
    for (const ui::Screen &screen : shots) {
        QString error;
        const QImage image = ui::takeShot(screen, &error);
        // Fatal: with a null image the size and colour checks below would have nothing to measure.
        ASSERT_FALSE(image.isNull()) << screen.name.toStdString() << ": " << error.toStdString();
        // Shots of the main form must have the fixed size of 1280 by 800. Any other form is loaded
        // once more, and its own size is the expected one, so resizing a sub-form in its file
        // needs no change here.
        if (screen.form == QLatin1String("TP_9.ui")) {
            ++mainShots;
            EXPECT_EQ(image.size(), QSize(1280, 800)) << screen.name.toStdString();
        } else {
            auto form = load(screen.form);
            EXPECT_EQ(image.size(), form->size()) << screen.name.toStdString();
        }
        // A failed style or missing picture tends to leave a flat or near-flat image.
        std::set<QRgb> colours;
        // Looks at every seventh pixel in both directions, which for 1280 by 800 means 183 columns
        // and 115 rows, or 21045 samples in place of about a million. The set keeps each colour
        // once.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        // These two screens are exempt from the colour count only; their size is still checked and
        // their picture is still saved.
        if (screen.name != QLatin1String("Loading") && screen.name != QLatin1String("programPage")) {
            // At least nine different colours among the samples are required.
            EXPECT_GT(colours.size(), 8u) << screen.name.toStdString();
        }
        // Comes after checks that are not fatal, so a shot with a wrong size or too few colours is
        // still written and can be looked at. The screen name becomes the file name, so two
        // screens with the same name would overwrite each other.
        image.save(outDir + "/" + screen.name + ".png");
    }
    // Without this minimum a shot list that came back empty, or held only sub-forms, would let the
    // test pass with no main page drawn.
    EXPECT_GE(mainShots, 6);
}

} // namespace
