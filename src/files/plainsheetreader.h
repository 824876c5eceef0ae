#pragma once

#include <string>
#include <string_view>

class SheetBuilder;
class SheetXmlScanner;

// Reads a sheet part in the plain XML that sheet parts almost always are, whole and in bytes, a
// short way that gives exactly what the streaming reader gives. It gives up (false) on whatever
// it does not take, a fault in the markup included; the caller then hands the part to the
// streaming reader, which reads it again from the start and gives the one verdict on it. A cell
// that the builder refuses (a limit, a bad value) fails at once with the builder's XlsxError,
// since the streaming reader would refuse that same cell.
class PlainSheetReader
{
public:
    explicit PlainSheetReader(SheetBuilder &builder);

    bool read(std::string_view document);

private:
    bool _read_cell(SheetXmlScanner &scanner);

    SheetBuilder &_builder;
    std::string _scratch;
    std::string _value_scratch;
};
