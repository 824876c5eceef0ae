/*
 * Builds the Russian sentence for each way reading a workbook can fail and throws it as an
 * XlsxError through fail(). Every void method here therefore ends the read and never returns; only
 * number_text, quoted and skipped_sheets return text. Numbers in the sentences go through
 * number_text and names through quoted. The bounds they cite are read from XlsxLimits, so a
 * changed limit shows in its message without editing the text. zip_not_opened sorts libzip's error
 * codes into a few sentences, each followed by libzip's own description.
 */
#include "files/xlsxmessages.h"

#include "cells/celladdress.h"
#include "files/xlsxerror.h"
#include "files/xlsxlimits.h"

#include <zip.h>

#include <algorithm>
#include <climits>

namespace {
// This is the only place that throws. Because it is [[noreturn]], the callers below can put fail()
// calls one after another with no else or break, since control never comes back.
[[noreturn]] void fail(const QString &message)
{
    throw XlsxError(message);
}
} // namespace

// Inserts a space before every third digit from the right, moving leftwards. The loop stops before
// the first character, and for a negative value also before the one after the minus sign, so no
// space ever follows the sign. 1048576 becomes 1048 576, then 1 048 576; -1000 becomes -1 000;
// -100 stays as it is, because its only candidate position, 1, is not past the sign.
QString XlsxMessages::number_text(std::int64_t value)
{
    QString digits = QString::number(value);
    for (int i = digits.size() - 3; i > (value < 0 ? 1 : 0); i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

// The text is put between the guillemets as it is, so an empty name shows as an empty pair.
QString XlsxMessages::quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

void XlsxMessages::folder(const QString &path)
{
    fail(QStringLiteral("%1 — это папка, а не файл книги.").arg(quoted(path)));
}

void XlsxMessages::unreadable_file(const QString &error)
{
    fail(QStringLiteral("Файл не удаётся прочитать (%1).").arg(error));
}

void XlsxMessages::missing_file()
{
    fail(QStringLiteral("Файл не найден."));
}

void XlsxMessages::empty_file()
{
    fail(QStringLiteral("Файл пуст (0 байт): в нём нет книги."));
}

void XlsxMessages::not_a_zip()
{
    fail(QStringLiteral("Файл не является книгой .xlsx: это не zip-архив."));
}

void XlsxMessages::legacy_or_encrypted(bool encrypted)
{
    // When encrypted, the first fail() throws, so the sentence about the older format is reached
    // only for an unencrypted container.
    if (encrypted)
        fail(QStringLiteral("Книга защищена паролем (зашифрована). Gridora не открывает "
                            "зашифрованные книги: снимите пароль в программе, где книга создана, "
                            "и откройте её снова."));
    fail(QStringLiteral("Это файл старого формата Excel 97–2003 (.xls), а Gridora открывает только "
                        "книги .xlsx. Сохраните его в формате .xlsx в программе, где он создан, и "
                        "откройте снова."));
}

void XlsxMessages::zip_not_opened(int zip_error, const QString &detail)
{
    // A missing or inconsistent archive directory, a failed open, read or seek, and a lack of
    // memory each get their own sentence. Any other code falls to the general one. No case needs a
    // break, because fail() never returns.
    switch (zip_error) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        fail(QStringLiteral("Файл повреждён или обрезан: оглавление zip-архива не читается (%1).")
                 .arg(detail));
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        fail(QStringLiteral("Файл не удаётся прочитать (%1).").arg(detail));
    case ZIP_ER_MEMORY:
        fail(QStringLiteral("Не хватает памяти, чтобы открыть zip-архив (%1).").arg(detail));
    default:
        fail(QStringLiteral("Файл не удаётся открыть как zip-архив (%1).").arg(detail));
    }
}

void XlsxMessages::too_many_entries(std::int64_t entries)
{
    // entries is the central directory's count, shown grouped beside the bound: 250000 entries
    // reads as 250 000 against 100 000.
    fail(QStringLiteral("В zip-архиве слишком много частей (%1); Gridora читает книги не "
                        "больше чем из %2 частей.")
             .arg(number_text(entries), number_text(XlsxLimits::max_archive_entries)));
}

void XlsxMessages::stopped()
{
    fail(QStringLiteral("Чтение книги прервано."));
}

void XlsxMessages::too_many_attributes(const QString &part)
{
    fail(QStringLiteral("В части %1 у одного элемента больше %2 атрибутов, а у элементов "
                        "книги их бывает не больше нескольких десятков: файл испорчен или "
                        "составлен во вред.")
             .arg(quoted(part), number_text(XlsxLimits::max_attributes)));
}

void XlsxMessages::token_too_long(const QString &part)
{
    // The cell text bound is shown next to the token bound, so the user sees how far past any real
    // cell text the piece went.
    fail(QStringLiteral("В части %1 один текст или элемент занимает больше %2 байт (1 МБ), а "
                        "текст ячейки не бывает длиннее %3 знаков: файл испорчен или "
                        "составлен во вред.")
             .arg(quoted(part), number_text(XlsxLimits::max_token_bytes),
                  number_text(XlsxLimits::max_cell_text)));
}

void XlsxMessages::long_shared_string(std::int64_t number)
{
    // number counts from 1, so the first entry of the table is No. 1.
    fail(QStringLiteral("Общая строка № %1 длиннее %2 знаков, а формат .xlsx длиннее не "
                        "допускает.")
             .arg(number_text(number), number_text(XlsxLimits::max_cell_text)));
}

void XlsxMessages::too_much_text()
{
    fail(QStringLiteral("В книге больше %1 знаков текста и формул (общие формулы считаются в "
                        "каждой ячейке, где они стоят); столько Gridora не открывает.")
             .arg(number_text(XlsxLimits::max_text_characters)));
}

void XlsxMessages::too_large()
{
    // The package calls this both when a part's declared size exceeds what is left of the inflate
    // allowance and when the bytes actually inflated run past it. The sentence gives the bound, 1
    // 073 741 824 bytes, not the amount that was found.
    fail(QStringLiteral("Файл слишком велик в распакованном виде: его части занимают больше %1 "
                        "байт (1 ГБ), а Gridora не распаковывает больше.")
             .arg(number_text(XlsxLimits::max_inflated_bytes)));
}

void XlsxMessages::missing_part(const QString &part)
{
    fail(QStringLiteral("В файле нет части %1, без которой книгу не прочитать.").arg(quoted(part)));
}

void XlsxMessages::part_not_opened(const QString &part, const QString &failure)
{
    fail(QStringLiteral("Часть %1 не удаётся распаковать (%2).").arg(quoted(part), failure));
}

void XlsxMessages::part_not_inflated(const QString &part, const QString &failure)
{
    fail(QStringLiteral("Файл повреждён: часть %1 не распаковывается (%2).")
             .arg(quoted(part), failure));
}

void XlsxMessages::bad_xml(const QString &part,
                           std::int64_t line,
                           std::int64_t column,
                           const QString &error)
{
    // line and column come from the XML reader and are shown ungrouped. The four values are filled
    // one .arg() at a time, each taking the lowest placeholder still left.
    fail(QStringLiteral("Часть %1 повреждена: её XML-разметка неверна (строка %2, столбец %3: "
                        "%4).")
             .arg(quoted(part))
             .arg(line)
             .arg(column)
             .arg(error));
}

void XlsxMessages::dtd(const QString &part)
{
    fail(QStringLiteral("Часть %1 содержит объявление DTD. Такие файлы не открываются: через "
                        "DTD небольшой файл может раздуться до гигабайт.")
             .arg(quoted(part)));
}

void XlsxMessages::no_workbook()
{
    fail(QStringLiteral("В файле нет описания книги (части workbook.xml): это zip-архив, но не "
                        "книга .xlsx."));
}

void XlsxMessages::too_many_sheets()
{
    fail(QStringLiteral("В книге больше %1 листов; столько Gridora не открывает.")
             .arg(XlsxLimits::max_sheets));
}

void XlsxMessages::no_sheets()
{
    fail(QStringLiteral("В книге нет ни одного листа."));
}

void XlsxMessages::unnamed_sheet()
{
    fail(QStringLiteral("В книге есть лист без имени."));
}

void XlsxMessages::duplicate_sheet(const QString &name)
{
    fail(QStringLiteral("В книге два листа с именем %1.").arg(quoted(name)));
}

namespace {
// Each name is quoted and the names are joined by comma and space, giving «A», «B»; an empty list
// gives empty text.
QString quoted_list(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(XlsxMessages::quoted(name));
    return quoted.join(QStringLiteral(", "));
}
} // namespace

void XlsxMessages::no_readable_sheets(const QStringList &skipped)
{
    fail(QStringLiteral("В книге нет ни одного листа с ячейками: %1 — это диаграммы, листы "
                        "макросов или листы, которых нет в файле.")
             .arg(quoted_list(skipped)));
}

QString XlsxMessages::skipped_sheets(const QStringList &skipped)
{
    // An empty list returns a null QString, so the caller can test the result with isEmpty()
    // before showing it. One name gets the singular sentence; two or more get the plural one with
    // every name listed.
    if (skipped.isEmpty())
        return QString();
    if (skipped.size() == 1)
        return QStringLiteral("Лист %1 не открыт: это диаграмма, лист макросов или лист, "
                              "которого нет в файле, и при сохранении его в книге не будет.")
            .arg(quoted(skipped.first()));
    return QStringLiteral("Листы %1 не открыты: это диаграммы, листы макросов или листы, "
                          "которых нет в файле, и при сохранении их в книге не будет.")
        .arg(quoted_list(skipped));
}

void XlsxMessages::too_many_shared_strings()
{
    fail(QStringLiteral("В книге больше %1 общих строк; столько Gridora не читает.")
             .arg(number_text(XlsxLimits::max_shared_strings)));
}

void XlsxMessages::sheet_too_large(const QString &sheet,
                                   std::int64_t rows,
                                   std::int64_t columns,
                                   std::int64_t positions,
                                   std::int64_t positions_before)
{
    // The grid is the editor's, which is larger than the data when a sheet is narrower or
    // shorter than the editor's smallest; the message says so.
    QString made
        = QStringLiteral("%1 строк × %2 столбцов, %3 клеток")
              .arg(number_text(std::max<std::int64_t>(rows, XlsxLimits::min_sheet_rows)),
                   number_text(std::max<std::int64_t>(columns, XlsxLimits::min_sheet_columns)),
                   number_text(positions));
    // The shown grid is raised to the editor's smallest sheet. For rows 10, columns 5 and
    // positions 1300, the grid reads 50 × 26, 1 300 cells, and the note about the smallest sheet
    // is added.
    if (rows < XlsxLimits::min_sheet_rows || columns < XlsxLimits::min_sheet_columns)
        made += QStringLiteral(": лист в Gridora не бывает меньше 50 строк × 26 столбцов");
    // The running total appears only when earlier sheets already hold positions. For 1 000 000
    // before and 300 here, it reads 1 000 300.
    if (positions_before > 0)
        made += QStringLiteral("; вместе с предыдущими листами %1 клеток")
                    .arg(number_text(positions_before + positions));
    fail(QStringLiteral("Лист %1 слишком велик: его данные занимают не меньше %2 строк × "
                        "%3 столбцов, в редакторе это сетка из %4. Gridora открывает книги, "
                        "листы которых вместе не больше %5 клеток сетки (пустых и заполненных).")
             .arg(quoted(sheet), number_text(rows), number_text(columns), made,
                  number_text(XlsxLimits::max_workbook_positions)));
}

void XlsxMessages::too_many_cells(const QString &sheet)
{
    // The first .arg() fills %1 in both places where it occurs, and %2 as well. %3 then takes the
    // per-cell cost, 240. %4 takes the memory in whole gigabytes, 4 after the shift by 30. The
    // cell count is 4 294 967 296 / 240 = 17 895 697.
    fail(QStringLiteral("В книге больше %1 ячеек с данными или оформлением (предел пройден на "
                        "листе %2). Каждая занимает в памяти редактора около %3 байт, и больше "
                        "%1 ячеек, около %4 ГБ, Gridora не открывает.")
             .arg(number_text(XlsxLimits::max_opened_cells), quoted(sheet))
             .arg(XlsxLimits::bytes_per_cell)
             .arg(XlsxLimits::memory_for_cells >> 30));
}

void XlsxMessages::long_cell_text(const QString &sheet,
                                  const QString &cell,
                                  const QString &text,
                                  int length)
{
    // A negative length means the length is not yet known. This sentence therefore gives no count
    // and does not tell a formula from a text.
    if (length < 0)
        fail(QStringLiteral("Текст ячейки %1 на листе %2 длиннее %3 знаков, а формат .xlsx "
                            "длиннее не допускает.")
                 .arg(cell, quoted(sheet), number_text(XlsxLimits::max_cell_text)));
    // Text starting with '=' is named a formula; anything else is named a text.
    fail(QStringLiteral("%1 ячейки %2 на листе %3 длиннее %4 знаков (%5), а формат .xlsx "
                        "длиннее не допускает.")
             .arg(text.startsWith(QLatin1Char('=')) ? QStringLiteral("Формула")
                                                    : QStringLiteral("Текст"),
                  cell, quoted(sheet), number_text(XlsxLimits::max_cell_text),
                  number_text(length)));
}

void XlsxMessages::bad_row_number(const QString &sheet, const QString &number)
{
    fail(QStringLiteral("На листе %1 строка с номером %2: такого номера не бывает.")
             .arg(quoted(sheet), quoted(number)));
}

void XlsxMessages::row_beyond_format(const QString &sheet, std::int64_t row)
{
    // row arrives counted from zero and is shown counted from one, so row 1048576 is reported as 1
    // 048 577.
    fail(QStringLiteral("Строка %1 на листе %2 лежит за пределами формата .xlsx (не больше "
                        "1 048 576 строк).")
             .arg(number_text(row + 1), quoted(sheet)));
}

void XlsxMessages::cell_beyond_format(const QString &sheet, std::int64_t row, std::int64_t column)
{
    // Both indexes are clamped below INT_MAX before the cast to int, so a 64-bit index read from
    // the file cannot wrap when narrowed.
    fail(QStringLiteral("Ячейка %1 на листе %2 лежит за пределами формата .xlsx (не больше "
                        "1 048 576 строк и 16 384 столбцов).")
             .arg(quoted(CellAddress::name(int(std::min<std::int64_t>(row, INT_MAX - 1)),
                                           int(std::min<std::int64_t>(column, INT_MAX - 1)))),
                  quoted(sheet)));
}

void XlsxMessages::bad_reference(const QString &sheet, const QString &reference)
{
    fail(QStringLiteral("На листе %1 ячейка с адресом %2: такого адреса не бывает.")
             .arg(quoted(sheet), quoted(reference)));
}

void XlsxMessages::shared_string_index(const QString &sheet,
                                       const QString &cell,
                                       const QString &index,
                                       std::int64_t count)
{
    // index is the file's own text, not a parsed number, so whatever the cell held is shown quoted
    // as it stands.
    fail(QStringLiteral("Ячейка %1 на листе %2 ссылается на общую строку № %3, а в книге "
                        "их всего %4: файл повреждён.")
             .arg(cell, quoted(sheet), quoted(index), number_text(count)));
}
