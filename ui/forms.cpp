/*
 * Builds widgets from Designer form files at run time and controls which label pictures take up
 * memory. A form can pass through an XML rewrite that replaces a chosen label's pixmap with a
 * dynamic property holding the picture's file name. showPicture decodes from that property and
 * dropPicture releases the pixmap but leaves the property, so the two can alternate for as long as
 * the label lives. picturesFollowPage ties that pair to the page changes of a stacked widget. The
 * lookup helpers find widgets by object name under a root and report a missing one by returning
 * false.
 */
#include "ui/forms.h"
#include "platform/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ui {

namespace {

// One loader for every form. QUiLoader's constructor loads every Designer
// plugin it finds under the library paths (WebKit, QML, Quick: about ten
// megabytes resident) although the forms use only built-in widgets, so it is
// made while there are no paths to search.
QUiLoader &formLoader() {
    static QUiLoader *const loader = [] {
        // The saved paths go back as soon as the loader exists, because Qt searches them again
        // later for other plugins, image formats among them.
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

QWidget *loadForm(const QString &fileName, QWidget *parent, const LabelFilter &deferPicturesOf) {
    QFile file(formDir() + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUi) << "form not found:" << file.fileName();
        return nullptr;
    }
    QBuffer rewritten;
    QIODevice *source = &file;
    if (deferPicturesOf) {
        // readAll leaves the file at its end, so the loader must read from the buffer from here
        // on. Both devices are locals of this function and outlive the load below.
        rewritten.setData(deferPictures(file.readAll(), deferPicturesOf));
        rewritten.open(QIODevice::ReadOnly);
        source = &rewritten;
    }
    QUiLoader &loader = formLoader();
    QWidget *form = loader.load(source, parent);
    if (!form) qCWarning(lcUi) << "form not loaded:" << file.fileName() << loader.errorString();
    return form;
}

// Copies the form token by token and replaces just the pixmap properties that the filter picks. A
// property element doesn't say which widget it belongs to, so the stack of open widget names
// supplies that.
QByteArray deferPictures(const QByteArray &form, const LabelFilter &deferred) {
    QXmlStreamReader in(form);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    QStringList widgets; // names of the open <widget> elements, innermost last
    while (!in.atEnd() && in.readNext() != QXmlStreamReader::Invalid) {
        const bool start = in.isStartElement();
        if (start && in.name() == QLatin1String("widget")) {
            // A widget without a name pushes an empty string, so that each closing tag still pops
            // its own entry.
            widgets << in.attributes().value(QLatin1String("name")).toString();
        } else if (in.isEndElement() && in.name() == QLatin1String("widget") && !widgets.isEmpty()) {
            widgets.removeLast();
        } else if (start && in.name() == QLatin1String("property") &&
                   in.attributes().value(QLatin1String("name")) == QLatin1String("pixmap") &&
                   !widgets.isEmpty() && deferred(widgets.last())) {
            QString picture;
            // Reads up to the closing tag of the property, which the continue below then leaves
            // uncopied. A property holding <pixmap>a.png</pixmap> thus comes out as one named
            // kPictureFile holding <string>a.png</string>.
            while (in.readNextStartElement()) {
                if (in.name() == QLatin1String("pixmap"))
                    picture = in.readElementText().trimmed();
                else
                    in.skipCurrentElement();
            }
            // A dynamic property: the loader sets it on the label as it is.
            writer.writeStartElement(QStringLiteral("property"));
            writer.writeAttribute(QStringLiteral("name"), QLatin1String(kPictureFile));
            writer.writeAttribute(QStringLiteral("stdset"), QStringLiteral("0"));
            writer.writeTextElement(QStringLiteral("string"), picture);
            writer.writeEndElement();
            continue;
        }
        writer.writeCurrentToken(in);
    }
    // A broken form goes to the loader unchanged, which reports where it breaks.
    return in.hasError() ? form : out;
}

bool showPicture(QLabel *label) {
    if (!label) return false;
    if (!label->pixmap(Qt::ReturnByValue).isNull()) return true;
    const QString file = label->property(kPictureFile).toString();
    QImageReader reader(file);
    QImage picture = reader.read();
    if (picture.isNull()) {
        qCWarning(lcUi) << "picture not readable:" << file << reader.errorString();
        return false;
    }
    // A label that scales its picture keeps a full-size copy beside the
    // scaled one; scaled here once instead, it keeps only what it shows.
    static const char *const kFitted = "pictureFitted";
    // The first fitting switches scaledContents off, so kFitted is what tells a later call, after
    // dropPicture, to scale again. A label with a 640x400 contents area at ratio 2 gets 1280x800
    // pixels, drawn at 640x400. The size is taken at this moment: a label resized afterwards keeps
    // the old picture size until it is dropped and shown again.
    if (label->hasScaledContents() || label->property(kFitted).toBool()) {
        const qreal ratio = label->devicePixelRatioF();
        picture = picture.scaled(label->contentsRect().size() * ratio, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        label->setScaledContents(false);
        label->setProperty(kFitted, true);
    }
    label->setPixmap(QPixmap::fromImage(std::move(picture)));
    return true;
}

void dropPicture(QLabel *label) {
    if (label && !label->pixmap(Qt::ReturnByValue).isNull()) label->setPixmap(QPixmap());
}

void freeWhenStillHidden(QWidget *window, const std::function<void()> &destroyWindow) {
    // The zero timer fires once control is back in the event loop, so a hide followed at once by a
    // show destroys nothing. With the window as context, the call is dropped if the window is
    // deleted first.
    QTimer::singleShot(0, window, [window, destroyWindow] {
        if (!window->isVisible()) destroyWindow();
    });
}

void picturesFollowPage(QStackedWidget *stack) {
    if (!stack) return;
    auto follow = [stack] {
        // Labels are searched for on each page change, so those added to the stack later are
        // covered too. Without a current page, every deferred picture is dropped.
        for (QLabel *label : stack->findChildren<QLabel *>()) {
            if (!label->property(kPictureFile).isValid()) continue;
            const QWidget *current = stack->currentWidget();
            if (current && current->isAncestorOf(label))
                showPicture(label);
            else
                dropPicture(label);
        }
    };
    QObject::connect(stack, &QStackedWidget::currentChanged, stack, follow);
    // The signal reports changes alone, so the page already showing needs this first call.
    follow();
}

bool showPanel(QObject *root, const QString &stackName, const QString &pageName) {
    auto *stack = root ? root->findChild<QStackedWidget *>(stackName) : nullptr;
    for (int i = 0; stack && i < stack->count(); ++i) {
        if (stack->widget(i)->objectName() == pageName) {
            stack->setCurrentIndex(i);
            return true;
        }
    }
    qCWarning(lcUi) << "no panel" << pageName << "in" << stackName;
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

QWidget *embedForm(QDialog *dialog, const QString &fileName, const LabelFilter &deferPicturesOf) {
    QWidget *form = loadForm(fileName, dialog, deferPicturesOf);
    if (!form) return nullptr;
    // The form's top level is a dialog of its own; here it becomes the content.
    form->setWindowFlags(Qt::Widget);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    // The suffix keeps the dialog's object name apart from that of the form inside it.
    dialog->setObjectName(form->objectName() + QStringLiteral("Window"));
    dialog->setWindowTitle(form->windowTitle());
    dialog->setFixedSize(form->size());
    return form;
}

void showInputWidget(QWidget *w, QPoint topLeft) {
    if (!w) return;
    // Changing the window flags hides a visible widget, and a new modality takes effect at the
    // next show, so show has to come last.
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint |
                      Qt::WindowStaysOnTopHint);
    w->setWindowModality(Qt::ApplicationModal);
    w->move(topLeft);
    w->show();
}

} // namespace ui
