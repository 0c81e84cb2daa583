#include "ui/forms.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUiLoader>
#include <QVBoxLayout>

namespace ui {

namespace {

// One loader for every form. QUiLoader's constructor loads every Designer
// plugin it finds under the library paths (WebKit, QML, Quick: about ten
// megabytes resident) although the forms use only built-in widgets, so it is
// made while there are no paths to search.
QUiLoader &formLoader() {
    static QUiLoader *const loader = [] {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        auto *made = new QUiLoader;
        QCoreApplication::setLibraryPaths(paths);
        return made;
    }();
    return *loader;
}

} // namespace

QString formDir() { return QStringLiteral("../_uiFiles/"); }

QWidget *loadForm(const QString &fileName, QWidget *parent) {
    QFile file(formDir() + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "form not found:" << file.fileName();
        return nullptr;
    }
    QUiLoader &loader = formLoader();
    QWidget *form = loader.load(&file, parent);
    if (!form) qWarning() << "form not loaded:" << file.fileName() << loader.errorString();
    return form;
}

bool showPanel(QObject *root, const QString &stackName, const QString &pageName) {
    auto *stack = root ? root->findChild<QStackedWidget *>(stackName) : nullptr;
    for (int i = 0; stack && i < stack->count(); ++i) {
        if (stack->widget(i)->objectName() == pageName) {
            stack->setCurrentIndex(i);
            return true;
        }
    }
    qWarning() << "no panel" << pageName << "in" << stackName;
    return false;
}

bool setPageIndex(QObject *root, const QString &name, int index) {
    if (!root) return false;
    if (auto *stack = root->findChild<QStackedWidget *>(name)) {
        stack->setCurrentIndex(index);
        return true;
    }
    if (auto *tabs = root->findChild<QTabWidget *>(name)) {
        tabs->setCurrentIndex(index);
        return true;
    }
    return false;
}

bool setSheet(QObject *root, const QString &name, const QString &sheet) {
    auto *w = root ? root->findChild<QWidget *>(name) : nullptr;
    if (!w) return false;
    w->setStyleSheet(sheet);
    return true;
}

} // namespace ui

namespace ui {

QWidget *embedForm(QDialog *dialog, const QString &fileName) {
    QWidget *form = loadForm(fileName, dialog);
    if (!form) return nullptr;
    // The form's top level is a dialog of its own; here it becomes the content.
    form->setWindowFlags(Qt::Widget);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog->setObjectName(form->objectName() + QStringLiteral("Window"));
    dialog->setWindowTitle(form->windowTitle());
    dialog->setFixedSize(form->size());
    return form;
}

void showInputWidget(QWidget *w, QPoint topLeft) {
    if (!w) return;
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint |
                      Qt::WindowStaysOnTopHint);
    w->setWindowModality(Qt::ApplicationModal);
    w->move(topLeft);
    w->show();
}

} // namespace ui
