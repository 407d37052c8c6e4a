#pragma once

// Dialogs and message boxes as the windows use them. The Qt implementation shows real ones;
// the scripted one answers from a script and records what was shown, for tests.

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace satchelry {

// Yes and No buttons with the warning icon, Yes the default.
inline constexpr unsigned kYesNoWarning = 0x34;
inline constexpr unsigned kButtonsYesNo = 0x04;
inline constexpr unsigned kIconWarning = 0x30;
// No is the default button: for a question that would replace or delete something, so that
// Enter pressed once too often keeps it.
inline constexpr unsigned kDefaultButtonNo = 0x100;

struct FileDialogRequest {
  QString title{};
  QString filter{};         // "Description|pattern", pairs joined by "|"
  QString defaultSuffix{};  // added to a name typed without an extension; empty adds none
  bool promptOverwrite = false;
  QString startPath{};  // the folder to start in and the name to suggest; empty: none
};

class GuiService {
 public:
  virtual ~GuiService() = default;

  // A notice with an OK button; returns when the player has closed it.
  virtual void Message(QWidget* owner, const QString& text) = 0;
  // True when the player answers Yes.
  virtual bool Confirm(QWidget* owner, const QString& text, const QString& title,
                       unsigned flags) = 0;
  // The chosen path, or none when the player cancels.
  virtual std::optional<QString> OpenFile(QWidget* owner, const FileDialogRequest& request) = 0;
  virtual std::optional<QString> SaveFile(QWidget* owner, const FileDialogRequest& request) = 0;
  // The chosen folder (`request`'s title and start; its filter unused), or none on cancel.
  virtual std::optional<QString> ChooseFolder(QWidget* owner, const FileDialogRequest& request) = 0;
  // Shows the window modally; returns its result code.
  virtual int ShowModal(QDialog* dialog) = 0;
  // Asks the system to open an address with its default handler; false when none started.
  [[nodiscard]] virtual bool OpenAddress(const QString& address) = 0;
};

// The name filter of a Qt file dialog for a "Description|pattern|..." filter.
QString QtNameFilter(const QString& filter);

}  // namespace satchelry
