#pragma once

#include "files/csvformat.h"

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;

// "Импорт текста": how a delimited text file is read, with a live preview of its first rows as
// the sheet will show them. It starts from the guesses made from the file and changes nothing
// until the user accepts.
class ImportTextDialog : public QDialog
{
    Q_OBJECT

public:
    // Rows the preview shows.
    static constexpr int preview_rows = 100;

    // `head`: the file's first bytes; `whole` when they are all of it.
    ImportTextDialog(const QByteArray &head, bool whole, const CsvFormat &guessed, QWidget *parent);

    CsvFormat format() const;

private:
    void _show_format(const CsvFormat &format);
    void _update_preview();

    QByteArray _head;
    bool _whole;
    QComboBox *_encoding = nullptr;
    QComboBox *_separator = nullptr;
    QComboBox *_quote = nullptr;
    QComboBox *_decimal = nullptr;
    QComboBox *_thousands = nullptr;
    QComboBox *_date_order = nullptr;
    QSpinBox *_first_row = nullptr;
    QCheckBox *_as_text = nullptr;
    QTableWidget *_preview = nullptr;
};
