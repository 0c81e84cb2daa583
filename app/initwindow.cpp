#include "initwindow.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/thread_name.h"
#include "ui/fonts.h"
#include "ui/forms.h"

#include <QDebug>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

initWindow::initWindow(StartupContext ctx, QWidget *parent) : QDialog(parent) {
    setUpLook();
    ctx.append = [this](const QString &text) {
        QMetaObject::invokeMethod(this, "appendLine", Qt::QueuedConnection, Q_ARG(QString, text));
    };
    thread_ = std::thread([this, ctx] {
        platform::nameThisThread("startup");
        try {
            thread_init(ctx);
        } catch (const std::exception &e) {
            qCWarning(lcApp).noquote() << "start-up thread:" << e.what();
        }
        QMetaObject::invokeMethod(this, "accept", Qt::QueuedConnection);
    });
}

initWindow::initWindow(const QString &failure, double seconds, QWidget *parent) : QDialog(parent) {
    setUpLook();
    showFailure(failure, seconds);
}

void initWindow::showFailure(const QString &failure, double seconds) {
    closeOnTouch_ = true;
    textEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    textEdit->clear();
    textEdit->append("The pendant could not start:");
    textEdit->append(failure);
    textEdit->append("Check the controller. The pendant tries again shortly.");
    const double end = platform::clock().monotonic() + seconds;
    auto *tick = new QTimer(this);
    tick->setInterval(50);
    // Gone with the screen it timed: the window itself stays for the program's life.
    connect(this, &QDialog::finished, tick, [tick] {
        tick->stop();
        tick->deleteLater();
    });
    connect(tick, &QTimer::timeout, this, [this, end] {
        if (platform::clock().monotonic() >= end) accept();
    });
    tick->start();
}

void initWindow::mousePressEvent(QMouseEvent *event) {
    if (closeOnTouch_) accept();
    QDialog::mousePressEvent(event);
}

void initWindow::done(int result) {
    QDialog::done(result);
    if (thread_.joinable()) thread_.join();
}

void initWindow::setUpLook() {
    ui = ::ui::loadForm("init.ui", this);
    if (ui) {
        // The form's top level is a dialog of its own; embedded as a plain
        // widget it is shown with this window instead of as a hidden window.
        ui->setWindowFlags(Qt::Widget);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ui);
        textEdit = ui->findChild<QTextEdit *>("textEdit");
    }
    if (!textEdit) textEdit = new QTextEdit(this); // a missing form must not stop start-up
    setStyleSheet("QDialog { background-image: url(../image/Main/home_loading.png); }");
    setGeometry(0, 0, 1280, 800);
    setFixedSize(1280, 800);
    setWindowTitle("VEXO Wizard");
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    textEdit->setGeometry(780, 100, 480, 260);
    textEdit->setReadOnly(true);
    textEdit->setStyleSheet("font: bold 16pt " PENDANT_FONT "; color: #FFFFFF; background: transparent; "
                            "border: none; padding: 10px 10px 10px 10px;");
}

initWindow::~initWindow() {
    // The thread only ends once the link is open; the program cannot go on
    // without it, so waiting here is what the operator would wait for anyway.
    if (thread_.joinable()) thread_.join();
}

void initWindow::appendLine(const QString &text) {
    textEdit->append(text);
    qCInfo(lcApp).noquote() << text;
}
