#!/usr/bin/python3
"""Makes formula_cases.xlsx and the values that real spreadsheet programs compute for it.

The workbook (written with python3-openpyxl) has a data sheet "Данные" and a sheet "Случаи" with
one formula per row: the case name in column A, the formula in column B. openpyxl writes no
cached values, so a reader must compute every formula itself. One case, recalc_check (=1+1), is
given the stale cached value 999 on purpose: a program that shows 999 did not recalculate.

The workbook is then recalculated by LibreOffice headless (libreoffice-calc-nogui, with a private
profile that recalculates xlsx files on load) and by gnumeric's `ssconvert --recalc`. Each
program's output workbook is kept, and its cached values are read back with openpyxl into
expected_libreoffice.tsv and expected_gnumeric.tsv. disagreements.tsv lists the cases where
the two programs differ.

Run from this folder:  /usr/bin/python3 make_formula_cases.py
With --workbook-only it writes formula_cases.xlsx alone and runs neither program.
"""
import datetime
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.utils.datetime import to_excel

BOOK = "formula_cases.xlsx"
DATA = "Данные"
CASES_SHEET = "Случаи"
OTHER = "Лист 2"
D = DATA + "!"


def data_sheet(sheet):
    """Fills the data sheet the cases read. Returns nothing; the layout is described inline."""
    # A1:A10 texts for criteria and text functions, B1:B10 numbers beside them.
    texts = ["кот", "Кот", "кит", "ток", "дом", "*звезда", "apple", "Apple pie", "x", "котёнок"]
    numbers = [1, 2, 3, 4, 5, -1.5, 0, 10, 2.5, 100]
    for row, (text, number) in enumerate(zip(texts, numbers), start=1):
        sheet.cell(row, 1, text)
        sheet.cell(row, 2, number)
    # C1:C10 one cell of every kind; C5 and C10 stay empty. Column D stays empty throughout.
    mixed = {1: 5, 2: "5", 3: True, 4: False, 6: "текст", 7: 3, 8: "x", 9: -2}
    for row, value in mixed.items():
        sheet.cell(row, 3, value)
    # E1:G7 a lookup table sorted by its numeric key.
    sheet["E1"], sheet["F1"], sheet["G1"] = "Ключ", "Название", "Цена"
    names = ["десять", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят"]
    for i, name in enumerate(names):
        sheet.cell(i + 2, 5, (i + 1) * 10)
        sheet.cell(i + 2, 6, name)
        sheet.cell(i + 2, 7, (i + 1) * 1.25)
    # I1:K7 an unsorted lookup table keyed by text.
    sheet["I1"], sheet["J1"], sheet["K1"] = "Фрукт", "Количество", "Сорт"
    fruits = [("банан", 12, "B"), ("Яблоко", 7, "A"), ("груша", 3, "C"),
              ("апельсин", 20, "A"), ("киви", 0, "B"), ("лимон", 5, "C")]
    for i, (fruit, count, grade) in enumerate(fruits):
        sheet.cell(i + 2, 9, fruit)
        sheet.cell(i + 2, 10, count)
        sheet.cell(i + 2, 11, grade)
    # M2:M7 keys sorted descending, for MATCH with -1.
    for i in range(6):
        sheet.cell(i + 2, 13, 60 - i * 10)
    # O1:O6 dates as serial numbers of the 1900 system, stored as plain numbers.
    for row, serial in enumerate([45000, 60, 61, 1, 36526, 59], start=1):
        sheet.cell(row, 15, serial)
    # Q1:Q2 error values; Q3 the error value #N/A held as a value, no formula; Q4 a formula that
    # gives a text.
    sheet["Q1"] = "=1/0"
    sheet["Q2"] = "=NA()"
    sheet["Q3"] = "#N/A"
    sheet["Q4"] = '=IF(B10>50,"крупно","мелко")'
    # S1:S4 numbers with a SUBTOTAL of them in S4, which SUBTOTAL ranges skip.
    for row in range(1, 4):
        sheet.cell(row, 19, row)
    sheet["S4"] = "=SUBTOTAL(9,S1:S3)"
    # B20:G22 a table laid out across, for HLOOKUP: keys sorted, then names, then prices.
    for i, name in enumerate(names):
        sheet.cell(20, i + 2, (i + 1) * 10)
        sheet.cell(21, i + 2, name)
        sheet.cell(22, i + 2, (i + 1) * 1.25)
    sheet["A24"] = "  много   пробелов  "
    sheet["A25"] = "Привет, мир"
    # U1:U5 cash flows and V1:V5 their dates, W1:W2 holidays.
    for row, (flow, date) in enumerate(zip([-10000, 2750, 4250, 3250, 2750],
                                           [39448, 39508, 39751, 39859, 39904]), start=1):
        sheet.cell(row, 21, flow)
        sheet.cell(row, 22, date)
    sheet["W1"], sheet["W2"] = 45293, 45300
    # X1:Y2 a 2x2 matrix, X4:Z6 a 3x3 one.
    for row, values in enumerate([[1, 2], [3, 4]], start=1):
        for col, value in enumerate(values, start=24):
            sheet.cell(row, col, value)
    for row, values in enumerate([[2, 0, 1], [1, 3, 2], [1, 1, 1]], start=4):
        for col, value in enumerate(values, start=24):
            sheet.cell(row, col, value)


CASES = [
    # Recalculation guard: the input caches 999 here, so only a recalculating reader shows 2.
    ("recalc_check", "=1+1"),

    # Literals and operators.
    ("number_exponent", "=1E3+1"),
    ("number_exponent_negative", "=1.5e-3*1000"),
    ("string_doubled_quotes", '="say ""hi"""'),
    ("string_len_of_quote", '=LEN("""")'),
    ("literal_true", "=TRUE"),
    ("literal_error", "=#N/A"),
    ("precedence_mul_add", "=1+2*3"),
    ("precedence_parentheses", "=(1+2)*3"),
    ("division_fraction", "=10/4"),
    ("division_third", "=1/3"),
    ("unary_minus_before_power", "=-2^2"),
    ("power_negative_exponent", "=2^-2"),
    ("power_left_associative", "=2^3^2"),
    ("power_minus_in_expression", "=0-2^2"),
    ("percent", "=50%"),
    ("percent_times", "=200*10%"),
    ("percent_negative", "=-50%"),
    ("percent_before_power", "=10%^2"),
    ("unary_plus", "=+5"),
    ("double_negation_text", '=--"3"'),
    ("negation_of_text", '=-"x"'),
    ("concat_operator", '="a"&1&TRUE'),
    ("concat_numbers", "=1&2"),
    ("concat_lower_than_plus", "=1+2&3"),
    ("concat_cyrillic", '="кот"&"ёнок"'),
    ("concat_empty_cell", '="x"&' + D + "D1"),
    ("concat_fraction", '="x"&(0.1+0.2)'),
    ("concat_third", '=""&1/3'),
    ("concat_big", '=""&1E+20'),
    ("concat_small", '=""&0.000012'),
    ("concat_long_integer", '=""&123456789012'),
    ("text_numbers_add", '="1"+"2"'),
    ("text_times_number", '="abc"*1'),
    ("boolean_plus_number", "=TRUE+1"),
    ("text_number_cell_plus", "=" + D + "C2+1"),
    ("boolean_cell_plus", "=" + D + "C3+1"),
    ("empty_cell_plus", "=" + D + "D1+1"),
    ("text_cell_times", "=" + D + "A1*2"),
    ("compare_number_text", '=1<"a"'),
    ("compare_texts", '="a"<"b"'),
    ("compare_text_case", '="A"="a"'),
    ("compare_cyrillic_case", '="Кот"="КОТ"'),
    ("compare_cyrillic_order", '="б">"А"'),
    ("compare_yo_order", '="яблоко">"ёж"'),
    ("compare_boolean_number", "=TRUE>1"),
    ("compare_boolean_text", '=TRUE>"z"'),
    ("compare_text_number_equal", '="1"=1'),
    ("compare_not_equal_case", '="a"<>"A"'),
    ("compare_fraction_sum", "=0.1+0.2=0.3"),
    ("compare_empty_zero", "=" + D + "D1=0"),
    ("compare_empty_text", "=" + D + 'D1=""'),
    ("compare_empty_false", "=" + D + "D1=FALSE"),
    ("compare_empty_less", "=" + D + "D1<1"),
    ("compare_less_equal", "=2<=2"),
    ("compare_greater_equal", '="b">="B"'),
    ("reference_empty_cell", "=" + D + "D1"),
    ("reference_text_cell", "=" + D + "A2"),
    ("reference_boolean_cell", "=" + D + "C3"),
    ("reference_quoted_sheet", "='" + DATA + "'!B2*2"),
    ("reference_absolute", "=" + D + "$B$2*2"),
    ("reference_error_cell", "=" + D + "Q1"),
    ("reference_sheet_with_blank", "='" + OTHER + "'!A1+1"),
    # A reference alone gives the cell's value of any kind; an error read in arithmetic or a
    # total makes the formula that error.
    ("reference_formula_text", "=" + D + "Q4"),
    ("reference_formula_text_joined", "=" + D + 'Q4&"!"'),
    ("reference_absolute_text", "=" + D + "$A$2"),
    ("reference_parenthesized_text", "=(" + D + "A2)"),
    ("reference_quoted_sheet_text", "='" + DATA + "'!A2"),
    ("reference_held_error", "=" + D + "Q3"),
    ("held_error_plus", "=" + D + "Q3+1"),
    ("error_cell_plus", "=" + D + "Q1+1"),
    ("error_cell_times_zero", "=" + D + "Q1*0"),
    ("error_cells_first_wins", "=" + D + "Q2+" + D + "Q1"),
    ("sum_error_cell_and_range", "=SUM(" + D + "B1:B3," + D + "Q1)"),
    ("sum_held_error_in_range", "=SUM(" + D + "Q3:Q4)"),
    ("average_error_in_range", "=AVERAGE(" + D + "Q1:Q2)"),
    ("max_error_in_range", "=MAX(" + D + "P1:Q1)"),
    ("sumif_error_in_matched_value", "=SUMIF(" + D + 'S1:S2,"<2",' + D + "Q1:Q2)"),
    ("sumif_error_in_unmatched_value", "=SUMIF(" + D + 'S1:S2,">5",' + D + "Q1:Q2)"),
    ("count_error_in_range", "=COUNT(" + D + "Q1:Q4)"),
    ("iferror_error_cell_plus", "=IFERROR(" + D + 'Q1+1,"x")'),
    ("iserror_error_cell", "=ISERROR(" + D + "Q1)"),
    ("iserror_held_error", "=ISERROR(" + D + "Q3)"),
    ("sum_sheet_with_blank", "=SUM('" + OTHER + "'!A1:A2)"),

    # Maths.
    ("sum_range", "=SUM(" + D + "B1:B10)"),
    ("sum_arguments", "=SUM(" + D + "B1," + D + "B2:B3,10)"),
    ("sum_quoted_range", "=SUM('" + DATA + "'!B1:B3)"),
    ("sum_both_ends_qualified", "=SUM(" + D + "B1:" + D + "B3)"),
    # A range chained with ":" spans its parts; a part without a sheet is on the first part's.
    ("sum_range_chain", "=SUM(" + D + "A1:B2:A3)"),
    ("sum_skips_text_and_booleans", "=SUM(" + D + "C1:C10)"),
    ("sum_skips_text", "=SUM(" + D + "C1:C2)"),
    ("sum_direct_text_number", '=SUM("5",1)'),
    ("sum_direct_text_and_boolean", '=SUM("5",TRUE,1)'),
    ("sum_direct_word", '=SUM("x",1)'),
    ("sum_whole_column", "=SUM(" + D + "S:S)"),
    ("sum_whole_row", "=SUM(" + D + "5:5)"),
    ("sum_error_in_range", "=SUM(" + D + "Q1:Q2)"),
    ("sum_array_constant", "=SUM({1,2,3})"),
    ("average_range", "=AVERAGE(" + D + "B1:B10)"),
    ("average_mixed_kinds", "=AVERAGE(" + D + "C1:C10)"),
    ("average_empty_range", "=AVERAGE(" + D + "D1:D5)"),
    ("min_range", "=MIN(" + D + "B1:B10)"),
    ("max_range", "=MAX(" + D + "B1:B10)"),
    ("max_with_number", "=MAX(" + D + "B1:B10,1000)"),
    ("max_empty_range", "=MAX(" + D + "D1:D5)"),
    ("min_mixed_kinds", "=MIN(" + D + "C1:C10)"),
    ("count_mixed_kinds", "=COUNT(" + D + "C1:C10)"),
    ("count_skips_text", "=COUNT(" + D + "C1:C2)"),
    ("count_direct_arguments", '=COUNT(1,"2","x",TRUE)'),
    ("counta_mixed_kinds", "=COUNTA(" + D + "C1:C10)"),
    ("counta_direct_arguments", '=COUNTA(1,"",FALSE)'),
    ("countblank_mixed_kinds", "=COUNTBLANK(" + D + "C1:C10)"),
    ("product_range", "=PRODUCT(" + D + "B1:B5)"),
    ("product_empty_range", "=PRODUCT(" + D + "D1:D3)"),
    ("round_half_up", "=ROUND(2.5,0)"),
    ("round_half_negative", "=ROUND(-2.5,0)"),
    ("round_minus_half", "=ROUND(-0.5,0)"),
    ("round_1_005", "=ROUND(1.005,2)"),
    ("round_2_675", "=ROUND(2.675,2)"),
    ("round_0_125", "=ROUND(0.125,2)"),
    ("round_negative_digits", "=ROUND(1234.5678,-2)"),
    ("round_negative_digits_negative", "=ROUND(-1250,-2)"),
    ("round_fraction_digits", "=ROUND(3.14159,3)"),
    ("round_tens", "=ROUND(15,-1)"),
    ("round_fractional_digits_argument", "=ROUND(2.567,1.9)"),
    ("roundup_positive", "=ROUNDUP(3.2,0)"),
    ("roundup_negative", "=ROUNDUP(-3.2,0)"),
    ("roundup_hundreds", "=ROUNDUP(31415.92654,-2)"),
    ("roundup_float_noise", "=ROUNDUP(0.1+0.2,1)"),
    ("roundup_exact", "=ROUNDUP(2.5,1)"),
    ("rounddown_positive", "=ROUNDDOWN(3.7,0)"),
    ("rounddown_negative", "=ROUNDDOWN(-3.7,0)"),
    ("rounddown_hundreds", "=ROUNDDOWN(1234.5,-2)"),
    ("int_positive", "=INT(2.5)"),
    ("int_negative", "=INT(-2.5)"),
    ("int_negative_whole", "=INT(-3)"),
    ("trunc_negative", "=TRUNC(-2.5)"),
    ("trunc_digits", "=TRUNC(3.14159,2)"),
    ("trunc_negative_digits", "=TRUNC(-1234.5,-2)"),
    ("abs_negative", "=ABS(-3)"),
    ("sign_negative", "=SIGN(-0.5)"),
    ("sign_zero", "=SIGN(0)"),
    ("sign_positive", "=SIGN(7)"),
    ("mod_positive", "=MOD(7,3)"),
    ("mod_negative_dividend", "=MOD(-7,3)"),
    ("mod_negative_divisor", "=MOD(7,-3)"),
    ("mod_both_negative", "=MOD(-7,-3)"),
    ("mod_fraction", "=MOD(5.5,2)"),
    ("mod_by_zero", "=MOD(5,0)"),
    ("power_function", "=POWER(2,10)"),
    ("power_fraction_of_negative", "=POWER(-8,1/3)"),
    ("power_zero_zero", "=POWER(0,0)"),
    ("power_root", "=POWER(2,0.5)"),
    ("sqrt_positive", "=SQRT(16)"),
    ("sqrt_negative", "=SQRT(-1)"),
    ("exp_one", "=EXP(1)"),
    ("ln_of_exp", "=LN(EXP(2))"),
    ("ln_zero", "=LN(0)"),
    ("log_default_base", "=LOG(100)"),
    ("log_base_two", "=LOG(8,2)"),
    ("log_base_ten", "=LOG(1000,10)"),
    ("log_negative", "=LOG(-1)"),
    ("log_base_one", "=LOG(5,1)"),
    ("log10_fraction", "=LOG10(0.001)"),
    ("pi", "=PI()"),
    ("sin_sixth", "=SIN(PI()/6)"),
    ("sin_quarter", "=SIN(PI()/4)"),
    ("cos_zero", "=COS(0)"),
    ("tan_quarter", "=TAN(PI()/4)"),
    ("sumproduct_two_ranges", "=SUMPRODUCT(" + D + "B1:B3," + D + "B4:B6)"),
    ("sumproduct_one_range", "=SUMPRODUCT(" + D + "B1:B10)"),
    ("sumproduct_text_cells", "=SUMPRODUCT(" + D + "C1:C4," + D + "B1:B4)"),
    ("sumproduct_size_mismatch", "=SUMPRODUCT(" + D + "B1:B3," + D + "B1:B4)"),
    ("sumproduct_condition", "=SUMPRODUCT((" + D + "B1:B10>2)*" + D + "B1:B10)"),
    ("sumproduct_two_conditions",
     "=SUMPRODUCT((" + D + "J2:J7>4)*(" + D + 'K2:K7="A"))'),
    ("sumproduct_array_constants", "=SUMPRODUCT({1,2,3},{4,5,6})"),
]

# SUBTOTAL with every function number over 1, 2, 3, 4, 5, -1.5. No row is hidden, so 101-111
# give what 1-11 give.
for number in list(range(1, 12)) + list(range(101, 112)):
    CASES.append(("subtotal_%d" % number, "=SUBTOTAL(%d,%sB1:B6)" % (number, D)))

CASES += [
    ("subtotal_counta_mixed", "=SUBTOTAL(3," + D + "C1:C10)"),
    ("subtotal_skips_subtotal", "=SUBTOTAL(9," + D + "S1:S4)"),
    ("subtotal_109_skips_subtotal", "=SUBTOTAL(109," + D + "S1:S4)"),
    ("sum_counts_subtotal", "=SUM(" + D + "S1:S4)"),
    ("subtotal_unknown_function", "=SUBTOTAL(12," + D + "B1:B6)"),

    # Logic.
    ("if_comparison", "=IF(1>2,0,1)"),
    ("if_boolean_cell", "=IF(" + D + 'C3,"да","нет")'),
    ("if_text_condition", '=IF("x",1,2)'),
    ("if_true_text_condition", '=IF("TRUE",1,2)'),
    ("if_empty_cell_condition", "=IF(" + D + "D1,1,2)"),
    ("if_number_condition", '=IF(2,"a","b")'),
    ("if_missing_else", '=IF(1>2,"да")'),
    ("if_text_result", "=IF(" + D + 'B1>0,"да","нет")'),
    ("if_error_condition", "=IF(1/0,1,2)"),
    ("if_error_in_untaken_branch", "=IF(TRUE,1,1/0)"),
    ("iferror_error", '=IFERROR(1/0,"ошибка")'),
    ("iferror_value", '=IFERROR(5,"x")'),
    ("iferror_na_cell", "=IFERROR(" + D + 'Q2,"нет")'),
    ("ifna_na", '=_xlfn.IFNA(NA(),"нет")'),
    ("ifna_other_error", '=_xlfn.IFNA(1/0,"x")'),
    ("ifna_lookup", '=_xlfn.IFNA(VLOOKUP("нет",' + D + "I2:K7,2,FALSE),0)"),
    ("and_true", "=AND(1,TRUE)"),
    ("and_false", "=AND(1,0)"),
    ("and_direct_text", '=AND(TRUE,"x")'),
    ("and_range_mixed", "=AND(" + D + "C1:C10)"),
    ("and_range_of_booleans", "=AND(" + D + "C3:C4)"),
    ("and_empty_range", "=AND(" + D + "D1:D3)"),
    ("or_false", "=OR(0,FALSE)"),
    ("or_cell", "=OR(" + D + "C4,1)"),
    ("or_range_mixed", "=OR(" + D + "C1:C10)"),
    ("not_zero", "=NOT(0)"),
    ("not_text", '=NOT("x")'),
    ("not_empty_cell", "=NOT(" + D + "D1)"),
    ("xor_two_true", "=_xlfn.XOR(TRUE,TRUE)"),
    ("xor_three", "=_xlfn.XOR(TRUE,FALSE,TRUE)"),
    ("xor_numbers", "=_xlfn.XOR(1,0,1,1)"),
    ("true_function", "=TRUE()"),
    ("false_function", "=FALSE()"),

    # Criteria.
    ("countif_greater", "=COUNTIF(" + D + 'B1:B10,">4")'),
    ("countif_greater_equal", "=COUNTIF(" + D + 'B1:B10,">=4")'),
    ("countif_less_zero", "=COUNTIF(" + D + 'B1:B10,"<0")'),
    ("countif_number", "=COUNTIF(" + D + "B1:B10,4)"),
    ("countif_number_text", "=COUNTIF(" + D + 'B1:B10,"4")'),
    ("countif_equal_fraction", "=COUNTIF(" + D + 'B1:B10,"=2.5")'),
    ("countif_not_equal_number", "=COUNTIF(" + D + 'B1:B10,"<>0")'),
    ("countif_text_case", "=COUNTIF(" + D + 'A1:A10,"кот")'),
    ("countif_not_equal_text", "=COUNTIF(" + D + 'C1:C10,"<>x")'),
    ("countif_star", "=COUNTIF(" + D + 'A1:A10,"к*")'),
    ("countif_question", "=COUNTIF(" + D + 'A1:A10,"?от")'),
    ("countif_escaped_star_alone", "=COUNTIF(" + D + 'A1:A10,"~*")'),
    ("countif_escaped_star_prefix", "=COUNTIF(" + D + 'A1:A10,"~*звезда")'),
    ("countif_any_text", "=COUNTIF(" + D + 'A1:A10,"*")'),
    ("countif_any_text_mixed", "=COUNTIF(" + D + 'C1:C10,"*")'),
    ("countif_empty_text", "=COUNTIF(" + D + 'C1:C10,"")'),
    ("countif_equals_nothing", "=COUNTIF(" + D + 'C1:C10,"=")'),
    ("countif_number_matches_text", "=COUNTIF(" + D + "C1:C10,5)"),
    ("countif_boolean", "=COUNTIF(" + D + "C1:C10,TRUE)"),
    ("countif_text_greater", "=COUNTIF(" + D + 'A1:A10,">к")'),
    ("countif_latin_star", "=COUNTIF(" + D + 'A1:A10,"apple*")'),
    ("countif_star_inside", "=COUNTIF(" + D + 'A1:A10,"*о*")'),
    ("countif_not_empty", "=COUNTIF(" + D + 'C1:C10,"<>")'),
    ("countif_equals_text", "=COUNTIF(" + D + 'A1:A10,"=кот")'),
    ("countif_whole_column", "=COUNTIF(" + D + 'A:A,"к*")'),
    ("sumif_whole_columns", "=SUMIF(" + D + 'A:A,"?от",' + D + "B:B)"),
    ("countif_criterion_from_cell", "=COUNTIF(" + D + 'B1:B10,">"&' + D + "B3)"),
    ("countif_mixed_greater", "=COUNTIF(" + D + 'C1:C10,">0")'),
    ("sumif_greater", "=SUMIF(" + D + 'B1:B10,">2")'),
    ("sumif_star_other_range", "=SUMIF(" + D + 'A1:A10,"к*",' + D + "B1:B10)"),
    ("sumif_question_other_range", "=SUMIF(" + D + 'A1:A10,"?от",' + D + "B1:B10)"),
    ("sumif_no_match", "=SUMIF(" + D + 'A1:A10,"нет",' + D + "B1:B10)"),
    ("sumifs_two_criteria",
     "=SUMIFS(" + D + "B1:B10," + D + 'A1:A10,"к*",' + D + 'B1:B10,">1")'),
    ("countifs_two_criteria", "=COUNTIFS(" + D + 'A1:A10,"к*",' + D + 'B1:B10,"<50")'),
    ("countifs_one_criterion", "=COUNTIFS(" + D + 'I2:I7,"<>банан")'),
    ("averageif_positive", "=AVERAGEIF(" + D + 'B1:B10,">0")'),
    ("averageif_other_range", "=AVERAGEIF(" + D + 'A1:A10,"к?т",' + D + "B1:B10)"),
    ("averageif_no_match", "=AVERAGEIF(" + D + 'A1:A10,"нет*",' + D + "B1:B10)"),
    ("averageifs_two_criteria",
     "=AVERAGEIFS(" + D + "B1:B10," + D + 'A1:A10,"<>x",' + D + 'B1:B10,"<10")'),

    # Lookup.
    ("vlookup_exact", "=VLOOKUP(30," + D + "E2:G7,2,FALSE)"),
    ("vlookup_sorted", "=VLOOKUP(35," + D + "E2:G7,2,TRUE)"),
    ("vlookup_default_sorted", "=VLOOKUP(35," + D + "E2:G7,3)"),
    ("vlookup_below_first", "=VLOOKUP(5," + D + "E2:G7,2,TRUE)"),
    ("vlookup_above_last", "=VLOOKUP(1000," + D + "E2:G7,2)"),
    ("vlookup_exact_missing", "=VLOOKUP(35," + D + "E2:G7,2,FALSE)"),
    ("vlookup_exact_zero_flag", "=VLOOKUP(40," + D + "E2:G7,3,0)"),
    ("vlookup_column_too_far", "=VLOOKUP(30," + D + "E2:G7,4,FALSE)"),
    ("vlookup_column_zero", "=VLOOKUP(30," + D + "E2:G7,0,FALSE)"),
    ("vlookup_whole_columns", "=VLOOKUP(40," + D + "E:G,2,FALSE)"),
    ("vlookup_text_case", "=VLOOKUP(\"яблоко\"," + D + "I2:K7,2,FALSE)"),
    ("vlookup_text_wildcard", "=VLOOKUP(\"г*\"," + D + "I2:K7,2,FALSE)"),
    ("vlookup_text_question", "=VLOOKUP(\"ки??\"," + D + "I2:K7,3,FALSE)"),
    ("vlookup_text_versus_number", "=VLOOKUP(\"30\"," + D + "E2:G7,2,FALSE)"),
    ("hlookup_exact", "=HLOOKUP(20," + D + "B20:G22,2,FALSE)"),
    ("hlookup_sorted", "=HLOOKUP(25," + D + "B20:G22,3,TRUE)"),
    ("hlookup_missing", "=HLOOKUP(25," + D + "B20:G22,2,FALSE)"),
    ("hlookup_row_too_far", "=HLOOKUP(20," + D + "B20:G22,4,FALSE)"),
    ("index_row_column", "=INDEX(" + D + "E2:G7,3,2)"),
    ("index_number_column", "=INDEX(" + D + "E2:G7,2,3)"),
    ("index_column_only_range", "=INDEX(" + D + "E2:E7,4)"),
    ("index_row_only_range", "=INDEX(" + D + "B20:G20,3)"),
    ("index_row_out_of_range", "=INDEX(" + D + "E2:G7,7,1)"),
    ("index_array_constant", "=INDEX({1,2;3,4},2,1)"),
    ("index_in_sum", "=SUM(INDEX(" + D + "E2:G7,1,1):INDEX(" + D + "E2:G7,3,1))"),
    ("match_exact", "=MATCH(40," + D + "E2:E7,0)"),
    ("match_sorted", "=MATCH(45," + D + "E2:E7,1)"),
    ("match_default_sorted", "=MATCH(45," + D + "E2:E7)"),
    ("match_descending", "=MATCH(45," + D + "M2:M7,-1)"),
    ("match_descending_exact_hit", "=MATCH(40," + D + "M2:M7,-1)"),
    ("match_descending_above_first", "=MATCH(100," + D + "M2:M7,-1)"),
    ("match_below_first", "=MATCH(5," + D + "E2:E7,1)"),
    ("match_exact_missing", "=MATCH(45," + D + "E2:E7,0)"),
    ("match_text_case", "=MATCH(\"ГРУША\"," + D + "I2:I7,0)"),
    ("match_text_wildcard", "=MATCH(\"*ан*\"," + D + "I2:I7,0)"),
    ("match_whole_column", "=MATCH(\"лимон\"," + D + "I:I,0)"),
    ("match_array_constant", "=MATCH(2,{1,2,3},0)"),
    ("choose_second", '=CHOOSE(2,"а","б","в")'),
    ("choose_out_of_range", '=CHOOSE(4,"а","б")'),
    ("choose_fraction_index", '=CHOOSE(1.9,"а","б")'),
    ("choose_cells", "=CHOOSE(2," + D + "B1," + D + "B2)"),
    ("choose_ranges_in_sum", "=SUM(CHOOSE(2," + D + "B1:B2," + D + "B3:B4))"),

    # Text.
    ("len_cyrillic", '=LEN("Привет")'),
    ("len_cell_with_yo", "=LEN(" + D + "A10)"),
    ("len_number", "=LEN(123.5)"),
    ("len_empty_cell", "=LEN(" + D + "D1)"),
    ("len_boolean", "=LEN(TRUE)"),
    ("left_three", '=LEFT("Привет",3)'),
    ("left_default", '=LEFT("Привет")'),
    ("left_too_many", '=LEFT("abc",10)'),
    ("left_negative", '=LEFT("abc",-1)'),
    ("left_number", "=LEFT(12345,2)"),
    ("right_two", '=RIGHT("Привет",2)'),
    ("right_cell", "=RIGHT(" + D + "A25,3)"),
    ("mid_word", '=MID("Привет мир",8,3)'),
    ("mid_past_end", '=MID("абв",5,2)'),
    ("mid_start_zero", '=MID("абв",0,1)'),
    ("upper_cyrillic", '=UPPER("привет ёж")'),
    ("lower_mixed", '=LOWER("ПРИВЕТ Ёж World")'),
    ("trim_cell", "=TRIM(" + D + "A24)"),
    ("trim_length", "=LEN(TRIM(" + D + "A24))"),
    ("substitute_all", '=SUBSTITUTE("кот и кот","кот","пёс")'),
    ("substitute_second", '=SUBSTITUTE("кот и кот","кот","пёс",2)'),
    ("substitute_to_empty", '=SUBSTITUTE("aaa","a","")'),
    ("substitute_case_sensitive", '=SUBSTITUTE("Кот","кот","x")'),
    ("substitute_instance_missing", '=SUBSTITUTE("кот","кот","x",2)'),
    ("find_lower", '=FIND("т","Привет")'),
    ("find_case_sensitive", '=FIND("Т","Привет")'),
    ("find_start", '=FIND("е","телефон",3)'),
    ("find_star_literal", '=FIND("*","a*b")'),
    ("find_empty_needle", '=FIND("","abc")'),
    ("find_start_past_end", '=FIND("a","abc",5)'),
    ("search_case_insensitive", '=SEARCH("Т","Привет")'),
    ("search_question", '=SEARCH("р?в","Привет")'),
    ("search_star", '=SEARCH("в*т","Привет")'),
    ("search_escaped_star", '=SEARCH("~*","a*b")'),
    ("search_missing", '=SEARCH("x","abc")'),
    ("search_start", '=SEARCH("A","banana",3)'),
    ("rept_three", '=REPT("ab",3)'),
    ("rept_zero", '=REPT("я",0)'),
    ("rept_negative", '=REPT("x",-1)'),
    ("value_fraction", '=VALUE("123.5")'),
    ("value_blanks", '=VALUE(" 42 ")'),
    ("value_exponent", '=VALUE("1e3")'),
    ("value_percent", '=VALUE("50%")'),
    ("value_word", '=VALUE("abc")'),
    ("value_number_cell", "=VALUE(" + D + "C2)"),
    ("exact_case", '=EXACT("Кот","кот")'),
    ("exact_same", '=EXACT("кот","кот")'),
    ("exact_number_text", '=EXACT(1,"1")'),
    ("concatenate_texts", '=CONCATENATE("Привет",", ","мир")'),
    ("concatenate_kinds", '=CONCATENATE(1,TRUE,"x")'),
    ("concatenate_cell_number", "=CONCATENATE(" + D + 'B9,"")'),
    ("concat_range", "=_xlfn.CONCAT(" + D + "A1:A3)"),
    ("concat_range_with_empty", "=_xlfn.CONCAT(" + D + "C4:C6)"),
    ("concat_values", '=_xlfn.CONCAT("a",1,"б")'),

    # Dates.
    ("date_plain", "=DATE(2024,1,31)"),
    ("date_day_overflow", "=DATE(2024,2,30)"),
    ("date_month_overflow", "=DATE(2023,13,1)"),
    ("date_month_zero", "=DATE(2024,0,1)"),
    ("date_day_zero", "=DATE(2024,1,0)"),
    ("date_negative_month", "=DATE(2024,-1,15)"),
    ("date_two_digit_year", "=DATE(99,1,1)"),
    ("date_first_serial", "=DATE(1900,1,1)"),
    ("date_leap_day_1900", "=DATE(1900,2,29)"),
    ("date_march_1900", "=DATE(1900,3,1)"),
    ("date_leap_2024", "=DATE(2024,2,29)"),
    ("date_negative_year", "=DATE(-1,1,1)"),
    ("year_serial", "=YEAR(" + D + "O1)"),
    ("month_serial", "=MONTH(" + D + "O1)"),
    ("day_serial", "=DAY(" + D + "O1)"),
    ("year_serial_60", "=YEAR(" + D + "O2)"),
    ("month_serial_60", "=MONTH(" + D + "O2)"),
    ("day_serial_60", "=DAY(" + D + "O2)"),
    ("month_serial_61", "=MONTH(" + D + "O3)"),
    ("day_serial_61", "=DAY(" + D + "O3)"),
    ("day_serial_59", "=DAY(" + D + "O6)"),
    ("day_serial_1", "=DAY(" + D + "O4)"),
    ("year_2000", "=YEAR(" + D + "O5)"),
    ("day_of_date", "=DAY(DATE(2024,3,0))"),
    ("weekday_default", "=WEEKDAY(" + D + "O1)"),
    ("weekday_type_1", "=WEEKDAY(" + D + "O1,1)"),
    ("weekday_type_2", "=WEEKDAY(" + D + "O1,2)"),
    ("weekday_type_3", "=WEEKDAY(" + D + "O1,3)"),
    ("weekday_sunday_type_2", "=WEEKDAY(DATE(2024,3,17),2)"),
    ("weekday_sunday_type_3", "=WEEKDAY(DATE(2024,3,17),3)"),
    ("weekday_serial_1", "=WEEKDAY(" + D + "O4)"),
    ("weekday_serial_60", "=WEEKDAY(" + D + "O2)"),
    ("weekday_serial_61", "=WEEKDAY(" + D + "O3)"),
    ("weekday_bad_type", "=WEEKDAY(" + D + "O1,4)"),
    ("year_of_fraction", "=YEAR(45000.75)"),
    ("date_difference", "=DATE(2024,3,1)-DATE(2024,2,1)"),
    ("today_after_2009", "=TODAY()>40000"),
    ("now_not_before_today", "=NOW()>=TODAY()"),
    ("today_is_whole", "=TODAY()=INT(TODAY())"),

    # Information.
    ("isblank_empty", "=ISBLANK(" + D + "D1)"),
    ("isblank_text_cell", "=ISBLANK(" + D + "C2)"),
    ("isblank_empty_text", '=ISBLANK("")'),
    ("isnumber_number_cell", "=ISNUMBER(" + D + "C1)"),
    ("isnumber_text_number_cell", "=ISNUMBER(" + D + "C2)"),
    ("isnumber_text_literal", '=ISNUMBER("5")'),
    ("isnumber_boolean_cell", "=ISNUMBER(" + D + "C3)"),
    ("istext_text_cell", "=ISTEXT(" + D + "C2)"),
    ("istext_boolean_cell", "=ISTEXT(" + D + "C3)"),
    ("istext_empty_cell", "=ISTEXT(" + D + "D1)"),
    ("iserror_division", "=ISERROR(1/0)"),
    ("iserror_na_cell", "=ISERROR(" + D + "Q2)"),
    ("iserror_number", "=ISERROR(1)"),
    ("iserror_literal", "=ISERROR(#VALUE!)"),
    ("isna_na", "=ISNA(NA())"),
    ("isna_division", "=ISNA(1/0)"),
    ("isna_failed_match", "=ISNA(MATCH(45," + D + "E2:E7,0))"),
    ("na_function", "=NA()"),

    # Errors.
    ("error_division_by_zero", "=1/0"),
    ("error_division_by_empty", "=1/" + D + "D1"),
    ("error_text_arithmetic", '="a"+1'),
    ("error_propagates", "=1+NA()"),
    ("error_first_wins", "=NA()+1/0"),
    ("error_unknown_function", "=FOO(1)"),
    ("error_unknown_name", "=nosuchname+1"),
    ("error_unknown_function_guarded", "=IFERROR(FOO(1),\"нет\")"),
]


# Functions of the wider library, family by family. Newer functions carry the _xlfn. prefix that
# the file format wants.
def X(name):
    return "_xlfn." + name


B = D + "B1:B10"
B6 = D + "B1:B6"
FLOWS = D + "U1:U5"
FLOW_DATES = D + "V1:V5"
HOLIDAYS = D + "W1:W2"

CASES += [
    # References and their sizes.
    ("row_of_cell", "=ROW(" + D + "C5)"),
    ("row_of_range", "=ROW(" + D + "C5:C9)"),
    ("row_own", "=ROW()"),
    ("column_of_cell", "=COLUMN(" + D + "D2)"),
    ("column_own", "=COLUMN()"),
    ("rows_of_range", "=ROWS(" + D + "A1:C7)"),
    ("rows_of_array", "=ROWS({1,2;3,4;5,6})"),
    ("columns_of_range", "=COLUMNS(" + D + "A1:C7)"),
    ("columns_of_array", "=COLUMNS({1,2,3})"),
    ("rows_of_number", "=ROWS(5)"),
    ("sum_rows_in_sumproduct", "=SUMPRODUCT(ROW(" + D + "A1:A4))"),

    # Trigonometry and angles.
    ("sin_half_pi", "=SIN(PI()/2)"),
    ("sin_negative", "=SIN(-1)"),
    ("cos_zero_again", "=COS(0)"),
    ("cos_pi", "=COS(PI())"),
    ("tan_quarter_again", "=TAN(PI()/4)"),
    ("asin_half", "=ASIN(0.5)"),
    ("asin_out_of_range", "=ASIN(2)"),
    ("acos_minus_one", "=ACOS(-1)"),
    ("acos_out_of_range", "=ACOS(1.5)"),
    ("atan_one", "=ATAN(1)"),
    ("atan2_quadrant", "=ATAN2(-1,-1)"),
    ("atan2_origin", "=ATAN2(0,0)"),
    ("sinh_one", "=SINH(1)"),
    ("cosh_one", "=COSH(1)"),
    ("tanh_half", "=TANH(0.5)"),
    ("asinh_two", "=ASINH(2)"),
    ("acosh_two", "=ACOSH(2)"),
    ("acosh_below_one", "=ACOSH(0.5)"),
    ("atanh_half", "=ATANH(0.5)"),
    ("atanh_one", "=ATANH(1)"),
    ("cot_one", "=" + X("COT") + "(1)"),
    ("cot_zero", "=" + X("COT") + "(0)"),
    ("coth_two", "=" + X("COTH") + "(2)"),
    ("csc_one", "=" + X("CSC") + "(1)"),
    ("csch_one", "=" + X("CSCH") + "(1)"),
    ("sec_one", "=" + X("SEC") + "(1)"),
    ("sech_one", "=" + X("SECH") + "(1)"),
    ("acot_two", "=" + X("ACOT") + "(2)"),
    ("acoth_two", "=" + X("ACOTH") + "(2)"),
    ("acoth_inside", "=" + X("ACOTH") + "(0.5)"),
    ("radians_180", "=RADIANS(180)"),
    ("degrees_pi", "=DEGREES(PI())"),
    ("degrees_text", '=DEGREES("x")'),

    # Rounding to multiples.
    ("ceiling_plain", "=CEILING(2.5,1)"),
    ("ceiling_fraction_step", "=CEILING(0.234,0.01)"),
    ("ceiling_negative_both", "=CEILING(-2.5,-2)"),
    ("ceiling_negative_number", "=CEILING(-2.5,2)"),
    ("ceiling_signs_differ", "=CEILING(2.5,-2)"),
    ("ceiling_zero_step", "=CEILING(2.5,0)"),
    ("floor_plain", "=FLOOR(3.7,2)"),
    ("floor_negative_both", "=FLOOR(-2.5,-2)"),
    ("floor_negative_number", "=FLOOR(-2.5,2)"),
    ("floor_signs_differ", "=FLOOR(2.5,-2)"),
    ("floor_zero_step", "=FLOOR(2.5,0)"),
    ("ceiling_math_default", "=" + X("CEILING.MATH") + "(4.2)"),
    ("ceiling_math_negative", "=" + X("CEILING.MATH") + "(-4.2,2)"),
    ("ceiling_math_negative_mode", "=" + X("CEILING.MATH") + "(-4.2,2,1)"),
    ("floor_math_default", "=" + X("FLOOR.MATH") + "(4.8)"),
    ("floor_math_negative", "=" + X("FLOOR.MATH") + "(-4.2,2)"),
    ("floor_math_negative_mode", "=" + X("FLOOR.MATH") + "(-4.2,2,1)"),
    ("ceiling_precise_negative", "=" + X("CEILING.PRECISE") + "(-4.2,2)"),
    ("ceiling_precise_negative_step", "=" + X("CEILING.PRECISE") + "(4.2,-2)"),
    ("floor_precise_negative", "=" + X("FLOOR.PRECISE") + "(-4.2,2)"),
    ("iso_ceiling", "=ISO.CEILING(4.2,-2)"),
    ("mround_plain", "=MROUND(10,3)"),
    ("mround_half", "=MROUND(7.5,5)"),
    ("mround_negative", "=MROUND(-10,-3)"),
    ("mround_signs_differ", "=MROUND(10,-3)"),
    ("mround_fraction", "=MROUND(1.3,0.2)"),
    ("even_up", "=EVEN(1.5)"),
    ("even_negative", "=EVEN(-1)"),
    ("odd_up", "=ODD(2)"),
    ("odd_negative", "=ODD(-1.5)"),
    ("odd_zero", "=ODD(0)"),

    # The rest of maths.
    ("sumsq_range", "=SUMSQ(" + B6 + ")"),
    ("sumsq_numbers", "=SUMSQ(3,4)"),
    ("sumx2my2", "=SUMX2MY2({2,3,9},{6,5,11})"),
    ("sumx2py2", "=SUMX2PY2({2,3,9},{6,5,11})"),
    ("sumxmy2", "=SUMXMY2({2,3,9},{6,5,11})"),
    ("sumxmy2_sizes_differ", "=SUMXMY2({2,3},{6,5,11})"),
    ("product_range_again", "=PRODUCT(" + D + "B1:B5)"),
    ("fact_five", "=FACT(5)"),
    ("fact_fraction", "=FACT(5.9)"),
    ("fact_zero", "=FACT(0)"),
    ("fact_negative", "=FACT(-1)"),
    ("factdouble_seven", "=FACTDOUBLE(7)"),
    ("combin_plain", "=COMBIN(8,2)"),
    ("combin_too_many", "=COMBIN(2,3)"),
    ("combina_plain", "=" + X("COMBINA") + "(4,3)"),
    ("permut_plain", "=PERMUT(10,3)"),
    ("permutationa_plain", "=" + X("PERMUTATIONA") + "(3,2)"),
    ("gcd_numbers", "=GCD(24,36,60)"),
    ("gcd_zero", "=GCD(0,5)"),
    ("gcd_negative", "=GCD(-4,6)"),
    ("lcm_numbers", "=LCM(4,6,10)"),
    ("lcm_zero", "=LCM(0,5)"),
    ("quotient_plain", "=QUOTIENT(7,2)"),
    ("quotient_negative", "=QUOTIENT(-7,2)"),
    ("quotient_zero", "=QUOTIENT(1,0)"),
    ("sign_negative_again", "=SIGN(-3)"),
    ("trunc_digits_again", "=TRUNC(-8.679,2)"),
    ("sqrtpi_two", "=SQRTPI(2)"),
    ("multinomial_plain", "=MULTINOMIAL(2,3,4)"),
    ("seriessum_plain", "=SERIESSUM(2,1,1,{1,2,3})"),
    ("base_binary", "=" + X("BASE") + "(10,2)"),
    ("base_padded", "=" + X("BASE") + "(255,16,4)"),
    ("base_bad_radix", "=" + X("BASE") + "(10,1)"),
    ("decimal_hex", '=' + X("DECIMAL") + '("FF",16)'),
    ("decimal_bad_digit", '=' + X("DECIMAL") + '("12",2)'),
    ("roman_plain", "=ROMAN(1999)"),
    ("roman_zero", "=ROMAN(0)"),
    ("roman_too_big", "=ROMAN(4000)"),
    ("arabic_plain", '=' + X("ARABIC") + '("MCMXCIX")'),
    ("arabic_lower", '=' + X("ARABIC") + '("xiv")'),
    ("arabic_bad", '=' + X("ARABIC") + '("ABC")'),
    ("rand_in_range", "=AND(RAND()>=0,RAND()<1)"),
    ("randbetween_in_range", "=AND(RANDBETWEEN(3,5)>=3,RANDBETWEEN(3,5)<=5)"),

    # Matrices.
    ("mmult_first", "=INDEX(MMULT({1,2;3,4},{5,6;7,8}),1,1)"),
    ("mmult_corner", "=INDEX(MMULT({1,2;3,4},{5,6;7,8}),2,2)"),
    ("mmult_range", "=INDEX(MMULT(" + D + "X1:Y2," + D + "X1:Y2),2,1)"),
    ("mmult_sizes_differ", "=MMULT({1,2,3},{1,2})"),
    ("mdeterm_two", "=MDETERM({1,2;3,4})"),
    ("mdeterm_three", "=MDETERM(" + D + "X4:Z6)"),
    ("mdeterm_not_square", "=MDETERM({1,2,3;4,5,6})"),
    ("minverse_corner", "=INDEX(MINVERSE({1,2;3,4}),2,1)"),
    ("minverse_singular", "=MINVERSE({1,2;2,4})"),
    ("munit_sum", "=SUM(" + X("MUNIT") + "(3))"),
    ("transpose_index", "=INDEX(TRANSPOSE({1,2,3;4,5,6}),3,2)"),
    ("transpose_rows", "=ROWS(TRANSPOSE(" + D + "A1:C2))"),

    # Dates.
    ("edate_forward", "=EDATE(DATE(2024,1,31),1)"),
    ("edate_backward", "=EDATE(DATE(2024,3,31),-1)"),
    ("edate_years", "=EDATE(DATE(2023,5,15),24)"),
    ("edate_fraction", "=EDATE(DATE(2024,1,15),1.9)"),
    ("eomonth_plain", "=EOMONTH(DATE(2024,1,15),1)"),
    ("eomonth_zero", "=EOMONTH(DATE(2023,2,10),0)"),
    ("eomonth_negative", "=EOMONTH(DATE(2024,3,15),-2)"),
    ("workday_plain", "=WORKDAY(DATE(2024,3,1),10)"),
    ("workday_back", "=WORKDAY(DATE(2024,3,11),-5)"),
    ("workday_holidays", "=WORKDAY(DATE(2024,1,1),5," + HOLIDAYS + ")"),
    ("workday_intl_sunday", "=WORKDAY.INTL(DATE(2024,3,1),10,11)"),
    ("workday_intl_mask", '=WORKDAY.INTL(DATE(2024,3,1),10,"0000110")'),
    ("workday_intl_bad_mask", '=WORKDAY.INTL(DATE(2024,3,1),10,"1111111")'),
    ("networkdays_plain", "=NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31))"),
    ("networkdays_reversed", "=NETWORKDAYS(DATE(2024,1,31),DATE(2024,1,1))"),
    ("networkdays_holidays", "=NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31)," + HOLIDAYS + ")"),
    ("networkdays_intl_friday", "=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),7)"),
    ("networkdays_intl_mask", '=NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,31),"0000001")'),
    ("weekday_monday_first", "=WEEKDAY(DATE(2024,3,3),2)"),
    ("weekday_type_11", "=WEEKDAY(DATE(2024,3,3),11)"),
    ("weekday_type_16", "=WEEKDAY(DATE(2024,3,3),16)"),
    ("weeknum_sunday", "=WEEKNUM(DATE(2024,3,3))"),
    ("weeknum_monday", "=WEEKNUM(DATE(2024,3,3),2)"),
    ("weeknum_iso_type", "=WEEKNUM(DATE(2021,1,1),21)"),
    ("weeknum_bad_type", "=WEEKNUM(DATE(2024,3,3),5)"),
    ("isoweeknum_january", "=" + X("ISOWEEKNUM") + "(DATE(2021,1,3))"),
    ("isoweeknum_december", "=" + X("ISOWEEKNUM") + "(DATE(2024,12,30))"),
    ("datedif_years", '=DATEDIF(DATE(2000,5,20),DATE(2024,5,19),"Y")'),
    ("datedif_months", '=DATEDIF(DATE(2024,1,31),DATE(2024,3,1),"M")'),
    ("datedif_days", '=DATEDIF(DATE(2024,1,1),DATE(2024,3,1),"D")'),
    ("datedif_md", '=DATEDIF(DATE(2024,1,31),DATE(2024,3,1),"MD")'),
    ("datedif_ym", '=DATEDIF(DATE(2000,5,20),DATE(2024,3,19),"YM")'),
    ("datedif_yd", '=DATEDIF(DATE(2000,5,20),DATE(2024,3,19),"YD")'),
    ("datedif_reversed", '=DATEDIF(DATE(2024,1,2),DATE(2024,1,1),"D")'),
    ("datedif_bad_unit", '=DATEDIF(DATE(2024,1,1),DATE(2024,3,1),"W")'),
    ("days_plain", "=" + X("DAYS") + "(DATE(2024,3,1),DATE(2024,1,1))"),
    ("days_negative", "=" + X("DAYS") + "(DATE(2024,1,1),DATE(2024,3,1))"),
    ("days360_us", "=DAYS360(DATE(2024,1,31),DATE(2024,3,31))"),
    ("days360_european", "=DAYS360(DATE(2024,1,31),DATE(2024,3,31),TRUE)"),
    ("yearfrac_us", "=YEARFRAC(DATE(2024,1,31),DATE(2024,7,15))"),
    ("yearfrac_actual", "=YEARFRAC(DATE(2023,1,1),DATE(2024,7,1),1)"),
    ("yearfrac_actual_same_year", "=YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),1)"),
    ("yearfrac_actual_leap_span", "=YEARFRAC(DATE(2023,6,1),DATE(2024,3,1),1)"),
    ("yearfrac_360", "=YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),2)"),
    ("yearfrac_365", "=YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),3)"),
    ("yearfrac_european", "=YEARFRAC(DATE(2024,1,31),DATE(2024,7,31),4)"),
    ("yearfrac_reversed", "=YEARFRAC(DATE(2024,7,1),DATE(2024,1,1),3)"),
    ("yearfrac_bad_basis", "=YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),5)"),
    ("datevalue_iso", '=DATEVALUE("2024-03-15")'),
    ("datevalue_bad", '=DATEVALUE("кот")'),
    ("timevalue_plain", '=TIMEVALUE("14:30")'),
    ("timevalue_seconds", '=TIMEVALUE("06:15:30")'),
    ("time_plain", "=TIME(14,30,0)"),
    ("time_overflow", "=TIME(25,0,0)"),
    ("hour_of_time", "=HOUR(0.75)"),
    ("minute_of_time", "=MINUTE(TIME(10,42,0))"),
    ("second_of_time", "=SECOND(TIME(10,42,17))"),
    ("year_of_text_date", '=YEAR("2024-03-15")'),

    # Information.
    ("isodd_three", "=ISODD(3)"),
    ("isodd_fraction", "=ISODD(2.9)"),
    ("isodd_negative", "=ISODD(-3)"),
    ("iseven_zero", "=ISEVEN(0)"),
    ("iseven_cell", "=ISEVEN(" + D + "B2)"),
    ("iseven_text", '=ISEVEN("x")'),
    ("isodd_empty_cell", "=ISODD(" + D + "D1)"),
    ("isformula_formula", "=" + X("ISFORMULA") + "(" + D + "S4)"),
    ("isformula_value", "=" + X("ISFORMULA") + "(" + D + "S1)"),
    ("islogical_true", "=ISLOGICAL(TRUE)"),
    ("islogical_number", "=ISLOGICAL(1)"),
    ("isnontext_number", "=ISNONTEXT(1)"),
    ("isnontext_text", '=ISNONTEXT("a")'),
    ("iserr_na", "=ISERR(NA())"),
    ("iserr_div", "=ISERR(1/0)"),
    ("isref_reference", "=ISREF(" + D + "A1)"),
    ("isref_number", "=ISREF(1)"),
    ("n_number", "=N(5)"),
    ("n_true", "=N(TRUE)"),
    ("n_text", '=N("7")'),
    ("n_text_cell", "=N(" + D + "A1)"),
    ("n_error", "=N(1/0)"),
    ("t_text", '=T("abc")'),
    ("t_number", "=T(5)"),
    ("t_cell", "=T(" + D + "A2)"),
    ("type_number", "=TYPE(1)"),
    ("type_text", '=TYPE("a")'),
    ("type_boolean", "=TYPE(TRUE)"),
    ("type_error", "=TYPE(1/0)"),
    ("type_array", "=TYPE({1,2})"),
    ("error_type_div", "=ERROR.TYPE(1/0)"),
    ("error_type_na", "=ERROR.TYPE(NA())"),
    ("error_type_value", '=ERROR.TYPE("a"+1)'),
    ("error_type_ref_cell", "=ERROR.TYPE(" + D + "Q1)"),
    ("error_type_no_error", "=ERROR.TYPE(1)"),
    ("na_in_isna", "=ISNA(NA())"),

    # Logic.
    ("ifs_second", "=" + X("IFS") + "(1>2,\"a\",2>1,\"b\")"),
    ("ifs_none", "=" + X("IFS") + "(1>2,\"a\")"),
    ("switch_match", "=" + X("SWITCH") + "(2,1,\"один\",2,\"два\")"),
    ("switch_default", "=" + X("SWITCH") + "(3,1,\"один\",2,\"два\",\"иное\")"),
    ("switch_none", "=" + X("SWITCH") + "(3,1,\"один\")"),

    # Text.
    ("textjoin_skip_empty", '=' + X("TEXTJOIN") + '(", ",TRUE,' + D + 'C5:C9)'),
    ("textjoin_keep_empty", '=' + X("TEXTJOIN") + '("-",FALSE,"a","","b")'),
    ("textjoin_range", '=' + X("TEXTJOIN") + '("/",TRUE,' + D + 'A1:A3)'),
    ("substitute_all_again", '=SUBSTITUTE("a-b-c","-","+")'),
    ("substitute_instance", '=SUBSTITUTE("a-b-c","-","+",2)'),
    ("substitute_missing", '=SUBSTITUTE("abc","x","y")'),
    ("substitute_cyrillic", '=SUBSTITUTE("молоко","о","а",3)'),
    ("rept_plain", '=REPT("ab",3)'),
    ("rept_zero_again", '=REPT("ab",0)'),
    ("rept_negative_again", '=REPT("ab",-1)'),
    ("fixed_no_groups", "=FIXED(1234.567,1,TRUE)"),
    ("fixed_negative_digits", "=FIXED(1234.567,-2,TRUE)"),
    ("fixed_default", "=FIXED(-0.5,0,TRUE)"),
    ("value_iso_date", '=VALUE("2024-03-15")'),
    ("value_time", '=VALUE("12:00")'),
    ("value_percent_again", '=VALUE("15%")'),
    ("value_bad", '=VALUE("abc")'),
    ("replace_middle", '=REPLACE("abcdef",2,3,"XY")'),
    ("replace_past_end", '=REPLACE("abc",5,1,"Z")'),
    ("proper_words", '=PROPER("привет мир-2")'),
    ("clean_controls", '=CLEAN("a"&CHAR(7)&"b")'),
    ("char_latin", "=CHAR(65)"),
    ("code_latin", '=CODE("A")'),
    ("code_empty", '=CODE("")'),
    ("unichar_cyrillic", "=" + X("UNICHAR") + "(1046)"),
    ("unicode_cyrillic", '=' + X("UNICODE") + '("Ж")'),
    ("numbervalue_groups", '=' + X("NUMBERVALUE") + '("1.234,5",",",".")'),
    ("numbervalue_percent", '=' + X("NUMBERVALUE") + '("12%")'),

    # Lookups.
    ("xlookup_exact", "=" + X("XLOOKUP") + "(30," + D + "E2:E7," + D + "F2:F7)"),
    ("xlookup_text", '=' + X("XLOOKUP") + '("груша",' + D + 'I2:I7,' + D + 'J2:J7)'),
    ("xlookup_not_found", "=" + X("XLOOKUP") + "(35," + D + "E2:E7," + D + "F2:F7)"),
    ("xlookup_if_not_found", '=' + X("XLOOKUP") + '(35,' + D + 'E2:E7,' + D + 'F2:F7,"нет")'),
    ("xlookup_next_smaller", "=" + X("XLOOKUP") + "(35," + D + "E2:E7," + D + "G2:G7,,-1)"),
    ("xlookup_next_larger", "=" + X("XLOOKUP") + "(35," + D + "E2:E7," + D + "G2:G7,,1)"),
    ("xlookup_wildcard", '=' + X("XLOOKUP") + '("гр*",' + D + 'I2:I7,' + D + 'K2:K7,,2)'),
    ("xlookup_last", '=' + X("XLOOKUP") + '("A",' + D + 'K2:K7,' + D + 'I2:I7,,0,-1)'),
    ("xlookup_across", "=" + X("XLOOKUP") + "(40," + D + "B20:G20," + D + "B22:G22)"),
    ("xlookup_sum_of_result", "=SUM(" + X("XLOOKUP") + "(20," + D + "E2:E7," + D + "F2:G7))"),
    ("xmatch_exact", "=" + X("XMATCH") + "(40," + D + "E2:E7)"),
    ("xmatch_next_larger", "=" + X("XMATCH") + "(41," + D + "E2:E7,1)"),
    ("xmatch_last", '=' + X("XMATCH") + '("A",' + D + 'K2:K7,0,-1)'),
    ("xmatch_missing", "=" + X("XMATCH") + "(41," + D + "E2:E7)"),
    ("lookup_vector", "=LOOKUP(35," + D + "E2:E7," + D + "F2:F7)"),
    ("lookup_array_form", "=LOOKUP(42," + D + "E2:G7)"),
    ("lookup_below_first", "=LOOKUP(5," + D + "E2:E7," + D + "F2:F7)"),
    ("hlookup_exact_text", "=HLOOKUP(50," + D + "B20:G22,2,FALSE)"),
    ("choose_reference_sum", "=SUM(CHOOSE(2," + D + "B1:B2," + D + "B3:B4))"),
    ("indirect_text", '=INDIRECT("Данные!B2")'),
    ("indirect_range_sum", '=SUM(INDIRECT("Данные!B1:B3"))'),
    ("indirect_built", '=INDIRECT("Данные!B"&(1+2))'),
    ("indirect_r1c1", '=INDIRECT("Данные!R2C2",FALSE)'),
    ("indirect_bad", '=INDIRECT("нет такой")'),
    ("indirect_quoted_sheet", "=INDIRECT(\"'Лист 2'!A2\")"),
    ("offset_cell", "=OFFSET(" + D + "A1,1,1)"),
    ("offset_sum", "=SUM(OFFSET(" + D + "B1,1,0,3,1))"),
    ("offset_negative_size", "=SUM(OFFSET(" + D + "B5,0,0,-3,1))"),
    ("offset_before_sheet", "=OFFSET(" + D + "A1,-1,0)"),
    ("address_absolute", "=ADDRESS(2,3)"),
    ("address_relative", "=ADDRESS(2,3,4)"),
    ("address_mixed", "=ADDRESS(2,3,2)"),
    ("address_r1c1", "=ADDRESS(2,3,1,FALSE)"),
    ("address_sheet", '=ADDRESS(1,1,1,TRUE,"Лист 2")'),
    ("address_zero_row", "=ADDRESS(0,1)"),

    # Statistics.
    ("stdev_s", "=" + X("STDEV.S") + "(" + B6 + ")"),
    ("stdev_p", "=" + X("STDEV.P") + "(" + B6 + ")"),
    ("var_s", "=" + X("VAR.S") + "(" + B6 + ")"),
    ("var_p", "=" + X("VAR.P") + "(" + B6 + ")"),
    ("var_s_single", "=" + X("VAR.S") + "(1)"),
    ("stdev_plain", "=STDEV(" + B6 + ")"),
    ("varp_plain", "=VARP(" + B6 + ")"),
    ("averagea_mixed", "=AVERAGEA(" + D + "C1:C10)"),
    ("maxa_booleans", "=MAXA(" + D + "C3:C4)"),
    ("mina_mixed", "=MINA(" + D + "C1:C10)"),
    ("stdeva_plain", "=STDEVA(" + D + "C1:C4)"),
    ("median_odd", "=MEDIAN(" + D + "B1:B5)"),
    ("median_even", "=MEDIAN(" + B6 + ")"),
    ("median_none", "=MEDIAN(" + D + "D1:D3)"),
    ("mode_plain", "=MODE(1,2,2,3,3,3)"),
    ("mode_first_of_equals", "=MODE(5,1,1,5)"),
    ("mode_none", "=MODE(1,2,3)"),
    ("mode_sngl", "=" + X("MODE.SNGL") + "(1,2,2)"),
    ("large_second", "=LARGE(" + B + ",2)"),
    ("large_too_far", "=LARGE(" + B6 + ",7)"),
    ("small_first", "=SMALL(" + B + ",1)"),
    ("small_fraction", "=SMALL(" + B + ",2.5)"),
    ("percentile_plain", "=PERCENTILE(" + B6 + ",0.3)"),
    ("percentile_inc", "=" + X("PERCENTILE.INC") + "(" + B6 + ",0.75)"),
    ("percentile_exc", "=" + X("PERCENTILE.EXC") + "(" + B6 + ",0.25)"),
    ("percentile_exc_outside", "=" + X("PERCENTILE.EXC") + "(" + B6 + ",0.1)"),
    ("percentile_bad", "=PERCENTILE(" + B6 + ",1.5)"),
    ("quartile_first", "=QUARTILE(" + B + ",1)"),
    ("quartile_inc_third", "=" + X("QUARTILE.INC") + "(" + B + ",3)"),
    ("quartile_exc_first", "=" + X("QUARTILE.EXC") + "(" + B + ",1)"),
    ("quartile_bad", "=QUARTILE(" + B + ",5)"),
    ("rank_descending", "=RANK(4," + B + ")"),
    ("rank_ascending", "=RANK(4," + B + ",1)"),
    ("rank_missing", "=RANK(7," + B + ")"),
    ("rank_eq", "=" + X("RANK.EQ") + "(2,{1,2,2,3})"),
    ("rank_avg", "=" + X("RANK.AVG") + "(2,{1,2,2,3})"),
    ("percentrank_plain", "=PERCENTRANK(" + B6 + ",2)"),
    ("percentrank_between", "=PERCENTRANK(" + B6 + ",2.5)"),
    ("percentrank_inc", "=" + X("PERCENTRANK.INC") + "(" + B6 + ",3,2)"),
    ("percentrank_exc", "=" + X("PERCENTRANK.EXC") + "(" + B6 + ",3)"),
    ("avedev_plain", "=AVEDEV(" + B6 + ")"),
    ("devsq_plain", "=DEVSQ(" + B6 + ")"),
    ("geomean_plain", "=GEOMEAN(1,2,4,8)"),
    ("geomean_negative", "=GEOMEAN(" + B6 + ")"),
    ("harmean_plain", "=HARMEAN(1,2,4)"),
    ("kurt_plain", "=KURT(" + B + ")"),
    ("skew_plain", "=SKEW(" + B + ")"),
    ("skew_p", "=" + X("SKEW.P") + "(" + B + ")"),
    ("trimmean_plain", "=TRIMMEAN(" + B + ",0.2)"),
    ("standardize_plain", "=STANDARDIZE(42,40,1.5)"),
    ("fisher_plain", "=FISHER(0.75)"),
    ("fisherinv_plain", "=FISHERINV(0.972955)"),
    ("correl_plain", "=CORREL(" + D + "B1:B5," + D + "G2:G6)"),
    ("correl_constant", "=CORREL({1,1,1},{1,2,3})"),
    ("pearson_plain", "=PEARSON({9,7,5,3,1},{10,6,1,5,3})"),
    ("rsq_plain", "=RSQ({2,3,9,1,8},{6,5,11,7,5})"),
    ("covar_plain", "=COVAR({3,2,4,5,6},{9,7,12,15,17})"),
    ("covariance_s", "=" + X("COVARIANCE.S") + "({3,2,4,5,6},{9,7,12,15,17})"),
    ("covariance_p", "=" + X("COVARIANCE.P") + "({3,2,4,5,6},{9,7,12,15,17})"),
    ("slope_plain", "=SLOPE({2,3,9,1,8},{6,5,11,7,5})"),
    ("intercept_plain", "=INTERCEPT({2,3,9,1,8},{6,5,11,7,5})"),
    ("steyx_plain", "=STEYX({2,3,9,1,8},{6,5,11,7,5})"),
    ("forecast_plain", "=FORECAST(30,{6,7,9,15,21},{20,28,31,38,40})"),
    ("forecast_linear", "=" + X("FORECAST.LINEAR") + "(30,{6,7,9,15,21},{20,28,31,38,40})"),
    ("maxifs_plain", "=" + X("MAXIFS") + "(" + D + "J2:J7," + D + 'K2:K7,"A")'),
    ("minifs_plain", "=" + X("MINIFS") + "(" + D + "J2:J7," + D + 'K2:K7,"B")'),
    ("minifs_none", "=" + X("MINIFS") + "(" + D + "J2:J7," + D + 'K2:K7,"Z")'),

    # Distributions.
    ("norm_dist_cumulative", "=" + X("NORM.DIST") + "(42,40,1.5,TRUE)"),
    ("norm_dist_density", "=" + X("NORM.DIST") + "(42,40,1.5,FALSE)"),
    ("norm_dist_bad_sd", "=" + X("NORM.DIST") + "(42,40,0,TRUE)"),
    ("normdist_plain", "=NORMDIST(42,40,1.5,TRUE)"),
    ("norm_inv_plain", "=" + X("NORM.INV") + "(0.908789,40,1.5)"),
    ("norm_inv_bad", "=" + X("NORM.INV") + "(0,40,1.5)"),
    ("norminv_plain", "=NORMINV(0.2,0,1)"),
    ("norm_s_dist_cumulative", "=" + X("NORM.S.DIST") + "(1.333333,TRUE)"),
    ("norm_s_dist_density", "=" + X("NORM.S.DIST") + "(1.333333,FALSE)"),
    ("normsdist_plain", "=NORMSDIST(-1)"),
    ("norm_s_inv_plain", "=" + X("NORM.S.INV") + "(0.908789)"),
    ("normsinv_tail", "=NORMSINV(0.001)"),
    ("phi_plain", "=" + X("PHI") + "(0.75)"),
    ("gauss_plain", "=" + X("GAUSS") + "(2)"),
    ("lognorm_dist_cumulative", "=" + X("LOGNORM.DIST") + "(4,3.5,1.2,TRUE)"),
    ("lognorm_dist_density", "=" + X("LOGNORM.DIST") + "(4,3.5,1.2,FALSE)"),
    ("lognormdist_plain", "=LOGNORMDIST(4,3.5,1.2)"),
    ("lognorm_inv_plain", "=" + X("LOGNORM.INV") + "(0.039084,3.5,1.2)"),
    ("binom_dist_mass", "=" + X("BINOM.DIST") + "(6,10,0.5,FALSE)"),
    ("binom_dist_cumulative", "=" + X("BINOM.DIST") + "(6,10,0.5,TRUE)"),
    ("binom_dist_bad", "=" + X("BINOM.DIST") + "(11,10,0.5,TRUE)"),
    ("binomdist_plain", "=BINOMDIST(3,8,0.3,FALSE)"),
    ("poisson_dist_mass", "=" + X("POISSON.DIST") + "(2,5,FALSE)"),
    ("poisson_dist_cumulative", "=" + X("POISSON.DIST") + "(2,5,TRUE)"),
    ("poisson_plain", "=POISSON(3,2.5,TRUE)"),
    ("expon_dist_cumulative", "=" + X("EXPON.DIST") + "(0.2,10,TRUE)"),
    ("expon_dist_density", "=" + X("EXPON.DIST") + "(0.2,10,FALSE)"),
    ("expondist_negative", "=EXPONDIST(-1,10,TRUE)"),
    ("t_dist_cumulative", "=" + X("T.DIST") + "(1.5,10,TRUE)"),
    ("t_dist_density", "=" + X("T.DIST") + "(1.5,10,FALSE)"),
    ("t_dist_rt", "=" + X("T.DIST.RT") + "(1.5,10)"),
    ("t_dist_2t", "=" + X("T.DIST.2T") + "(1.5,10)"),
    ("tdist_two_tails", "=TDIST(1.5,10,2)"),
    ("tdist_bad_tails", "=TDIST(1.5,10,3)"),
    ("t_inv_plain", "=" + X("T.INV") + "(0.75,2)"),
    ("t_inv_2t_plain", "=" + X("T.INV.2T") + "(0.05,10)"),
    ("tinv_plain", "=TINV(0.05,10)"),
    ("chisq_dist_cumulative", "=" + X("CHISQ.DIST") + "(0.5,1,TRUE)"),
    ("chisq_dist_density", "=" + X("CHISQ.DIST") + "(2,3,FALSE)"),
    ("chisq_dist_rt", "=" + X("CHISQ.DIST.RT") + "(18.307,10)"),
    ("chidist_plain", "=CHIDIST(18.307,10)"),
    ("chisq_inv_plain", "=" + X("CHISQ.INV") + "(0.93,1)"),
    ("chisq_inv_rt_plain", "=" + X("CHISQ.INV.RT") + "(0.05,10)"),
    ("chiinv_plain", "=CHIINV(0.05,10)"),
    ("gamma_dist_cumulative", "=" + X("GAMMA.DIST") + "(10,9,2,TRUE)"),
    ("gamma_dist_density", "=" + X("GAMMA.DIST") + "(10,9,2,FALSE)"),
    ("gammadist_plain", "=GAMMADIST(10,9,2,TRUE)"),
    ("gamma_inv_plain", "=" + X("GAMMA.INV") + "(0.068094,9,2)"),
    ("gammaln_plain", "=GAMMALN(4.5)"),
    ("gammaln_precise", "=" + X("GAMMALN.PRECISE") + "(4.5)"),
    ("gamma_plain", "=" + X("GAMMA") + "(2.5)"),
    ("gamma_pole", "=" + X("GAMMA") + "(-1)"),
    ("weibull_cumulative", "=WEIBULL(105,20,100,TRUE)"),
    ("weibull_dist_density", "=" + X("WEIBULL.DIST") + "(105,20,100,FALSE)"),
    ("f_dist_cumulative", "=" + X("F.DIST") + "(15.2069,6,4,TRUE)"),
    ("f_dist_density", "=" + X("F.DIST") + "(15.2069,6,4,FALSE)"),
    ("f_dist_rt", "=" + X("F.DIST.RT") + "(15.2069,6,4)"),
    ("fdist_plain", "=FDIST(15.2069,6,4)"),
    ("confidence_plain", "=CONFIDENCE(0.05,2.5,50)"),
    ("confidence_norm", "=" + X("CONFIDENCE.NORM") + "(0.05,2.5,50)"),
    ("confidence_t", "=" + X("CONFIDENCE.T") + "(0.05,1,50)"),

    # Money.
    ("pmt_plain", "=PMT(0.08/12,10,10000)"),
    ("pmt_start", "=PMT(0.08/12,10,10000,0,1)"),
    ("pmt_future", "=PMT(0.06/12,18*12,0,50000)"),
    ("pmt_zero_rate", "=PMT(0,10,1000)"),
    ("ipmt_plain", "=IPMT(0.1/12,1,3*12,8000)"),
    ("ipmt_yearly", "=IPMT(0.1,3,3,8000)"),
    ("ipmt_bad_period", "=IPMT(0.1,4,3,8000)"),
    ("ppmt_plain", "=PPMT(0.1/12,1,2*12,2000)"),
    ("ppmt_start", "=PPMT(0.08,10,10,200000,0,1)"),
    ("pv_plain", "=PV(0.08/12,12*20,500)"),
    ("pv_zero_rate", "=PV(0,10,100)"),
    ("fv_plain", "=FV(0.06/12,10,-200,-500,1)"),
    ("fv_zero_rate", "=FV(0,12,-100)"),
    ("nper_plain", "=NPER(0.12/12,-100,-1000,10000,1)"),
    ("nper_no_end", "=NPER(0.1,100,1000)"),
    ("rate_plain", "=RATE(4*12,-200,8000)"),
    ("rate_yearly", "=RATE(10,-1000,6000)"),
    ("npv_plain", "=NPV(0.1,-10000,3000,4200,6800)"),
    ("npv_range", "=NPV(0.08," + FLOWS + ")"),
    ("irr_plain", "=IRR({-70000,12000,15000,18000,21000,26000})"),
    ("irr_range", "=IRR(" + FLOWS + ")"),
    ("irr_no_root", "=IRR({1,2,3})"),
    ("xnpv_plain", "=XNPV(0.09," + FLOWS + "," + FLOW_DATES + ")"),
    ("xirr_plain", "=XIRR(" + FLOWS + "," + FLOW_DATES + ")"),
    ("mirr_plain", "=MIRR({-120000,39000,30000,21000,37000,46000},0.1,0.12)"),
    ("sln_plain", "=SLN(30000,7500,10)"),
    ("syd_plain", "=SYD(30000,7500,10,10)"),
    ("db_first", "=DB(1000000,100000,6,1,7)"),
    ("db_later", "=DB(1000000,100000,6,3,7)"),
    ("db_last", "=DB(1000000,100000,6,7,7)"),
    ("ddb_first", "=DDB(2400,300,10*365,1)"),
    ("ddb_yearly", "=DDB(2400,300,10,2)"),
    ("ddb_factor", "=DDB(2400,300,10,2,1.5)"),
    ("ddb_bad", "=DDB(2400,300,10,11)"),
    ("effect_plain", "=EFFECT(0.0525,4)"),
    ("nominal_plain", "=NOMINAL(0.053543,4)"),
    ("cumipmt_plain", "=CUMIPMT(0.09/12,30*12,125000,13,24,0)"),
    ("cumprinc_plain", "=CUMPRINC(0.09/12,30*12,125000,13,24,0)"),
    ("cumipmt_bad_type", "=CUMIPMT(0.09/12,30*12,125000,13,24,2)"),
    ("pduration_plain", "=" + X("PDURATION") + "(0.025,2000,2200)"),
    ("rri_plain", "=" + X("RRI") + "(96,10000,11000)"),
    ("ispmt_plain", "=ISPMT(0.1/12,1,3*12,8000000)"),
    ("fvschedule_plain", "=FVSCHEDULE(1,{0.09,0.11,0.1})"),

    # Engineering.
    ("hex2dec_plain", '=HEX2DEC("A5")'),
    ("hex2dec_negative", '=HEX2DEC("FFFFFFFF5B")'),
    ("hex2dec_bad", '=HEX2DEC("G1")'),
    ("hex2bin_plain", '=HEX2BIN("F",8)'),
    ("hex2oct_plain", '=HEX2OCT("3B4E")'),
    ("dec2hex_plain", "=DEC2HEX(100,4)"),
    ("dec2hex_negative", "=DEC2HEX(-54)"),
    ("dec2hex_too_few_places", "=DEC2HEX(255,1)"),
    ("dec2bin_plain", "=DEC2BIN(9,4)"),
    ("dec2bin_too_big", "=DEC2BIN(512)"),
    ("dec2oct_negative", "=DEC2OCT(-100)"),
    ("bin2dec_plain", '=BIN2DEC("1100100")'),
    ("bin2dec_negative", '=BIN2DEC("1111111111")'),
    ("bin2dec_number", "=BIN2DEC(101)"),
    ("bin2hex_plain", '=BIN2HEX("11111011",4)'),
    ("bin2oct_plain", '=BIN2OCT("1001",3)'),
    ("oct2dec_plain", '=OCT2DEC("54")'),
    ("oct2bin_plain", '=OCT2BIN("3",3)'),
    ("oct2hex_plain", '=OCT2HEX("100",4)'),
    ("bitand_plain", "=" + X("BITAND") + "(13,25)"),
    ("bitor_plain", "=" + X("BITOR") + "(23,10)"),
    ("bitxor_plain", "=" + X("BITXOR") + "(5,3)"),
    ("bitlshift_plain", "=" + X("BITLSHIFT") + "(4,2)"),
    ("bitrshift_plain", "=" + X("BITRSHIFT") + "(13,2)"),
    ("bitand_negative", "=" + X("BITAND") + "(-1,2)"),
    ("delta_equal", "=DELTA(5,5)"),
    ("delta_default", "=DELTA(0.5)"),
    ("gestep_plain", "=GESTEP(5,4)"),
    ("gestep_below", "=GESTEP(-1)"),
    ("erf_plain", "=ERF(0.745)"),
    ("erf_between", "=ERF(1,2)"),
    ("erfc_plain", "=ERFC(1)"),
    ("erf_precise", "=" + X("ERF.PRECISE") + "(1)"),
    ("erfc_precise", "=" + X("ERFC.PRECISE") + "(1)"),
    ("complex_plain", "=COMPLEX(3,4)"),
    ("complex_negative_imaginary", '=COMPLEX(3,-1,"j")'),
    ("complex_pure_imaginary", "=COMPLEX(0,2)"),
    ("complex_real", "=COMPLEX(2.5,0)"),
    ("complex_bad_suffix", '=COMPLEX(1,1,"k")'),
    ("imreal_plain", '=IMREAL("6-9i")'),
    ("imaginary_plain", '=IMAGINARY("3+4i")'),
    ("imaginary_unit", '=IMAGINARY("-i")'),
    ("imabs_plain", '=IMABS("5+12i")'),
    ("imargument_plain", '=IMARGUMENT("3+4i")'),
    ("imconjugate_plain", '=IMCONJUGATE("3+4i")'),
    ("imsum_plain", '=IMSUM("3+4i","5-3i")'),
    ("imsub_plain", '=IMSUB("13+4i","5+3i")'),
    ("improduct_plain", '=IMPRODUCT("3+4i","5-3i")'),
    ("imdiv_plain", '=IMDIV("-238+240i","10+24i")'),
    ("impower_plain", '=IMPOWER("2+3i",2)'),
    ("imreal_bad", '=IMREAL("abc")'),
    ("convert_pounds", '=CONVERT(1,"lbm","kg")'),
    ("convert_miles", '=CONVERT(1,"mi","km")'),
    ("convert_feet", '=CONVERT(6,"ft","m")'),
    ("convert_celsius", '=CONVERT(68,"F","C")'),
    ("convert_kelvin", '=CONVERT(100,"C","K")'),
    ("convert_hours", '=CONVERT(2.5,"hr","mn")'),
    ("convert_gallons", '=CONVERT(1,"gal","l")'),
    ("convert_square", '=CONVERT(1,"km2","m2")'),
    ("convert_atm", '=CONVERT(1,"atm","Pa")'),
    ("convert_calories", '=CONVERT(1,"cal","J")'),
    ("convert_speed", '=CONVERT(100,"km/h","mph")'),
    ("convert_bytes", '=CONVERT(1,"kbyte","bit")'),
    ("convert_kinds_differ", '=CONVERT(1,"m","kg")'),
    ("convert_unknown", '=CONVERT(1,"parsec","m")'),

    # Arrays: operators item by item inside totals and SUMPRODUCT.
    ("sum_range_times_array", "=SUM(" + D + "B1:D1*{1,2,3})"),
    ("sum_range_times_range", "=SUM(" + D + "B1:B3*" + D + "E2:E4)"),
    ("sumproduct_condition_times", "=SUMPRODUCT((" + B + ">2)*" + B + ")"),
    ("sumproduct_conditions_times_values", "=SUMPRODUCT((" + D + "K2:K7=\"A\")*(" + D + "J2:J7>5)*" + D + "J2:J7)"),
    ("average_of_expression", "=AVERAGE(" + D + "B1:B4*2)"),
    ("max_of_expression", "=MAX(" + D + "B1:B4-{1;2;3;4})"),
    ("min_of_expression", "=MIN(" + D + "E2:E7/10)"),
    ("sum_array_constant_again", "=SUM({1,2,3;4,5,6})"),
    ("sum_array_plus_array", "=SUM({1,2}+{10,20})"),
    ("count_of_comparison", "=SUM(--(" + B + ">2))"),
    ("sum_sizes_differ", "=SUM({1,2,3}*{1,2})"),
    ("imsqrt_plain", '=IMSQRT("-4")'),
    ("imexp_plain", '=IMEXP("1+i")'),
    ("imln_plain", '=IMLN("3+4i")'),
    ("stdevp_plain", "=STDEVP(" + B6 + ")"),
    ("var_plain", "=VAR(" + B6 + ")"),
    ("stdevpa_plain", "=STDEVPA(" + D + "C1:C4)"),
    ("vara_plain", "=VARA(" + D + "C1:C4)"),
    ("varpa_plain", "=VARPA(" + D + "C1:C4)"),
    ("loginv_plain", "=LOGINV(0.039084,3.5,1.2)"),
    ("gammainv_plain", "=GAMMAINV(0.068094,9,2)"),
    ("text_two_decimals", '=TEXT(1234.5,"0.00")'),
    ("dollar_rubles", "=DOLLAR(1234.567,2)"),
    ("dollar_negative", "=DOLLAR(-1234.567,-2)"),
]

# XLOOKUP and XMATCH are newer than both programs: each case has a twin that computes the same
# with older functions, and the twin's value is the expected one.
TWINS = [
    ("xlookup_exact", "=INDEX(" + D + "F2:F7,MATCH(30," + D + "E2:E7,0))"),
    ("xlookup_text", '=INDEX(' + D + 'J2:J7,MATCH("груша",' + D + 'I2:I7,0))'),
    ("xlookup_not_found", "=MATCH(35," + D + "E2:E7,0)"),
    ("xlookup_if_not_found", '=IFERROR(INDEX(' + D + 'F2:F7,MATCH(35,' + D + 'E2:E7,0)),"нет")'),
    ("xlookup_next_smaller", "=INDEX(" + D + "G2:G7,MATCH(35," + D + "E2:E7,1))"),
    ("xlookup_next_larger", "=INDEX(" + D + "G2:G7,MATCH(35," + D + "E2:E7,1)+1)"),
    ("xlookup_wildcard", '=INDEX(' + D + 'K2:K7,MATCH("гр*",' + D + 'I2:I7,0))'),
    ("xlookup_last", '=INDEX(' + D + 'I1:I7,SUMPRODUCT(MAX((' + D + 'K2:K7="A")*ROW(' + D
     + 'K2:K7))))'),
    ("xlookup_across", "=HLOOKUP(40," + D + "B20:G22,3,FALSE)"),
    ("xlookup_sum_of_result", "=SUM(INDEX(" + D + "F2:G7,MATCH(20," + D + "E2:E7,0),0))"),
    ("xmatch_exact", "=MATCH(40," + D + "E2:E7,0)"),
    ("xmatch_next_larger", "=MATCH(41," + D + "E2:E7,1)+1"),
    ("xmatch_last", '=SUMPRODUCT(MAX((' + D + 'K2:K7="A")*ROW(' + D + 'K2:K7)))-1'),
    ("xmatch_missing", "=MATCH(41," + D + "E2:E7,0)"),
]
CASES += [("twin_" + name, formula) for name, formula in TWINS]

# Totals over operators on ranges are written as array formulas, which both programs compute
# item by item; this editor computes them so in any formula.
ARRAY_CASES = {
    "sum_range_times_array", "sum_range_times_range", "average_of_expression",
    "max_of_expression", "min_of_expression", "count_of_comparison", "sum_sizes_differ",
    "sum_array_plus_array",
}

# Every function the evaluator is to know; each must appear in some case.
FUNCTIONS = """
SUM AVERAGE MIN MAX COUNT COUNTA COUNTBLANK PRODUCT ROUND ROUNDUP ROUNDDOWN INT TRUNC ABS SIGN MOD
POWER SQRT EXP LN LOG LOG10 PI SIN COS TAN SUMPRODUCT SUBTOTAL
IF IFERROR IFNA AND OR NOT XOR TRUE FALSE SUMIF SUMIFS COUNTIF COUNTIFS AVERAGEIF AVERAGEIFS
VLOOKUP HLOOKUP INDEX MATCH CHOOSE
LEN LEFT RIGHT MID UPPER LOWER TRIM CONCATENATE CONCAT REPT SUBSTITUTE FIND SEARCH VALUE EXACT
DATE YEAR MONTH DAY WEEKDAY TODAY NOW
ISBLANK ISNUMBER ISTEXT ISERROR ISNA NA
TIME HOUR MINUTE SECOND WEEKNUM ISOWEEKNUM EDATE EOMONTH WORKDAY WORKDAY.INTL NETWORKDAYS
NETWORKDAYS.INTL DAYS DAYS360 DATEDIF YEARFRAC DATEVALUE TIMEVALUE N T BIN2DEC BIN2HEX BIN2OCT
DEC2BIN DEC2HEX DEC2OCT HEX2BIN HEX2DEC HEX2OCT OCT2BIN OCT2DEC OCT2HEX BITAND BITOR BITXOR
BITLSHIFT BITRSHIFT DELTA GESTEP ERF ERF.PRECISE ERFC ERFC.PRECISE COMPLEX IMREAL IMAGINARY
IMABS IMARGUMENT IMCONJUGATE IMSQRT IMEXP IMLN IMSUM IMPRODUCT IMSUB IMDIV IMPOWER CONVERT PMT
IPMT PPMT PV FV NPER RATE NPV IRR XNPV XIRR MIRR SLN SYD DB DDB EFFECT NOMINAL CUMIPMT CUMPRINC
PDURATION RRI ISPMT FVSCHEDULE ISNONTEXT ISLOGICAL ISERR ISREF ISODD ISEVEN ISFORMULA N TYPE
ERROR.TYPE IFS SWITCH LOOKUP XLOOKUP XMATCH ROW COLUMN ROWS COLUMNS TRANSPOSE INDIRECT OFFSET
ADDRESS SQRTPI ASIN ACOS ATAN ATAN2 SINH COSH TANH ASINH ACOSH ATANH COT COTH CSC CSCH SEC SECH
ACOT ACOTH RADIANS DEGREES CEILING FLOOR CEILING.MATH FLOOR.MATH CEILING.PRECISE FLOOR.PRECISE
ISO.CEILING MROUND EVEN ODD FACT FACTDOUBLE COMBIN COMBINA GCD LCM QUOTIENT SUMSQ SUMX2MY2
SUMX2PY2 SUMXMY2 MULTINOMIAL SERIESSUM RAND RANDBETWEEN BASE DECIMAL ROMAN ARABIC MMULT MDETERM
MINVERSE MUNIT STDEV STDEVP VAR VARP STDEV.S STDEV.P VAR.S VAR.P AVERAGEA MAXA MINA STDEVA
STDEVPA VARA VARPA MAXIFS MINIFS MEDIAN MODE MODE.SNGL LARGE SMALL PERCENTILE PERCENTILE.INC
PERCENTILE.EXC QUARTILE QUARTILE.INC QUARTILE.EXC RANK RANK.EQ RANK.AVG PERCENTRANK
PERCENTRANK.INC PERCENTRANK.EXC AVEDEV DEVSQ GEOMEAN HARMEAN KURT SKEW SKEW.P TRIMMEAN
STANDARDIZE FISHER FISHERINV CORREL PEARSON RSQ COVAR COVARIANCE.P COVARIANCE.S SLOPE INTERCEPT
STEYX FORECAST FORECAST.LINEAR NORM.DIST NORMDIST NORM.INV NORMINV NORM.S.DIST NORMSDIST
NORM.S.INV NORMSINV PHI GAUSS LOGNORM.DIST LOGNORMDIST LOGNORM.INV LOGINV BINOM.DIST BINOMDIST
POISSON.DIST POISSON EXPON.DIST EXPONDIST T.DIST T.DIST.RT T.DIST.2T TDIST T.INV T.INV.2T TINV
CHISQ.DIST CHISQ.DIST.RT CHIDIST CHISQ.INV CHISQ.INV.RT CHIINV GAMMA.DIST GAMMADIST GAMMA.INV
GAMMAINV GAMMALN GAMMALN.PRECISE GAMMA WEIBULL WEIBULL.DIST F.DIST F.DIST.RT FDIST CONFIDENCE
CONFIDENCE.NORM CONFIDENCE.T PERMUT PERMUTATIONA REPLACE PROPER CLEAN TEXTJOIN NUMBERVALUE TEXT
FIXED DOLLAR CHAR CODE UNICHAR UNICODE T
""".split()


def check_coverage():
    for function in FUNCTIONS:
        call = re.compile(r"(?<![A-Z0-9_.])(_xlfn\.)?%s\(" % function)
        assert any(call.search(formula) for _, formula in CASES), "no case calls " + function


def write_workbook():
    check_coverage()
    book = openpyxl.Workbook()
    data = book.active
    data.title = DATA
    data_sheet(data)
    cases = book.create_sheet(CASES_SHEET)
    other = book.create_sheet(OTHER)
    other["A1"], other["A2"] = 7, 8
    names = set()
    for row, (name, formula) in enumerate(CASES, start=1):
        assert name not in names, name
        names.add(name)
        cases.cell(row, 1, name)
        cases.cell(row, 2, formula)
    book.save(BOOK)
    _cache_stale_value(BOOK, "recalc_check", "999")
    _mark_array_formulas(BOOK, ARRAY_CASES)


def _case_row(name):
    return next(row for row, case in enumerate(CASES, start=1) if case[0] == name)


def _cache_stale_value(path, name, value):
    """Gives one case's formula a wrong cached value, so that a reader that trusts caches shows."""
    ref = "B%d" % _case_row(name)
    with zipfile.ZipFile(path) as source:
        parts = [(info, source.read(info.filename)) for info in source.infolist()]
    sheet_part = "xl/worksheets/sheet2.xml"
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED) as target:
        for info, content in parts:
            if info.filename == sheet_part:
                text = content.decode("utf-8")
                cell = re.search(r'<c r="%s"[^>]*>(<f>[^<]*</f>)(<v\s*/>|<v></v>)?</c>' % ref, text)
                assert cell, "formula cell %s not found" % ref
                text = text[:cell.start(2) if cell.group(2) else cell.end(1)] + \
                    "<v>%s</v>" % value + text[cell.end(2) if cell.group(2) else cell.end(1):]
                content = text.encode("utf-8")
            target.writestr(info, content)
    os.replace(path + ".tmp", path)


