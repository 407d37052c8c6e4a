#include "app/libfrm.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <map>

#include "app/application.h"
#include "app/inventorypicture.h"
#include "app/mainform.h"
#include "commands/commands.h"

namespace satchelry {
namespace {

constexpr int kCell = 20;  // the preview's cell, in pixels
constexpr int kPathRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString SizeText(const LibraryItem& item) {
  return item.sizeKnown ? QString("%1x%2").arg(item.size.width).arg(item.size.height) : QString();
}

// A square of the rarity's colour, as the inventory picture colours items.
QIcon RarityIcon(int quality) {
  QPixmap swatch(12, 12);
  swatch.fill(Qt::transparent);
  if (quality >= 0) {
    QPainter painter(&swatch);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(RarityColour(quality));
    painter.drawRect(0, 0, 11, 11);
  }
  return QIcon(swatch);
}

}  // namespace

Tlibfrm::Tlibfrm(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(600, 393);
  ltree->header()->setStretchLastSection(false);
  ltree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  const QFontMetrics metrics = ltree->fontMetrics();
  ltree->setColumnWidth(1, metrics.horizontalAdvance("Grand Charm") + 16);
  ltree->setColumnWidth(2, metrics.horizontalAdvance("Size") + 16);
  ltree->setColumnWidth(3, metrics.horizontalAdvance("remaster 1.4+") + 16);
  connect(Button1, &QPushButton::clicked, this, &Tlibfrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tlibfrm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &Tlibfrm::Button3Click);
  connect(isearch, &QLineEdit::textChanged, this, [this] { Fill(); });
  connect(ltree, &QTreeWidget::currentItemChanged, this, [this] { ShowChosen(); });
  connect(ltree, &QTreeWidget::itemActivated, this, [this] {
    if (ChosenFile()) Button2Click();
  });
}

void Tlibfrm::OpenFolder(const QString& folder) {
  auto library = commands::OpenLibrary(app_.files, folder.toStdString());
  if (!library) {
    app_.gui.Message(this, Q(library.error().message));
    return;
  }
  library_ = std::move(*library);
  lfolder->setText(Q(library_->folder));
  lfolder->setToolTip(Q(library_->folder));
  Fill();
}

std::optional<QString> Tlibfrm::ChosenFile() const {
  const QTreeWidgetItem* item = ltree->currentItem();
  if (item == nullptr || item->data(0, kPathRole).toString().isEmpty()) return std::nullopt;
  return item->data(0, kPathRole).toString();
}

void Tlibfrm::Fill() {
  ltree->clear();
  if (!library_) return;
  const std::string search = isearch->text().toStdString();
  std::map<std::string, QTreeWidgetItem*> folders;
  // A folder's row, made with those above it.
  const auto folderItem = [&](const std::string& path, const auto& self) -> QTreeWidgetItem* {
    if (path.empty()) return nullptr;
    if (const auto it = folders.find(path); it != folders.end()) return it->second;
    const std::size_t slash = path.rfind('/');
    QTreeWidgetItem* parent = self(slash == std::string::npos ? "" : path.substr(0, slash), self);
    auto* item = new QTreeWidgetItem(
        QStringList{Q(slash == std::string::npos ? path : path.substr(slash + 1))});
    if (parent != nullptr) {
      parent->addChild(item);
    } else {
      ltree->addTopLevelItem(item);
    }
    folders[path] = item;
    return item;
  };
  int shown = 0;
  for (const LibraryItem& entry : library_->items) {
    if (!LibraryItemMatches(entry, search)) continue;
    auto* item = new QTreeWidgetItem(
        QStringList{Q(entry.name), Q(entry.type), SizeText(entry), Q(entry.readAs)});
    item->setIcon(0, RarityIcon(entry.quality));
    item->setData(0, kPathRole, Q(entry.path));
    item->setToolTip(0, Q(entry.file + (entry.rarity.empty() ? "" : ": " + entry.rarity)));
    if (QTreeWidgetItem* parent = folderItem(entry.folder, folderItem)) {
      parent->addChild(item);
    } else {
      ltree->addTopLevelItem(item);
    }
    ++shown;
  }
  // A search opens every folder it found something in.
  if (!search.empty()) ltree->expandAll();
  QString count = QString("%1 of %2 item files").arg(shown).arg(library_->items.size());
  QStringList unread;
  for (const UnreadFile& file : library_->unread) unread << Q(file.why);
  if (!unread.isEmpty()) count += QString("; %1 not read (hover for why)").arg(unread.size());
  lcount->setText(count);
  lcount->setToolTip(unread.join("\n"));
  ShowChosen();
}

void Tlibfrm::ShowChosen() {
  const auto path = ChosenFile();
  Button2->setEnabled(path.has_value() && !app_.table.state.path.empty());
  lpreview->clear();
  ldetail->clear();
  if (!path || !library_) return;
  const LibraryItem* chosen = nullptr;
  for (const LibraryItem& entry : library_->items) {
    if (Q(entry.path) == *path) chosen = &entry;
  }
  if (chosen == nullptr) return;
  // The item's outline in its cells, in its rarity's colour.
  const int width = static_cast<int>(chosen->size.width),
            height = static_cast<int>(chosen->size.height);
  QPixmap picture(width * kCell + 1, height * kCell + 1);
  picture.fill(QColor(0x20, 0x20, 0x20));
  QPainter painter(&picture);
  painter.setPen(QColor(0x60, 0x60, 0x60));
  for (int c = 0; c <= width; ++c) painter.drawLine(c * kCell, 0, c * kCell, height * kCell);
  for (int r = 0; r <= height; ++r) painter.drawLine(0, r * kCell, width * kCell, r * kCell);
  painter.setPen(QPen(chosen->quality >= 0 ? RarityColour(chosen->quality) : QColor(Qt::white), 2));
  painter.drawRect(1, 1, width * kCell - 2, height * kCell - 2);
  painter.end();
  lpreview->setPixmap(picture);
  ldetail->setText(Q(chosen->name) + "\n" +
                   Q(chosen->rarity.empty() ? chosen->type : chosen->rarity) + "\n" +
                   (chosen->sizeKnown ? SizeText(*chosen) + " cells" : "size not known") +
                   "\nAn item of " + Q(chosen->readAs));
}

void Tlibfrm::Button1Click() {
  const auto folder = app_.gui.ChooseFolder(
      this, {.title = "Open a folder of item files", .startPath = app_.lastItemFolder});
  if (folder) OpenFolder(*folder);
}

void Tlibfrm::Button2Click() {
  const auto path = ChosenFile();
  if (!path || app_.table.state.path.empty()) return;
  accept();
  app_.Form1->AddItemAt(*path);
}

void Tlibfrm::Button3Click() { reject(); }

}  // namespace satchelry
