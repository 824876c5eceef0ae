#pragma once

#include "files/xlsextras.h"

#include <QString>

#include <cstdint>

// The ways reading a legacy .xls workbook can fail beyond those it shares with .xlsx files (see
// XlsxMessages), each throwing an XlsxError with its Russian sentence.
class XlsMessages
{
public:
    [[noreturn]] static void not_opened(const QString &detail);
    [[noreturn]] static void no_workbook_stream();
    [[noreturn]] static void too_large(std::int64_t bytes);
    [[noreturn]] static void unknown_version(int version);
    [[noreturn]] static void long_record(std::int64_t offset, int length);
    [[noreturn]] static void cut_record(std::int64_t offset);
    [[noreturn]] static void long_continue_chain(std::int64_t offset);

    // The sentence that tells the user which cells show their stored value in place of a formula
    // the reader could not read, or an empty text.
    static QString unread_formulas(const XlsExtras &extras);
};
