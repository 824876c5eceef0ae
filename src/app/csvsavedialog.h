#pragma once

#include "files/csvformat.h"

#include <QDialog>

class QComboBox;

// Asks how the current sheet is written as CSV: encoding, separator and decimal separator, by
// default as Russian versions of other spreadsheets write it (UTF-8 with a byte order mark,
// semicolons, decimal commas), and says that only the current sheet's values are written.
class CsvSaveDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CsvSaveDialog(QWidget *parent);

    CsvFormat format() const;

    static const QString notice;

private:
    QComboBox *_encoding = nullptr;
    QComboBox *_separator = nullptr;
    QComboBox *_decimal = nullptr;
};
