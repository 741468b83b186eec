/*
 * qzutil.h - public interface of the Qzutil library.
 *
 * Every function that takes or returns text comes as an A variant (narrow
 * Shift-JIS text, code page 932) and a W variant (UTF-16 text).
 *
 * Conventions shared by all functions:
 *  - Narrow lengths, positions and capacities count bytes (a double-byte
 *    character counts two); wide ones count 16-bit units.
 *  - A capacity always includes the terminator. A text that does not fit is
 *    never truncated: the buffer receives the empty text instead.
 *  - Narrow functions never split, compare or find half of a double-byte
 *    character.
 *  - String lists filled by the library are released with
 *    QZ_DeleteStrListA / QZ_DeleteStrListW; text-file handles with
 *    QZ_TextFileClose; status handles with QZ_StatusEndFile.
 *
 * Outside Windows this header defines the Windows types it uses, with the
 * Windows names and layouts. A program that already has them defines
 * QZ_HAVE_WINTYPES before including this header.
 */
#ifndef QZUTIL_H
#define QZUTIL_H

/* The version of this interface: semantic versioning, checked against the
   build's project version when the library is configured. */
#define QZUTIL_VERSION_MAJOR 1
#define QZUTIL_VERSION_MINOR 0
#define QZUTIL_VERSION_PATCH 0
#define QZUTIL_VERSION "1.0.0"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  if !defined(QZ_HAVE_WINTYPES) && !defined(_WINDEF_) && !defined(_MINWINDEF_)
#    define QZ_HAVE_WINTYPES 1

typedef int32_t  BOOL;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t  LONG;
typedef int64_t  LONGLONG;
typedef uint64_t ULONGLONG;
typedef void*    HANDLE;

/* A UTF-16 code unit; u"..." literals are wide texts. */
#    ifdef __cplusplus
typedef char16_t WCHAR;
#    else
typedef uint_least16_t WCHAR;
#    endif

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME;

