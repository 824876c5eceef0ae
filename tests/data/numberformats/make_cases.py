#!/usr/bin/python3
"""Makes cases.tsv: number-format codes applied to values by the TEXT() of two real programs.

Run through make_cases.sh, which fixes an English locale so that both programs write a point
for decimals and a comma between thousands. Every case goes into one workbook as
=TEXT(A<n>, B<n>); LibreOffice (soffice --headless) and gnumeric (ssconvert --recalc) each
compute it and save it as .xlsx, and the cached values are read back with openpyxl.

Columns of cases.tsv (tab-separated, one case a line, \\t \\n \\\\ escaped):
  kind        n for a number value, t for a text value
  value       the value (repr of the double, or the text)
  format      the code the engine is given
  libreoffice what LibreOffice's TEXT gave (for a code with names: with [$-419] in front)
  gnumeric    what gnumeric's TEXT gave for the code
  expected    what the engine must give
  source      where expected comes from: both (the programs agree), libreoffice or gnumeric
              (they disagree; the rule chosen is in CHOICES below), general (Gridora's own
              General form), error (both programs refuse the code)

The Russian forms are applied by these rules, all documented here:
  - names: a code with day or month names (ddd, dddd, mmm, mmmm, mmmmm) is given to LibreOffice
    with the locale tag [$-419] in front, which makes it write Russian names (genitive month after
    a day, nominative alone); gnumeric writes English names then, so LibreOffice is taken.
  - grouping: in a code that groups thousands, each comma the grouping wrote between digits
    becomes a no-break space U+00A0.
  - General: the General form is Gridora's own number text form, not the programs' ten digits.
"""
import itertools
import math
import os
import re
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

NUMBERS = [0.0, -1.0, 0.5, 1234.5678, -1234.5678, 0.001234, 1234567.891, 2.5, 999.995,
           -0.004]

NUMBER_FORMATS = [
    '0', '0.00', '#,##0', '#,##0.00', '#', '#.##', '0.0#', '???.??', '000', '#,##0,',
    '#,##0,,', '0.0,,', '0%', '0.00%', '#,##0.00 "₽"', '#,##0.00\\ [$₽-419]', '[$$-409]#,##0.00',
    '0.00E+00', '##0.0E+0', '0.0E-00', '0E+0', '# ?/?', '# ??/??', '# ?/100', '?/?', '0 ?/4',
    '#,##0 ;(#,##0)', '#,##0 ;[Red](#,##0)', '#,##0.00;(#,##0.00)', '#,##0.00;[Red](#,##0.00)',
    '0;-0;"ноль"', '0.00;[Red]-0.00', '[>=100]0;[<0]"neg "0;0.0',
    '[<=-1]"low";[>=1]"high";"mid"', '[Blue]0;[Red]-0', '[Color10]0.00', '"Итого: "0.00',
    '0" шт."', '\\$0.00', '(0)', '+0;-0;0', '0_);(0)', '0*-', '0 "кг"', '$-+/():!^&\'~{} 0', '0 <>=',
    '#,##0.00 ₽', '0.00 руб.', '0;0;0;@', '0.00;;', ';;;', '0.00_);[Red](0.00)', '[<1]0.00;0',
    '[>100][Red]0;[Blue]0', '0\\%', '0%%', '0000.0000', '#,###', '0.0;-0.0;0.0;"t"@',
    '[Green]#,##0.00" ₽";[Red]-#,##0.00" ₽"', '[Magenta]0;[Cyan]-0;[Yellow]0', '[Color56]0',
    '00.00E+00', '#0.###', '0.E+00', '# #/#', '#,##0.000', '[=0]"нет";0', 'E0', '0.0,',
]

DATE_VALUES = [46007.5, 46007.999999, 45658.25, 1.0, 59.0, 60.0, 61.0, 2958465.5, 0.999994,
               25.75, 0.00000578704, 43831.99999421, 45000.0416666667]

DATE_FORMATS = [
    'dd.mm.yyyy', 'd.m.yy', 'dd.mm.yyyy h:mm', 'dd.mm.yyyy hh:mm:ss', 'd-mmm-yy', 'd-mmm',
    'mmm-yy', 'h:mm AM/PM', 'h:mm:ss AM/PM', 'h:mm', 'h:mm:ss', 'mm:ss', '[h]:mm:ss', 'mmss.0',
    '[mm]:ss', '[ss]', '[h]:mm', 'hh:mm:ss.000', 'h:mm:ss.00', 'yyyy-mm-dd', 'yyyy', 'yy', 'm',
    'mm', 'd', 'dd', 'h A/P', 'hh:mm a/p', 'm/d/yyyy', 'mmmm', 'mmmmm', 'dddd', 'ddd',
    'd mmmm yyyy', 'mmmm yyyy', 'dddd, d mmmm yyyy', 'ddd dd.mm', 'dd.mm.yyyy;@', '[h]:mm:ss;@',
    '"Дата: "dd.mm.yyyy', 'hh"ч "mm"м"', 's', 'ss', 'ss.0', 'm:ss', 'h m', 'DD.MM.YYYY',
    '[$-419]d mmmm yyyy', 'dd/mm/yyyy', 'yyyy-mm-dd hh:mm:ss', '[Red]dd.mm.yyyy', 'd mmm',
]

