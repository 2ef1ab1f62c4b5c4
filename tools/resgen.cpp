// Generates the program's installation files: the hand pointer HAND-M.CUR,
// the list's drag pointer drag.ico, the window icon in several sizes, and the
// sample images. Usage: resgen <program folder> <icon folder>
#include "pngwrite.h"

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
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}
void put32(QByteArray& out, unsigned v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// type 1 = icon, 2 = cursor (then the hot spot replaces planes/bit count).
QByteArray iconFile(const QImage& source, int type, int hotX, int hotY) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const unsigned xorBytes = unsigned(w * h * 4), andBytes = unsigned(maskStride * h);
    QByteArray out;
    put16(out, 0);
    put16(out, unsigned(type));
    put16(out, 1);
    out.append(char(w >= 256 ? 0 : w));
    out.append(char(h >= 256 ? 0 : h));
    out.append(char(0));
    out.append(char(0));
    put16(out, type == 2 ? unsigned(hotX) : 1);
    put16(out, type == 2 ? unsigned(hotY) : 32);
    put32(out, 40 + xorBytes + andBytes);
    put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    put32(out, 40);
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
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            QRgb p = image.pixel(x, y);
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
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

const std::vector<const char*> kHand = {
    "      ##",
    "     #..#",
    "     #..#",
    "     #..#",
    "     #..#",
    "     #..###",
    "     #..#..###",
    "     #..#..#..##",
    "  ## #..#..#..#.#",
    " #..##........#..#",
    " #...#...........#",
    "  #..............#",
    "   #.............#",
    "   #.............#",
    "    #............#",
    "    #...........#",
    "     #..........#",
    "     #.........#",
    "      #........#",
    "      #........#",
    "      ##########",
};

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

bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The window icon: a photo card turning into a page, on a teal tile.
QImage windowIcon(int size) {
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

// ---- sample images ----

struct Noise {
    unsigned state = 12345;
    double next() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65535.0;
    }
};

int clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); }

pngwrite::Image harbourEvening() {
    pngwrite::Image img;
    img.width = 480;
    img.height = 320;
    img.colorType = pngwrite::RGB;
    img.allocate();
    Noise noise;
    for (unsigned y = 0; y < img.height; ++y)
        for (unsigned x = 0; x < img.width; ++x) {
            double t = y / 320.0;
            double r = 250 - 90 * t, g = 170 + 40 * t, b = 120 + 110 * t;
            double sun = std::hypot(x - 330.0, y - 120.0);
            if (sun < 34) {
                r = 255, g = 226, b = 150;
            } else {
                r += 60 * std::exp(-sun / 60), g += 40 * std::exp(-sun / 60);
            }
            double hill = 190 + 18 * std::sin(x / 41.0) + 9 * std::sin(x / 13.0 + 1.3);
            if (y > hill) {
                r = 52 + 20 * std::sin(x / 7.0), g = 84, b = 70;
            }
            if (y > 236) {
                double wave = std::sin(x / 9.0 + y / 3.0) * 12;
                r = 40 + wave + (std::abs(int(x) - 330) < 30 - (y - 236) / 4 ? 150 : 0);
                g = 70 + wave + (std::abs(int(x) - 330) < 30 - (y - 236) / 4 ? 110 : 0);
                b = 110 + wave;
            }
            double n = (noise.next() - 0.5) * 10;
            img.setSample(x, y, 0, unsigned(clamp255(r + n)));
            img.setSample(x, y, 1, unsigned(clamp255(g + n)));
            img.setSample(x, y, 2, unsigned(clamp255(b + n)));
        }
    img.hasResolution = true;
    img.resX = img.resY = 2835; // 72 dpi
    return img;
}