/* 100-nanosecond units since 1601-01-01, split into two 32-bit halves. */
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef union _LARGE_INTEGER {
#    if defined(__GNUC__)
    __extension__ struct {
        DWORD LowPart;
        LONG HighPart;
    };
#    elif defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
#    endif
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;

#  endif /* QZ_HAVE_WINTYPES */
#  ifndef TRUE
#    define TRUE 1
#  endif
#  ifndef FALSE
#    define FALSE 0
#  endif
#endif /* _WIN32 */

#ifndef QZ_API
#  if defined(_WIN32)
#    define QZ_API
#  elif defined(__GNUC__) || defined(__clang__)
#    define QZ_API __attribute__((visibility("default")))
#  else
#    define QZ_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------ */

/* A list of narrow texts filled by the library; empty: count 0, items null. */
typedef struct QZ_STRLISTA {
    int count;    /* number of entries */
    char** items; /* entries 0 .. count-1, each a separately allocated text */
} QZ_STRLISTA;

/* A list of UTF-16 texts filled by the library; empty: count 0, items null. */
typedef struct QZ_STRLISTW {
    int count;     /* number of entries */
    WCHAR** items; /* entries 0 .. count-1, each a separately allocated text */
} QZ_STRLISTW;

/* A date without time of day. */
typedef struct QZ_DATE {
    WORD wYear;  /* as written: 2011 is the year 2011 */
    WORD wMonth; /* 1 to 12 */
    WORD wDay;   /* from 1 */
} QZ_DATE;

/* A time of day to the second. */
typedef struct QZ_TIME {
    WORD wHour;   /* 0 to 23 */
    WORD wMinute; /* 0 to 59 */
    WORD wSecond; /* 0 to 59 */
} QZ_TIME;

/* A date and a time of day to the second. */
typedef struct QZ_DATETIME {
    WORD wYear;
    WORD wMonth;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
} QZ_DATETIME;

/* An open text file; from QZ_TextFileOpenA/W to QZ_TextFileClose. The library keeps
   state of its own behind these fields: use the pointer it returns, never a copy of the record. */
typedef struct QZ_TEXTFILE {
    DWORD encoding; /* 0: Shift-JIS file, 1: UTF-16 little-endian file */
    FILE* stream;   /* the runtime stream, owned by the record */
} QZ_TEXTFILE;

/* An open status channel; from QZ_StatusCreateFileA/W to QZ_StatusEndFile. The library keeps state
   behind the record (the waits' change notification): use the pointer it gave, never a copy. */
typedef struct QZ_STATUSFILE {
    HANDLE file;    /* the open status file */
    char path[260]; /* its full path in Shift-JIS, as it was opened */
} QZ_STATUSFILE;

/* ---- Character codes and string lists ----------------------------------- */

/* Releases every entry and the array of a list and sets its count to 0. */
QZ_API void QZ_DeleteStrListA(QZ_STRLISTA* list);
QZ_API void QZ_DeleteStrListW(QZ_STRLISTW* list);

/* 1 when the byte at text and the next one form a Shift-JIS double-byte character, else 0. */
QZ_API int QZ_IsSJisMultiByteChar(const char* text);

/* Shift-JIS to UTF-16 in a zero-filled buffer: units written with the terminator, -1 for an empty text, 0 when it does not fit. */
QZ_API int QZ_SJIS2UNICODE(const char* text, WCHAR* buffer, int capacity);

/* UTF-16 to Shift-JIS in a zero-filled buffer: bytes written with the terminator, -1 for an empty text, 0 when it does not fit. */
QZ_API int QZ_UNICODE2SJIS(const WCHAR* text, char* buffer, int capacity);

/* ---- Strings ------------------------------------------------------------ */

/* Number of occurrences of character in text. */
QZ_API int QZ_GetCodeCountA(const char* text, char character);
QZ_API int QZ_GetCodeCountW(const WCHAR* text, WCHAR character);

/* Position of the first character in text; the length of text when there is none. */
QZ_API int QZ_GetCodeLengthA(const char* text, char character);
QZ_API int QZ_GetCodeLengthW(const WCHAR* text, WCHAR character);

/* Copies text up to delimiter or limit positions (buffer holds limit + 1); length copied, 0 for a negative limit. */
QZ_API int QZ_StringCopyExA(char* buffer, const char* text, char delimiter, int limit, int quoted);
QZ_API int QZ_StringCopyExW(WCHAR* buffer, const WCHAR* text, WCHAR delimiter, int limit, int quoted);

/* Copies what follows the first delimiter outside quotes, limit being the capacity of buffer; length of the text in buffer (empty when there is no such delimiter or the rest does not fit). */
QZ_API int QZ_StringCopyExAfterA(char* buffer, const char* text, char delimiter, int limit, int quoted);
QZ_API int QZ_StringCopyExAfterW(WCHAR* buffer, const WCHAR* text, WCHAR delimiter, int limit, int quoted);

/* Copies the first length characters of text; length when copied, 0 when refused. */
QZ_API int QZ_StringLengthCopyA(const char* text, char* buffer, int length, int capacity);
QZ_API int QZ_StringLengthCopyW(const WCHAR* text, WCHAR* buffer, int length, int capacity);

/* Copies text without the leading trim characters; length of the result (0 and empty when it does not fit). */
QZ_API int QZ_StringTrimLeftA(char* buffer, const char* text, int capacity, char character);
QZ_API int QZ_StringTrimLeftW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character);

/* Copies text without the trailing trim characters; length of the result (0 and empty when it does not fit). */
QZ_API int QZ_StringTrimRightA(char* buffer, const char* text, int capacity, char character);
QZ_API int QZ_StringTrimRightW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character);

/* Copies text without leading and trailing trim characters; length of the result (0 and empty when it does not fit). */
QZ_API int QZ_StringTrimA(char* buffer, const char* text, int capacity, char character);
QZ_API int QZ_StringTrimW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character);

/* Copies text without its leading zeros; length of the result (0 and empty when it does not fit). */
QZ_API int QZ_StringZeroSuppressA(char* buffer, const char* text, int capacity);
QZ_API int QZ_StringZeroSuppressW(WCHAR* buffer, const WCHAR* text, int capacity);

