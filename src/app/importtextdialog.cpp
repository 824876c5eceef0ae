/*
 * Builds the text import dialog: choice lists, a first-row spin box and a columns-as-text check.
 * The dialog fills them from the guessed CsvFormat and keeps a preview table in step with them.
 * Each list entry carries the value it stands for, so _show_format selects entries by value and
 * format reads the chosen values back into a CsvFormat. Any change to a control rereads the held
 * first bytes through CsvReader::preview and CsvValueReader, then redraws the table and
 * right-aligns numbers as the sheet would.
 */
#include "app/importtextdialog.h"

#include "app/showntext.h"
#include "cells/cellstyles.h"
#include "files/csvreader.h"
#include "files/csvvaluereader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Encoding = CsvFormat::Encoding;

// Each list's entries carry the value they stand for.
QComboBox *
choice(QWidget *parent, const QString &name, const QList<std::pair<QString, QVariant>> &entries)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto &entry : entries)
        box->addItem(entry.first, entry.second);
    return box;
}

void select(QComboBox *box, const QVariant &value)
{
    // A value that no entry carries leaves the box where it is. That is its first entry if nothing
    // was picked yet, so a guessed ':' separator shows as Точка с запятой.
    const int index = box->findData(value);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

ImportTextDialog::ImportTextDialog(const QByteArray &head,
                                   bool whole,
                                   const CsvFormat &guessed,
                                   QWidget *parent)
    : QDialog(parent)
    , _head(head)
    , _whole(whole)
{
    setWindowTitle(QStringLiteral("Импорт текста"));
    QList<std::pair<QString, QVariant>> encodings;
    // Each encoding is stored as its int, so findData can match it against int(format.encoding).
    for (const Encoding encoding :
         {Encoding::utf8, Encoding::cp1251, Encoding::koi8r, Encoding::utf16le, Encoding::utf16be})
        encodings.append({CsvFormat::encoding_name(encoding), int(encoding)});
    _encoding = choice(this, QStringLiteral("encoding"), encodings);
    _separator = choice(this, QStringLiteral("separator"),
                        {{QStringLiteral("Точка с запятой"), QStringLiteral(";")},
                         {QStringLiteral("Запятая"), QStringLiteral(",")},
                         {QStringLiteral("Табуляция"), QStringLiteral("\t")},
                         {QStringLiteral("Вертикальная черта"), QStringLiteral("|")}});
    // "No quotes" is a null string, which format turns back into a null QChar.
    _quote = choice(this, QStringLiteral("quote"),
                    {{QStringLiteral("Двойные кавычки (\")"), QStringLiteral("\"")},
                     {QStringLiteral("Одинарные кавычки (')"), QStringLiteral("'")},
                     {QStringLiteral("Без кавычек"), QString()}});
    _decimal = choice(this, QStringLiteral("decimal"),
                      {{QStringLiteral("Запятая"), QStringLiteral(",")},
                       {QStringLiteral("Точка"), QStringLiteral(".")}});
    _thousands
        = choice(this, QStringLiteral("thousands"),
                 {{QStringLiteral("Пробел"), int(CsvFormat::Thousands::space)},
                  {QStringLiteral("Неразрывный пробел"), int(CsvFormat::Thousands::no_break_space)},
                  {QStringLiteral("Нет"), int(CsvFormat::Thousands::none)}});
    _date_order = choice(this, QStringLiteral("date_order"),
                         {{QStringLiteral("ДМГ"), int(CsvFormat::DateOrder::day_month_year)},
                          {QStringLiteral("ГМД"), int(CsvFormat::DateOrder::year_month_day)},
                          {QStringLiteral("МДГ"), int(CsvFormat::DateOrder::month_day_year)}});
    _first_row = new QSpinBox(this);
    _first_row->setObjectName(QStringLiteral("first_row"));
    // A guessed first row outside 1 to 1000000 is clamped by the spin box.
    _first_row->setRange(1, 1000000);
    _as_text = new QCheckBox(QStringLiteral("столбцы как текст"), this);
    _as_text->setObjectName(QStringLiteral("columns_as_text"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Кодировка:"), _encoding);
    form->addRow(QStringLiteral("Разделитель:"), _separator);
    form->addRow(QStringLiteral("Кавычки:"), _quote);
    form->addRow(QStringLiteral("Десятичный разделитель:"), _decimal);
    form->addRow(QStringLiteral("Разделитель тысяч:"), _thousands);
    form->addRow(QStringLiteral("Порядок даты:"), _date_order);
    form->addRow(QStringLiteral("Начать со строки:"), _first_row);
    form->addRow(QString(), _as_text);

    _preview = new QTableWidget(this);
    _preview->setObjectName(QStringLiteral("preview"));
    _preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _preview->setMinimumSize(560, 240);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Открыть"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(_preview, 1);
    layout->addWidget(buttons);

    // The controls are filled and the preview drawn once, before any signal is connected.
    // Connected first, each of the eight settings in _show_format that changes a value would
    // redraw the preview again.
    _show_format(guessed);
    _update_preview();
    for (QComboBox *box : {_encoding, _separator, _quote, _decimal, _thousands, _date_order})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &ImportTextDialog::_update_preview);
    connect(_first_row, qOverload<int>(&QSpinBox::valueChanged), this,
            &ImportTextDialog::_update_preview);
    connect(_as_text, &QCheckBox::toggled, this, &ImportTextDialog::_update_preview);
}

void ImportTextDialog::_show_format(const CsvFormat &format)
{
    select(_encoding, int(format.encoding));
    select(_separator, QString(format.separator));
    select(_quote, format.quote.isNull() ? QString() : QString(format.quote));
    select(_decimal, QString(format.decimal));
    select(_thousands, int(format.thousands));
    select(_date_order, int(format.date_order));
    _first_row->setValue(format.first_row);
    _as_text->setChecked(format.columns_as_text);
}

CsvFormat ImportTextDialog::format() const
{
    CsvFormat format;
    format.encoding = Encoding(_encoding->currentData().toInt());
    // Every separator and decimal entry is one character, so at(0) always has one to take.
    format.separator = _separator->currentData().toString().at(0);
    const QString quote = _quote->currentData().toString();
    // An empty entry means no quoting and becomes a null QChar, the form _show_format tests with
    // isNull.
    format.quote = quote.isEmpty() ? QChar() : quote.at(0);
    format.decimal = _decimal->currentData().toString().at(0);
    format.thousands = CsvFormat::Thousands(_thousands->currentData().toInt());
    format.date_order = CsvFormat::DateOrder(_date_order->currentData().toInt());
    format.first_row = _first_row->value();
    format.columns_as_text = _as_text->isChecked();
    return format;
}

void ImportTextDialog::_update_preview()
{
    const CsvFormat chosen = format();
    // Only the held head bytes are read, up to preview_rows rows. _whole tells the reader whether
    // those bytes are the whole file.
    const QVector<QStringList> rows = CsvReader::preview(_head, chosen, preview_rows, _whole);
    const CsvValueReader reader(chosen);
    // Rows may differ in length. The table is as wide as the longest row, and shorter rows leave
    // their last cells empty.
    int columns = 0;
    for (const QStringList &row : rows)
        columns = std::max(columns, int(row.size()));
    // Old items go before the new size is set, so nothing from an earlier choice stays in the
    // table.
    _preview->clear();
    _preview->setRowCount(rows.size());
    _preview->setColumnCount(columns);
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList &fields = rows.at(row);
        for (int col = 0; col < fields.size(); ++col) {
            // An empty field gets no item at all.
            if (fields.at(col).isEmpty())
                continue;
            // What the sheet will show: the value read, through its format.
            const CsvValueReader::Value value = reader.read(fields.at(col));
            auto *item = new QTableWidgetItem(ShownText::shown(value.text, value.format));
            // The alignment test needs CellStyles, so the defaults are given the number format the
            // reader found, if any.
            CellStyles styles = CellStyles::defaults();
            if (!value.format.isNull())
                styles.set(CellStyles::number_format_key, value.format);
            if (ShownText::shows_number(value.text, styles))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            _preview->setItem(row, col, item);
        }
    }
    // Columns are sized once all items are in, to fit the widest shown text.
    _preview->resizeColumnsToContents();
}
