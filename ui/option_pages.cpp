/*
 * Builds the option window's page stack from the format catalogue. The constructor first builds
 * the one shared common-controls widget, then adds one page per catalogue page and finally a note
 * page, and parks the common controls in the first page's slot. Each catalogue page gets an empty
 * layout slot, and Show moves the shared widget into the slot of whichever page should host it.
 * Boxes and common controls are found by their catalogue names, and pages by the address of their
 * catalogue entry, so Show and PageWidget must be given the same catalogue objects. A user's pick
 * in any box leaves as boxChanged with the box's name.
 */
#include "ui/option_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// Uses the view's size rather than a terminating null, because a string_view need not be
// null-terminated.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Boxes per grid row. Each box uses two grid rows, its label above its combo.
constexpr int kBoxColumns = 3;

} // namespace

TOptionPages::TOptionPages(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PageControl"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Stack = new QStackedWidget(this);
  layout->addWidget(Stack);
  // The common controls are built before the pages but placed only at the end, once every page has
  // made its slot; CommonSlots.at throws if the first page has no slot.
  BuildCommonControls();
  for (const profiles::TPage& page : profiles::Pages()) {
    Stack->addWidget(AddPage(page));
  }
  BuildNotePage();
  // A first place; the window puts them where its model says.
  FCommonPage = &profiles::Pages().front();
  CommonSlots.at(FCommonPage)->addWidget(FCommonControls);
}

QWidget* TOptionPages::AddPage(const profiles::TPage& page) {
  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("ts") + Text(page.Caption));
  auto* layout = new QVBoxLayout(widget);
  auto* title = new QLabel(Text(page.Caption), widget);
  title->setObjectName(QStringLiteral("caption") + Text(page.Caption));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  int cell = 0;
  for (const profiles::TBox& box : page.Boxes) {
    auto* label = new QLabel(Text(box.Label), widget);
    auto* combo = new QComboBox(widget);
    combo->setObjectName(Text(box.Name));
    combo->setAccessibleName(Text(box.Label).trimmed());
    for (std::string_view item : box.List->Items) {
      combo->addItem(Text(item));
    }
    combo->setCurrentIndex(box.InitialIndex());
    // A box that Read leaves false still shows its list and initial pick, but the user cannot
    // change it.
    combo->setEnabled(box.Read);
    combo->setMinimumWidth(170);
    label->setBuddy(combo);
    // Label row, then combo row, three boxes across. For example, the fifth box (cell 4) puts its
    // label at row 2, column 1 and its combo at row 3, column 1.
    const int row = (cell / kBoxColumns) * 2;
    const int column = cell % kBoxColumns;
    grid->addWidget(label, row, column);
    grid->addWidget(combo, row + 1, column);
    ++cell;
    const std::string_view name = box.Name;
    // activated fires only for user picks, not for setCurrentIndex, so the window's refresh of the
    // boxes does not come back as boxChanged.
    connect(combo, &QComboBox::activated, this,
            [this, name](int index) { emit boxChanged(name, index); });
    // A second box with the same name would replace the first here, and Box would then find only
    // the later one.
    Boxes[box.Name] = combo;
  }
  layout->addLayout(grid);
  // Stays empty until this page hosts the shared common controls, which then sit under the grid.
  auto* commonSlot = new QVBoxLayout;
  commonSlot->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(commonSlot);
  layout->addStretch(1);
  CommonSlots[&page] = commonSlot;
  PageWidgets[&page] = widget;
  return widget;
}

void TOptionPages::BuildNotePage() {
  NotePage = new QWidget;
  NotePage->setObjectName(QStringLiteral("tsFormatNote"));
  auto* layout = new QVBoxLayout(NotePage);
  NoteCaption = new QLabel(NotePage);
  NoteCaption->setObjectName(QStringLiteral("lblNoteCaption"));
  QFont bold = NoteCaption->font();
  bold.setBold(true);
  NoteCaption->setFont(bold);
  NoteText = new QLabel(NotePage);
  NoteText->setObjectName(QStringLiteral("lblNote"));
  NoteText->setWordWrap(true);
  // Lets the user select and copy the note text; it is not editable.
  NoteText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(NoteCaption);
  layout->addWidget(NoteText);
  layout->addStretch(1);
  Stack->addWidget(NotePage);
}

