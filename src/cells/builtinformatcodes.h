#pragma once

// The codes of the workbook formats' built-in number formats by id, in the forms a Russian
// spreadsheet shows them (14 is dd.mm.yyyy).
class BuiltinFormatCodes
{
public:
    // The code of an id, "General" for 0; none (nullptr) for the ids whose meaning depends on the
    // locale (5-8, 23-36, 41-44, 50-81) and for those the formats do not define.
    static const char *code(int id);
};
