/*
 * Wraps the desktop's file, folder and message dialogs, URL opening and notifications. Filters
 * arrive as name|patterns pairs and become Qt name filters. Message text gets its line ends
 * normalised and is shown as plain text. Ask's buttons carry their list index, so the clicked one
 * is returned as a number.
 */
#include "ui/dialogs.h"

#include <QPushButton>

#include <algorithm>
#include <vector>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace ui {

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // For "Videos|*.mp4;*.mkv|All Files(*.*)|*.*", this gives "Videos (*.mp4 *.mkv)" and "All Files
  // (*.*)". An odd trailing part has no patterns and is skipped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    // A name that already shows its pattern ("All Files(*.*)") keeps only
    // the words: the dialog adds the patterns itself.
    const qsizetype bracket = name.indexOf(QLatin1Char('('));
    // Requiring bracket > 0 keeps a name that starts with "(" whole instead of emptying it.
    if (bracket > 0) {
      name.truncate(bracket);
    }
    const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(' ');
    filters << name.trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

QString WithLineBreaks(QString text) {
  // "\r\n" must be replaced first; otherwise the lone-'\r' step would turn each pair into two line
  // breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QStringList TDesktopDialogs::OpenFiles(QWidget* parent, const QString& filter) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(NameFilters(filter));
  dialog.setSizeGripEnabled(true);
  // A cancelled dialog gives an empty list.
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  QStringList files;
  for (const QString& file : dialog.selectedFiles()) {
    files << QDir::toNativeSeparators(file);
  }
  return files;
}

QString TDesktopDialogs::ChooseFolder(QWidget* parent, const QString& start) {
  // A cancel gives an empty string.
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

int TDesktopDialogs::ShowModal(QDialog& dialog) {
  return dialog.exec();
}

QMessageBox::StandardButton TDesktopDialogs::Message(QWidget* parent, QMessageBox::Icon icon,
                                                     const QString& caption, const QString& text,
                                                     QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, WithLineBreaks(text), buttons, parent);
  // Plain text keeps names containing '<' or '&' from being read as rich text.
  box.setTextFormat(Qt::PlainText);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

namespace {
// The property that holds a button's place in the list Ask was given.
constexpr char kAskIndex[] = "askIndex";
} // namespace

std::unique_ptr<QMessageBox> AskBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, const QStringList& buttons) {
  auto box = std::make_unique<QMessageBox>(icon, caption, WithLineBreaks(text),
                                           QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  QAbstractButton* last = nullptr;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    last = box->addButton(buttons[i],
                          i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    last->setProperty(kAskIndex, static_cast<int>(i));
  }
  if (last != nullptr) {
    box->setDefaultButton(static_cast<QPushButton*>(last)); // Enter does no harm
    box->setEscapeButton(last);
  }
  return box;
}

int TDesktopDialogs::Ask(QWidget* parent, const QString& caption, const QString& text,
                         const QStringList& buttons, QMessageBox::Icon icon) {
  const std::unique_ptr<QMessageBox> box = AskBox(parent, icon, caption, text, buttons);
  box->exec();
  const QAbstractButton* chosen = box->clickedButton();
  // The result is -1 when the box reports no clicked button.
  return chosen != nullptr ? chosen->property(kAskIndex).toInt() : -1;
}

bool TDesktopDialogs::OpenUrl(const QString& target) {
  // Absolute paths become file: URLs; anything else is parsed as a URL as written.
  const QUrl url = QFileInfo(target).isAbsolute() ? QUrl::fromLocalFile(target) : QUrl(target);
  return QDesktopServices::openUrl(url);
}

// The freedesktop notification service over the session bus, asked
// without waiting for its answer.
void TDesktopDialogs::Notify(const QString& summary, const QString& body) {
  QDBusInterface service(QStringLiteral("org.freedesktop.Notifications"),
                         QStringLiteral("/org/freedesktop/Notifications"),
                         QStringLiteral("org.freedesktop.Notifications"),
                         QDBusConnection::sessionBus());
  // Without a notification service on the session bus, nothing is shown and no error is raised.
  if (!service.isValid()) {
    return;
  }
  // These are the standard Notify arguments: the application name, replaces_id 0 for a new notice,
  // the icon name, summary, body, no actions, no hints, and expire_timeout -1 for the server's
  // default.
  service.asyncCall(QStringLiteral("Notify"), QStringLiteral("Kelvaro Video Converter"), 0u,
                    QStringLiteral("kelvaro-video-converter"), summary, WithLineBreaks(body),
                    QStringList(), QVariantMap(), -1);
}

} // namespace ui
