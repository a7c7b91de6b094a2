#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <optional>

#include "platform/Image.h"

class QWidget;

namespace pennik {

// Fonts and colours of the panel and its tiles. Sizes are in points, which
// are Qt's device-independent pixels: a 2× screen draws them with twice the
// pixels, never larger.
namespace ViewStyle {

enum class Appearance { light, dark };

// A family with Hangul glyphs: the program's texts are Korean.
QString family();
QFont font(double points, QFont::Weight weight = QFont::Normal);
// Digits of equal width, for the tile numbers.
QFont digitsFont(double points, QFont::Weight weight);

// Light or dark, from the widget's resolved palette.
Appearance appearance(const QWidget& widget);
QColor label(Appearance a);
QColor secondaryLabel(Appearance a);
QColor accent(Appearance a);
QColor red(Appearance a);
// The colour with its alpha replaced.
QColor withAlpha(QColor c, double alpha);

// The pixels of an image as a QImage, shared and never copied: the QImage
// keeps the pixels alive. `opaque` images ignore their alpha bytes.
QImage share(const Image& image, bool opaque);

}  // namespace ViewStyle
}  // namespace pennik
