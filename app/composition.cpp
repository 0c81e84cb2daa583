/*
 * Builds the pendant's objects in one constructor, each from those made before it, and joins many
 * of them through lambdas. A lambda that reads a member through this may be set up before that
 * object exists; one that captures a plain pointer needs it built first. In the main try block a
 * MainWindowError leaves the constructor, while another std::exception is logged, ends the build
 * there and leaves the later members null. The optional wiring into the window's hooks runs after
 * that.
 */
#include "app/composition.h"

#include "app/command_link.h"
#include "device/device.h"
#include "io/IO_Control.h"
#include "model/history.h"
#include "motion/jog.h"
#include "platform/log.h"
#include "teach/teach_clock.h"
#include "teach/teach_file_link.h"
#include "teach/teach_session.h"
#include "teach/temp_teach_data.h"
#include "ui/add_target.h"
#include "ui/forms.h"
#include "ui/help.h"
#include "ui/history_box.h"
#include "ui/io_page.h"
#include "ui/jog_page.h"
#include "ui/keyboard.h"
#include "ui/keypad.h"
#include "ui/mainwindow.h"
#include "ui/teach_versions_dialog.h"
#include "ui/teach_viewer.h"
#include "ui/teaching_page.h"

#include <QDebug>
#include <QVariant>

#include <exception>

Composition::Composition() : Composition(Options()) {}

Composition::Composition(Options options) {
    try {
        // Has a try of its own, so that a failure here is logged and the window is still built,
        // with no working copy set.
        workingCopy_.set(std::make_shared<tempTeachData>("org"));
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "Error From mainwindow :" << e.what();
    }
    window_ = std::make_unique<MainWindow>(view_);
    MainWindow &w = *window_;
    // The opened flag belongs to the client start-up made, so it is ignored for a source from the
    // options: there a non-null client is enough for the jog engine. Otherwise both client and
    // flag are needed.
    const bool ownClient = static_cast<bool>(options.client);
    const Client client = ownClient ? options.client : Client(commandlink::client);
    try {
        // In this order: operation history, jog engine and page, style
        // object, teach file link, input widgets, I/O set and pages.
        history_ = std::make_unique<History>(QStringLiteral("."), device::stampText);
        ui::showHistoryIn(*history_, &w);
        // The jog engine takes the robot permission as it starts, so it needs an open link.
        if (client() && (ownClient || commandlink::opened)) jog_ = std::make_unique<JogEngine>(client);
        JogPage::Hooks jh;
        // The window's hook is looked up at each call, not copied here, because wireTeaching()
        // fills it only after the build; until then the call does nothing.
        jh.rollbackTeachTargetWidget = [&w] {
            if (w.hooks.rollbackTeachTargetWidget) w.hooks.rollbackTeachTargetWidget();
        };
        // style_ is still null here and is itself built from jogPage_; reading it through this at
        // call time breaks that circle. Neither this lambda nor openTool may run before style_ is
        // set.
        jh.valueLabelLook = [this](bool pitch) {
            pitch ? style_->Teach_Activate_Pch_RadioBtn() : style_->Teach_Activate_Spd_RadioBtn();
        };
        jh.openTool = [this](int tool) { style_->Teach_Tool_Set_Open(tool); };
        jogPage_ = std::make_unique<JogPage>(w, jog_.get(), history_.get(), jh);
        if (jog_) jog_->activate();

        Style_sheet::Hooks sh;
        sh.rollbackTeachTargetWidget = jh.rollbackTeachTargetWidget;
        sh.pane = [this] { return view_.pane(); };
        sh.fillPane = [&w](TeachView::Pane p) { w.fillPane(p); };
        sh.loginShown = [&w] { w.loginShown(); };
        sh.teachModeOn = [&w] {
            if (w.hooks.teachModeOn) w.hooks.teachModeOn();
        };
        sh.teachModeOff = [&w] {
            if (w.hooks.teachModeOff) w.hooks.teachModeOff();
        };
        // The style object is made before the teaching page, so a save reported in between is not
        // sent on.
        sh.fileSaved = [this] {
            if (teaching_) teaching_->sendSaved(teaching_->loadedFile());
        };
        sh.client = client;
        style_ = std::make_unique<Style_sheet>(w, login_, jogPage_->toolOffsets(), history_.get(),
                                               &workingCopy_, sh);
        io_ = std::make_unique<IOSet>(client);
        ioPage_ = std::make_unique<IoPage>(&w, *io_, w.statusLabel(), history_.get());
        teachOutputs_ = std::make_unique<TeachOutputs>(&w, *io_, w.statusLabel(), history_.get());
        std::unique_ptr<TeachFileLink> link;
        if (options.makeTeachLink) {
            try {
                link = options.makeTeachLink();
            } catch (const std::exception &e) {
                // Only a MainWindowError gets past the outer handler; without this change of type,
                // a link that cannot open would be logged and leave a half-built composition.
                throw MainWindowError(std::string("teach file link: ") + e.what());
            }
        }
        TeachUploads::Hooks h;
        h.now = [] { return teachclock::text(); };
        // Asked at each call, so it follows later logins. login_ is declared before teachSession_
        // and so outlives it.
        h.who = [this] { return login_.who().toStdString(); };
        teachSession_ = std::make_unique<TeachSession>(std::move(link), QStringLiteral("."), h);
        help_ = std::make_unique<Help>(&w);
        keypad_ = std::make_unique<KeyPad>(&w);
        keypad_->move(420, 193);
        keyboard_ = std::make_unique<Keyboard>(&w, &w);
        keyboard_->move(keyboard_->place());
        keyboardLine_ = std::make_unique<Keyboard_qline>(&w, &w);
        keyboardLine_->move(35, 350);
        memoKeyboard_ = std::make_unique<Memo_Keyboard>(&w, &w);

        MainWindow::Parts parts;
        parts.history = history_.get();
        parts.style = style_.get();
        parts.busyOverlay = style_->Loading;
        w.attach(parts);
        // The teaching page, jog page, I/O page and setting page wire their
        // widgets in that order, before the home page is set up.
        buildTeaching();
        teaching_->Teaching_init();
        jogPage_->JOG_init();
        ioPage_->wireIOPage();
        teachOutputs_->wireTeachOutputs();
        w.hooks.addTargetFromFields = [page = jogPage_.get()] { page->Teach_add_target_tchReplacePage(); };
        w.finish();
    } catch (const MainWindowError &e) {
        qCWarning(lcUi).noquote() << "Error From mainwindow :" << e.what();
        // Leaving the constructor destroys the members built so far; the handler below instead
        // keeps them and goes on to the wiring.
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "Error From mainwindow :" << e.what();
    }
    if (options.accounts) wireAccess(*options.accounts);
    if (options.wireTeaching) wireTeaching();
}