void TOptionPages::BuildCommonControls() {
  FCommonControls = new QWidget(this);
  FCommonControls->setObjectName(QStringLiteral("CommonControls"));
  auto* layout = new QGridLayout(FCommonControls);
  layout->setContentsMargins(0, 8, 0, 0);
  std::map<std::string_view, QGridLayout*> groups;
  int groupColumn = 0;
  int pageRow = 1;
  for (const profiles::TCommonControl& control : profiles::CommonControls()) {
    QWidget* parent = FCommonControls;
    QGridLayout* target = layout;
    // A control that names a group goes into that group's grid, so the table must list the group
    // before its members; groups.at throws otherwise.
    if (!control.Group.empty()) {
      target = groups.at(control.Group);
      parent = target->parentWidget();
    }
    QWidget* widget = nullptr;
    switch (control.Kind) {
    case profiles::TCommonControlKind::ccGroup: {
      auto* group = new QGroupBox(Text(control.Caption), parent);
      groups[control.Name] = new QGridLayout(group);
      // Groups sit side by side on row 0, one column each in table order. Ungrouped check boxes go
      // below them from row 1 down, spanning two columns.
      layout->addWidget(group, 0, groupColumn++);
      widget = group;
      break;
    }
    case profiles::TCommonControlKind::ccCheckBox: {
      widget = new QCheckBox(Text(control.Caption), parent);
      if (target == layout) {
        layout->addWidget(widget, pageRow++, 0, 1, 2);
      } else {
        // Inside a group, each check box goes on a new row after the grid's current rows.
        target->addWidget(widget, target->rowCount(), 0, 1, 2);
      }
      break;
    }
    case profiles::TCommonControlKind::ccEdit: {
      auto* edit = new QLineEdit(Text(control.Initial), parent);
      edit->setEnabled(false); // until its check box is checked
      edit->setMaximumWidth(90);
      const int row = target->rowCount();
      // An edit without a caption takes column 0 alone, and its accessible name falls back to the
      // control's name.
      if (control.Caption.empty()) {
        target->addWidget(edit, row, 0);
      } else {
        auto* label = new QLabel(Text(control.Caption), parent);
        label->setBuddy(edit);
        target->addWidget(label, row, 0);
        target->addWidget(edit, row, 1);
      }
      edit->setAccessibleName(control.Caption.empty() ? Text(control.Name) : Text(control.Caption));
      widget = edit;
      break;
    }
    }
    widget->setObjectName(Text(control.Name));
    // Groups, check boxes and edits all share this one name map, so CommonControl can return any
    // of them.
    Common[control.Name] = widget;
  }
}

QComboBox* TOptionPages::Box(std::string_view name) const {
  const auto found = Boxes.find(name);
  return found == Boxes.end() ? nullptr : found->second;
}

QWidget* TOptionPages::CommonControl(std::string_view name) const {
  const auto found = Common.find(name);
  return found == Common.end() ? nullptr : found->second;
}

void TOptionPages::Show(const profiles::TPage& page, const profiles::TPage& commonPage) {
  // The shared widget is moved only when its host page changes; showing another page with the same
  // host leaves it where it is.
  if (&commonPage != FCommonPage) {
    FCommonPage = &commonPage;
    CommonSlots.at(FCommonPage)->addWidget(FCommonControls); // reparents it
    // Changing a widget's parent hides it in Qt, so it is shown again after the move.
    FCommonControls->show();
  }
  Stack->setCurrentWidget(PageWidgets.at(&page));
}

void TOptionPages::ShowNote(const QString& caption, const QString& text) {
  NoteCaption->setText(caption);
  NoteText->setText(text);
  NoteText->setAccessibleName(caption);
  Stack->setCurrentWidget(NotePage);
}

bool TOptionPages::NoteShown() const {
  return Stack->currentWidget() == NotePage;
}

const profiles::TPage& TOptionPages::ShownPage() const {
  // Searches the page widgets linearly. The note page has no entry, so while it is up the loop
  // finds nothing and the first page is returned.
  for (const auto& [page, widget] : PageWidgets) {
    if (widget == Stack->currentWidget()) {
      return *page;
    }
  }
  return profiles::Pages().front();
}

const profiles::TPage& TOptionPages::CommonControlsPage() const {
  return *FCommonPage;
}

QWidget* TOptionPages::PageWidget(const profiles::TPage& page) const {
  return PageWidgets.at(&page);
}

} // namespace ui
