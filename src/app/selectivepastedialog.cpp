/*
 * Builds the modal choice for a selective paste and reads it back as Options once it is accepted.
 * There is one radio button per kind of paste, its id being that kind's enum value, and two check
 * boxes, for skipping empty cells and for transposing.
 */
#include "app/selectivepastedialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

SelectivePasteDialog::SelectivePasteDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Специальная вставка"));
    auto *group = new QGroupBox(QStringLiteral("Вставить"), this);
    auto *choices = new QVBoxLayout(group);
    _what = new QButtonGroup(this);
    const std::pair<SelectivePaste::What, QString> entries[] = {
        {SelectivePaste::What::All, QStringLiteral("Всё")},
        {SelectivePaste::What::Values, QStringLiteral("Только значения")},
        {SelectivePaste::What::Formulas, QStringLiteral("Только формулы")},
        {SelectivePaste::What::Formats, QStringLiteral("Только форматы")},
        {SelectivePaste::What::WithoutFormats, QStringLiteral("Всё, кроме форматов")},
    };
    for (const auto &entry : entries) {
        auto *button = new QRadioButton(entry.second, group);
        // Using the enum value as the button id lets options() turn checkedId() straight back into
        // a What.
        _what->addButton(button, int(entry.first));
        choices->addWidget(button);
    }
    // All starts checked, so checkedId() has a chosen button to report even when the user picks
    // nothing.
    _what->button(int(SelectivePaste::What::All))->setChecked(true);
    _skip_empty = new QCheckBox(QStringLiteral("Пропускать пустые ячейки"), this);
    _transpose = new QCheckBox(QStringLiteral("Транспонировать"), this);
    auto *buttons = new QDialogButtonBox(this);
    // The custom buttons take the accept and reject roles, so they emit accepted and rejected,
    // which the connections below turn into closing the dialog.
    buttons->addButton(QStringLiteral("Вставить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(_skip_empty);
    layout->addWidget(_transpose);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SelectivePaste::Options SelectivePasteDialog::options() const
{
    SelectivePaste::Options options;
    options.what = SelectivePaste::What(_what->checkedId());
    options.transpose = _transpose->isChecked();
    options.skip_empty = _skip_empty->isChecked();
    return options;
}