// Defined here, where the types the header only declares are complete, as unique_ptr needs.
// Members go in reverse order of declaration, so the window outlives the pages and dialogs built
// on it.
Composition::~Composition() = default;

// Closes the session but keeps the object, since the teaching page was built with a reference to
// it.
void Composition::endTeachLink() { teachSession_->close(); }

// Needs the jog page, style object and teach session in place, since their pointers or references
// are taken here without a check.
void Composition::buildTeaching() {
    MainWindow &w = *window_;
    TeachingPage::Neighbours n;
    n.history = history_.get();
    // Without an engine these two functions stay empty in what the page receives.
    if (JogEngine *engine = jog_.get()) {
        n.activateAsync = [engine] { engine->activateAsyncm(); };
        n.holdRunning = [engine] { return engine->holdRunning(); };
    }
    JogPage *jp = jogPage_.get();
    n.lastPitchMode = [jp] { return jp->lastPitchMode(); };
    n.speedChosen = [jp] { jp->Teach_spdradiobutton_clicked(); };
    n.dialChosen = [jp] { jp->Teach_dialradiobutton_clicked(); };
    n.coordinateChanged = [jp](bool cartesian) { jp->coordinateChanged(cartesian); };
    Style_sheet *st = style_.get();
    // Tool 0 stands for no tool: 0 calls Teach_Tool_Set_None(), while 2 calls
    // Teach_Tool_Set_Load(2).
    n.showTool = [st](int tool) { tool == 0 ? st->Teach_Tool_Set_None() : st->Teach_Tool_Set_Load(tool); };
    n.coordinateLook = [st](bool cartesian, bool first) {
        if (cartesian)
            st->Teach_Activate_Moveto_RadioBtn();
        else if (first)
            st->Teach_Deactivate_RadioBtn();
        else
            st->Teach_Deactivate_RadioBtn_2();
    };
    n.refreshLook = [st] { st->LoadingSet(); };
    // The viewer is created after the page, so a request that comes earlier is dropped.
    n.buildViewerList = [this] {
        if (viewer_) viewer_->rebuild();
    };
    teaching_ = std::make_unique<TeachingPage>(w, view_, workingCopy_, *teachSession_, std::move(n));

    ViewerEditors editors;
    // This editor and the keypad reuse the composition's own dialogs; the posture and multiturn
    // editors make a new dialog at each call.
    editors.lineKeyboard = [this](const QString &text) -> QDialog * {
        keyboardLine_->openWith(text);
        return keyboardLine_.get();
    };
    editors.keypad = [this]() -> QDialog * {
        keypad_->openAt(QPoint(420, 193));
        return keypad_.get();
    };
    editors.posture = [&w]() -> QDialog * {
        auto *chooser = new KeyPad_Posture(&w);
        ui::showInputWidget(chooser, QPoint(515, 314));
        return chooser;
    };
    editors.multiturn = [&w]() -> QDialog * {
        auto *picker = new KeyPad_Multiturn(&w, &w);
        ui::showInputWidget(picker, QPoint(380, 214));
        return picker;
    };
    TeachingPage *page = teaching_.get();
    // Built after the page its callback goes to and, being declared after it, destroyed before it,
    // so the captured pointer stays valid.
    viewer_ = std::make_unique<TeachViewer>(w, workingCopy_, editors,
                                            [page](const QString &name) { page->sendSaved(name); });
}

