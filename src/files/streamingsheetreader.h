#pragma once

#include <QString>

class SheetBuilder;
class XlsxPackage;

// Reads any sheet part through the full XML parser, streaming it, so that memory follows the
// cells present. Every fault of the part fails with the sentence that says where it lies.
class StreamingSheetReader
{
public:
    static void read(XlsxPackage &package, const QString &part, SheetBuilder &builder);
};
