// The narrow or the wide export by the character type: one overload pair per
// A/W export, named after the export in lower_snake_case, so that one template
// in a test or a fuzz target can call either width.
#pragma once

#include "qzutil.h"

namespace qzwidth {

// ---- Strings and string lists ----------------------------------------------

inline int get_code_count(const char* t, char c) { return QZ_GetCodeCountA(t, c); }
// The text pointer selects the overload, and the character argument then converts to the type of
// that overload. A template should pass C('x'): a negative char given to the wide form is
// sign-extended, so 0x82 in a signed char would arrive as 0xFF82.
inline int get_code_count(const WCHAR* t, WCHAR c) { return QZ_GetCodeCountW(t, c); }
inline int get_code_length(const char* t, char c) { return QZ_GetCodeLengthA(t, c); }
inline int get_code_length(const WCHAR* t, WCHAR c) { return QZ_GetCodeLengthW(t, c); }
// The argument order is that of the export, here the output before the text, while
// string_length_copy below takes the text first. Two non-const buffers given in the wrong order
// still compile.
inline int string_copy_ex(char* b, const char* t, char d, int l, int q) { return QZ_StringCopyExA(b, t, d, l, q); }
inline int string_copy_ex(WCHAR* b, const WCHAR* t, WCHAR d, int l, int q) { return QZ_StringCopyExW(b, t, d, l, q); }
inline int string_copy_ex_after(char* b, const char* t, char d, int l, int q) { return QZ_StringCopyExAfterA(b, t, d, l, q); }
inline int string_copy_ex_after(WCHAR* b, const WCHAR* t, WCHAR d, int l, int q) { return QZ_StringCopyExAfterW(b, t, d, l, q); }
inline int string_length_copy(const char* t, char* b, int n, int c) { return QZ_StringLengthCopyA(t, b, n, c); }
inline int string_length_copy(const WCHAR* t, WCHAR* b, int n, int c) { return QZ_StringLengthCopyW(t, b, n, c); }
// The trim wrappers take the output first. They return the length of the trimmed text in units of
// the width called, so a double-byte character counts two in the narrow form and one in the wide
// form.
inline int string_trim_left(char* b, const char* t, int c, char x) { return QZ_StringTrimLeftA(b, t, c, x); }
inline int string_trim_left(WCHAR* b, const WCHAR* t, int c, WCHAR x) { return QZ_StringTrimLeftW(b, t, c, x); }
inline int string_trim_right(char* b, const char* t, int c, char x) { return QZ_StringTrimRightA(b, t, c, x); }
inline int string_trim_right(WCHAR* b, const WCHAR* t, int c, WCHAR x) { return QZ_StringTrimRightW(b, t, c, x); }
inline int string_trim(char* b, const char* t, int c, char x) { return QZ_StringTrimA(b, t, c, x); }
inline int string_trim(WCHAR* b, const WCHAR* t, int c, WCHAR x) { return QZ_StringTrimW(b, t, c, x); }
// The result 0 is ambiguous: the text 000 gives it because nothing is left, and a text too long
// for the capacity gives it as well.
inline int string_zero_suppress(char* b, const char* t, int c) { return QZ_StringZeroSuppressA(b, t, c); }
inline int string_zero_suppress(WCHAR* b, const WCHAR* t, int c) { return QZ_StringZeroSuppressW(b, t, c); }
// Text and list must have the same width, or no overload matches. split_text overwrites the list
// without releasing what it held, so a test that splits twice into one list has to release it in
// between.
inline int string_split(const char* t, char d, QZ_STRLISTA* l, int q) { return QZ_StringSplitA(t, d, l, q); }
inline int string_split(const WCHAR* t, WCHAR d, QZ_STRLISTW* l, int q) { return QZ_StringSplitW(t, d, l, q); }
// No delimiter argument: the export fixes the comma. The text a,,b gives three entries, the middle
// one empty.
inline int string_csv(const char* t, QZ_STRLISTA* l, int q) { return QZ_StringCSVA(t, l, q); }
inline int string_csv(const WCHAR* t, QZ_STRLISTW* l, int q) { return QZ_StringCSVW(t, l, q); }
// The list type alone selects the width here, so a template that holds a list of either type needs
// no character argument.
inline void delete_str_list(QZ_STRLISTA* l) { QZ_DeleteStrListA(l); }
inline void delete_str_list(QZ_STRLISTW* l) { QZ_DeleteStrListW(l); }
// Both widths count characters. One kana between the markers gives 1 in either form, though it
// fills two bytes of the narrow buffer, so the narrow result must not be used as a byte length.
inline int string_get_quoted(const char* t, char* b, int c, const char* o, const char* e) { return QZ_StringGetQuotedA(t, b, c, o, e); }
inline int string_get_quoted(const WCHAR* t, WCHAR* b, int c, const WCHAR* o, const WCHAR* e) { return QZ_StringGetQuotedW(t, b, c, o, e); }
// There is no result to test, so a caller has to look at the buffer: the text ab needs 5 units
// with its quotes and terminator, and capacity 4 leaves the empty text. A capacity below 1 leaves
// the buffer as it was.
inline void set_doublequote(const char* t, char* b, int c) { QZ_SetDoublequoteA(t, b, c); }
inline void set_doublequote(const WCHAR* t, WCHAR* b, int c) { QZ_SetDoublequoteW(t, b, c); }
// For a text that holds a double quote anywhere, the first and the last character go, whatever
// they are: a"b gives the quote alone. A text of one double quote gives the empty text.
inline void del_doublequote(const char* t, char* b, int c) { QZ_DelDoublequoteA(t, b, c); }
inline void del_doublequote(const WCHAR* t, WCHAR* b, int c) { QZ_DelDoublequoteW(t, b, c); }
// The key comes first and has the same type in both widths; text and buffer must agree in width
// for an overload to match.
inline int string_password(WORD k, const char* t, char* b, int c, int e) { return QZ_StringPasswordA(k, t, b, c, e); }
inline int string_password(WORD k, const WCHAR* t, WCHAR* b, int c, int e) { return QZ_StringPasswordW(k, t, b, c, e); }

// ---- Numbers as text --------------------------------------------------------

inline int is_numeric(const char* t) { return QZ_IsNumericA(t); }
inline int is_numeric(const WCHAR* t) { return QZ_IsNumericW(t); }
// Three character-typed arguments, text, buffer and delimiter, change with the width, while the
// two int arguments stay the same.
inline int string_set_delimiter(const char* t, char* b, int c, char d, int g) { return QZ_StringSetDelimiterA(t, b, c, d, g); }
inline int string_set_delimiter(const WCHAR* t, WCHAR* b, int c, WCHAR d, int g) { return QZ_StringSetDelimiterW(t, b, c, d, g); }
// The output buffer is the one argument that differs between the two overloads. A bare nullptr in
// its place is ambiguous and does not compile; a template has to pass a typed null pointer.
inline int hex_string(DWORD v, char* b, int w, int s) { return QZ_HexStringA(v, b, w, s); }
inline int hex_string(DWORD v, WCHAR* b, int w, int s) { return QZ_HexStringW(v, b, w, s); }
inline int string_hex(const char* t, int* valid) { return QZ_StringHexA(t, valid); }
inline int string_hex(const WCHAR* t, int* valid) { return QZ_StringHexW(t, valid); }
// No capacity is passed here or in rect_string, so the caller's buffer must already have room for
// the longest text that the values can give.
inline int point_string(const POINT* p, char* b, char s) { return QZ_PointStringA(p, b, s); }
inline int point_string(const POINT* p, WCHAR* b, WCHAR s) { return QZ_PointStringW(p, b, s); }
inline int rect_string(const RECT* r, char* b, char s) { return QZ_RectStringA(r, b, s); }
inline int rect_string(const RECT* r, WCHAR* b, WCHAR s) { return QZ_RectStringW(r, b, s); }
// The text selects the overload; the structure that receives the values is the same type for both
// widths, so one template can compare the two results directly.
inline int string_point(const char* t, POINT* p, char s) { return QZ_StringPointA(t, p, s); }
inline int string_point(const WCHAR* t, POINT* p, WCHAR s) { return QZ_StringPointW(t, p, s); }
inline int string_rect(const char* t, RECT* r, char s) { return QZ_StringRectA(t, r, s); }
inline int string_rect(const WCHAR* t, RECT* r, WCHAR s) { return QZ_StringRectW(t, r, s); }

// ---- Dates and times ----------------------------------------------------------

inline int month_to_numeric(const char* t) { return QZ_MonthToNumericA(t); }
inline int month_to_numeric(const WCHAR* t) { return QZ_MonthToNumericW(t); }
inline int month_to_string(int m, char* b, int c) { return QZ_MonthToStringA(m, b, c); }
inline int month_to_string(int m, WCHAR* b, int c) { return QZ_MonthToStringW(m, b, c); }
// Two output buffers of the same width and no capacity for either: both must be given as typed
// pointers, since the date and number arguments do not tell the overloads apart.
inline BOOL query_day_of_week(const QZ_DATE* d, WORD* n, char* e, char* j) { return QZ_QueryDayOfWeekA(d, n, e, j); }
inline BOOL query_day_of_week(const QZ_DATE* d, WORD* n, WCHAR* e, WCHAR* j) { return QZ_QueryDayOfWeekW(d, n, e, j); }
inline int date_string(const QZ_DATE* d, char* b, char s) { return QZ_DateStringA(d, b, s); }
inline int date_string(const QZ_DATE* d, WCHAR* b, WCHAR s) { return QZ_DateStringW(d, b, s); }
inline int time_string(const QZ_TIME* t, char* b) { return QZ_TimeStringA(t, b); }
inline int time_string(const QZ_TIME* t, WCHAR* b) { return QZ_TimeStringW(t, b); }
// Two character arguments of one type follow the int, so the compiler does not notice when they
// are exchanged.
inline int system_time_string(const SYSTEMTIME* t, char* b, int m, char d, char s) { return QZ_SystemTimeStringA(t, b, m, d, s); }
inline int system_time_string(const SYSTEMTIME* t, WCHAR* b, int m, WCHAR d, WCHAR s) { return QZ_SystemTimeStringW(t, b, m, d, s); }
inline BOOL file_time_string(const FILETIME* t, char* b, int m, char d, char s) { return QZ_FileTimeStringA(t, b, m, d, s); }
inline BOOL file_time_string(const FILETIME* t, WCHAR* b, int m, WCHAR d, WCHAR s) { return QZ_FileTimeStringW(t, b, m, d, s); }
// The overload depends on the output buffer, as there is no input text to take the width from.
inline int current_date_string(char* b, char s) { return QZ_CurrentDateStringA(b, s); }
inline int current_date_string(WCHAR* b, WCHAR s) { return QZ_CurrentDateStringW(b, s); }
inline int current_time_string(char* b) { return QZ_CurrentTimeStringA(b); }
inline int current_time_string(WCHAR* b) { return QZ_CurrentTimeStringW(b); }
inline int current_date_time_string(char* b, int m, char d, char s) { return QZ_CurrentDateTimeStringA(b, m, d, s); }
inline int current_date_time_string(WCHAR* b, int m, WCHAR d, WCHAR s) { return QZ_CurrentDateTimeStringW(b, m, d, s); }
inline int string_date(const char* t, QZ_DATE* d, char s) { return QZ_StringDateA(t, d, s); }
inline int string_date(const WCHAR* t, QZ_DATE* d, WCHAR s) { return QZ_StringDateW(t, d, s); }
inline int string_time(const char* t, QZ_TIME* r) { return QZ_StringTimeA(t, r); }
inline int string_time(const WCHAR* t, QZ_TIME* r) { return QZ_StringTimeW(t, r); }
inline int string_date_time(const char* t, QZ_DATETIME* r, char d, char s) { return QZ_StringDateTimeA(t, r, d, s); }
inline int string_date_time(const WCHAR* t, QZ_DATETIME* r, WCHAR d, WCHAR s) { return QZ_StringDateTimeW(t, r, d, s); }
inline BOOL string_file_time(const char* t, FILETIME* r, char d, char s) { return QZ_StringFileTimeA(t, r, d, s); }
inline BOOL string_file_time(const WCHAR* t, FILETIME* r, WCHAR d, WCHAR s) { return QZ_StringFileTimeW(t, r, d, s); }
// The text pointers of the four check wrappers must all have the same width: one narrow and one
// wide text in a call match neither overload.
inline int check_string_date(const char* f, const char* l, const char* d, int i) { return QZ_CheckStringDateA(f, l, d, i); }
inline int check_string_date(const WCHAR* f, const WCHAR* l, const WCHAR* d, int i) { return QZ_CheckStringDateW(f, l, d, i); }
inline int check_string_current_date(const char* f, const char* l, int i) { return QZ_CheckStringCurrentDateA(f, l, i); }
inline int check_string_current_date(const WCHAR* f, const WCHAR* l, int i) { return QZ_CheckStringCurrentDateW(f, l, i); }
inline int check_string_date_time(const char* f, const char* l, const char* d, int i) { return QZ_CheckStringDateTimeA(f, l, d, i); }
inline int check_string_date_time(const WCHAR* f, const WCHAR* l, const WCHAR* d, int i) { return QZ_CheckStringDateTimeW(f, l, d, i); }
inline int check_string_current_date_time(const char* f, const char* l, int i) { return QZ_CheckStringCurrentDateTimeA(f, l, i); }
inline int check_string_current_date_time(const WCHAR* f, const WCHAR* l, int i) { return QZ_CheckStringCurrentDateTimeW(f, l, i); }

// ---- Paths and command lines --------------------------------------------------

inline int get_drive_number(const char* p) { return QZ_GetDriveNumberA(p); }
inline int get_drive_number(const WCHAR* p) { return QZ_GetDriveNumberW(p); }
// The source comes first and the four outputs follow without capacities. All five pointers must
// have the same width, and each output needs room of its own.
inline void split_path(const char* p, char* d, char* r, char* f, char* e) { QZ_SplitPathA(p, d, r, f, e); }
inline void split_path(const WCHAR* p, WCHAR* d, WCHAR* r, WCHAR* f, WCHAR* e) { QZ_SplitPathW(p, d, r, f, e); }
inline int get_comn_select_files(const char* s, int n, QZ_STRLISTA* l) { return QZ_GetComnSelectFilesA(s, n, l); }
inline int get_comn_select_files(const WCHAR* s, int n, QZ_STRLISTW* l) { return QZ_GetComnSelectFilesW(s, n, l); }
inline int get_comn_select_file_count(const char* s) { return QZ_GetComnSelectFileCountA(s); }
inline int get_comn_select_file_count(const WCHAR* s) { return QZ_GetComnSelectFileCountW(s); }
// As with the splitters, the text and the list must agree in width, so a narrow command line
// cannot fill a wide list by mistake.
inline int cmd_line_list(const char* c, QZ_STRLISTA* l) { return QZ_CmdLineListA(c, l); }
inline int cmd_line_list(const WCHAR* c, QZ_STRLISTW* l) { return QZ_CmdLineListW(c, l); }
inline int get_cmd_line_param(const char* c, QZ_STRLISTA* l) { return QZ_GetCmdLineParamA(c, l); }
inline int get_cmd_line_param(const WCHAR* c, QZ_STRLISTW* l) { return QZ_GetCmdLineParamW(c, l); }
// Unlike split_path and split_arg, these two wrappers pass a capacity, counted in the int that
// follows the buffer.
inline int get_command(const char* c, char* b, int n) { return QZ_GetCommandA(c, b, n); }
inline int get_command(const WCHAR* c, WCHAR* b, int n) { return QZ_GetCommandW(c, b, n); }
inline int get_command_directory(const char* c, char* b, int n) { return QZ_GetCommandDirectoryA(c, b, n); }
inline int get_command_directory(const WCHAR* c, WCHAR* b, int n) { return QZ_GetCommandDirectoryW(c, b, n); }
inline void split_arg(const char* t, char* f, char* r) { QZ_SplitArgA(t, f, r); }
inline void split_arg(const WCHAR* t, WCHAR* f, WCHAR* r) { QZ_SplitArgW(t, f, r); }

}  // namespace qzwidth
