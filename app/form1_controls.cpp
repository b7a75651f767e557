// The window's look: its place, colours and fonts, and the table of its controls.
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/form1.h"

namespace {

// 8 point at 96 dpi. Sizes are set in pixels so that text fits the pixel layout on any screen.
constexpr int KFontPixels = 11;

QFont WindowFont() {
  QFont font("MS Sans Serif");
  // Where that family is missing, the nearest sans-serif font stands in.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(KFontPixels);
  return font;
}

QFont ConsoleFont() {
  QFont font = QFontDatabase::hasFamily("Fixedsys") ? QFont("Fixedsys")
                                                    : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(KFontPixels);
  return font;
}

}  // namespace

void TForm1::CreateControls() {
  setObjectName("Form1");
  move(192, 107);
  resize(KDesignClientSize);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  setFont(WindowFont());

  Label1 = new QLabel("Source", this);
  Edit1 = new QLineEdit(QString::fromLatin1(KDefaultSource), this);
  Memo1 = new QPlainTextEdit(this);
  Button1 = new QPushButton("GO", this);
  Memo2 = new QPlainTextEdit(this);
  Label1->setObjectName("Label1");
  Edit1->setObjectName("Edit1");
  Memo1->setObjectName("Memo1");
  Button1->setObjectName("Button1");
  Memo2->setObjectName("Memo2");
  FAnchors.Place(Label1, {8, 10, 34, 13}, akLeft | akTop);
  FAnchors.Place(Edit1, {48, 8, 457, 21}, akLeft | akTop | akRight);
  FAnchors.Place(Memo1, {8, 32, 553, 193}, akLeft | akTop | akRight | akBottom);
  FAnchors.Place(Button1, {512, 8, 49, 22}, akTop | akRight);
  FAnchors.Place(Memo2, {8, 232, 553, 112}, akLeft | akRight | akBottom);
  setTabOrder(Edit1, Memo1);
  setTabOrder(Memo1, Button1);
  setTabOrder(Button1, Memo2);

  // The log pane: appending costs the same at the millionth line as at the first, and it
  // keeps every line (no block limit).
  Memo1->setMaximumBlockCount(0);
  Memo1->setTabChangesFocus(true);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // Enter in the source box must not press GO.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);

  QPalette console = Memo2->palette();
  console.setColor(QPalette::Base, Qt::black);
  console.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
  Memo2->setPalette(console);
  Memo2->setFont(ConsoleFont());
  Memo2->setTabChangesFocus(true);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Edit1->setFocus();
}
