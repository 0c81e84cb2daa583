// Renders the picture sources into the pendant's image folder.
//
//   make-pictures <source folder> <image folder>
//
// Every <Dir>/<name>.svg becomes <Dir>/<name>.png at the drawing's own size;
// <name>.ico.svg becomes an icon file and <name>.gif.svg an animated GIF whose
// twelve frames turn the drawing by 30 degrees each (Qt reads GIF but cannot
// write it, hence the small encoder below). Files are written through a
// temporary file and renamed into place.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// The canvas keeps the drawing's default size at every angle, so corners that turn past the edge
// are cut off.
QImage render(QSvgRenderer &svg, qreal turnDegrees = 0) {
    const QSize size = svg.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (turnDegrees != 0) {
        // Painter transforms act on the drawing in the reverse of the order they are called: its
        // centre goes to the origin, is turned there and comes back. Without the two shifts it
        // would swing round the top left corner.
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(turnDegrees);
        p.translate(-size.width() / 2.0, -size.height() / 2.0);
    }
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

// ---- GIF89a writer: grey palette plus one transparent entry, LZW coded.
class BitSink {
public:
    explicit BitSink(QByteArray &out) : out_(out) {}
    // Packs codes low bit first, as GIF asks. Fewer than 8 bits stay behind after a call, so a
    // 12-bit code brings acc_ to 19 bits at most. Code 256 in 9 bits on an empty sink gives the
    // byte 0 and leaves a single 1 bit waiting.
    void put(unsigned code, int bits) {
        acc_ |= code << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            byte(acc_ & 0xFF);
            acc_ >>= 8;
            filled_ -= 8;
        }
    }
    void finish() {
        if (filled_ > 0) byte(acc_ & 0xFF);
        flushBlock();
        out_.append('\0'); // block terminator
    }

private:
    void byte(unsigned b) {
        block_.append(char(b));
        if (block_.size() == 255) flushBlock();
    }
    // Writes a length byte and then the data. An empty block is skipped, since a length of 0 would
    // end the image data early. The length must fit one byte, hence the flush at 255 in byte().
    void flushBlock() {
        if (block_.isEmpty()) return;
        out_.append(char(block_.size()));
        out_.append(block_);
        block_.clear();
    }
    QByteArray &out_;
    QByteArray block_;
    unsigned acc_ = 0;
    int filled_ = 0;
};

// Greedy LZW: prefix is the code of the longest run found in the table so far, and it goes out
// when the next pixel no longer extends it. Three pixels of value 5 send 5, enter the pair as 258,
// match it and send 258.
void lzw(const std::vector<unsigned char> &pixels, QByteArray &out) {
    const int minBits = 8;
    const unsigned clear = 1u << minBits, end = clear + 1;
    out.append(char(minBits));
    BitSink sink(out);
    std::unordered_map<unsigned, unsigned> table; // (prefix << 8 | byte) -> code
    unsigned next = end + 1;
    int bits = minBits + 1;
    sink.put(clear, bits);
    unsigned prefix = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const unsigned key = (prefix << 8) | pixels[i];
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        sink.put(prefix, bits);
        if (next < 4096) {
            table.emplace(key, next++);
            // The decoder enters each string one code later than this side, so the width grows
            // once next passes 512, not when it reaches it. Growing earlier would put the two out
            // of step.
            if (next > (1u << bits) && bits < 12) ++bits;
        } else {
            // All 4096 codes are taken. The clear code still goes out at the old width, and the
            // decoder then drops its table just as this side does.
            sink.put(clear, bits);
            table.clear();
            next = end + 1;
            bits = minBits + 1;
        }
        prefix = pixels[i];
    }
    if (!pixels.empty()) sink.put(prefix, bits);
    sink.put(end, bits);
    sink.finish();
}

