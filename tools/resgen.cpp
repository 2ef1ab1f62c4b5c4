// Generates the program's installation files: the hand pointer HAND-M.CUR,
// the list's drag pointer drag.ico, the window icon in several sizes, and the
// sample images. Usage: resgen <program folder> <icon folder>
#include "pngwrite.h"
#include "synthetic.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ---- cursor and icon files (ICO/CUR with one 32-bit BMP image) ----

void put16(QByteArray& out, unsigned v) {
    // ICO and CUR fields are little-endian, so the low byte goes first.
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}
void put32(QByteArray& out, unsigned v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// type 1 = icon, 2 = cursor (then the hot spot replaces planes/bit count).
QByteArray iconFile(const QImage& source, int type, int hotX, int hotY) {
    // Output layout: a 6-byte header (reserved, type, one image), one 16-byte directory entry, a
    // BITMAPINFOHEADER, BGRA rows, then the 1-bit AND mask. Widths and heights of 256 or more are
    // stored as 0 in the entry.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // Mask rows are padded to 4 bytes. Widths of 20 and 32 both give 4-byte mask rows.
    const int maskStride = ((w + 31) / 32) * 4;
    // For 32×32: 4096 colour bytes plus 128 mask bytes, so the entry's size field is 40+4096+128 =
    // 4264.
    const unsigned xorBytes = unsigned(w * h * 4), andBytes = unsigned(maskStride * h);
    QByteArray out;
    put16(out, 0);
    put16(out, unsigned(type));
    put16(out, 1);
    out.append(char(w >= 256 ? 0 : w));
    out.append(char(h >= 256 ? 0 : h));
    out.append(char(0));
    out.append(char(0));
    // Icons store planes 1 and bit count 32 in these two fields; cursors store the hot spot there.
    put16(out, type == 2 ? unsigned(hotX) : 1);
    put16(out, type == 2 ? unsigned(hotY) : 32);
    put32(out, 40 + xorBytes + andBytes);
    // The image data follows the 6-byte header and the one 16-byte entry, at offset 22.
    put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    put32(out, 40);
    // The fields are width, doubled height, planes 1, 32 bits, compression 0, then the data size
    // and zeroed resolution and colour counts.
    put32(out, unsigned(w));
    put32(out, unsigned(h * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, xorBytes + andBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // BMP rows run bottom-up, so the last image row is written first.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            QRgb p = image.pixel(x, y);
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
    // A mask bit is set only for fully transparent pixels, with the leftmost pixel in the high bit
    // of each byte.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

// Pixel art: '#' black, '.' white, anything else transparent.
QImage pixelArt(const std::vector<const char*>& rows) {
    // The canvas is always 32×32. Rows may be shorter than 32, and unset pixels stay transparent.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; rows[y][x]; ++x) {
            if (rows[y][x] == '#')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (rows[y][x] == '.')
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return image;
}

// main passes (6, 0) as the hot spot, which is the first '#' of the top row, at the fingertip.
const std::vector<const char*> kHand = {
    "      ##",           "     #..#",          "     #..#",          "     #..#",
    "     #..#",          "     #..###",        "     #..#..###",     "     #..#..#..##",
    "  ## #..#..#..#.#",  " #..##........#..#", " #...#...........#", "  #..............#",
    "   #.............#", "   #.............#", "    #............#", "    #...........#",
    "     #..........#",  "     #.........#",   "      #........#",   "      #........#",
    "      ##########",
};

// Written as an icon (type 1), so no hot spot is stored.
const std::vector<const char*> kDrag = {
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#........#",
    "#.....#####",
    "#..#..#",
    "#.# #..#",
    "##  #..#",
    "#    #..#",
    "     #..#      #",
    "      ##      #.#",
    "             #...#",
    "            #.....#",
    "           ####.####",
    "              #.#",
    "         #########",
    "         #.......#",
    "         #########",
    "              #.#",
    "           ####.####",
    "            #.....#",
    "             #...#",
    "              #.#",
    "               #",
};

// A short write counts as a failure and is reported on stderr.
bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The window icon: a photo card turning into a page, on a teal tile.
QImage windowIcon(int size) {
    // Everything is drawn in 256-unit coordinates scaled to size, so every icon size has the same
    // geometry.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(0x1f, 0x8a, 0x9c));
    tile.setColorAt(1, QColor(0x12, 0x4e, 0x6b));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    // The page (the TIFF result), behind.
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    QPainterPath page;
    page.moveTo(112, 52);
    page.lineTo(188, 52);
    page.lineTo(212, 76);
    page.lineTo(212, 196);
    page.lineTo(112, 196);
    page.closeSubpath();
    p.drawPath(page);
    p.setBrush(QColor(0xc9, 0xc2, 0xae));
    p.drawPolygon(QPolygonF({QPointF(188, 52), QPointF(212, 76), QPointF(188, 76)}));
    p.setBrush(QColor(0x9a, 0xa5, 0xa8));
    // Four text bars 22 units apart. Every other bar is 18 units shorter, giving widths 68, 50,
    // 68, 50.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(128, 100 + i * 22, 68 - (i % 2) * 18, 9));
    // The photo card (the PNG source), in front.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(40, 92, 120, 104), 10, 10);
    QLinearGradient sky(0, 104, 0, 184);
    sky.setColorAt(0, QColor(0x8e, 0xd1, 0xf2));
    sky.setColorAt(1, QColor(0xf6, 0xd3, 0x8f));
    p.setBrush(sky);
    p.drawRect(QRectF(50, 102, 100, 84));
    p.setBrush(QColor(0xf2, 0x9e, 0x38));
    p.drawEllipse(QPointF(122, 124), 11, 11);
    p.setBrush(QColor(0x2f, 0x6b, 0x3f));
    p.drawPolygon(QPolygonF({QPointF(50, 186), QPointF(82, 138), QPointF(106, 170),
                             QPointF(120, 156), QPointF(150, 186)}));
    return image;
}

// The skin's drop-down arrow: a small chevron.
QImage comboArrow() {
    // A fixed 20×12 image; the chevron's corners lie 3 units inside the edges.
    QImage image(20, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x3d, 0x4b, 0x57), 2.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(10, 9), QPointF(17, 3)}));
    return image;
}

} // namespace

