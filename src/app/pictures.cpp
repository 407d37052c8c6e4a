/*
 * Paints pixmaps in memory with QPainter, with one shared routine for the satchel. That routine
 * works in a grid of 16 by 16 units and maps it onto the box its caller gives, so the same shapes
 * serve the row picture, the splash and the disclaimer's icon. It saves and restores the painter,
 * so the caller's own pen, brush and transform hold again afterwards.
 */
#include "app/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace satchelry {
namespace {

// The satchel in a unit square scaled to `size`: a rounded leather bag with a strap and a clasp.
void DrawSatchel(QPainter& p, const QRectF& box) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 16.0, box.height() / 16.0);
  p.setRenderHint(QPainter::Antialiasing);
  QPen outline(QColor(70, 40, 15));
  outline.setWidthF(1.0);
  // A pen that is not cosmetic scales with the drawing: in the splash's box of 120 one unit is 7.5
  // pixels, and so is the outline.
  outline.setCosmetic(false);
  p.setPen(outline);
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
  p.drawArc(QRectF(5.5, 1.5, 5, 7), 0, 180 * 16);
  QLinearGradient leather(0, 5, 0, 15);
  leather.setColorAt(0, QColor(176, 114, 58));
  leather.setColorAt(1, QColor(120, 72, 32));
  p.setBrush(leather);
  p.drawRoundedRect(QRectF(2.5, 5.5, 11, 9), 2, 2);
  p.setBrush(QColor(150, 92, 44));
  p.drawRoundedRect(QRectF(2.5, 5.5, 11, 4), 1.5, 1.5);
  p.setBrush(QColor(220, 180, 60));
  p.drawRect(QRectF(7, 8, 2, 2));
  p.restore();
}

}  // namespace

QPixmap SatchelPicture(int size) {
  QPixmap picture(size, size);
  // A new pixmap's pixels are uninitialised, and the satchel does not cover them all.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  DrawSatchel(p, QRectF(0, 0, size, size));
  return picture;
}

QPixmap SplashPicture() {
  QPixmap picture(227, 227);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient night(0, 0, 0, 227);
  night.setColorAt(0, QColor(36, 24, 18));
  night.setColorAt(1, QColor(12, 8, 6));
  p.fillRect(picture.rect(), night);
  p.setPen(QPen(QColor(150, 110, 50), 2));
  p.drawRect(QRectF(3, 3, 221, 221));
  DrawSatchel(p, QRectF(53, 28, 120, 120));
  QFont title("serif");
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(214, 170, 80));
  p.drawText(QRect(0, 150, 227, 40), Qt::AlignCenter, "Satchelry");
  QFont small;
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(QColor(180, 160, 130));
  p.drawText(QRect(0, 188, 227, 20), Qt::AlignCenter, "Diablo II item editor");
  return picture;
}

QPixmap DisclaimerIcon() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  DrawSatchel(p, QRectF(0, 4, 28, 28));
  QPainterPath triangle;
  triangle.moveTo(24, 2);
  triangle.lineTo(31, 15);
  triangle.lineTo(17, 15);
  triangle.closeSubpath();
  p.setPen(QPen(QColor(90, 60, 0), 1));
  p.setBrush(QColor(250, 200, 40));
  p.drawPath(triangle);
  p.setPen(QPen(Qt::black, 1.6));
  p.drawLine(QPointF(24, 6), QPointF(24, 10.5));
  p.drawPoint(QPointF(24, 13));
  return picture;
}

}  // namespace satchelry
