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
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    // A name that already shows its pattern ("All Files(*.*)") keeps only
    // the words: the dialog adds the patterns itself.
    const qsizetype bracket = name.indexOf(QLatin1Char('('));
    if (bracket > 0) {
      name.truncate(bracket);
    }
    const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(' ');
    filters << name.trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

QString WithLineBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QStringList TDesktopDialogs::OpenFiles(QWidget* parent, const QString& filter) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(NameFilters(filter));
  dialog.setSizeGripEnabled(true);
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
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

int TDesktopDialogs::ShowModal(QDialog& dialog) {
  return dialog.exec();
}

QMessageBox::StandardButton TDesktopDialogs::Message(QWidget* parent, QMessageBox::Icon icon,
                                                     const QString& caption, const QString& text,
                                                     QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, WithLineBreaks(text), buttons, parent);
  box.setTextFormat(Qt::PlainText);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

int TDesktopDialogs::Ask(QWidget* parent, const QString& caption, const QString& text,
                         const QStringList& buttons) {
  QMessageBox box(QMessageBox::Question, caption, WithLineBreaks(text), QMessageBox::NoButton,
                  parent);
  box.setTextFormat(Qt::PlainText);
  std::vector<QAbstractButton*> shown;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    const bool last = i + 1 == buttons.size();
    shown.push_back(
        box.addButton(buttons[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
  }
  if (!shown.empty()) {
    box.setDefaultButton(static_cast<QPushButton*>(shown.back())); // Enter does no harm
    box.setEscapeButton(shown.back());
  }
  box.exec();
  const auto chosen = std::find(shown.begin(), shown.end(), box.clickedButton());
  return chosen == shown.end() ? -1 : static_cast<int>(chosen - shown.begin());
}

bool TDesktopDialogs::OpenUrl(const QString& target) {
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
  if (!service.isValid()) {
    return;
  }
  service.asyncCall(QStringLiteral("Notify"), QStringLiteral("Kelvaro Video Converter"), 0u,
                    QStringLiteral("kelvaro-video-converter"), summary, WithLineBreaks(body),
                    QStringList(), QVariantMap(), -1);
}

} // namespace ui