/* Splits text at delimiter into list; 1 when filled, 0 (list empty) for an empty text or no memory. */
QZ_API int QZ_StringSplitA(const char* text, char delimiter, QZ_STRLISTA* list, int quoted);
QZ_API int QZ_StringSplitW(const WCHAR* text, WCHAR delimiter, QZ_STRLISTW* list, int quoted);

/* Splits text at commas into list; as QZ_StringSplitA/W. */
QZ_API int QZ_StringCSVA(const char* text, QZ_STRLISTA* list, int quoted);
QZ_API int QZ_StringCSVW(const WCHAR* text, QZ_STRLISTW* list, int quoted);

/* Extracts the text between the opening and closing markers; its length in characters, 0 when nothing was extracted. */
QZ_API int QZ_StringGetQuotedA(const char* text, char* buffer, int capacity, const char* opening, const char* closing);
QZ_API int QZ_StringGetQuotedW(const WCHAR* text, WCHAR* buffer, int capacity, const WCHAR* opening, const WCHAR* closing);

/* Copies text enclosed in double quotes, unchanged when it already holds one; empty when the quoted text does not fit, two double quotes when text itself does not. */
QZ_API void QZ_SetDoublequoteA(const char* text, char* buffer, int capacity);
QZ_API void QZ_SetDoublequoteW(const WCHAR* text, WCHAR* buffer, int capacity);

/* Copies text without its first and last character when it holds a double quote, else unchanged. */
QZ_API void QZ_DelDoublequoteA(const char* text, char* buffer, int capacity);
QZ_API void QZ_DelDoublequoteW(const WCHAR* text, WCHAR* buffer, int capacity);

/* Encodes (encode nonzero) or decodes a password text with key: four base-36 characters per UTF-16 unit.
   A reversible obfuscation under the caller's key, not encryption; the format is fixed because callers
   store it. Length in UTF-16 units, -1 when the result does not fit. */
QZ_API int QZ_StringPasswordA(WORD key, const char* text, char* buffer, int capacity, int encode);
QZ_API int QZ_StringPasswordW(WORD key, const WCHAR* text, WCHAR* buffer, int capacity, int encode);

/* ---- Numbers ------------------------------------------------------------ */

/* 1 when every character of text is a digit 0-9 (also for the empty text), else 0. */
QZ_API int QZ_IsNumericA(const char* text);
QZ_API int QZ_IsNumericW(const WCHAR* text);

/* Groups text from the right with delimiter every group characters; length, -1 when it does not fit (buffer empty),
   and -1 with buffer untouched for a group below 1 (A: also when text is not numeric). */
QZ_API int QZ_StringSetDelimiterA(const char* text, char* buffer, int capacity, char delimiter, int group);
QZ_API int QZ_StringSetDelimiterW(const WCHAR* text, WCHAR* buffer, int capacity, WCHAR delimiter, int group);

/* Writes value as a money amount with comma groups of three; length, -1 when it does not fit (buffer empty).
   A: -1 with buffer untouched for a negative value; W: the sign before the grouped digits ("-123", "-1,234"). */
QZ_API int QZ_CoinageStringIntA(int value, char* buffer, int capacity);
QZ_API int QZ_CoinageStringIntW(int value, WCHAR* buffer, int capacity);

/* Writes value as a money amount with comma groups of three; length, -1 when it does not fit. */
QZ_API int QZ_CoinageStringDWordA(DWORD value, char* buffer, int capacity);
QZ_API int QZ_CoinageStringDWordW(DWORD value, WCHAR* buffer, int capacity);

/* As QZ_CoinageStringIntA/W for a 64-bit signed value. */
QZ_API int QZ_CoinageStringLongLongA(LONGLONG value, char* buffer, int capacity);
QZ_API int QZ_CoinageStringLongLongW(LONGLONG value, WCHAR* buffer, int capacity);

/* Writes value as a money amount with comma groups of three; length, -1 when it does not fit. */
QZ_API int QZ_CoinageStringULongLongA(ULONGLONG value, char* buffer, int capacity);
QZ_API int QZ_CoinageStringULongLongW(ULONGLONG value, WCHAR* buffer, int capacity);