# The first of each month of 2025 and the seven days from Monday 2025-12-15, for every name.
MONTH_DAYS = [45658.0, 45689.0, 45717.0, 45748.0, 45778.0, 45809.0, 45839.0, 45870.0, 45901.0,
              45931.0, 45962.0, 45992.0]
WEEK_DAYS = [46006.0 + i for i in range(7)]
NAME_FORMATS = ['mmm', 'mmmm', 'mmmmm', 'd mmmm', 'd mmm yyyy', 'mmmm yyyy', 'MMMM', 'am/pm h',
                'ddd', 'dddd']

TEXTS = ['abc', 'Аренда', '12', 'a b']
TEXT_FORMATS = ['@', '"["@"]"', '0;0;0;@" руб"', '0.00', 'General', '0;-0;0;"<"@">"', '@@',
                'dd.mm.yyyy', '0;0;0', '"x"', '[Red]@', '@*-', '_(@_)']

GENERAL_VALUES = [0.0, 1.0, -1.0, 0.1, 1234.5678, 0.1 + 0.2, 1e20, 1e-7, 123456789012345.0,
                  -0.001, 2.5e16]
GENERAL_FORMATS = ['General', '0.00;General', 'General" кг"', '"n="General', 'General;-General', '@',
                   '[Red]General', 'general']

NASTY = [
    (1.5, '0.0.0'), (1234.5, '0,0'), (1234.5, '#,'), (12.5, '"'), (12.5, '['),
    (12.5, '[Red'), (12.5, '0;0;0;0;0'), (12.5, '[Colour3]0'), (12.5, '[Color57]0'),
    (12.5, '[Color0]0'), (12.5, '[>]0'), (12.5, '0\\'), (12.5, '0_'), (12.5, '0*'),
    (12.5, ''), (12.5, 'abc'), (12.5, 'x0'), (-12.5, '[<0]0;0'), (-12.5, '[<-20]0;0'),
    (-12.5, '[>0]0;[<0]0'), (-12.5, '0;0'), (-12.5, '-0'), (-12.5, '0;-0;'),
    (5, '[>10]"big";[>1]"mid"'), (0.5, '[>10]"big";[>1]"mid"'), (-3, '[>10]"big";[>1]"mid"'),
    (1e300, '0'), (1e300, '0.00E+00'), (-1e-300, '0.00'), (123.456, '0.00E+000'),
    (0.000123, '0.0E+0'), (12345, '0.0E+0'), (1.23456789e-5, '##0.00E+00'), (3.14159, '# ???/???'),
    (0.333333, '?/3'), (-2.75, '# ?/?'), (2.0, '# ?/?'), (0.001, '# ?/?'), (5.999, '# ?/?'),
    (46007.5, 'yyyy"г."'), (46007.5, 'dd.mm.yyyy AM/PM'), (0.5, 'h:mm:ss AM/PM'),
    (0.0, 'h:mm AM/PM'), (0.99999999, 'hh:mm:ss'), (0.99999999, '[h]:mm:ss'),
    (1.9999999, 'dd hh:mm'), (-1.0, 'dd.mm.yyyy'), (-0.5, '[h]:mm'), (3000000.0, 'dd.mm.yyyy'),
    (1234.5, '#,##0.00;[Red]-#,##0.00;"—"'), (0.0, '#,##0.00;[Red]-#,##0.00;"—"'),
    (1234.5, '"a;b"0'), (1234.5, '0" [x]"'), (1234.5, '\\[0\\]'), (1234.5, '0 "%"'),
    (0.25, '0 %'), (0.25, '% 0'), (1234.5, '#,##0.00 [$USD]'), (1234.5, '[$€-2] #,##0.00'),
    (46007.5, '[$-409]mmmm'),
    (12.5, '0.00_ ;-0.00 '), (12.5, '_-* #,##0.00\\ "₽"_-'), (12.5, '0*x0'), (12.5, '0.0?'),
    (1.05, '0.0'), (1.15, '0.0'), (0.285, '0.00'), (1.005, '0.00'), (2.675, '0.00'),
    (1e16, '0'), (123456789.123, '0.000000'), (0.1, '0.00000000000000000000'),
]


