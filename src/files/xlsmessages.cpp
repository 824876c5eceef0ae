/*
 * Builds the Russian messages for failures that only .xls reading has and throws each as an
 * XlsxError through one helper, so every function here but unread_formulas leaves by exception.
 * Numbers in the messages go through XlsxMessages::number_text and sheet names through
 * XlsxMessages::quoted, as the .xlsx messages do. unread_formulas instead returns a sentence for
 * the caller to show. It builds that sentence from the per-cell records and the total count the
 * reader collected in XlsExtras.
 */
#include "files/xlsmessages.h"

#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"

#include "cells/celladdress.h"

#include <QStringList>

namespace {
// Marked [[noreturn]] so the public functions, declared [[noreturn]] in the header, need no return
// path after calling it.
[[noreturn]] void fail(const QString &message)
{
    throw XlsxError(message);
}
} // namespace

void XlsMessages::not_opened(const QString &detail)
{
    fail(QStringLiteral("Файл повреждён: его не удаётся прочитать как книгу Excel 97–2003 (.xls) "
                        "(%1).")
             .arg(detail));
}

void XlsMessages::no_workbook_stream()
{
    fail(QStringLiteral("В файле нет книги: это составной документ (как .doc или .xls), но "
                        "листов Excel в нём нет."));
}

void XlsMessages::too_large(std::int64_t bytes)
{
    fail(QStringLiteral("Книга .xls слишком велика: её данные занимают %1 байт, а Gridora читает "
                        "не больше %2 байт (1 ГБ).")
             .arg(XlsxMessages::number_text(bytes),
                  XlsxMessages::number_text(XlsxLimits::max_inflated_bytes)));
}

void XlsMessages::unknown_version(int version)
{
    // The version word is printed as four zero-padded hexadecimal digits, so a BOF type of 0x0209
    // reads as "0x0209".
    fail(QStringLiteral("Книга .xls записана в версии формата, которую Gridora не читает "
                        "(0x%1): открываются книги Excel 5.0–2003.")
             .arg(version, 4, 16, QLatin1Char('0')));
}

void XlsMessages::long_record(std::int64_t offset, int length)
{
    fail(QStringLiteral("Файл повреждён: запись по смещению %1 длиной %2 байт, а в формате .xls "
                        "записи не длиннее 8 224 байт.")
             .arg(XlsxMessages::number_text(offset), XlsxMessages::number_text(length)));
}

void XlsMessages::cut_record(std::int64_t offset)
{
    fail(QStringLiteral("Файл повреждён или обрезан: запись по смещению %1 выходит за конец "
                        "книги.")
             .arg(XlsxMessages::number_text(offset)));
}

void XlsMessages::long_continue_chain(std::int64_t offset)
{
    fail(QStringLiteral("Файл повреждён или составлен во вред: у записи по смещению %1 слишком "
                        "длинная цепочка продолжений (больше 512 МБ).")
             .arg(XlsxMessages::number_text(offset)));
}

QString XlsMessages::unread_formulas(const XlsExtras &extras)
{
    const QVector<XlsExtras::UnreadFormula> &unread = extras.unread_formulas;
    if (unread.isEmpty())
        return QString();
    // The first few places are enough to find them; the count tells how many there are.
    QStringList places;
    for (int i = 0; i < unread.size() && i < 5; ++i)
        places.append(QStringLiteral("%1 на листе %2 (%3)")
                          .arg(CellAddress::name(unread.at(i).row, unread.at(i).column),
                               XlsxMessages::quoted(unread.at(i).sheet), unread.at(i).reason));
    QString text = QStringLiteral("Формулы в %1 яч. не удалось прочитать в точности, и в этих "
                                  "ячейках оставлены значения, сохранённые в файле: %2")
                       .arg(XlsxMessages::number_text(extras.unread_formula_count),
                            places.join(QStringLiteral("; ")));
    // The reader caps the list of records while unread_formula_count counts every cell. With 7
    // unread formulas the sentence gives 7 as the count, names the first 5 places and ends with
    // the phrase for the rest.
    if (extras.unread_formula_count > places.size())
        text += QStringLiteral(" и другие");
    return text + QLatin1Char('.');
}