// Index 0 is transparent; index 1 + v is the grey v (0..254) the pixel has over white.
std::vector<unsigned char> toGreyIndices(const QImage &frame) {
    // Undoes the premultiplied alpha, so that qGray sees the true colour and the blend below
    // applies alpha once.
    const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
    std::vector<unsigned char> idx;
    idx.reserve(size_t(argb.width()) * argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a < 24) {
                idx.push_back(0);
                continue;
            }
            const int lum = qGray(line[x]);
            // Black at alpha 128 gives 255 - 128 = 127 and so index 128. Opaque white gives 255,
            // which is capped to 254 because index 255 is the last one.
            const int over = 255 - (a * (255 - lum)) / 255;
            idx.push_back(static_cast<unsigned char>(1 + qMin(over, 254)));
        }
    }
    return idx;
}

// Needs at least one frame, and all of one size: the first one's width and height are written for
// every frame.
QByteArray encodeGif(const std::vector<QImage> &frames, int delayCentiseconds) {
    const int w = frames.front().width(), h = frames.front().height();
    QByteArray out("GIF89a");
    auto le16 = [&out](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    le16(w);
    le16(h);
    out.append(char(0xF7)); // global colour table, 8 bits, 256 entries
    out.append('\0');       // background index
    out.append('\0');       // aspect
    for (int i = 0; i < 256; ++i) {
        // Must mirror toGreyIndices: entry i holds grey i - 1, and entry 0 is not drawn.
        const int v = i == 0 ? 255 : qMin(i - 1, 255);
        out.append(char(v)).append(char(v)).append(char(v));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    le16(0);
    out.append('\0');
    for (const QImage &frame : frames) {
        out.append("\x21\xF9\x04", 3);
        out.append(char(0x09)); // dispose to background, transparent index given
        le16(delayCentiseconds);
        out.append('\0'); // transparent index
        out.append('\0');
        out.append(char(0x2C));
        le16(0);
        le16(0);
        le16(w);
        le16(h);
        out.append('\0');
        lzw(toGreyIndices(frame), out);
    }
    out.append(char(0x3B));
    return out;
}

// The result of write needs no test here, as QSaveFile remembers a write error and commit then
// fails, leaving the old file in place.
bool writeWhole(const QString &path, const QByteArray &data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(data);
    return f.commit();
}

bool writeImage(const QString &path, const QImage &image, const char *format) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&f, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

int main(int argc, char **argv) {
    // Text in the drawings needs the font machinery of a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-pictures <source folder> <image folder>\n");
        return 2;
    }
    const QDir src(QString::fromLocal8Bit(argv[1]));
    const QDir dst(QString::fromLocal8Bit(argv[2]));
    int failures = 0, written = 0;
    QDirIterator it(src.path(), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QString rel = src.relativeFilePath(file);
        // icons/a.ico.svg becomes icons/a.ico and is written as an icon; icons/b.svg becomes
        // icons/b and gets .png added.
        rel.chop(4); // ".svg"
        QString format = QStringLiteral("png");
        if (rel.endsWith(QLatin1String(".ico")) || rel.endsWith(QLatin1String(".gif")))
            format = rel.right(3);
        else
            rel += QLatin1String(".png");
        const QString out = dst.filePath(rel);
        QDir().mkpath(QFileInfo(out).path());
        QSvgRenderer svg(file);
        if (!svg.isValid() || svg.defaultSize().isEmpty()) {
            std::fprintf(stderr, "%s: not a drawing\n", qPrintable(file));
            ++failures;
            continue;
        }
        bool ok;
        if (format == QLatin1String("gif")) {
            std::vector<QImage> frames;
            for (int i = 0; i < 12; ++i)
                frames.push_back(render(svg, i * 30.0));
            // Twelve frames of 8 hundredths make a full turn in 0.96 seconds.
            ok = writeWhole(out, encodeGif(frames, 8));
        } else {
            ok = writeImage(out, render(svg), format == QLatin1String("ico") ? "ico" : "png");
        }
        if (!ok) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(out));
            ++failures;
        } else {
            ++written;
        }
    }
    std::printf("%d pictures written to %s\n", written, qPrintable(dst.path()));
    // A run that wrote nothing fails too, so an empty source folder does not pass for success.
    return failures == 0 && written > 0 ? 0 : 1;
}