def _mark_array_formulas(path, names):
    """Makes the formulas of the named cases array formulas of their own cell."""
    with zipfile.ZipFile(path) as source:
        parts = [(info, source.read(info.filename)) for info in source.infolist()]
    sheet_part = "xl/worksheets/sheet2.xml"
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED) as target:
        for info, content in parts:
            if info.filename == sheet_part:
                text = content.decode("utf-8")
                for name in names:
                    ref = "B%d" % _case_row(name)
                    cell = re.search(r'<c r="%s"[^>]*>(<f>)' % ref, text)
                    assert cell, "formula cell %s not found" % ref
                    text = text[:cell.start(1)] + '<f t="array" ref="%s">' % ref + \
                        text[cell.end(1):]
                content = text.encode("utf-8")
            target.writestr(info, content)
    os.replace(path + ".tmp", path)


def run_libreoffice(source, target):
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile")
        user = os.path.join(profile, "user")
        os.makedirs(user)
        # Recalculate xlsx (and ods) files on load always, instead of asking or trusting caches.
        with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as xcu:
            xcu.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                      'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                      'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                      '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                      '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                      '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                      '<prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                      '</oor:items>\n')
        out = os.path.join(work, "out")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--norestore", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                        "--outdir", out, source], check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(out, os.path.basename(source)), target)


