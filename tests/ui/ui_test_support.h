// Shared by the window tests: the one application object of the test
// program (offscreen unless a display is asked for), and a TDialogs that
// answers every question from the test's script without blocking.
#pragma once

#include "ui/application.h"
#include "ui/dialogs.h"

#include <QDialog>
#include <QMessageBox>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << "{\"" << texts.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}

namespace uitest {

// The application object lives from the first test that needs it to the end
// of the test program, and goes before the toolkit's own statics do.
class TApplicationEnvironment : public ::testing::Environment {
public:
  static ui::TApplication& Get() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (!Instance) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
      }
      Instance = std::make_unique<ui::TApplication>(argc, argv);
    }
    return *Instance;
  }
  void TearDown() override { Instance.reset(); }

private:
  static inline std::unique_ptr<ui::TApplication> Instance;
};

inline const bool ApplicationEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new TApplicationEnvironment), true);

inline ui::TApplication& Application() {
  return TApplicationEnvironment::Get();
}

struct TShownMessage {
  QMessageBox::Icon Icon;
  QString Caption;
  QString Text;
  QMessageBox::StandardButtons Buttons;
};

class TScriptedDialogs final : public ui::TDialogs {
public:
  // Answers, consumed in order; an empty list of files is a cancel.
  std::vector<QStringList> FilesToOpen;
  std::vector<QString> FoldersToChoose;
  // Runs while a window is "shown modally": it clicks what the user would
  // click. Without one the window is left with Cancel.
  std::function<void(QDialog&)> OnModal;
  QMessageBox::StandardButton MessageAnswer = QMessageBox::Ok;
  bool OpenUrlAnswer = true;
  int AskAnswer = 0;         // the first button
  QStringList Notifications; // "summary|body"
  std::vector<TShownMessage> Questions;
  std::vector<QStringList> QuestionButtons;

  std::vector<TShownMessage> Messages;
  QStringList OpenedUrls;
  int ModalCount = 0;

  QStringList OpenFiles(QWidget*, const QString& filter) override {
    LastFilter = filter;
    if (FilesToOpen.empty()) {
      return {};
    }
    QStringList files = FilesToOpen.front();
    FilesToOpen.erase(FilesToOpen.begin());
    return files;
  }
  QString ChooseFolder(QWidget*, const QString&) override {
    if (FoldersToChoose.empty()) {
      return {};
    }
    QString folder = FoldersToChoose.front();
    FoldersToChoose.erase(FoldersToChoose.begin());
    return folder;
  }
  int ShowModal(QDialog& dialog) override {
    ++ModalCount;
    dialog.setResult(QDialog::Rejected);
    if (OnModal) {
      OnModal(dialog);
    }
    return dialog.result();
  }
  QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text,
                                      QMessageBox::StandardButtons buttons) override {
    Messages.push_back({icon, caption, text, buttons});
    return MessageAnswer;
  }
  int Ask(QWidget*, const QString& caption, const QString& text, const QStringList& buttons,
          QMessageBox::Icon icon) override {
    Questions.push_back({icon, caption, text, QMessageBox::NoButton});
    QuestionButtons.push_back(buttons);
    return AskAnswer;
  }
  void Notify(const QString& summary, const QString& body) override {
    Notifications << summary + QStringLiteral("|") + body;
  }
  bool OpenUrl(const QString& target) override {
    OpenedUrls << target;
    return OpenUrlAnswer;
  }

  QString LastFilter;
};

} // namespace uitest
