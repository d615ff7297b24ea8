/*
 * Builds a panel with a right-aligned progress label and a Cancel button that stays hidden until
 * Show is given adding as true. Show fills the label from app::AddingProgressText, and Cancel is
 * forwarded as cancelClicked.
 */
#include "ui/adding_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ui {

TAddingPanel::TAddingPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AddingPanel"));
  lblAdding = new QLabel(this);
  lblAdding->setObjectName(QStringLiteral("lblAdding"));
  lblAdding->setAccessibleName(QStringLiteral("Adding files"));
  lblAdding->setStyleSheet(QStringLiteral("color: white;"));
  lblAdding->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  btnCancelAdding = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancelAdding->setObjectName(QStringLiteral("btnCancelAdding"));
  btnCancelAdding->setAccessibleName(QStringLiteral("Stop adding files"));
  btnCancelAdding->setToolTip(QStringLiteral("Stop adding; the files added so far stay"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lblAdding, 1);
  layout->addWidget(btnCancelAdding);
  connect(btnCancelAdding, &QPushButton::clicked, this, &TAddingPanel::cancelClicked);
  // Hidden at first, so nothing shows until the first Show call with adding set.
  hide();
}

void TAddingPanel::Show(bool adding, const app::TAddingProgress& progress) {
  if (adding) {
    lblAdding->setText(QString::fromStdString(app::AddingProgressText(progress)));
    show();
    // raise puts the panel above its sibling widgets, so it is not hidden behind them while
    // showing.
    raise();
  } else {
    hide();
  }
}

} // namespace ui