pngwrite::Image glassBadge() {
    pngwrite::Image img;
    img.width = img.height = 256;
    img.colorType = pngwrite::RGBA;
    img.allocate();
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            double d = std::hypot(x - 127.5, y - 127.5);
            double alpha = d < 100 ? 235 : d < 120 ? 235 * (120 - d) / 20 : 0;
            double ring = std::abs(d - 80) < 6 ? 1 : 0;
            img.setSample(x, y, 0, unsigned(clamp255(40 + 180 * ring + x / 4.0)));
            img.setSample(x, y, 1, unsigned(clamp255(120 + 100 * ring)));
            img.setSample(x, y, 2, unsigned(clamp255(200 - y / 3.0)));
            img.setSample(x, y, 3, unsigned(clamp255(alpha)));
        }
    return img;
}

pngwrite::Image greyRamp() {
    pngwrite::Image img;
    img.width = 320;
    img.height = 200;
    img.colorType = pngwrite::Gray;
    img.allocate();
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) {
            double v = x * 255.0 / 319;
            if (y >= 120)
                v = 128 + 127 * std::sin(std::hypot(x - 160.0, y - 200.0) / 6.0);
            img.setSample(x, y, 0, unsigned(clamp255(v)));
        }
    return img;
}

pngwrite::Image posterPalette() {
    pngwrite::Image img;
    img.width = 320;
    img.height = 200;
    img.colorType = pngwrite::Palette;
    img.bitDepth = 4;
    img.palette = {{0x1d, 0x35, 0x57}, {0xe6, 0x39, 0x46}, {0xf1, 0xfa, 0xee}, {0xa8, 0xda, 0xdc},
                   {0x45, 0x7b, 0x9d}, {0xff, 0xb7, 0x03}, {0x2a, 0x9d, 0x8f}, {0x26, 0x46, 0x53}};
    img.paletteAlpha = {255, 255, 255, 255, 255, 255, 255, 0}; // the last colour is transparent
    img.allocate();
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) {
            unsigned index = ((x / 40) + (y / 50)) % 7;
            if (std::hypot(x - 160.0, y - 100.0) < 45)
                index = 5;
            if (x < 12 || y < 12 || x >= 308 || y >= 188)
                index = 7;
            img.setSample(x, y, 0, index);
        }
    return img;
}

pngwrite::Image deepGradient() {
    pngwrite::Image img;
    img.width = 320;
    img.height = 200;
    img.colorType = pngwrite::RGB;
    img.bitDepth = 16;
    img.allocate();
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) {
            img.setSample(x, y, 0, x * 65535u / 319);
            img.setSample(x, y, 1, y * 65535u / 199);
            img.setSample(x, y, 2, unsigned(32767.5 + 32767.5 * std::sin((x + y) / 50.0)));
        }
    return img;
}

pngwrite::Image lineArt() {
    pngwrite::Image img;
    img.width = 400;
    img.height = 300;
    img.colorType = pngwrite::Gray;
    img.bitDepth = 1;
    img.allocate();
    for (unsigned y = 0; y < 300; ++y)
        for (unsigned x = 0; x < 400; ++x) {
            bool ink = x % 50 == 0 || y % 50 == 0;
            for (double r : {40.0, 80.0, 120.0})
                if (std::abs(std::hypot(x - 200.0, y - 150.0) - r) < 1.5)
                    ink = true;
            if (std::abs(double(y) - 0.75 * x) < 1.0)
                ink = true;
            img.setSample(x, y, 0, ink ? 0 : 1);
        }
    img.hasResolution = true;
    img.resX = img.resY = 11811; // 300 dpi
    return img;
}

} // namespace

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
    bool ok = save(programDir + "/HAND-M.CUR", iconFile(pixelArt(kHand), 2, 6, 0)) &&
              save(programDir + "/drag.ico", iconFile(pixelArt(kDrag), 1, 0, 0));
    for (int size : {16, 32, 48, 64, 128, 256})
        ok = ok && windowIcon(size).save(iconDir + QString("/pictavia-%1.png").arg(size));
    const std::pair<const char*, pngwrite::Image> samples[] = {
        {"harbour-evening.png", harbourEvening()}, {"glass-badge.png", glassBadge()},
        {"grey-ramp.png", greyRamp()},             {"poster-palette.png", posterPalette()},
        {"deep-gradient-16bit.png", deepGradient()}, {"line-art-300dpi.png", lineArt()},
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
