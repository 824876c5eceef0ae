"""Prints the conditional formats of a workbook's sheets as openpyxl reads them, one line of
JSON: per sheet, its rules in the order of their priority, each with every attribute it holds.
What a file may leave out and what it may write as the default read alike (a data bar's 10 and
90, a shown value, an empty text, a rank of 0), so that two files meaning the same compare equal.

    python3 read_rules.py book.xlsx

Exits with 77 when openpyxl is not installed.
"""
import json
import sys
import warnings

try:
    import openpyxl
except ImportError:
    sys.exit(77)


def color(value):
    if value is None:
        return None
    return value.rgb if isinstance(value.rgb, str) else None


def points(cfvos):
    out = []
    for cfvo in cfvos or []:
        value = cfvo.val
        if cfvo.type in ("min", "max"):
            value = None
        elif value is not None:
            value = str(value)
            if value.endswith(".0"):
                value = value[:-2]
        out.append([cfvo.type, value, cfvo.gte is not False])
    return out


def look(dxf):
    if dxf is None:
        return None
    out = {}
    font = dxf.font
    if font is not None:
        out["font"] = [color(font.color) if font.color is not None else None, bool(font.b),
                       bool(font.i), font.u, bool(font.strike)]
    fill = dxf.fill
    if fill is not None:
        out["fill"] = color(fill.bgColor) if fill.bgColor is not None and color(fill.bgColor) \
            not in (None, "00000000") else color(fill.fgColor)
    border = dxf.border
    if border is not None:
        out["border"] = [[side.style, color(side.color) if side.color is not None else None]
                         for side in (border.left, border.right, border.top, border.bottom)]
    if dxf.numFmt is not None:
        out["number_format"] = dxf.numFmt.formatCode
    return out


def rule_of(sqref, rule):
    out = {
        "ranges": sqref,
        "type": rule.type,
        "priority": rule.priority,
        "operator": rule.operator,
        "formula": list(rule.formula),
        "stop": bool(rule.stopIfTrue),
        "look": look(rule.dxf),
    }
    if rule.type == "top10":
        out.update(rank=rule.rank, percent=bool(rule.percent), bottom=bool(rule.bottom))
    if rule.type == "aboveAverage":
        out.update(above=rule.aboveAverage is not False, equal=bool(rule.equalAverage),
                   std_dev=rule.stdDev or 0)
        # LibreOffice writes a formula of 0 that nothing reads.
        out["formula"] = [f for f in out["formula"] if f != "0"]
    if rule.type in ("containsText", "notContainsText", "beginsWith", "endsWith"):
        out["text"] = rule.text
    if rule.type == "timePeriod":
        out["period"] = rule.timePeriod
    if rule.colorScale is not None:
        out["scale"] = [points(rule.colorScale.cfvo),
                        [color(c) for c in rule.colorScale.color]]
    if rule.dataBar is not None:
        bar = rule.dataBar
        out["bar"] = [points(bar.cfvo), color(bar.color),
                      10 if bar.minLength is None else bar.minLength,
                      90 if bar.maxLength is None else bar.maxLength,
                      bar.showValue is not False]
    if rule.iconSet is not None:
        icons = rule.iconSet
        out["icons"] = [icons.iconSet or "3TrafficLights1", points(icons.cfvo),
                        icons.showValue is not False, bool(icons.reverse),
                        icons.percent is not False]
    return out


with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    book = openpyxl.load_workbook(sys.argv[1])
sheets = {}
for sheet in book.worksheets:
    rules = []
    for area in sheet.conditional_formatting:
        for rule in area.rules:
            rules.append(rule_of(str(area.sqref), rule))
    rules.sort(key=lambda r: (r["priority"], json.dumps(r, sort_keys=True)))
    sheets[sheet.title] = rules
print(json.dumps(sheets, ensure_ascii=False, sort_keys=True))
