// Icons made from picture files share the picture. Style sheets make an icon
// of their own for every rule that names a picture (`image: url(...)`), and
// Qt's own icon decodes its file anew each time: the 72 output and input
// toggles of the I/O page alone held a megabyte of copies of four pictures.
// Registered for "png" as an icon engine, this one takes the picture through
// the pixmap cache instead, so every icon of a file holds the same pixels.
#define QT_STATICPLUGIN
#include <QIcon>
#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QPainter>
#include <QPixmap>

namespace {

// Everything is left to a plain icon holding the shared picture; only where
// it is loaded from differs.
class SharedPictureIconEngine : public QIconEngine {
public:
    explicit SharedPictureIconEngine(const QIcon &icon) : icon_(icon) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        // As a plain icon's engine paints: the pixmap for the rect, drawn over it.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qreal(1);
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return icon_.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return icon_.actualSize(size, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override {
        icon_.addPixmap(pixmap, mode, state);
    }
    // The picture's own size is its size (Qt's own sized files have theirs);
    // never the inner icon's addFile, which would come back here for ever.
    void addFile(const QString &fileName, const QSize &, QIcon::Mode mode, QIcon::State state) override {
        icon_.addPixmap(QPixmap(fileName), mode, state);
    }
    QString key() const override { return QStringLiteral("SharedPictureIconEngine"); }
    QIconEngine *clone() const override { return new SharedPictureIconEngine(icon_); }
    void virtual_hook(int id, void *data) override {
        switch (id) {
        case AvailableSizesHook: {
            auto &arg = *static_cast<AvailableSizesArgument *>(data);
            arg.sizes = icon_.availableSizes(arg.mode, arg.state);
            break;
        }
        case IsNullHook: *static_cast<bool *>(data) = icon_.isNull(); break;
        default: QIconEngine::virtual_hook(id, data);
        }
    }

private:
    QIcon icon_;
};

} // namespace

class SharedPictureIcons : public QIconEnginePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QIconEngineFactoryInterface" FILE "style_icons.json")
public:
    // Empty: QIcon adds the file it was made for itself, with its mode and state.
    QIconEngine *create(const QString &) override { return new SharedPictureIconEngine(QIcon()); }
};

#include "style_icons.moc"
