#pragma once

#include "cells/sheetlayout.h"
#include "files/biffrecordreader.h"

#include <QHash>
#include <QString>
#include <QVector>

class XlsFormulaDecoder;
class XlsStyles;

// The notes and conditional formats of a sheet of the later legacy format (Excel 97-2003).
//
// A note is an OBJ record of a comment object, the TXO record after it whose CONTINUE records
// hold the text, and a NOTE record at the sheet's end that puts the object on a cell and names
// the author. A conditional format is a CFHEADER record with the ranges, followed by one CF
// record per rule: the kind, the operator, the look as blocks of a differential style (font,
// pattern, border, number format), and the formulas as tokens read from the first cell of the
// ranges. Every length is checked against the record's before it is read; a record cut short
// is left out whole.
class XlsSheetObjects
{
public:
    XlsSheetObjects(const XlsStyles &styles, const XlsFormulaDecoder &decoder);

    // Takes a record of the sheet: true when it was one of these.
    bool take(const BiffRecordReader::Record &rec);

    QVector<SheetLayout::Note> notes() const;
    const QVector<SheetLayout::ConditionalRule> &rules() const { return _rules; }

    // The record types read here.
    static constexpr std::uint16_t note_type = 0x001C;
    static constexpr std::uint16_t obj_type = 0x005D;
    static constexpr std::uint16_t txo_type = 0x01B6;
    static constexpr std::uint16_t cfheader_type = 0x01B0;
    static constexpr std::uint16_t cf_type = 0x01B1;

private:
    void _read_txo(const BiffRecordReader::Record &rec);
    void _read_cf(const BiffRecordReader::Record &rec);
    QString _color(int index) const;

    const XlsStyles &_styles;
    const XlsFormulaDecoder &_decoder;
    // The id of the last comment object, whose text the next TXO record holds.
    int _object = -1;
    QHash<int, QString> _texts;
    struct Placed
    {
        int row = 0;
        int col = 0;
        int object = 0;
        QString author;
    };
    QVector<Placed> _placed;
    // The ranges of the conditional formats being read, and the cell their formulas count from.
    QString _ranges;
    int _base_row = 0;
    int _base_col = 0;
    int _rules_left = 0;
    QVector<SheetLayout::ConditionalRule> _rules;
};
