// The option window's pages, built by walking the format catalogue: one page
// per catalogue page with a labelled drop-down box per catalogue box (its
// list, its initial selection; disabled when no page reader takes it), and
// the common controls, built once from their table, that move between the
// VCD, SVCD and DVD pages. Nothing here knows a page by name.
#pragma once

#include "profiles/format_catalogue.h"

#include <QString>
#include <QWidget>

#include <map>

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace ui {

class TOptionPages : public QWidget {
  Q_OBJECT

public:
  explicit TOptionPages(QWidget* parent);

  // The box of that name; nullptr for a name the catalogue lacks.
  QComboBox* Box(std::string_view name) const;
  // The common control of that name (check box, edit or group).
  QWidget* CommonControl(std::string_view name) const;
  QWidget* CommonControls() const { return FCommonControls; }

  // Shows the page and puts the common controls on `commonPage`.
  void Show(const profiles::TPage& page, const profiles::TPage& commonPage);
  // Shows a page of text instead: what a format without choices makes.
  void ShowNote(const QString& caption, const QString& text);
  bool NoteShown() const;
  // The page shown; the first page while a note is shown.
  const profiles::TPage& ShownPage() const;
  // The page the common controls are on.
  const profiles::TPage& CommonControlsPage() const;
  QWidget* PageWidget(const profiles::TPage& page) const;

signals:
  // The user picked item `index` in a box.
  void boxChanged(std::string_view boxName, int index);

private:
  QWidget* AddPage(const profiles::TPage& page);
  void BuildCommonControls();
  void BuildNotePage();

  QStackedWidget* Stack;
  QWidget* FCommonControls;
  QWidget* NotePage = nullptr;
  QLabel* NoteCaption = nullptr;
  QLabel* NoteText = nullptr;
  const profiles::TPage* FCommonPage;
  std::map<const profiles::TPage*, QWidget*> PageWidgets;
  std::map<const profiles::TPage*, QVBoxLayout*> CommonSlots; // where each page holds them
  std::map<std::string_view, QComboBox*> Boxes;
  std::map<std::string_view, QWidget*> Common;
};

} // namespace ui
