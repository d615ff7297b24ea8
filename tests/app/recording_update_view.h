// The update check's dialogs for tests: each call is written down as one
// line, and the question is answered as the test chose.
#pragma once

#include "app/update_check.h"

#include <string>
#include <vector>

namespace apptest {

class TRecordingUpdateView : public app::TUpdateView {
public:
  bool AnswerYes = false;
  std::vector<std::string> Calls;

  void ShowNotice() override { Calls.push_back("notice shown"); }
  void CloseNotice() override { Calls.push_back("notice closed"); }
  bool AskYesNo(const QString& text, const QString& caption) override {
    Calls.push_back("question: " + text.toStdString() + " | " + caption.toStdString());
    return AnswerYes;
  }
  void ShowMessage(const QString& text, const QString& caption, app::TMessageIcon icon) override {
    const char* kind = icon == app::TMessageIcon::miInformation ? "information" : "warning";
    Calls.push_back(std::string(kind) + ": " + text.toStdString() + " | " + caption.toStdString());
  }
};

} // namespace apptest
