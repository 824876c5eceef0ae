#pragma once

#include "files/workbookdata.h"
#include "files/xlsextras.h"

#include <QByteArray>
#include <QString>

// Reads a legacy .xls workbook (Excel 97-2003, and Excel 5.0/95 for values and formulas) into
// the plain data the .xlsx reader gives, within the same bounds. Every failure is an XlsxError
// whose message says in Russian what is wrong.
class XlsReader
{
public:
    // Whether a file's first bytes are those of a compound document, which .xls workbooks are.
    static bool is_xls(const QByteArray &head);

    // `extras`, when given, receives what the workbook holds beyond WorkbookData.
    static WorkbookData read(const QString &path, XlsExtras *extras = nullptr);
    static WorkbookData read_bytes(const QByteArray &bytes, XlsExtras *extras = nullptr);
    // The records of a Workbook stream alone, outside its compound document (tests, fuzzing).
    static WorkbookData read_stream(const QByteArray &stream, XlsExtras *extras = nullptr);
};