/* Reads a money amount, commas removed, as a 32-bit signed value (clamped to its range); 0 without leading digits. */
QZ_API int QZ_StringCoinageIntA(const char* text);
QZ_API int QZ_StringCoinageIntW(const WCHAR* text);

/* Reads a money amount, commas removed, as a 64-bit signed value and returns its low 32 bits. */
QZ_API DWORD QZ_StringCoinageDWordA(const char* text);
QZ_API DWORD QZ_StringCoinageDWordW(const WCHAR* text);

/* Reads a money amount, commas removed, as a 64-bit signed value. */
QZ_API LONGLONG QZ_StringCoinageLongLongA(const char* text);
QZ_API LONGLONG QZ_StringCoinageLongLongW(const WCHAR* text);

/* Reads a money amount, commas removed, as a 64-bit unsigned value. */
QZ_API ULONGLONG QZ_StringCoinageULongLongA(const char* text);
QZ_API ULONGLONG QZ_StringCoinageULongLongW(const WCHAR* text);

/* Writes value in hexadecimal, width 0-32 digits, notation style 0-5 (buffer of 35); 1, or 0 with buffer untouched for a bad width or style. */
QZ_API int QZ_HexStringA(DWORD value, char* buffer, int width, int style);
QZ_API int QZ_HexStringW(DWORD value, WCHAR* buffer, int width, int style);

/* Reads a hexadecimal text in any of the notations; *valid is 1 when the whole text was read, else 0. */
QZ_API int QZ_StringHexA(const char* text, int* valid);
QZ_API int QZ_StringHexW(const WCHAR* text, int* valid);

/* Writes a point as "x<separator> y" (buffer of 25); number of characters written. */
QZ_API int QZ_PointStringA(const POINT* point, char* buffer, char separator);
QZ_API int QZ_PointStringW(const POINT* point, WCHAR* buffer, WCHAR separator);

/* Writes a rectangle as "left<separator> top<separator> right<separator> bottom" (buffer of 51); number of characters written. */
QZ_API int QZ_RectStringA(const RECT* rect, char* buffer, char separator);
QZ_API int QZ_RectStringW(const RECT* rect, WCHAR* buffer, WCHAR separator);

/* Reads a point of two numbers split at separator, blanks ignored; 1 when read, else 0. */
QZ_API int QZ_StringPointA(const char* text, POINT* point, char separator);
QZ_API int QZ_StringPointW(const WCHAR* text, POINT* point, WCHAR separator);

/* Reads a rectangle of four numbers split at separator, blanks ignored; 1 when read, else 0. */
QZ_API int QZ_StringRectA(const char* text, RECT* rect, char separator);
QZ_API int QZ_StringRectW(const WCHAR* text, RECT* rect, WCHAR separator);

/* value with its two bytes exchanged. */
QZ_API WORD QZ_XChgWord(WORD value);

/* value with its four bytes in reverse order. */
QZ_API DWORD QZ_XChgDWord(DWORD value);

/* ---- Dates and times ---------------------------------------------------- */

/* Days in the month (28-31); -1 for a year below 1960 or a month outside 1-12. */
QZ_API int QZ_QueryDays(WORD year, WORD month);

/* 1 when first <= date <= last (whole days), 0 when not, -1 when a date is invalid. */
QZ_API int QZ_CheckDate(const QZ_DATE* first, const QZ_DATE* last, const QZ_DATE* date);

/* 1 when the local clock lies from the start of first through the end of last, 0 when not, -1 when a date is invalid. */
QZ_API int QZ_CheckCurrentDate(const QZ_DATE* first, const QZ_DATE* last);

/* 1 when start <= datetime <= end (to the second), 0 when not, -1 when one is invalid. */
QZ_API int QZ_CheckDateTime(const QZ_DATETIME* start, const QZ_DATETIME* end, const QZ_DATETIME* datetime);

/* 1 when start <= local clock <= end, 0 when not, -1 when one is invalid. */
QZ_API int QZ_CheckCurrentDateTime(const QZ_DATETIME* start, const QZ_DATETIME* end);

/* Moves time forward by amount milliseconds; FALSE for an invalid time or a result out of range. */
QZ_API BOOL QZ_AddSystemTime(SYSTEMTIME* time, DWORD amount);

