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


# Every function the evaluator is to know; each must appear in some case.
FUNCTIONS = """
SUM AVERAGE MIN MAX COUNT COUNTA COUNTBLANK PRODUCT ROUND ROUNDUP ROUNDDOWN INT TRUNC ABS SIGN MOD
POWER SQRT EXP LN LOG LOG10 PI SIN COS TAN SUMPRODUCT SUBTOTAL
IF IFERROR IFNA AND OR NOT XOR TRUE FALSE SUMIF SUMIFS COUNTIF COUNTIFS AVERAGEIF AVERAGEIFS
VLOOKUP HLOOKUP INDEX MATCH CHOOSE
LEN LEFT RIGHT MID UPPER LOWER TRIM CONCATENATE CONCAT REPT SUBSTITUTE FIND SEARCH VALUE EXACT
DATE YEAR MONTH DAY WEEKDAY TODAY NOW
ISBLANK ISNUMBER ISTEXT ISERROR ISNA NA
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