def general(value):
    """Gridora's General form: a whole double in its exact integer digits, any other in the
    shortest digits that read back, fixed form below 1e16 and from 1e-4, else exponent form."""
    if value == 0:
        return '0'
    if math.isfinite(value) and value == math.floor(value):
        return str(int(value))
    mag = abs(value)
    text = repr(value)
    if 1e-4 <= mag < 1e16:
        digits = '%.17f' % value
        for places in range(1, 18):
            candidate = '%.*f' % (places, value)
            if float(candidate) == value:
                return candidate
        return digits
    mantissa, exponent = ('%.16e' % value).split('e')
    for places in range(0, 17):
        candidate = '%.*e' % (places, value)
        if float(candidate) == value:
            mantissa, exponent = candidate.split('e')
            break
    return mantissa + 'e' + ('%+03d' % int(exponent))


NAME_CODE = re.compile(r'ddd|mmm', re.IGNORECASE)


def has_names(code):
    plain = re.sub(r'"[^"]*"|\\.|\[[^\]]*\]', '', code)
    return bool(NAME_CODE.search(plain)) and '[$-409]' not in code


def groups(code):
    plain = re.sub(r'"[^"]*"|\\.|\[[^\]]*\]', '', code)
    return bool(re.search(r'[0#?],[0#?]', plain))


def uses_general(code):
    plain = re.sub(r'"[^"]*"|\\.|\[[^\]]*\]', '', code).split(';')[0]
    return 'general' in plain.lower() or plain.strip() == '@'


def cases():
    out = []
    for value, code in itertools.product(NUMBERS, NUMBER_FORMATS):
        out.append(('n', value, code))
    for value, code in itertools.product(DATE_VALUES, DATE_FORMATS):
        # LibreOffice's names are one day off before March 1900; day 0 (before serial 1) is
        # 00.01.1900 in the 1900 calendar, which neither program writes.
        if value < 61 and has_names(code) or value < 1 and has_date_part(code):
            continue
        # Within a second of midnight LibreOffice truncates the time where gnumeric rounds it
        # to the next day; the cases with names, which come from LibreOffice, leave them out.
        if has_names(code) and value * 86400 % 86400 > 86399:
            continue
        out.append(('n', value, code))
    for value, code in itertools.product(MONTH_DAYS, NAME_FORMATS[:8]):
        out.append(('n', value, code))
    for value, code in itertools.product(WEEK_DAYS, NAME_FORMATS[8:]):
        out.append(('n', value, code))
    for value, code in itertools.product(TEXTS, TEXT_FORMATS):
        out.append(('t', value, code))
    for value, code in itertools.product(GENERAL_VALUES, GENERAL_FORMATS):
        out.append(('n', value, code))
    for value, code in NASTY:
        out.append(('n', float(value), code))
    return out


def write_book(path, items):
    book = openpyxl.Workbook()
    sheet = book.active
    for row, (kind, value, code, given) in enumerate(items, start=1):
        sheet.cell(row, 1, value if kind == 'n' else value)
        if kind == 't':
            sheet.cell(row, 1).data_type = 's'
        sheet.cell(row, 2, given).data_type = 's'
        sheet.cell(row, 3, '=TEXT(A%d,B%d)' % (row, row))
    book.save(path)


def read_book(path, count):
    book = openpyxl.load_workbook(path, data_only=True)
    sheet = book.active
    out = []
    for row in range(1, count + 1):
        value = sheet.cell(row, 3).value
        if value is None:
            value = ''
        elif isinstance(value, float) and value == math.floor(value):
            value = str(int(value))
        out.append(str(value))
    return out


def is_error(text):
    return text.startswith('#') and text.endswith(('!', '?', 'A')) or text.startswith('Err:')


def russian(text, code):
    if groups(code):
        text = re.sub(r'(?<=\d),(?=\d\d\d)', '\u00a0', text)
    return text


def escape(text):
    return text.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')


def is_date(code):
    plain = re.sub(r'"[^"]*"|\\.|\[\$[^\]]*\]|\[[a-zA-Z]{3,}[0-9]*\]|\[[<>=][^\]]*\]', '', code)
    plain = re.sub(r'[sS]\.0+', 's', plain)
    return bool(re.search(r'[dmyhs]', plain, re.I)) and not re.search(r'[0#?]', plain)


def has_date_part(code):
    plain = re.sub(r'"[^"]*"|\\.|\[[^\]]*\]', '', code)
    plain = re.sub(r'[hH]+[^dDyY]*[mM]+|[mM]+[^dDyY]*[sS]+', '', plain)
    return bool(re.search(r'[dmy]', plain, re.I))