/* Moves time back by amount milliseconds; FALSE for an invalid time or a result out of range. */
QZ_API BOOL QZ_SubSystemTime(SYSTEMTIME* time, DWORD amount);

/* Month number 1-12 of a three-letter English name, any case; -1 when none matches. */
QZ_API int QZ_MonthToNumericA(const char* name);
QZ_API int QZ_MonthToNumericW(const WCHAR* name);

/* Copies the three-letter English name of month; 1, or 0 with buffer untouched for a month outside 1-12 or a capacity below 4. */
QZ_API int QZ_MonthToStringA(int month, char* buffer, int capacity);
QZ_API int QZ_MonthToStringW(int month, WCHAR* buffer, int capacity);

/* Day of the week of date as number (0 = Sunday), English stem and Japanese name (32-character buffers, each may be null); FALSE, nothing written, for an invalid date. */
QZ_API BOOL QZ_QueryDayOfWeekA(const QZ_DATE* date, WORD* dayOfWeek, char* english, char* japanese);
QZ_API BOOL QZ_QueryDayOfWeekW(const QZ_DATE* date, WORD* dayOfWeek, WCHAR* english, WCHAR* japanese);

/* Writes date as "yyyy<separator>mm<separator>dd"; number of characters written. */
QZ_API int QZ_DateStringA(const QZ_DATE* date, char* buffer, char separator);
QZ_API int QZ_DateStringW(const QZ_DATE* date, WCHAR* buffer, WCHAR separator);

/* Writes today's local date as "yyyy<separator>mm<separator>dd"; number of characters written. */
QZ_API int QZ_CurrentDateStringA(char* buffer, char separator);
QZ_API int QZ_CurrentDateStringW(WCHAR* buffer, WCHAR separator);

/* Writes time as "hh:mm:ss"; number of characters written. */
QZ_API int QZ_TimeStringA(const QZ_TIME* time, char* buffer);
QZ_API int QZ_TimeStringW(const QZ_TIME* time, WCHAR* buffer);

/* Writes the current local time of day as "hh:mm:ss"; number of characters written. */
QZ_API int QZ_CurrentTimeStringA(char* buffer);
QZ_API int QZ_CurrentTimeStringW(WCHAR* buffer);

