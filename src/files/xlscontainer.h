#pragma once

#include <QByteArray>

// The compound document (OLE2) that holds a legacy .xls workbook, read through libgsf.
class XlsContainer
{
public:
    // Whether bytes begin with the compound document's signature.
    static bool is_compound(const QByteArray &head);
    // The whole Workbook (or, in Excel 5.0/95 files, Book) stream of a compound document. Fails
    // with an XlsxError for a broken document, one without a workbook, a password-protected
    // .xlsx (which travels in such a document) and a stream beyond the read bound.
    static QByteArray workbook_stream(const QByteArray &file);
};
