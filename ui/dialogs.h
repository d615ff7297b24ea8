// TDialogs: every modal question the windows ask (the open dialog, the
// folder choice, a window shown modally, message boxes) and the desktop's
// "open" action, behind one seam. The program uses TDesktopDialogs; tests
// answer through their own TDialogs without blocking.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QWidget;

namespace ui {

class TDialogs {
public:
  virtual ~TDialogs() = default;

  // Existing files chosen in the open dialog (multiple selection); empty when
  // cancelled. `filter` is in "Name|*.A;*.B|Name|*.*" form.
  virtual QStringList OpenFiles(QWidget* parent, const QString& filter) = 0;
  // A folder chosen in the folder dialog, starting at `start`; empty when
  // cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& start) = 0;
  // Shows `dialog` modally; its result (QDialog::Accepted or Rejected).
  virtual int ShowModal(QDialog& dialog) = 0;
  // A message box; the button that closed it. A "\r" or "\r\n" in `text`
  // is a line break.
  virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                              const QString& caption, const QString& text,
                                              QMessageBox::StandardButtons buttons) = 0;
  // A question with buttons of its own (the last one is the cancel, also
  // for Escape, and the default); the index of the button chosen, -1 when
  // dismissed. A message that offers a step beside OK has no question icon.
  virtual int Ask(QWidget* parent, const QString& caption, const QString& text,
                  const QStringList& buttons, QMessageBox::Icon icon = QMessageBox::Question) = 0;
  // Opens a local file or a web address with the desktop's default program.
  // False when nothing could open it.
  virtual bool OpenUrl(const QString& target) = 0;
  // A desktop notification (a batch ended while the window was in the
  // background); sent without waiting, lost quietly where no notification
  // service runs.
  virtual void Notify(const QString& summary, const QString& body) = 0;
};

class TDesktopDialogs final : public TDialogs {
public:
  QStringList OpenFiles(QWidget* parent, const QString& filter) override;
  QString ChooseFolder(QWidget* parent, const QString& start) override;
  int ShowModal(QDialog& dialog) override;
  QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                      const QString& caption, const QString& text,
                                      QMessageBox::StandardButtons buttons) override;
  int Ask(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons,
          QMessageBox::Icon icon = QMessageBox::Question) override;
  bool OpenUrl(const QString& target) override;
  void Notify(const QString& summary, const QString& body) override;
};

// The "|"-separated filter as the toolkit's name filters: "Video Files
// (*.AVI *.ASF)" and so on.
QStringList NameFilters(const QString& filter);
// The box Ask shows, with its buttons in order (not yet shown).
std::unique_ptr<QMessageBox> AskBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, const QStringList& buttons);
// "\r\n" and "\r" as "\n".
QString WithLineBreaks(QString text);

} // namespace ui