/* Writes time as a date-time text, with ".mmm" when milliseconds is nonzero; number of characters written. */
QZ_API int QZ_SystemTimeStringA(const SYSTEMTIME* time, char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator);
QZ_API int QZ_SystemTimeStringW(const SYSTEMTIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/* Writes the current local date and time as a date-time text; number of characters written. */
QZ_API int QZ_CurrentDateTimeStringA(char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator);
QZ_API int QZ_CurrentDateTimeStringW(WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/* Writes a UTC FILETIME as a local date-time text; FALSE, buffer untouched, when it cannot be converted. */
QZ_API BOOL QZ_FileTimeStringA(const FILETIME* time, char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator);
QZ_API BOOL QZ_FileTimeStringW(const FILETIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/* Reads a date text split at separator; 1, or 0 with the record all zero for an empty text. */
QZ_API int QZ_StringDateA(const char* text, QZ_DATE* date, char separator);
QZ_API int QZ_StringDateW(const WCHAR* text, QZ_DATE* date, WCHAR separator);

/* Reads an "hh:mm:ss" text; 1, or 0 with the record all zero for an empty text. */
QZ_API int QZ_StringTimeA(const char* text, QZ_TIME* time);
QZ_API int QZ_StringTimeW(const WCHAR* text, QZ_TIME* time);

/* Reads a date-time text; 1 when a date and a time part (at most 31 characters each) were read, else 0 with the record all zero. */
QZ_API int QZ_StringDateTimeA(const char* text, QZ_DATETIME* datetime, char dateSeparator, char dateTimeSeparator);
QZ_API int QZ_StringDateTimeW(const WCHAR* text, QZ_DATETIME* datetime, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/* Reads a local date-time text into a UTC FILETIME; FALSE, time untouched, when it is not a valid date and time. */
QZ_API BOOL QZ_StringFileTimeA(const char* text, FILETIME* time, char dateSeparator, char dateTimeSeparator);
QZ_API BOOL QZ_StringFileTimeW(const WCHAR* text, FILETIME* time, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/* 1 when the "yyyy-mm-dd" date lies between first and last (bounds included when inclusive), 0 when not, -1 for an unreadable text or one over 22 characters. */
QZ_API int QZ_CheckStringDateA(const char* first, const char* last, const char* date, int inclusive);
QZ_API int QZ_CheckStringDateW(const WCHAR* first, const WCHAR* last, const WCHAR* date, int inclusive);

/* 1 when the local clock lies between the "yyyy-mm-dd" dates first and last, 0 when not, -1 for an unreadable text or one over 22 characters. */
QZ_API int QZ_CheckStringCurrentDateA(const char* first, const char* last, int inclusive);
QZ_API int QZ_CheckStringCurrentDateW(const WCHAR* first, const WCHAR* last, int inclusive);

/* 1 when the "yyyy-mm-ddThh:mm:ss[.mmm]" datetime lies between start and end, 0 when not, -1 for an unreadable text. */
QZ_API int QZ_CheckStringDateTimeA(const char* start, const char* end, const char* datetime, int inclusive);
QZ_API int QZ_CheckStringDateTimeW(const WCHAR* start, const WCHAR* end, const WCHAR* datetime, int inclusive);

/* 1 when the local clock lies between the date-time texts start and end, 0 when not, -1 for an unreadable text. */
QZ_API int QZ_CheckStringCurrentDateTimeA(const char* start, const char* end, int inclusive);
QZ_API int QZ_CheckStringCurrentDateTimeW(const WCHAR* start, const WCHAR* end, int inclusive);

/* ---- Paths and command line --------------------------------------------- */

/* Drive number of path (1 for A: to 26 for Z:), or -1. */
QZ_API int QZ_GetDriveNumberA(const char* path);
QZ_API int QZ_GetDriveNumberW(const WCHAR* path);

/* Copies the drive name of path; its length, -1 for a null or empty path or one without a colon. */
QZ_API int QZ_GetDriveNameA(const char* path, char* buffer, int capacity);
QZ_API int QZ_GetDriveNameW(const WCHAR* path, WCHAR* buffer, int capacity);

/* Copies the part of path in front of its last backslash; its length, -1 for a null or empty path. */
QZ_API int QZ_GetDirectoryNameA(const char* path, char* buffer, int capacity);
QZ_API int QZ_GetDirectoryNameW(const WCHAR* path, WCHAR* buffer, int capacity);

/* Copies the file name of path; its length, -1 for a null or empty path. */
QZ_API int QZ_GetFileNameA(const char* path, char* buffer, int capacity);
QZ_API int QZ_GetFileNameW(const WCHAR* path, WCHAR* buffer, int capacity);

/* Copies the extension of path; its length, -1 for a null or empty path. */
QZ_API int QZ_GetFileExtA(const char* path, char* buffer, int capacity);
QZ_API int QZ_GetFileExtW(const WCHAR* path, WCHAR* buffer, int capacity);

/* Copies path without its extension; its length, -1 for a null or empty path. */
QZ_API int QZ_GetNotExtPathA(const char* path, char* buffer, int capacity);
QZ_API int QZ_GetNotExtPathW(const WCHAR* path, WCHAR* buffer, int capacity);

/* Splits path into drive, folder, file name and extension (four buffers of 260). */
QZ_API void QZ_SplitPathA(const char* path, char* drive, char* dir, char* fname, char* ext);
QZ_API void QZ_SplitPathW(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext);

/* Fills list with the full paths of a multi-selection file-dialog buffer; their number, -1 for a null or empty buffer or no memory. */
QZ_API int QZ_GetComnSelectFilesA(const char* selection, int size, QZ_STRLISTA* list);
QZ_API int QZ_GetComnSelectFilesW(const WCHAR* selection, int size, QZ_STRLISTW* list);

/* Number of files in a multi-selection file-dialog buffer; -1 for a null or empty buffer. */
QZ_API int QZ_GetComnSelectFileCountA(const char* selection);
QZ_API int QZ_GetComnSelectFileCountW(const WCHAR* selection);

/* Splits cmdline into all its arguments, program first; 1 when list was filled, else 0. */
QZ_API int QZ_CmdLineListA(const char* cmdline, QZ_STRLISTA* list);
QZ_API int QZ_CmdLineListW(const WCHAR* cmdline, QZ_STRLISTW* list);

/* Splits the process's command line into all its arguments; 1 when list was filled, else 0. */
QZ_API int QZ_GetCmdLineA(QZ_STRLISTA* list);
QZ_API int QZ_GetCmdLineW(QZ_STRLISTW* list);

/* Copies the file name of the program of cmdline; 1, or 0 (buffer empty) when cmdline is not shorter than capacity or could not be split. */
QZ_API int QZ_GetCommandA(const char* cmdline, char* buffer, int capacity);
QZ_API int QZ_GetCommandW(const WCHAR* cmdline, WCHAR* buffer, int capacity);

/* Copies the folder of the program of cmdline; 1, or 0 (buffer empty) when cmdline is not shorter than capacity or could not be split. */
QZ_API int QZ_GetCommandDirectoryA(const char* cmdline, char* buffer, int capacity);
QZ_API int QZ_GetCommandDirectoryW(const WCHAR* cmdline, WCHAR* buffer, int capacity);

/* Fills list with the parameters of cmdline (the arguments after the program); 1 when filled, else 0. */
QZ_API int QZ_GetCmdLineParamA(const char* cmdline, QZ_STRLISTA* list);
QZ_API int QZ_GetCmdLineParamW(const WCHAR* cmdline, QZ_STRLISTW* list);

/* Splits text at the first blank (or after a quoted first argument) into first and rest (buffers of 260, each may be null). */
QZ_API void QZ_SplitArgA(const char* text, char* first, char* rest);
QZ_API void QZ_SplitArgW(const WCHAR* text, WCHAR* first, WCHAR* rest);

/* ---- Files -------------------------------------------------------------- */

/* 1 when at least one entry matches path (wildcards allowed), else 0. */
QZ_API int QZ_CheckFileA(const char* path);
QZ_API int QZ_CheckFileW(const WCHAR* path);

/* 1 when path is a folder that can be entered, else 0; the current directory is never changed. */
QZ_API int QZ_CheckDirectoryA(const char* path);
QZ_API int QZ_CheckDirectoryW(const WCHAR* path);

/* Creates every missing level of path (shorter than 260); 1 when its last level was created by this call, else 0. */
QZ_API int QZ_CreateDirectoryA(const char* path);
QZ_API int QZ_CreateDirectoryW(const WCHAR* path);

/* Size of a file: low 32 bits returned, all 64 in *fileSize (may be null); 0xFFFFFFFF on failure. */
QZ_API DWORD QZ_GetFileSizeA(const char* path, LARGE_INTEGER* fileSize);
QZ_API DWORD QZ_GetFileSizeW(const WCHAR* path, LARGE_INTEGER* fileSize);

/* Reads the three times of a file into the non-null pointers; 1 on success, else 0. */
QZ_API int QZ_GetFileTimeA(const char* path, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);
QZ_API int QZ_GetFileTimeW(const WCHAR* path, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);

/* Opens a text file (encoding 0 Shift-JIS, 1 UTF-16) with the access letters of mode; null on failure. */
QZ_API QZ_TEXTFILE* QZ_TextFileOpenA(const char* path, const char* mode, DWORD encoding);
QZ_API QZ_TEXTFILE* QZ_TextFileOpenW(const WCHAR* path, const WCHAR* mode, DWORD encoding);

/* Closes a text file and releases its record; accepts null. A caller who must know that the final
   flush worked calls fflush(QZ_TextFileHandle(file)) and checks it before closing. */
QZ_API void QZ_TextFileClose(QZ_TEXTFILE* file);

/* Reads the next line, or the next piece of a longer one (at most capacity - 1 characters), without
   its line end; 1 when it delivered text (also a last line without a line end) and the file shows no
   error, else 0 with the empty text (the call after the last line, with the end-of-file indicator set).
   A capacity of 3 or more keeps characters whole: a piece never ends inside a Shift-JIS double-byte
   character; with 2, a narrow read gives such a character's two bytes in two calls. */
QZ_API int QZ_TextFileGetsA(QZ_TEXTFILE* file, char* buffer, int capacity);
QZ_API int QZ_TextFileGetsW(QZ_TEXTFILE* file, WCHAR* buffer, int capacity);

/* Writes text and a line end; 1 when the file shows no error afterwards, else 0. */
QZ_API int QZ_TextFilePutsA(QZ_TEXTFILE* file, const char* text);
QZ_API int QZ_TextFilePutsW(QZ_TEXTFILE* file, const WCHAR* text);

/* 1 when the end of the file has been reached, else 0. */
QZ_API int QZ_TextFileEof(QZ_TEXTFILE* file);

/* 1 when the file's error indicator is set, else 0. */
QZ_API int QZ_TextFileError(QZ_TEXTFILE* file);

/* Moves the file position (origin SEEK_SET, SEEK_CUR or SEEK_END); 1 on success, else 0. */
QZ_API int QZ_TextFileSeek(QZ_TEXTFILE* file, int offset, int origin);

/* The runtime stream of an open text file, still owned by the record. */
QZ_API FILE* QZ_TextFileHandle(QZ_TEXTFILE* file);

/* ---- Journal ------------------------------------------------------------ */

/* Appends "date time > message" to name in the folder QZ_JOURNAL_PATH (or TEMP); 1 when written, else 0. */
QZ_API int QZ_JournalOutA(const char* name, const char* message, DWORD capacity, DWORD encoding, char separator);
QZ_API int QZ_JournalOutW(const WCHAR* name, const WCHAR* message, DWORD capacity, DWORD encoding, WCHAR separator);

/* ---- Status channel ----------------------------------------------------- */

/* Opens or creates the status file name in folder (null: the folder named by TEMP); null on failure. */
QZ_API QZ_STATUSFILE* QZ_StatusCreateFileA(const char* name, const char* folder);
QZ_API QZ_STATUSFILE* QZ_StatusCreateFileW(const WCHAR* name, const WCHAR* folder);

/* Closes the channel and deletes its file (retrying until gone when wait is nonzero); nonzero on success, 0 for null or a failed close. */
QZ_API int QZ_StatusEndFile(QZ_STATUSFILE* status, int wait);

/* Replaces the channel's value with text (stored in Shift-JIS); nonzero on success, else 0 (a write
   that failed, its flush included, leaves the empty value). */
QZ_API int QZ_StatusSetStringA(QZ_STATUSFILE* status, const char* text);
QZ_API int QZ_StatusSetStringW(QZ_STATUSFILE* status, const WCHAR* text);

/* Replaces the channel's value with size bytes of data; nonzero on success, else 0. */
QZ_API int QZ_StatusSetData(QZ_STATUSFILE* status, const void* data, DWORD size);

/* Reads the channel's value as a text; nonzero on success, 0 for null arguments, a capacity below 1 or a failed read. */
QZ_API int QZ_StatusGetStringA(QZ_STATUSFILE* status, char* buffer, int capacity);
QZ_API int QZ_StatusGetStringW(QZ_STATUSFILE* status, WCHAR* buffer, int capacity);

/* Reads up to size bytes of the channel's value; nonzero on success, 0 for null or a failed read. */
QZ_API int QZ_StatusGetData(QZ_STATUSFILE* status, void* buffer, DWORD size);

/* Waits until the channel's value equals the text expected: 0 match, 1 timeout (milliseconds per wait), 2 failure
   (on Linux also when the status file is deleted or its folder removed or moved meanwhile). */
QZ_API int QZ_StatusIsStringWaitA(QZ_STATUSFILE* status, const char* expected, DWORD timeout);
QZ_API int QZ_StatusIsStringWaitW(QZ_STATUSFILE* status, const WCHAR* expected, DWORD timeout);

/* Waits until the channel's value equals the size bytes expected: 0 match, 1 timeout, 2 failure. */
QZ_API int QZ_StatusIsDataWait(QZ_STATUSFILE* status, const void* expected, DWORD size, DWORD timeout);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QZUTIL_H */
