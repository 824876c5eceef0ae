"""Prints a workbook's layout as openpyxl reads it, one line of JSON: per sheet its column
widths, row heights, merged ranges, frozen panes, state, tab colour, notes, links, data
validations, conditional formats and autofilter; and the workbook's active sheet.

    python3 read_layout.py book.xlsx

Exits with 77 when openpyxl is not installed.
"""
import json
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(77)


def color(value):
    return value.rgb if value is not None and isinstance(value.rgb, str) else None


def sheet_layout(sheet):
    out = {}
    out["state"] = sheet.sheet_state
    out["tab_color"] = color(sheet.sheet_properties.tabColor)
    out["freeze_panes"] = sheet.freeze_panes
    out["default_column_width"] = sheet.sheet_format.defaultColWidth
    out["base_column_width"] = sheet.sheet_format.baseColWidth
    out["default_row_height"] = sheet.sheet_format.defaultRowHeight
    out["columns"] = sorted(
        [d.min, d.max, d.width if d.customWidth else None, bool(d.hidden)]
        for d in sheet.column_dimensions.values()
        if d.customWidth or d.hidden)
    out["rows"] = sorted(
        [index, d.ht, bool(d.hidden)]
        for index, d in sheet.row_dimensions.items()
        if d.ht is not None or d.hidden)
    out["merges"] = sorted(str(r) for r in sheet.merged_cells.ranges)
    out["notes"] = sorted(
        [cell.coordinate, cell.comment.text, cell.comment.author]
        for row in sheet.iter_rows() for cell in row if cell.comment)
    out["links"] = sorted(
        [cell.coordinate, cell.hyperlink.target, cell.hyperlink.location,
         cell.hyperlink.tooltip]
        for row in sheet.iter_rows() for cell in row if cell.hyperlink)
    out["validations"] = sorted(
        [str(v.sqref), v.type, v.operator, v.formula1, v.formula2, bool(v.allow_blank),
         bool(v.showDropDown), v.promptTitle, v.prompt]
        for v in sheet.data_validations.dataValidation)
    rules = []
    for area in sheet.conditional_formatting:
        for rule in area.rules:
            look = rule.dxf
            rules.append([str(area.sqref), rule.type, rule.operator, list(rule.formula),
                          color(look.fill.bgColor) if look and look.fill else None,
                          color(look.font.color) if look and look.font and look.font.color
                          else None,
                          bool(look and look.font and look.font.b)])
    out["conditional_formats"] = sorted(rules, key=json.dumps)
    out["autofilter"] = sheet.auto_filter.ref
    return out


book = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({
    "sheets": {sheet.title: sheet_layout(sheet) for sheet in book.worksheets},
    "active": book.active.title,
}, ensure_ascii=False, sort_keys=True))