def run_gnumeric(source, target):
    subprocess.run(["ssconvert", "--recalc", "--export-type=Gnumeric_Excel:xlsx2", source, target],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def number_text(value):
    value = float(value)
    if math.isfinite(value) and value == int(value) and abs(value) < 1e15:
        return str(int(value))
    return repr(value)


def kind_and_value(cell):
    value = cell.value
    if value is None:
        # An empty text result is cached as an empty string value, which openpyxl reads as None.
        if cell.data_type in ("s", "str", "inlineStr"):
            return "text", ""
        return "empty", ""
    if cell.data_type == "e":
        return "error", value
    if isinstance(value, bool):
        return "boolean", "TRUE" if value else "FALSE"
    if isinstance(value, (datetime.datetime, datetime.date)):
        # A program may give a date format to DATE's result; the value is its serial number.
        return "number", number_text(to_excel(value))
    if isinstance(value, datetime.time):
        # A time of day read through a time format: its fraction of the day.
        seconds = value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6
        return "number", number_text(seconds / 86400)
    if isinstance(value, datetime.timedelta):
        return "number", number_text(value.total_seconds() / 86400)
    if isinstance(value, (int, float)):
        return "number", number_text(value)
    return "text", escape(value)


def read_values(path):
    book = openpyxl.load_workbook(path, data_only=True)
    sheet = book[CASES_SHEET]
    values = {}
    for row, (name, formula) in enumerate(CASES, start=1):
        assert sheet.cell(row, 1).value == name, (path, row, name)
        values[name] = kind_and_value(sheet.cell(row, 2))
    return values


def write_expected(path, values):
    with open(path, "w", encoding="utf-8") as out:
        out.write("case\tformula\tkind\tvalue\n")
        for name, formula in CASES:
            kind, value = values[name]
            out.write("%s\t%s\t%s\t%s\n" % (name, escape(formula), kind, value))


def same(left, right):
    if left == right:
        return True
    if left[0] == right[0] == "number":
        a, b = float(left[1]), float(right[1])
        return abs(a - b) <= 1e-12 * max(1.0, abs(a), abs(b))
    return False


def write_disagreements(path, libreoffice, gnumeric):
    with open(path, "w", encoding="utf-8") as out:
        out.write("case\tformula\tlibreoffice_kind\tlibreoffice_value\t"
                  "gnumeric_kind\tgnumeric_value\n")
        for name, formula in CASES:
            if not same(libreoffice[name], gnumeric[name]):
                out.write("%s\t%s\t%s\t%s\t%s\t%s\n" % ((name, escape(formula)) +
                                                        libreoffice[name] + gnumeric[name]))


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    write_workbook()
    if "--workbook-only" in sys.argv:
        return
    run_libreoffice(BOOK, "formula_cases.libreoffice.xlsx")
    run_gnumeric(BOOK, "formula_cases.gnumeric.xlsx")
    libreoffice = read_values("formula_cases.libreoffice.xlsx")
    gnumeric = read_values("formula_cases.gnumeric.xlsx")
    for program, values in (("LibreOffice", libreoffice), ("gnumeric", gnumeric)):
        if values["recalc_check"] != ("number", "2"):
            sys.exit("%s did not recalculate: recalc_check is %r" % (program, values["recalc_check"]))
    write_expected("expected_libreoffice.tsv", libreoffice)
    write_expected("expected_gnumeric.tsv", gnumeric)
    write_disagreements("disagreements.tsv", libreoffice, gnumeric)


if __name__ == "__main__":
    main()