# Single cases where neither program's general rule is taken, with the reason.
OVERRIDES = {
    # No section's condition holds: the value shows in the General form, sign and all.
    (-3.0, '[>10]"big";[>1]"mid"'): 'gnumeric',
    # A negative serial is no date of the 1900 calendar; gnumeric shows a day of 1899, as would
    # neither workbook file's own program.
    (-1.0, 'dd.mm.yyyy'): 'error',
    # Both general rules at once: LibreOffice's rounding to 15 digits (gnumeric writes 999.99)
    # and the point that the code writes (LibreOffice leaves it out).
    (999.995, '#.##'): ('rule', '1000.'),
}


# Where the programs disagree, which one is taken; the first rule that matches decides.
def choose(kind, value, code, lo, gn):
    override = OVERRIDES.get((value, code))
    if override == 'gnumeric':
        return 'gnumeric', gn
    if override == 'error':
        return 'error', '#VALUE!'
    if isinstance(override, tuple):
        return override
    # Russian names come from LibreOffice, which writes them for a code that starts with [$-419].
    if has_names(code):
        return 'libreoffice', lo
    # Dates and times follow gnumeric: it keeps the 1900 calendar of workbook files before March
    # 1900 (LibreOffice counts from 1899-12-30 there), rounds to the nearest second before it
    # splits the parts, writes A/P in the letter case of the code and refuses years past 9999.
    if is_date(code):
        return 'gnumeric', gn
    # A code that one program refuses is one that cannot be read.
    if is_error(lo) or is_error(gn):
        return 'error', '#VALUE!'
    # A decimal point with no digit after it stays, as the code writes it.
    if gn.replace('.', '', 1) == lo:
        return 'gnumeric', gn
    # Each % multiplies by 100.
    if '%%' in code:
        return 'gnumeric', gn
    # Otherwise LibreOffice: it rounds to 15 significant digits first, as workbook programs do,
    # leaves the minus sign out in a section picked by a condition, and lays fractions out with
    # their spaces.
    return 'libreoffice', lo


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--print':
        for c in cases():
            print(c)
        return
    items = []
    for kind, value, code in cases():
        given = '[$-419]' + code if has_names(code) and '[$-419]' not in code else code
        items.append((kind, value, code, given))
    with tempfile.TemporaryDirectory() as work:
        book = os.path.join(work, 'cases.xlsx')
        write_book(book, items)
        lo_dir = os.path.join(work, 'lo')
        subprocess.run(['soffice', '-env:UserInstallation=file://' + work + '/profile',
                        '--headless', '--convert-to', 'xlsx', '--outdir', lo_dir, book],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lo = read_book(os.path.join(lo_dir, 'cases.xlsx'), len(items))
        gn_items = [(k, v, c, c) for k, v, c, _ in items]
        gn_book = os.path.join(work, 'gn_in.xlsx')
        write_book(gn_book, gn_items)
        gn_out = os.path.join(work, 'gn.xlsx')
        subprocess.run(['ssconvert', '--recalc', gn_book, gn_out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        gn = read_book(gn_out, len(items))
    lo_general = {v: t for (k, v, c, _), t in zip(items, lo) if c == 'General'}
    rows = ['kind\tvalue\tformat\tlibreoffice\tgnumeric\texpected\tsource']
    for (kind, value, code, _), lo_text, gn_text in zip(items, lo, gn):
        value_text = repr(value) if kind == 'n' else value
        if kind == 'n' and uses_general(code) and (value >= 0 or ';' not in code) and not is_error(lo_text):
            # The programs write their own General form; Gridora's number text form goes in its
            # place.
            theirs = lo_general[value].lstrip('-')
            source, expected = 'general', lo_text.replace(theirs, general(abs(value)), 1)
        elif is_error(lo_text) and is_error(gn_text):
            source, expected = 'error', '#VALUE!'
        elif lo_text == gn_text:
            source, expected = 'both', lo_text
        else:
            source, expected = choose(kind, value, code, lo_text, gn_text)
        if source == 'gnumeric' and kind == 'n' and 60 <= value < 61 and is_error(gn_text):
            # The fictitious 29 February 1900: gnumeric refuses it, LibreOffice shows its own
            # day 60, the 28th; the 1900 calendar of workbook files has the 29th there.
            source, expected = 'rule', lo_text.replace('28', '29')
        if source not in ('error',):
            expected = russian(expected, code)
        rows.append('\t'.join([kind, value_text, escape(code), escape(lo_text), escape(gn_text),
                               escape(expected), source]))
    with open(os.path.join(HERE, 'cases.tsv'), 'w', encoding='utf-8') as out:
        out.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()
