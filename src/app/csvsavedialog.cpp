/*
 * Asks how to write a CSV file: encoding, field separator and decimal mark, with a notice that
 * only the current sheet's values are kept. The three combo boxes carry the chosen values as item
 * data, and format() turns that data into a CsvFormat once the dialog is accepted.
 */
#include "app/csvsavedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString CsvSaveDialog::notice
    = QStringLiteral("В файл CSV записывается только текущий лист и только значения ячеек: "
                     "формулы, оформление и другие листы не сохраняются.");

CsvSaveDialog::CsvSaveDialog(QWidget *parent)
    : QDialog(parent)
{
    using Encoding = CsvFormat::Encoding;
    setWindowTitle(QStringLiteral("Сохранение в CSV"));
    _encoding = new QComboBox(this);
    _encoding->setObjectName(QStringLiteral("encoding"));
    // Each item's data is the encoding's number. The UTF-8 item without a mark stores -1 instead,
    // which format() reads as UTF-8 without a byte order mark.
    _encoding->addItem(QStringLiteral("UTF-8 с меткой порядка байтов"), int(Encoding::utf8));
    _encoding->addItem(QStringLiteral("UTF-8 без метки"), -1);
    _encoding->addItem(CsvFormat::encoding_name(Encoding::cp1251), int(Encoding::cp1251));
    _encoding->addItem(CsvFormat::encoding_name(Encoding::koi8r), int(Encoding::koi8r));
    _encoding->addItem(CsvFormat::encoding_name(Encoding::utf16le), int(Encoding::utf16le));
    _separator = new QComboBox(this);
    _separator->setObjectName(QStringLiteral("separator"));
    // Each separator and decimal item stores a one-character string; format() takes its first
    // character.
    _separator->addItem(QStringLiteral("Точка с запятой"), QStringLiteral(";"));
    _separator->addItem(QStringLiteral("Запятая"), QStringLiteral(","));
    _separator->addItem(QStringLiteral("Табуляция"), QStringLiteral("\t"));
    _separator->addItem(QStringLiteral("Вертикальная черта"), QStringLiteral("|"));
    _decimal = new QComboBox(this);
    _decimal->setObjectName(QStringLiteral("decimal"));
    _decimal->addItem(QStringLiteral("Запятая"), QStringLiteral(","));
    _decimal->addItem(QStringLiteral("Точка"), QStringLiteral("."));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Кодировка:"), _encoding);
    form->addRow(QStringLiteral("Разделитель:"), _separator);
    form->addRow(QStringLiteral("Десятичный разделитель:"), _decimal);
    auto *label = new QLabel(notice, this);
    label->setObjectName(QStringLiteral("notice"));
    label->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    // The notice goes above the choices, so it is read before saving.
    layout->addWidget(label);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

CsvFormat CsvSaveDialog::format() const
{
    CsvFormat format;
    const int encoding = _encoding->currentData().toInt();
    // -1 gives UTF-8 with the mark off. Every other item sets the flag and uses its own encoding.
    format.byte_order_mark = encoding >= 0;
    format.encoding = encoding >= 0 ? CsvFormat::Encoding(encoding) : CsvFormat::Encoding::utf8;
    // A tab is stored as the single character "\t", so at(0) reads it like any other separator.
    format.separator = _separator->currentData().toString().at(0);
    format.decimal = _decimal->currentData().toString().at(0);
    return format;
}
