#pragma once

#include "files/workbookdata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// Reads a workbook file (.xlsx) into plain data, streaming each sheet part through the XML parser
// so that memory follows the cells present, not the size of the file. Every failure, a hostile or
// broken file included, is an XlsxError whose message says in Russian what is wrong.
class XlsxReader
{
public:
    // What a read found out about itself, for the tests that check which way each sheet went (the
    // time also goes to Tracing as "open.inflate" and "open.read").
    struct Timings
    {
        std::int64_t inflate_ns = 0;
        std::int64_t total_ns = 0;
        // Sheets that the short way for plain sheet parts read in full.
        int plain_sheets = 0;
        // Whether the shared string table went its short way.
        bool short_shared_strings = false;
    };

    // Plain sheet parts and shared string tables go a short way that gives the same results as
    // the general one; tests compare the two.
    enum class SheetReading { plain_short_way, general_only };

    // Told the bytes inflated so far and the bytes all parts declare; answering false stops the
    // read with an XlsxError.
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

    static WorkbookData read(const QString &path,
                             Timings *timings = nullptr,
                             SheetReading reading = SheetReading::plain_short_way,
                             const Progress &progress = Progress());
    // The same for a whole file held in memory (fuzzing, tests).
    static WorkbookData read_bytes(const QByteArray &bytes,
                                   Timings *timings = nullptr,
                                   SheetReading reading = SheetReading::plain_short_way,
                                   const Progress &progress = Progress());
};