// Each hook is set only if the object behind it exists, because the build may have stopped early.
// The lambdas hold plain pointers to objects the composition owns.
void Composition::wireAccess(const Accounts &accounts) {
    MainWindow::Hooks &h = window_->hooks;
    if (Style_sheet *st = style_.get()) {
        st->loginAccounts[0] = accounts.user;
        st->loginAccounts[1] = accounts.engineer;
        st->loginAccounts[2] = accounts.expert;
        h.loginOpen = [st] { st->Login_Open(); };
        h.loginCheck = [st] { st->Login_Check(); };
        h.loginCancel = [st] { st->Login_Cancel(); };
    }
    if (Help *help = help_.get()) h.openHelp = [help] { help->open_help(); };
    if (KeyPad *pad = keypad_.get()) h.openKeypad = [pad](QWidget *, QPoint at) { pad->openAt(at); };
    if (Keyboard_qline *kb = keyboardLine_.get())
        h.openLineKeyboard = [kb](QWidget *field) {
            // A null field, or one without a text property, opens the keyboard with an empty text.
            kb->openWith(field ? field->property("text").toString() : QString());
        };
    if (Keyboard *kb = keyboard_.get()) h.openPlainKeyboard = [kb](QWidget *) { kb->openOnTarget(); };
    if (Memo_Keyboard *kb = memoKeyboard_.get()) {
        h.openMemoKeyboard = [kb](const QString &text) { kb->openWith(text); };
        // The accepted memo comes back by signal. UniqueConnection keeps a repeated wiring from
        // delivering it twice.
        QObject::connect(kb, &Memo_Keyboard::memoAccepted, window_.get(), &MainWindow::setMemoText,
                         Qt::UniqueConnection);
    }
}

void Composition::wireTeaching() {
    MainWindow &w = *window_;
    TeachingPage *page = teaching_.get();
    if (!page) return;
    w.hooks.redrawTeachFileTable = [page] { page->DispTchFileTblWgt(); };
    w.hooks.reloadSelectedTarget = [page] { page->Teach_Set_TargetPosition(); };
    w.hooks.rollbackTeachTargetWidget = [page] { page->rollbackTeachTargetWidget(); };
    w.hooks.buildViewerList = [v = viewer_.get()] { v->rebuild(); };
    connectTeachVersions(
        w, [page](auto show) { page->withVersions(std::move(show)); },
        [page](const TeachVersions::Version &v) { return page->restoreVersion(v); });
    // Without an engine the posture, tool and crossover hooks stay unset.
    if (JogEngine *engine = jog_.get()) {
        // Queued: the release's stop has gone out before held-back work begins.
        QObject::connect(engine, &JogEngine::holdEnded, page, &TeachingPage::holdEnded, Qt::QueuedConnection);
        JogPage *jogPage = jogPage_.get();
        w.hooks.selectPosture = [jogPage](int posture) { jogPage->Sel_Posture_clicked(posture); };
        w.hooks.selectTool = [jogPage](int tool) { jogPage->Sel_Tool_clicked(tool); };
        w.hooks.crossoverButton = [jogPage](QWidget *form, const QString &name) {
            jogPage->CC_Btn_clicked(form, name);
        };
        w.hooks.crossoverApply = [jogPage](QWidget *form) { jogPage->Apply_CC(form); };
        w.hooks.showCrossoverForm = [jogPage](QWidget *form) { jogPage->Show_CC(form); };
    }
    TeachSession *session = teachSession_.get();
    w.hooks.teachModeOn = [session] { session->teachMode(true); };
    w.hooks.teachModeOff = [session] { session->teachMode(false); };
    // Working copy and selected record are read at the call, so a later change of either is
    // followed.
    w.hooks.addTargetFromFile = [this, page] {
        Teach_add_target_tchFilePage(window_.get(), workingCopy_.get(), page->selectedRecord());
    };
}
