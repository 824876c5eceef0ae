/*
 * Builds the special-paste dialog and reads the user's choice back from it. Each kind of paste
 * gets a radio button registered in the button group under its SpecialPaste::What value as the id,
 * beside two check boxes for transposing and skipping empty cells. options() turns the checked id
 * back into that enum, so the ids given here and the enum's values must stay the same.
 */
#include "app/specialpastedialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

SpecialPasteDialog::SpecialPasteDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Специальная вставка"));
    auto *group = new QGroupBox(QStringLiteral("Вставить"), this);
    auto *choices = new QVBoxLayout(group);
    _what = new QButtonGroup(this);
    const std::pair<SpecialPaste::What, QString> entries[] = {
        {SpecialPaste::What::All, QStringLiteral("Всё")},
        {SpecialPaste::What::Values, QStringLiteral("Только значения")},
        {SpecialPaste::What::Formulas, QStringLiteral("Только формулы")},
        {SpecialPaste::What::Formats, QStringLiteral("Только форматы")},
        {SpecialPaste::What::WithoutFormats, QStringLiteral("Всё, кроме форматов")},
    };
    for (const auto &entry : entries) {
        auto *button = new QRadioButton(entry.second, group);
        // The id is the enum's integer value, which options() later casts back.
        _what->addButton(button, int(entry.first));
        choices->addWidget(button);
    }
    // Starting with one button checked in the exclusive group means checkedId() never returns -1,
    // so options() always yields one of the listed values.
    _what->button(int(SpecialPaste::What::All))->setChecked(true);
    _skip_empty = new QCheckBox(QStringLiteral("Пропускать пустые ячейки"), this);
    _transpose = new QCheckBox(QStringLiteral("Транспонировать"), this);
    auto *buttons = new QDialogButtonBox(this);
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

SpecialPaste::Options SpecialPasteDialog::options() const
{
    SpecialPaste::Options options;
    // Valid only because every id in the group came from a What value.
    options.what = SpecialPaste::What(_what->checkedId());
    options.transpose = _transpose->isChecked();
    options.skip_empty = _skip_empty->isChecked();
    return options;
}