// Exits with 2 for bad arguments and 1 when a folder, file or sample cannot be made.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resgen <program folder> <icon folder>\n");
        return 2;
    }
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    const QString iconDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(programDir + "/Samples") || !QDir().mkpath(iconDir)) {
        std::fprintf(stderr, "resgen: cannot make the output folders\n");
        return 1;
    }
    // Each save runs only while ok is still true, so the first failure skips the remaining icons.
    // The samples below are written either way.
    bool ok = save(programDir + "/HAND-M.CUR", iconFile(pixelArt(kHand), 2, 6, 0)) &&
              save(programDir + "/drag.ico", iconFile(pixelArt(kDrag), 1, 0, 0));
    for (int size : {16, 32, 48, 64, 128, 256})
        ok = ok && windowIcon(size).save(iconDir + QString("/pictavia-%1.png").arg(size));
    ok = ok && comboArrow().save(iconDir + "/combo-arrow.png");
    // All six samples are generated before any is written, and all of them stay in memory
    // together.
    const std::pair<const char*, pngwrite::Image> samples[] = {
        {"harbour-evening.png", synthetic::photo(480, 320)},
        {"glass-badge.png", synthetic::badge(256)},
        {"grey-ramp.png", synthetic::greyRamp(320, 200)},
        {"poster-palette.png", synthetic::poster(320, 200, 4, true)},
        {"deep-gradient-16bit.png", synthetic::photo(320, 200, false, true)},
        {"line-art-300dpi.png", synthetic::lineArt(400, 300, 300)},
    };
    try {
        for (const auto& [name, image] : samples)
            pngwrite::writeFile(QFile::encodeName(programDir + "/Samples/" + name).toStdString(),
                                image);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resgen: %s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
