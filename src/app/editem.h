#pragma once

#include "app/tooldialog.h"
#include "ui_editem.h"

namespace satchelry {

class Application;

// The item property editor: rarity, the two flags and the durabilities of the selected item.
// Its "Item advanced editor" group only shows; none of its controls has an effect.
class Teditem : public ToolDialog, public Ui::Teditem {
  Q_OBJECT

 public:
  explicit Teditem(Application& app);

 public slots:
  void Button1Click();
  void Button2Click();

 private:
  Application& app_;
};

}  // namespace satchelry
