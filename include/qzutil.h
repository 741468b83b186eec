/**
 * \file qzutil.h
 * \brief The public interface of the Qzutil library: every export and record.
 *
 * Every function that takes or returns text comes as an `A` variant (narrow
 * Shift-JIS text, Windows code page 932 with Windows' exact mapping) and a `W`
 * variant (UTF-16 text). Functions without text have one name only.
 *
 * \par Conventions shared by all functions
 *  - Narrow lengths, positions and capacities count bytes (a double-byte
 *    character counts two); wide ones count 16-bit units. A wide function
 *    counts and compares single units: a surrogate pair is two units.
 *  - A `capacity` is the size of the caller's buffer in its own units (bytes
 *    for `char`, UTF-16 units for `WCHAR`), the terminator included, and must
 *    be the buffer's true size. A text that does not fit is never cut: the
 *    buffer receives the empty text instead, and a length result counts 0.
 *  - Functions without a `capacity` write into a buffer of a fixed size that
 *    their description states (date texts, hexadecimal texts, point and
 *    rectangle texts, week-day names, the pieces of QZ_SplitPathA() and
 *    QZ_SplitArgA()).
 *  - Texts passed in are zero-terminated; no function reads past a
 *    terminator or writes past a capacity. Pointers are tested for null only
 *    where a description says so.
 *  - Narrow functions walk a text by characters: a Shift-JIS double-byte
 *    character (lead byte 0x81-0x9F or 0xE0-0xFC, trail byte 0x40-0x7E or
 *    0x80-0xFC) is one unit that is never split, compared with a single-byte
 *    character or found in the middle; so the second byte 0x5C of the katakana
 *    SO (0x83 0x5C) is never taken for a backslash. A character parameter
 *    (delimiter, trim character, separator) of a narrow function is one byte,
 *    so only a single-byte character can serve.
 *  - Results are reported by return value only. No function prints, throws,
 *    keeps an error state or sets `errno` or `GetLastError()` to anything a
 *    caller may rely on: after a failure they hold whatever the last system
 *    call left.
 *  - String lists filled by the library are released with
 *    QZ_DeleteStrListA() / QZ_DeleteStrListW(); text files with
 *    QZ_TextFileClose(); status channels with QZ_StatusEndFile(). Every block
 *    the library hands out comes from its own allocator and must be released
 *    by the library, never by `free`.
 *
 * \par Threads
 * The library keeps no state that a caller must guard (on Linux the status
 * waits reuse one change notification per thread, out of sight). Every
 * function may run on several threads at once as long as the calls work on
 * distinct buffers, lists and handles; sharing one list, text file or status
 * channel between threads is the caller's to serialise. QZ_CheckDirectoryA()
 * never changes the current directory, so it and the journal are safe next to
 * other threads. The status waits and QZ_StatusEndFile() with its wait flag
 * block the calling thread.
 *
 * \par Windows types
 * On Windows this header includes `<windows.h>`. Elsewhere it defines the
 * Windows types it uses with their Windows names and layouts (`BOOL`, `WORD`,
 * `DWORD`, `LONG`, `LONGLONG`, `ULONGLONG`, `HANDLE`, `WCHAR`, `SYSTEMTIME`,
 * `FILETIME`, `POINT`, `RECT`, `LARGE_INTEGER`, `TRUE`, `FALSE`); they are
 * Microsoft's definitions and are left out of this reference on purpose.
 * `WCHAR` is a 16-bit unit, `char16_t` in C++, so `u"..."` literals are wide
 * texts. A program that already defines these types defines
 * `QZ_HAVE_WINTYPES` before including this header.
 */
#ifndef QZUTIL_H
#define QZUTIL_H

/**
 * \mainpage Qzutil reference
 *
 * Qzutil is a C library for programs that handle Japanese text the way
 * Windows does: Shift-JIS (`A`) and UTF-16 (`W`) twins of every text function.
 * The conventions every function keeps (units of a capacity, results, threads,
 * `errno`) are on the page of qzutil.h; the functions by family:
 *
 *  - \ref charcodes
 *  - \ref strings
 *  - \ref numbers
 *  - \ref dates
 *  - \ref paths
 *  - \ref files
 *  - \ref journal
 *  - \ref status
 *  - \ref version
 */

/**
 * \defgroup version Version
 * \brief The version of this interface, as literals for the preprocessor.
 *
 * Qzutil follows semantic versioning: the 177 exports with their parameters,
 * records and described behaviour are the stable interface, and the SONAME
 * (`libqzutil.so.1`) changes only when that interface breaks. The build checks
 * these macros against its project version.
 * \code
 * #if QZUTIL_VERSION_MAJOR != 1
 * #  error "this program is written for Qzutil 1.x"
 * #endif
 * printf("built against Qzutil %s\n", QZUTIL_VERSION);
 * \endcode
 * @{
 */
#define QZUTIL_VERSION_MAJOR 1   /**< Major version: changes when the interface breaks. */
#define QZUTIL_VERSION_MINOR 0   /**< Minor version: changes when the interface grows compatibly. */
#define QZUTIL_VERSION_PATCH 0   /**< Patch version: changes for mends that keep the interface. */
#define QZUTIL_VERSION "1.0.0"   /**< The whole version as a text: MAJOR.MINOR.PATCH. */
/** @} */

/** \cond WINTYPES */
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
/** \endcond */

/* ---- Records ------------------------------------------------------------ */

/**
 * \ingroup charcodes
 * \brief A list of narrow texts filled by the library.
 *
 * Empty: `count` 0 and `items` null. A filling function overwrites both fields
 * without releasing what the record held, so pass an empty list or one
 * released with QZ_DeleteStrListA(). The caller reads the entries but never
 * frees or reallocates them.
 */
typedef struct QZ_STRLISTA {
    int count;    /**< Number of entries. */
    char** items; /**< Entries 0 to count-1, each a separately allocated Shift-JIS text, never null. */
} QZ_STRLISTA;

/**
 * \ingroup charcodes
 * \brief A list of UTF-16 texts filled by the library; as QZ_STRLISTA, released
 * with QZ_DeleteStrListW().
 */
typedef struct QZ_STRLISTW {
    int count;     /**< Number of entries. */
    WCHAR** items; /**< Entries 0 to count-1, each a separately allocated UTF-16 text, never null. */
} QZ_STRLISTW;

/**
 * \ingroup dates
 * \brief A date without time of day. The library accepts any field values;
 * functions that need a valid date say so.
 */
typedef struct QZ_DATE {
    WORD wYear;  /**< The year as written: 2011 is the year 2011. */
    WORD wMonth; /**< Month, 1 (January) to 12. */
    WORD wDay;   /**< Day of the month, from 1. */
} QZ_DATE;

/** \ingroup dates \brief A time of day to the second. */
typedef struct QZ_TIME {
    WORD wHour;   /**< Hour, 0 to 23. */
    WORD wMinute; /**< Minute, 0 to 59. */
    WORD wSecond; /**< Second, 0 to 59. */
} QZ_TIME;

/** \ingroup dates \brief A date and a time of day to the second (no milliseconds, no day of the week). */
typedef struct QZ_DATETIME {
    WORD wYear;   /**< The year as written. */
    WORD wMonth;  /**< Month, 1 to 12. */
    WORD wDay;    /**< Day of the month, from 1. */
    WORD wHour;   /**< Hour, 0 to 23. */
    WORD wMinute; /**< Minute, 0 to 59. */
    WORD wSecond; /**< Second, 0 to 59. */
} QZ_DATETIME;

/**
 * \ingroup files
 * \brief An open text file, from QZ_TextFileOpenA() / QZ_TextFileOpenW() to
 * QZ_TextFileClose().
 *
 * The library allocates the record and may keep private state behind these
 * fields: use the pointer it returned, never a copy of the record.
 */
typedef struct QZ_TEXTFILE {
    DWORD encoding; /**< 0: a Shift-JIS file; 1: a UTF-16 little-endian file. */
    FILE* stream;   /**< The runtime stream, owned by the record (see QZ_TextFileHandle()). */
} QZ_TEXTFILE;

/**
 * \ingroup status
 * \brief An open status channel, from QZ_StatusCreateFileA() / QZ_StatusCreateFileW()
 * to QZ_StatusEndFile().
 *
 * The library allocates the record and may keep private state behind these
 * fields: use the pointer it returned, never a copy of the record.
 */
typedef struct QZ_STATUSFILE {
    HANDLE file;    /**< The open status file. */
    char path[260]; /**< Its full path in Shift-JIS, as it was opened. */
} QZ_STATUSFILE;

/* ---- Character codes and string lists ----------------------------------- */

/**
 * \defgroup charcodes Character codes and string lists
 * \brief The Shift-JIS double-byte test, the conversions between Shift-JIS and
 * UTF-16, and the release of string lists.
 *
 * The conversions map exactly as Windows does for code page 932, from the
 * library's own tables whatever the system's code page. Decoding, a lead byte
 * takes the next byte with it: an undefined pair, a lead byte followed by a
 * byte that is no trail byte, and a lead byte at the end become U+30FB; the
 * single bytes 0x80, 0xA0 and 0xFD-0xFF become U+0080, U+F8F0 and
 * U+F8F1-U+F8F3. Encoding, each UTF-16 unit on its own: a character without a
 * Shift-JIS form becomes its Windows best-fit character or `?` (two `?` for a
 * surrogate pair), and 398 pairs (the NEC and IBM duplicates) come back from
 * UTF-16 as the one form Windows chooses. Both take terminated texts only and
 * fill the whole buffer.
 * \code
 * const char sjis[] = "\x93\xfa\x96\x7b";   // "nihon" (U+65E5 U+672C) in code page 932
 * WCHAR wide[8];
 * char back[8];
 * if (QZ_SJIS2UNICODE(sjis, wide, 8) > 0 && QZ_UNICODE2SJIS(wide, back, 8) > 0)
 *   printf("%s\n", strcmp(back, sjis) == 0 ? "round trip" : "changed");
 * \endcode
 * @{
 */

/**
 * \brief Releases every entry and the array of a list and sets its count to 0.
 *
 * Releasing an empty list does nothing. After release the record may be filled
 * again; release it once per filling.
 * \param[in,out] list The list, filled by the library or empty.
 */
QZ_API void QZ_DeleteStrListA(QZ_STRLISTA* list);
/** \copydoc QZ_DeleteStrListA */
QZ_API void QZ_DeleteStrListW(QZ_STRLISTW* list);

/**
 * \brief Tells whether the byte at `text` and the next one form a Shift-JIS
 * double-byte character.
 *
 * The test looks at the two bytes only (the ranges, whether or not code page
 * 932 assigns a character to the pair); it cannot know whether `text` itself
 * is the second byte of an earlier character. A lead byte followed by the
 * terminator is no double-byte character.
 * \param[in] text A byte inside a narrow text; it and the byte after it must be readable.
 * \return 1 for a lead byte followed by a trail byte, else 0.
 */
QZ_API int QZ_IsSJisMultiByteChar(const char* text);

/**
 * \brief Converts a Shift-JIS text to UTF-16.
 *
 * The whole buffer is zero-filled except for the converted text. This is no
 * size query: a null `buffer` or a too small `capacity` gives 0.
 * \param[in] text The terminated Shift-JIS text; null counts as empty.
 * \param[out] buffer Receives the UTF-16 text and zeros up to `capacity`.
 * \param capacity Size of `buffer` in UTF-16 units, terminator included.
 * \return The UTF-16 units written with the terminator; -1 for an empty text
 *         (`buffer` all zeros); 0 when the text does not fit (`buffer` all zeros).
 */
QZ_API int QZ_SJIS2UNICODE(const char* text, WCHAR* buffer, int capacity);

/**
 * \brief Converts a UTF-16 text to Shift-JIS.
 *
 * Characters without a Shift-JIS form become their Windows best fit or `?`
 * (each unit of a surrogate pair a `?`); the conversion does not fail on them. The whole buffer is zero-filled except
 * for the converted text; this is no size query.
 * \param[in] text The terminated UTF-16 text; null counts as empty.
 * \param[out] buffer Receives the Shift-JIS text and zeros up to `capacity`.
 * \param capacity Size of `buffer` in bytes, terminator included (up to two
 *        bytes per UTF-16 unit).
 * \return The bytes written with the terminator; -1 for an empty text
 *         (`buffer` all zeros); 0 when the text does not fit (`buffer` all zeros).
 */
QZ_API int QZ_UNICODE2SJIS(const WCHAR* text, char* buffer, int capacity);

/** @} */

/* ---- Strings ------------------------------------------------------------ */

/**
 * \defgroup strings Strings
 * \brief Counting, bounded copies, trimming, splitting, quoting and password texts.
 *
 * The narrow functions never cut or match half of a double-byte character.
 * Where a description says "narrow through UTF-16", the `A` variant converts
 * its texts to UTF-16, does the work there and converts the result back: its
 * `capacity` then sizes both the UTF-16 working texts (in units) and its
 * buffer (in bytes), and a length it returns counts characters, not bytes.
 *
 * Quote handling (`quoted` nonzero): a double quote switches an in-quotes
 * state and is not copied; inside quotes the delimiter does not end a copy.
 * Splitting counts every delimiter, also one between double quotes, so a
 * comma inside a quoted CSV field still ends a field.
 * \code
 * QZ_STRLISTA fields = {0, NULL};
 * char trimmed[32];
 * if (QZ_StringCSVA("2011/03/10,Tokyo,98765", &fields, 0)) {
 *   QZ_StringTrimA(trimmed, fields.items[1], sizeof trimmed, ' ');
 *   printf("%d fields, the second is %s\n", fields.count, trimmed);
 *   QZ_DeleteStrListA(&fields);
 * }
 * \endcode
 * @{
 */

/**
 * \brief Counts the occurrences of a character in a text.
 * \param[in] text The text.
 * \param character The character looked for (one byte in `A`, one unit in `W`).
 * \return The number of occurrences; 0 for the empty text.
 */
QZ_API int QZ_GetCodeCountA(const char* text, char character);
/** \copydoc QZ_GetCodeCountA */
QZ_API int QZ_GetCodeCountW(const WCHAR* text, WCHAR character);

/**
 * \brief Finds the first occurrence of a character in a text.
 * \param[in] text The text.
 * \param character The character looked for.
 * \return Its position (bytes in `A`, units in `W`); the length of `text`
 *         when it does not occur.
 */
QZ_API int QZ_GetCodeLengthA(const char* text, char character);
/** \copydoc QZ_GetCodeLengthA */
QZ_API int QZ_GetCodeLengthW(const WCHAR* text, WCHAR character);

/**
 * \brief Copies a text up to a delimiter, or up to `limit` positions.
 *
 * The delimiter is not copied. With quote handling, the quotes that switch
 * the state are dropped and a delimiter inside quotes is copied. In `A` a
 * double-byte character is copied only when both its bytes lie before `limit`.
 * \param[out] buffer Receives the copy; it takes no capacity and must hold
 *        `limit` + 1 elements, or the length of the text up to the delimiter
 *        plus one, whichever is smaller.
 * \param[in] text The text.
 * \param delimiter The character that ends the copy.
 * \param limit The most positions scanned (bytes in `A`, units in `W`).
 * \param quoted Nonzero: quote handling on.
 * \return The length copied; 0 and the empty text for a negative `limit`.
 */
QZ_API int QZ_StringCopyExA(char* buffer, const char* text, char delimiter, int limit, int quoted);
/** \copydoc QZ_StringCopyExA */
QZ_API int QZ_StringCopyExW(WCHAR* buffer, const WCHAR* text, WCHAR delimiter, int limit, int quoted);

/**
 * \brief Copies what follows the first delimiter outside quotes.
 *
 * The text is scanned as QZ_StringCopyExA() scans it, with `limit` as the
 * bound; when the scan stops at `limit` instead of a delimiter, the character
 * there is skipped and the rest follows.
 * \param[out] buffer Receives the rest of the text.
 * \param[in] text The text.
 * \param delimiter The delimiter.
 * \param limit The scan bound and the capacity of `buffer` (bytes in `A`,
 *        units in `W`, terminator included); from 1.
 * \param quoted Nonzero: quote handling on.
 * \return The length of the text in `buffer`: 0 with the empty text when the
 *         text holds no such delimiter or the rest does not fit; 0 with
 *         `buffer` untouched for a `limit` below 1.
 */
QZ_API int QZ_StringCopyExAfterA(char* buffer, const char* text, char delimiter, int limit, int quoted);
/** \copydoc QZ_StringCopyExAfterA */
QZ_API int QZ_StringCopyExAfterW(WCHAR* buffer, const WCHAR* text, WCHAR delimiter, int limit, int quoted);

/**
 * \brief Copies the first `length` characters of a text.
 *
 * `W`: `buffer` is zero-filled over `capacity` units, then receives the first
 * `length` units (the whole text when it is shorter). `A` works narrow through
 * UTF-16: `length` counts characters, a double-byte character counting one.
 * \param[in] text The text.
 * \param[out] buffer Receives the copy.
 * \param length The characters to copy, from 1.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); `length` must be below it.
 * \return `length` when the copy was made; 0 when it was refused: a null
 *         pointer, `length` or `capacity` 0, `length` not below `capacity`
 *         (`buffer` untouched), or in `A` a copy that does not fit in
 *         `capacity` bytes (`buffer` empty).
 */
QZ_API int QZ_StringLengthCopyA(const char* text, char* buffer, int length, int capacity);
/** \copydoc QZ_StringLengthCopyA */
QZ_API int QZ_StringLengthCopyW(const WCHAR* text, WCHAR* buffer, int length, int capacity);

/**
 * \brief Copies a text without its leading trim characters.
 *
 * In `A` a double-byte character never equals the trim character, so a
 * full-width blank is never trimmed.
 * \param[out] buffer Receives the result.
 * \param[in] text The text.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \param character The trim character.
 * \return The length of the result; 0 with the empty text when it does not fit.
 */
QZ_API int QZ_StringTrimLeftA(char* buffer, const char* text, int capacity, char character);
/** \copydoc QZ_StringTrimLeftA */
QZ_API int QZ_StringTrimLeftW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character);

/**
 * \brief Copies a text without its trailing trim characters.
 * \param[out] buffer Receives the result.
 * \param[in] text The text.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \param character The trim character.
 * \return The length of the result; 0 with the empty text when it does not fit.
 */
QZ_API int QZ_StringTrimRightA(char* buffer, const char* text, int capacity, char character);
/** \copydoc QZ_StringTrimRightA */
QZ_API int QZ_StringTrimRightW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character);

/**
 * \brief Copies a text without its leading and trailing trim characters.
 * \param[out] buffer Receives the result.
 * \param[in] text The text.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); the text after the leading trim must fit.
 * \param character The trim character.
 * \return The length of the result; 0 with the empty text when it does not fit.
 */
QZ_API int QZ_StringTrimA(char* buffer, const char* text, int capacity, char character);
/** \copydoc QZ_StringTrimA */
QZ_API int QZ_StringTrimW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character);

/**
 * \brief Copies a text without its leading zeros (the character 0 only; a
 *        sign, blank or full-width zero stops it).
 * \param[out] buffer Receives the result; a text of zeros only gives the empty text.
 * \param[in] text The text.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \return The length of the result; 0 with the empty text when it does not fit.
 */
QZ_API int QZ_StringZeroSuppressA(char* buffer, const char* text, int capacity);
/** \copydoc QZ_StringZeroSuppressA */
QZ_API int QZ_StringZeroSuppressW(WCHAR* buffer, const WCHAR* text, int capacity);

/**
 * \brief Splits a text at every delimiter into a list.
 *
 * The list has one entry more than the text has delimiters, empty entries
 * included; in `A` a double-byte character is never a delimiter. With quote
 * handling the double quotes are dropped from the fields, but a delimiter
 * between double quotes still separates fields: `a,"b,c",d` gives four
 * entries. Quote handling is meant for texts that hold no double quote or
 * whose fields are all enclosed in double quotes; blanks are kept.
 * \param[in] text The text.
 * \param delimiter The delimiter.
 * \param[out] list Receives the entries; set empty first (not released).
 * \param quoted Nonzero: quote handling on.
 * \return 1 when `list` was filled (release it with QZ_DeleteStrListA() /
 *         QZ_DeleteStrListW()); 0 with `list` empty for the empty text or
 *         when memory runs out.
 */
QZ_API int QZ_StringSplitA(const char* text, char delimiter, QZ_STRLISTA* list, int quoted);
/** \copydoc QZ_StringSplitA */
QZ_API int QZ_StringSplitW(const WCHAR* text, WCHAR delimiter, QZ_STRLISTW* list, int quoted);

/**
 * \brief Splits a text at every comma into a list, as QZ_StringSplitA() with
 *        the comma.
 *
 * This is no CSV parser: a comma between double quotes still ends a field, so
 * `2011/03/10,"Tokyo, HQ",98765` gives four fields.
 * \param[in] text The text.
 * \param[out] list Receives the fields; set empty first (not released).
 * \param quoted Nonzero: the double quotes are dropped from the fields.
 * \return 1 when `list` was filled; 0 with `list` empty for the empty text or
 *         when memory runs out.
 */
QZ_API int QZ_StringCSVA(const char* text, QZ_STRLISTA* list, int quoted);
/** \copydoc QZ_StringCSVA */
QZ_API int QZ_StringCSVW(const WCHAR* text, QZ_STRLISTW* list, int quoted);

/**
 * \brief Extracts the text between an opening and a closing marker.
 *
 * The first `opening` marker is found, then the first `closing` marker after
 * it; the markers may be equal and of any length from one character. `A`
 * works narrow through UTF-16.
 * \param[in] text The text.
 * \param[out] buffer Zero-filled over `capacity`, then receives the text between the markers.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); in `A` also the size of the UTF-16 working texts in units.
 * \param[in] opening The opening marker.
 * \param[in] closing The closing marker.
 * \return The length extracted, in characters (`A`: not bytes); 0 with
 *         `buffer` all zeros when a marker is missing, the markers enclose
 *         nothing, or the text does not fit; 0 with `buffer` untouched for a
 *         null pointer or `capacity` 0.
 */
QZ_API int QZ_StringGetQuotedA(const char* text, char* buffer, int capacity, const char* opening, const char* closing);
/** \copydoc QZ_StringGetQuotedA */
QZ_API int QZ_StringGetQuotedW(const WCHAR* text, WCHAR* buffer, int capacity, const WCHAR* opening, const WCHAR* closing);

/**
 * \brief Encloses a text in double quotes unless it holds a double quote anywhere.
 *
 * A text with a double quote is copied unchanged; the empty text gives two
 * double quotes.
 * \param[in] text The text, for instance a path with blanks.
 * \param[out] buffer Receives the result.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included): the text needs its length plus 3.
 * \note When the quoted text does not fit, `buffer` receives the empty text;
 *       when `text` itself does not fit in `capacity`, two double quotes.
 */
QZ_API void QZ_SetDoublequoteA(const char* text, char* buffer, int capacity);
/** \copydoc QZ_SetDoublequoteA */
QZ_API void QZ_SetDoublequoteW(const WCHAR* text, WCHAR* buffer, int capacity);

/**
 * \brief Removes the first and the last character of a text that holds a
 *        double quote anywhere; copies any other text unchanged.
 *
 * A text of one character gives the empty text; in `A` the first and last
 * characters are whole characters, double-byte ones included.
 * \param[in] text The text, typically enclosed in double quotes.
 * \param[out] buffer Receives the result; the empty text when `text` does not
 *        fit in `capacity`.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 */
QZ_API void QZ_DelDoublequoteA(const char* text, char* buffer, int capacity);
/** \copydoc QZ_DelDoublequoteA */
QZ_API void QZ_DelDoublequoteW(const WCHAR* text, WCHAR* buffer, int capacity);

/**
 * \brief Encodes a password text under a key into base-36 digits, or decodes it.
 *
 * Encoding writes, for each UTF-16 unit u of the text, the four base-36
 * digits (0-9, a-z, with leading zeros) of u XOR `key`. Decoding reads groups
 * of four digits in either case (a last, shorter group too; a group that is no
 * base-36 number reads as its leading digits) and stops at a decoded unit 0.
 * This is a reversible obfuscation under the caller's key, not encryption;
 * the format is fixed because callers store it. A wrong key gives other
 * characters, not an error. `A` works narrow through UTF-16 and gives the
 * same encoded text as `W` for the same characters.
 * \param key The 16-bit key.
 * \param[in] text The plain text (encoding) or the encoded text (decoding).
 * \param[out] buffer Receives the result.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); encoding needs 4 per UTF-16 unit of the text plus 1.
 * \param encode Nonzero: encode; 0: decode.
 * \return The length of the result in UTF-16 units (also in `A`); -1 when it
 *         does not fit (`W`: `buffer` empty; `A`: `buffer` untouched).
 */
QZ_API int QZ_StringPasswordA(WORD key, const char* text, char* buffer, int capacity, int encode);
/** \copydoc QZ_StringPasswordA */
QZ_API int QZ_StringPasswordW(WORD key, const WCHAR* text, WCHAR* buffer, int capacity, int encode);

/** @} */

/* ---- Numbers ------------------------------------------------------------ */

/**
 * \defgroup numbers Numbers as text
 * \brief Numeric checks, grouped money amounts, hexadecimal texts, point and
 *        rectangle texts, byte swaps.
 *
 * Digits are 0-9 only (no sign, blank, point or full-width digit). Amounts are
 * grouped by three with commas from the right; reading an amount removes every
 * comma and reads the rest as the C runtime's decimal readers do: leading
 * white space and a sign are taken, reading stops at the first other
 * character, and a text without leading digits reads as 0.
 * \code
 * char amount[32], hex[35];
 * int valid;
 * QZ_CoinageStringULongLongA(1234567, amount, sizeof amount);   // "1,234,567"
 * QZ_HexStringA(255, hex, 4, 1);                                // "0x00ff"
 * printf("%s %s %d\n", amount, hex, QZ_StringHexA("$1F", &valid)); // ... 31
 * \endcode
 * @{
 */

/**
 * \brief Tells whether every character of a text is a digit 0-9.
 * \param[in] text The text.
 * \return 1 when it is (also for the empty text), else 0.
 */
QZ_API int QZ_IsNumericA(const char* text);
/** \copydoc QZ_IsNumericA */
QZ_API int QZ_IsNumericW(const WCHAR* text);

/**
 * \brief Inserts a delimiter between groups of characters counted from the right.
 *
 * The leftmost group holds the rest: `1234567` with `,` and 3 gives
 * `1,234,567`. `A` groups numeric texts only; `W` groups any text as it stands
 * (`abcdef` gives `abc,def`).
 * \param[in] text The text.
 * \param[out] buffer Receives the grouped text.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \param delimiter The delimiter.
 * \param group Characters per group, from 1.
 * \return The length of the grouped text; -1 with the empty text when it does
 *         not fit; -1 with `buffer` untouched for a `group` below 1 and, in
 *         `A`, for a text that is not numeric.
 */
QZ_API int QZ_StringSetDelimiterA(const char* text, char* buffer, int capacity, char delimiter, int group);
/** \copydoc QZ_StringSetDelimiterA */
QZ_API int QZ_StringSetDelimiterW(const WCHAR* text, WCHAR* buffer, int capacity, WCHAR delimiter, int group);

/**
 * \brief Writes a 32-bit signed value as a money amount, grouped by three with commas.
 *
 * `A` refuses a negative value, so that a caller may print its own sign; `W`
 * prints the sign before the grouped digits (`-123,456`).
 * \param value The value.
 * \param[out] buffer Receives the amount.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); 15 holds every value.
 * \return The length of the amount; -1 with the empty text when it does not
 *         fit; in `A` -1 with `buffer` untouched for a negative value.
 */
QZ_API int QZ_CoinageStringIntA(int value, char* buffer, int capacity);
/** \copydoc QZ_CoinageStringIntA */
QZ_API int QZ_CoinageStringIntW(int value, WCHAR* buffer, int capacity);

/**
 * \brief Writes a 32-bit unsigned value as a money amount, grouped by three with commas.
 * \param value The value.
 * \param[out] buffer Receives the amount.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); 14 holds every value.
 * \return The length of the amount; -1 with the empty text when it does not fit.
 */
QZ_API int QZ_CoinageStringDWordA(DWORD value, char* buffer, int capacity);
/** \copydoc QZ_CoinageStringDWordA */
QZ_API int QZ_CoinageStringDWordW(DWORD value, WCHAR* buffer, int capacity);

/**
 * \brief Writes a 64-bit signed value as a money amount, as QZ_CoinageStringIntA()
 *        does for 32 bits (`A` refuses negative values, `W` prints the sign first).
 * \param value The value.
 * \param[out] buffer Receives the amount.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); 27 holds every value.
 * \return The length of the amount; -1 with the empty text when it does not
 *         fit; in `A` -1 with `buffer` untouched for a negative value.
 */
QZ_API int QZ_CoinageStringLongLongA(LONGLONG value, char* buffer, int capacity);
/** \copydoc QZ_CoinageStringLongLongA */
QZ_API int QZ_CoinageStringLongLongW(LONGLONG value, WCHAR* buffer, int capacity);

/**
 * \brief Writes a 64-bit unsigned value as a money amount, grouped by three with commas.
 * \param value The value.
 * \param[out] buffer Receives the amount.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); 27 holds every value.
 * \return The length of the amount; -1 with the empty text when it does not fit.
 */
QZ_API int QZ_CoinageStringULongLongA(ULONGLONG value, char* buffer, int capacity);
/** \copydoc QZ_CoinageStringULongLongA */
QZ_API int QZ_CoinageStringULongLongW(ULONGLONG value, WCHAR* buffer, int capacity);

/**
 * \brief Reads a money amount as a 32-bit signed value.
 * \param[in] text The amount; every comma is removed before reading.
 * \return The value, clamped to the range of the type; 0 without leading digits.
 */
QZ_API int QZ_StringCoinageIntA(const char* text);
/** \copydoc QZ_StringCoinageIntA */
QZ_API int QZ_StringCoinageIntW(const WCHAR* text);

/**
 * \brief Reads a money amount as a 64-bit signed value and returns its low 32 bits.
 *
 * `-1` gives 4294967295 and `4,294,967,296` gives 0; a value beyond 64 bits
 * is first clamped to the 64-bit range.
 * \param[in] text The amount; every comma is removed before reading.
 * \return The low 32 bits of the value; 0 without leading digits.
 */
QZ_API DWORD QZ_StringCoinageDWordA(const char* text);
/** \copydoc QZ_StringCoinageDWordA */
QZ_API DWORD QZ_StringCoinageDWordW(const WCHAR* text);

/**
 * \brief Reads a money amount as a 64-bit signed value.
 * \param[in] text The amount; every comma is removed before reading.
 * \return The value, clamped to the range of the type; 0 without leading digits.
 */
QZ_API LONGLONG QZ_StringCoinageLongLongA(const char* text);
/** \copydoc QZ_StringCoinageLongLongA */
QZ_API LONGLONG QZ_StringCoinageLongLongW(const WCHAR* text);

/**
 * \brief Reads a money amount as a 64-bit unsigned value.
 *
 * As the C runtime's unsigned reader does, a minus sign negates in unsigned
 * arithmetic (`-1` gives 18446744073709551615) and a value beyond 64 bits
 * gives 18446744073709551615.
 * \param[in] text The amount; every comma is removed before reading.
 * \return The value; 0 without leading digits.
 */
QZ_API ULONGLONG QZ_StringCoinageULongLongA(const char* text);
/** \copydoc QZ_StringCoinageULongLongA */
QZ_API ULONGLONG QZ_StringCoinageULongLongW(const WCHAR* text);

/**
 * \brief Writes a value in hexadecimal with lower-case digits in one of six notations.
 *
 * `style`: 0 `ff`, 1 `0xff`, 2 `xff`, 3 `ffH`, 4 `$ff`, 5 `#ff`.
 * \param value The value.
 * \param[out] buffer Receives the text; it takes no capacity and must hold 35
 *        elements (bytes in `A`, units in `W`): 32 digits, a 2-character
 *        notation and the terminator.
 * \param width The least number of digits, padded with zeros, 0 to 32; 0 as
 *        many as needed. A wider value is never cut.
 * \param style The notation, 0 to 5.
 * \return 1 when written; 0 with `buffer` untouched for a `width` or `style`
 *         out of range.
 */
QZ_API int QZ_HexStringA(DWORD value, char* buffer, int width, int style);
/** \copydoc QZ_HexStringA */
QZ_API int QZ_HexStringW(DWORD value, WCHAR* buffer, int width, int style);

/**
 * \brief Reads a hexadecimal text in any of the six notations, digits and
 *        notation letters in either case.
 *
 * Leading white space and a sign are taken; a value beyond the 32-bit signed
 * range gives 2147483647 or -2147483648 (`ffffffff` gives 2147483647).
 * \param[in] text The text.
 * \param[out] valid Receives 1 when the whole text (without its notation) was
 *        read, else 0; may be null.
 * \return The value of the leading digits; 0 when there are none.
 */
QZ_API int QZ_StringHexA(const char* text, int* valid);
/** \copydoc QZ_StringHexA */
QZ_API int QZ_StringHexW(const WCHAR* text, int* valid);

/**
 * \brief Writes a point as `x<separator> y`, for instance `10, -20`.
 * \param[in] point The point.
 * \param[out] buffer Receives the text; it takes no capacity and must hold 25
 *        elements (bytes in `A`, units in `W`).
 * \param separator The separator written after `x`.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_PointStringA(const POINT* point, char* buffer, char separator);
/** \copydoc QZ_PointStringA */
QZ_API int QZ_PointStringW(const POINT* point, WCHAR* buffer, WCHAR separator);

/**
 * \brief Writes a rectangle as `left<separator> top<separator> right<separator> bottom`.
 * \param[in] rect The rectangle.
 * \param[out] buffer Receives the text; it takes no capacity and must hold 51
 *        elements (bytes in `A`, units in `W`).
 * \param separator The separator written after each number but the last.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_RectStringA(const RECT* rect, char* buffer, char separator);
/** \copydoc QZ_RectStringA */
QZ_API int QZ_RectStringW(const RECT* rect, WCHAR* buffer, WCHAR separator);

/**
 * \brief Reads a point of two numbers split at a separator, every blank removed first.
 *
 * A field that is no number reads as 0 (`x,y` gives 0, 0 and 1). What
 * QZ_PointStringA() writes reads back with the same separator, unless that is
 * a blank, a minus sign or a digit.
 * \param[in] text The text.
 * \param[out] point Receives the point; untouched on failure.
 * \param separator The separator.
 * \return 1 when read; 0 when the text (without blanks) is empty or does not
 *         hold exactly two fields, or memory runs out.
 */
QZ_API int QZ_StringPointA(const char* text, POINT* point, char separator);
/** \copydoc QZ_StringPointA */
QZ_API int QZ_StringPointW(const WCHAR* text, POINT* point, WCHAR separator);

/**
 * \brief Reads a rectangle of four numbers split at a separator, every blank
 *        removed first; as QZ_StringPointA() with four fields.
 * \param[in] text The text.
 * \param[out] rect Receives the rectangle; untouched on failure.
 * \param separator The separator.
 * \return 1 when read; 0 when the text (without blanks) is empty or does not
 *         hold exactly four fields, or memory runs out.
 */
QZ_API int QZ_StringRectA(const char* text, RECT* rect, char separator);
/** \copydoc QZ_StringRectA */
QZ_API int QZ_StringRectW(const WCHAR* text, RECT* rect, WCHAR separator);

/**
 * \brief Exchanges the two bytes of a 16-bit value.
 * \param value The value.
 * \return The value with its bytes exchanged: 0x1234 gives 0x3412.
 */
QZ_API WORD QZ_XChgWord(WORD value);

/**
 * \brief Reverses the four bytes of a 32-bit value.
 * \param value The value.
 * \return The value with its bytes in reverse order: 0x12345678 gives 0x78563412.
 */
QZ_API DWORD QZ_XChgDWord(DWORD value);

/** @} */

/* ---- Dates and times ---------------------------------------------------- */

/**
 * \defgroup dates Dates and times
 * \brief Month lengths, range checks, millisecond arithmetic, month and week-day
 *        names, and date and time texts.
 *
 * A date or date-time is valid when the Windows calendar accepts it: year
 * 1601 to 30827, month 1 to 12, a day of that month in the Gregorian calendar,
 * hour 0 to 23, minute and second 0 to 59, milliseconds 0 to 999. Range checks
 * compare local times; dates as bounds stand for 00:00:00.000 (first) and
 * 23:59:59.999 (last), a tested date for 12:00:00. The current time is the
 * local clock, which follows `TZ` and the system's zone on Linux.
 *
 * Texts have fixed layouts: a date `yyyy<sep>mm<sep>dd` (10 characters), a
 * time `hh:mm:ss` (8), a date-time `yyyy<sep>mm<sep>dd<sep2>hh:mm:ss[.mmm]`
 * (19 or 23). The formatters take no capacity: with arbitrary field values
 * the texts grow to 17, 17, 35 and 41 characters, so a buffer of 64 elements
 * holds every one. The readers are lenient: they split at the separators and
 * read each piece as a decimal number, keeping its low 16 bits, with no range
 * check except where a `FILETIME` is made.
 * \code
 * QZ_DATE date = {2011, 3, 9};
 * char text[64], english[32];
 * WORD day;
 * QZ_DateStringA(&date, text, '/');                      // "2011/03/09"
 * QZ_QueryDayOfWeekA(&date, &day, english, NULL);         // 3, "Wednes"
 * printf("%s is a %sday; in March: %d\n", text, english,
 *        QZ_CheckStringDateA("2011-03-01", "2011-03-31", "2011-03-09", 1));
 * \endcode
 * @{
 */

/**
 * \brief Number of days in a month.
 *
 * Every year divisible by 4 is a leap year here, 2100 included.
 * \param year The year, from 1960.
 * \param month The month, 1 to 12.
 * \return 28 to 31; -1 for a year below 1960 or a month outside 1 to 12.
 */
QZ_API int QZ_QueryDays(WORD year, WORD month);

/**
 * \brief Tells whether a date lies within a range of dates, both ends included.
 * \param[in] first The first date of the range.
 * \param[in] last The last date of the range.
 * \param[in] date The date tested.
 * \return 1 inside; 0 outside (also when `first` lies after `last`); -1 when
 *         any of the three is not a valid date.
 */
QZ_API int QZ_CheckDate(const QZ_DATE* first, const QZ_DATE* last, const QZ_DATE* date);

/**
 * \brief Tells whether the local clock lies from the start of `first` through
 *        the end of `last`.
 * \param[in] first The first date of the range (from 00:00:00.000).
 * \param[in] last The last date of the range (to 23:59:59.999).
 * \return 1 inside; 0 outside; -1 when a date is not valid.
 */
QZ_API int QZ_CheckCurrentDate(const QZ_DATE* first, const QZ_DATE* last);

/**
 * \brief Tells whether a date-time lies within a range, both ends included, to the second.
 * \param[in] start The start of the range.
 * \param[in] end The end of the range.
 * \param[in] datetime The date-time tested.
 * \return 1 inside; 0 outside (also when `start` lies after `end`); -1 when
 *         any of the three is not valid.
 */
QZ_API int QZ_CheckDateTime(const QZ_DATETIME* start, const QZ_DATETIME* end, const QZ_DATETIME* datetime);

/**
 * \brief Tells whether the local clock lies within a range of date-times.
 *
 * The clock keeps its milliseconds, the bounds have none: once the end's
 * second has begun and its milliseconds are above 0, the clock lies after it.
 * \param[in] start The start of the range.
 * \param[in] end The end of the range.
 * \return 1 inside; 0 outside; -1 when a bound is not valid.
 */
QZ_API int QZ_CheckCurrentDateTime(const QZ_DATETIME* start, const QZ_DATETIME* end);

/**
 * \brief Moves a time forward by a number of milliseconds.
 *
 * The arithmetic is on the count of 100-nanosecond units, with no time-zone
 * or daylight-saving change; on success every field is rewritten, the day of
 * the week included.
 * \param[in,out] time The time; `wDayOfWeek` is ignored on the way in.
 * \param amount The milliseconds to add (at most about 49.7 days).
 * \return TRUE when moved; FALSE for an invalid time (`time` untouched) or a
 *         result beyond the calendar (`time` then unspecified).
 */
QZ_API BOOL QZ_AddSystemTime(SYSTEMTIME* time, DWORD amount);

/**
 * \brief Moves a time back by a number of milliseconds; as QZ_AddSystemTime().
 * \param[in,out] time The time.
 * \param amount The milliseconds to subtract.
 * \return TRUE when moved; FALSE for an invalid time (`time` untouched) or a
 *         result before 1601-01-01 (`time` then unspecified).
 */
QZ_API BOOL QZ_SubSystemTime(SYSTEMTIME* time, DWORD amount);

/**
 * \brief Month number of a three-letter English month name, in any case.
 * \param[in] name The name, such as `Mar`, `mar` or `MAR` (whole text: `March` does not match).
 * \return 1 to 12; -1 when no month matches.
 */
QZ_API int QZ_MonthToNumericA(const char* name);
/** \copydoc QZ_MonthToNumericA */
QZ_API int QZ_MonthToNumericW(const WCHAR* name);

/**
 * \brief Copies the three-letter English name of a month (`Jan` to `Dec`).
 * \param month The month, 1 to 12.
 * \param[out] buffer Receives the name.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included), from 4.
 * \return 1 when copied; 0 with `buffer` untouched for a month outside 1 to 12
 *         or a `capacity` below 4.
 */
QZ_API int QZ_MonthToStringA(int month, char* buffer, int capacity);
/** \copydoc QZ_MonthToStringA */
QZ_API int QZ_MonthToStringW(int month, WCHAR* buffer, int capacity);

/**
 * \brief The day of the week of a date, as a number and as English and Japanese names.
 *
 * The English names are stems: `Sun`, `Mon`, `Tues`, `Wednes`, `Thurs`, `Fri`,
 * `Satur` (add "day" yourself). The Japanese name is the one kanji of the day,
 * U+65E5, U+6708, U+706B, U+6C34, U+6728, U+91D1 or U+571F from Sunday on: one
 * UTF-16 unit in `W`, two Shift-JIS bytes in `A` (0x93 0xFA for Sunday).
 * With all outputs null it serves as a date test.
 * \param[in] date The date.
 * \param[out] dayOfWeek Receives 0 (Sunday) to 6 (Saturday); may be null.
 * \param[out] english Receives the English stem; may be null; must hold 32
 *        elements (bytes in `A`, units in `W`).
 * \param[out] japanese Receives the Japanese name; may be null; must hold 32 elements.
 * \return TRUE when the date is valid and the outputs were written; FALSE with
 *         nothing written for an invalid date.
 */
QZ_API BOOL QZ_QueryDayOfWeekA(const QZ_DATE* date, WORD* dayOfWeek, char* english, char* japanese);
/** \copydoc QZ_QueryDayOfWeekA */
QZ_API BOOL QZ_QueryDayOfWeekW(const QZ_DATE* date, WORD* dayOfWeek, WCHAR* english, WCHAR* japanese);

/**
 * \brief Writes a date as `yyyy<separator>mm<separator>dd`; fields are printed
 *        as they are, unchecked.
 * \param[in] date The date.
 * \param[out] buffer Receives the text; it takes no capacity and must hold 18
 *        elements (11 for years up to 9999 and fields in range).
 * \param separator The date separator, such as `/` or `-`.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_DateStringA(const QZ_DATE* date, char* buffer, char separator);
/** \copydoc QZ_DateStringA */
QZ_API int QZ_DateStringW(const QZ_DATE* date, WCHAR* buffer, WCHAR separator);

/**
 * \brief Writes today's local date as `yyyy<separator>mm<separator>dd`.
 * \param[out] buffer Receives the text; must hold 11 elements.
 * \param separator The date separator.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_CurrentDateStringA(char* buffer, char separator);
/** \copydoc QZ_CurrentDateStringA */
QZ_API int QZ_CurrentDateStringW(WCHAR* buffer, WCHAR separator);

/**
 * \brief Writes a time as `hh:mm:ss`; fields are printed as they are, unchecked.
 * \param[in] time The time.
 * \param[out] buffer Receives the text; it takes no capacity and must hold 18
 *        elements (9 for fields in range).
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_TimeStringA(const QZ_TIME* time, char* buffer);
/** \copydoc QZ_TimeStringA */
QZ_API int QZ_TimeStringW(const QZ_TIME* time, WCHAR* buffer);

/**
 * \brief Writes the current local time of day as `hh:mm:ss`.
 * \param[out] buffer Receives the text; must hold 9 elements.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_CurrentTimeStringA(char* buffer);
/** \copydoc QZ_CurrentTimeStringA */
QZ_API int QZ_CurrentTimeStringW(WCHAR* buffer);

/**
 * \brief Writes a time as a date-time text, `yyyy<d>mm<d>dd<t>hh:mm:ss` and
 *        with `.mmm` when asked; fields are printed as they are, unchecked.
 *
 * With `-` and `T` it gives the form the date-text checks read.
 * \param[in] time The time; `wDayOfWeek` is not used.
 * \param[out] buffer Receives the text; it takes no capacity and must hold 42
 *        elements (24 for fields in range).
 * \param milliseconds Nonzero: append a point and the milliseconds.
 * \param dateSeparator The separator within the date.
 * \param dateTimeSeparator The separator between date and time, such as a blank or `T`.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_SystemTimeStringA(const SYSTEMTIME* time, char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator);
/** \copydoc QZ_SystemTimeStringA */
QZ_API int QZ_SystemTimeStringW(const SYSTEMTIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/**
 * \brief Writes the current local date and time as a date-time text.
 * \param[out] buffer Receives the text; must hold 24 elements.
 * \param milliseconds Nonzero: append a point and the milliseconds.
 * \param dateSeparator The separator within the date.
 * \param dateTimeSeparator The separator between date and time.
 * \return The number of characters written, terminator not counted.
 */
QZ_API int QZ_CurrentDateTimeStringA(char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator);
/** \copydoc QZ_CurrentDateTimeStringA */
QZ_API int QZ_CurrentDateTimeStringW(WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/**
 * \brief Writes a UTC `FILETIME` as a local date-time text.
 *
 * The time is moved to local time by the offset from UTC in force now, not
 * the one in force at that time.
 * \param[in] time The time, in UTC.
 * \param[out] buffer Receives the text; must hold 24 elements.
 * \param milliseconds Nonzero: append a point and the milliseconds.
 * \param dateSeparator The separator within the date.
 * \param dateTimeSeparator The separator between date and time.
 * \return TRUE when written; FALSE with `buffer` untouched when the time
 *         cannot be converted (a count of 2^63 or more).
 */
QZ_API BOOL QZ_FileTimeStringA(const FILETIME* time, char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator);
/** \copydoc QZ_FileTimeStringA */
QZ_API BOOL QZ_FileTimeStringW(const FILETIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/**
 * \brief Reads a date text split at a separator, unchecked: `2011/13/45` gives
 *        2011, 13, 45; missing pieces give 0; pieces after the third are ignored.
 * \param[in] text The text.
 * \param[out] date Receives year, month and day (low 16 bits of each number).
 * \param separator The date separator.
 * \return 1 when the text could be split; 0 with the record all zero for the empty text.
 */
QZ_API int QZ_StringDateA(const char* text, QZ_DATE* date, char separator);
/** \copydoc QZ_StringDateA */
QZ_API int QZ_StringDateW(const WCHAR* text, QZ_DATE* date, WCHAR separator);

/**
 * \brief Reads an `hh:mm:ss` text, unchecked, as QZ_StringDateA() reads a date.
 * \param[in] text The text.
 * \param[out] time Receives hour, minute and second.
 * \return 1 when the text could be split; 0 with the record all zero for the empty text.
 */
QZ_API int QZ_StringTimeA(const char* text, QZ_TIME* time);
/** \copydoc QZ_StringTimeA */
QZ_API int QZ_StringTimeW(const WCHAR* text, QZ_TIME* time);

/**
 * \brief Reads a date-time text, unchecked; milliseconds after the seconds are dropped.
 * \param[in] text The text, a date part and a time part.
 * \param[out] datetime Receives the six fields.
 * \param dateSeparator The separator within the date.
 * \param dateTimeSeparator The separator between date and time.
 * \return 1 when a date part and a time part (each at most 31 characters:
 *         bytes in `A`, units in `W`) were read; else 0 with the record all
 *         zero (also when the date-time separator is missing).
 */
QZ_API int QZ_StringDateTimeA(const char* text, QZ_DATETIME* datetime, char dateSeparator, char dateTimeSeparator);
/** \copydoc QZ_StringDateTimeA */
QZ_API int QZ_StringDateTimeW(const WCHAR* text, QZ_DATETIME* datetime, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/**
 * \brief Reads a local date-time text, milliseconds included, into a UTC `FILETIME`.
 *
 * The time is moved to UTC by the offset from UTC in force now. Seconds and
 * milliseconds may be left out (`2011-03-09T14:05` is 14:05:00.000).
 * \param[in] text The text, read as local time.
 * \param[out] time Receives the UTC time; untouched on failure.
 * \param dateSeparator The separator within the date.
 * \param dateTimeSeparator The separator between date and time.
 * \return TRUE when the text gave a valid date and time; FALSE otherwise
 *         (also without the date-time separator, or milliseconds above 999).
 */
QZ_API BOOL QZ_StringFileTimeA(const char* text, FILETIME* time, char dateSeparator, char dateTimeSeparator);
/** \copydoc QZ_StringFileTimeA */
QZ_API BOOL QZ_StringFileTimeW(const WCHAR* text, FILETIME* time, WCHAR dateSeparator, WCHAR dateTimeSeparator);

/**
 * \brief Tells whether a `yyyy-mm-dd` date lies between two others.
 *
 * The bounds stand for 00:00:00 of `first` and 23:59:59 of `last`, the tested
 * date for its noon; a text that carries its own time after a `T` keeps it.
 * `A` works narrow through UTF-16 and answers as `W` on the same characters.
 * \param[in] first The first date of the range.
 * \param[in] last The last date of the range.
 * \param[in] date The date tested.
 * \param inclusive Nonzero: a value equal to a bound is inside; 0: outside.
 * \return 1 inside; 0 outside (also when `first` lies after `last`); -1 for a
 *         text that is not a valid date in this form (dates with `/` are not)
 *         or one of more than 22 characters.
 */
QZ_API int QZ_CheckStringDateA(const char* first, const char* last, const char* date, int inclusive);
/** \copydoc QZ_CheckStringDateA */
QZ_API int QZ_CheckStringDateW(const WCHAR* first, const WCHAR* last, const WCHAR* date, int inclusive);

/**
 * \brief Tells whether the local clock lies between two `yyyy-mm-dd` dates,
 *        from 00:00:00 of `first` to 23:59:59 of `last`.
 * \param[in] first The first date of the range.
 * \param[in] last The last date of the range.
 * \param inclusive Nonzero: a value equal to a bound is inside; 0: outside.
 * \return 1 inside; 0 outside; -1 for a text that is not a valid date in this
 *         form or one of more than 22 characters.
 */
QZ_API int QZ_CheckStringCurrentDateA(const char* first, const char* last, int inclusive);
/** \copydoc QZ_CheckStringCurrentDateA */
QZ_API int QZ_CheckStringCurrentDateW(const WCHAR* first, const WCHAR* last, int inclusive);

/**
 * \brief Tells whether a `yyyy-mm-ddThh:mm:ss[.mmm]` date-time lies between two others.
 * \param[in] start The start of the range.
 * \param[in] end The end of the range.
 * \param[in] datetime The date-time tested.
 * \param inclusive Nonzero: a value equal to a bound is inside; 0: outside.
 * \return 1 inside; 0 outside (also when `start` lies after `end`); -1 for a
 *         text that is not a valid date-time in this form.
 */
QZ_API int QZ_CheckStringDateTimeA(const char* start, const char* end, const char* datetime, int inclusive);
/** \copydoc QZ_CheckStringDateTimeA */
QZ_API int QZ_CheckStringDateTimeW(const WCHAR* start, const WCHAR* end, const WCHAR* datetime, int inclusive);

/**
 * \brief Tells whether the local clock lies between two `yyyy-mm-ddThh:mm:ss[.mmm]` date-times.
 * \param[in] start The start of the range.
 * \param[in] end The end of the range.
 * \param inclusive Nonzero: a value equal to a bound is inside; 0: outside.
 * \return 1 inside; 0 outside; -1 for a text that is not a valid date-time in this form.
 */
QZ_API int QZ_CheckStringCurrentDateTimeA(const char* start, const char* end, int inclusive);
/** \copydoc QZ_CheckStringCurrentDateTimeA */
QZ_API int QZ_CheckStringCurrentDateTimeW(const WCHAR* start, const WCHAR* end, int inclusive);

/** @} */

/* ---- Paths and command line --------------------------------------------- */

/**
 * \defgroup paths Paths and command line
 * \brief Pieces of Windows paths, the multi-selection list of a file dialog,
 *        and command lines split by the Windows rules.
 *
 * Path functions treat a path as text and never touch the file system. Only
 * the backslash separates folders (the slash is an ordinary character, also on
 * Linux); the extension begins at the last full stop of the whole path. The
 * command lines are split as Windows' `CommandLineToArgvW` splits them. Lists
 * are released with QZ_DeleteStrListA() / QZ_DeleteStrListW().
 * \code
 * char drive[260], dir[260], fname[260], ext[260];
 * QZ_STRLISTA args = {0, NULL};
 * QZ_SplitPathA("C:\\data\\sub\\report.txt", drive, dir, fname, ext);
 * // "C:", "\data\sub", "report", "txt"
 * if (QZ_CmdLineListA("app.exe -a \"b c\" d", &args)) {   // app.exe, -a, b c, d
 *   printf("%d arguments\n", args.count);
 *   QZ_DeleteStrListA(&args);
 * }
 * \endcode
 * @{
 */

/**
 * \brief Drive number of a path: 1 for `A:` to 26 for `Z:`, in either case.
 *
 * Any character before the colon gives its upper-case code minus 0x40 (in `A`
 * the byte counts as signed, in `W` the unit as unsigned).
 * \param[in] path The path, shorter than 260 characters; may be null.
 * \return The drive number; -1 for a null or empty path or one whose second
 *         character is not a colon.
 */
QZ_API int QZ_GetDriveNumberA(const char* path);
/** \copydoc QZ_GetDriveNumberA */
QZ_API int QZ_GetDriveNumberW(const WCHAR* path);

/**
 * \brief Copies the text in front of the first colon outside double quotes
 *        (quotes dropped): `C:\data` gives `C`.
 * \param[in] path The path; may be null.
 * \param[out] buffer Receives the drive name; the empty text on failure.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); the drive name must be shorter.
 * \return Its length; -1 for a null or empty path or one without a colon.
 */
QZ_API int QZ_GetDriveNameA(const char* path, char* buffer, int capacity);
/** \copydoc QZ_GetDriveNameA */
QZ_API int QZ_GetDriveNameW(const WCHAR* path, WCHAR* buffer, int capacity);

/**
 * \brief Copies the part of a path in front of its last backslash: the folder
 *        without a trailing backslash (`C:\a.txt` gives `C:`).
 * \param[in] path The path; may be null.
 * \param[out] buffer Receives the folder; the empty text when the path has no
 *        backslash but at its start, or when the path does not fit.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); the whole path must be shorter.
 * \return Its length; -1 with `buffer` untouched for a null or empty path.
 */
QZ_API int QZ_GetDirectoryNameA(const char* path, char* buffer, int capacity);
/** \copydoc QZ_GetDirectoryNameA */
QZ_API int QZ_GetDirectoryNameW(const WCHAR* path, WCHAR* buffer, int capacity);

/**
 * \brief Copies the file name of a path: what follows its last backslash or colon.
 * \param[in] path The path; may be null.
 * \param[out] buffer Receives the name; the empty text on failure or when the
 *        name does not fit.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \return Its length; -1 for a null or empty path.
 */
QZ_API int QZ_GetFileNameA(const char* path, char* buffer, int capacity);
/** \copydoc QZ_GetFileNameA */
QZ_API int QZ_GetFileNameW(const WCHAR* path, WCHAR* buffer, int capacity);

/**
 * \brief Copies the extension of a path: what follows the last full stop of
 *        the whole path, without it (`C:\old.d\readme` gives `d\readme`).
 * \param[in] path The path; may be null.
 * \param[out] buffer Receives the extension; the empty text without a full
 *        stop, on failure, or when it does not fit.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \return Its length; -1 for a null or empty path.
 */
QZ_API int QZ_GetFileExtA(const char* path, char* buffer, int capacity);
/** \copydoc QZ_GetFileExtA */
QZ_API int QZ_GetFileExtW(const WCHAR* path, WCHAR* buffer, int capacity);

/**
 * \brief Copies a path without its extension: the text in front of its last full stop.
 * \param[in] path The path; may be null.
 * \param[out] buffer Receives the result; the empty text for a path without a
 *        full stop (or with one at its start only), on failure, or when it does not fit.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \return Its length; -1 for a null or empty path.
 */
QZ_API int QZ_GetNotExtPathA(const char* path, char* buffer, int capacity);
/** \copydoc QZ_GetNotExtPathA */
QZ_API int QZ_GetNotExtPathW(const WCHAR* path, WCHAR* buffer, int capacity);

/**
 * \brief Splits a path into drive, folder, file name and extension.
 *
 * `drive` gets the first two characters whatever they are, `dir` what lies
 * from position 2 to the last backslash (without it), `fname` what follows up
 * to the last full stop, `ext` what follows that full stop. Made for paths that
 * begin with a drive and a backslash: `C:\a.txt` gives `C:`, empty, `a`, `txt`.
 * All four are empty for a null or empty path.
 * \param[in] path The path; may be null.
 * \param[out] drive Receives the drive; must hold 260 elements (bytes in `A`, units in `W`).
 * \param[out] dir Receives the folder; must hold 260 elements.
 * \param[out] fname Receives the file name without extension; must hold 260 elements.
 * \param[out] ext Receives the extension; must hold 260 elements. A piece of
 *        260 characters or more is left empty.
 */
QZ_API void QZ_SplitPathA(const char* path, char* drive, char* dir, char* fname, char* ext);
/** \copydoc QZ_SplitPathA */
QZ_API void QZ_SplitPathW(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext);

/**
 * \brief Fills a list with the full paths of a multi-selection file-dialog buffer.
 *
 * The buffer holds either one full path followed by two terminators, or a
 * folder and a terminator, then each file name with its terminator, then a
 * second terminator; each name is joined to the folder with a backslash.
 * Only the first 260 positions of the buffer are read.
 * \param[in] selection The dialog's buffer; may be null.
 * \param size The size of `selection` in characters (bytes in `A`, units in `W`).
 * \param[out] list Receives the paths; set empty first (not released).
 * \return The number of paths in `list` (0 when none); -1 with `list`
 *         untouched for a null buffer or an empty first text; -1 when memory runs out.
 */
QZ_API int QZ_GetComnSelectFilesA(const char* selection, int size, QZ_STRLISTA* list);
/** \copydoc QZ_GetComnSelectFilesA */
QZ_API int QZ_GetComnSelectFilesW(const WCHAR* selection, int size, QZ_STRLISTW* list);

/**
 * \brief Number of files in a multi-selection file-dialog buffer (its first
 *        260 positions).
 * \param[in] selection The dialog's buffer; may be null.
 * \return The number of files; -1 for a null buffer or an empty first text.
 */
QZ_API int QZ_GetComnSelectFileCountA(const char* selection);
/** \copydoc QZ_GetComnSelectFileCountA */
QZ_API int QZ_GetComnSelectFileCountW(const WCHAR* selection);

/**
 * \brief Splits a command line into all its arguments, the program first, by
 *        the Windows rules (double quotes group, backslashes before a quote
 *        escape it, argument 0 follows its own rules).
 *
 * `A` works narrow through UTF-16: the command line must convert to fewer
 * than 260 UTF-16 units and each argument back to fewer than 260 bytes.
 * \param[in] cmdline The command line.
 * \param[out] list Receives the arguments; set empty first (not released).
 * \return 1 when `list` was filled; 0 with `list` empty on failure (no memory).
 */
QZ_API int QZ_CmdLineListA(const char* cmdline, QZ_STRLISTA* list);
/** \copydoc QZ_CmdLineListA */
QZ_API int QZ_CmdLineListW(const WCHAR* cmdline, QZ_STRLISTW* list);

/**
 * \brief Splits the process's own command line into all its arguments, as
 *        QZ_CmdLineListA() does.
 *
 * On Linux the command line is rebuilt from the program's arguments, each
 * quoted by the Windows rules, so that this gives back exactly those arguments.
 * \param[out] list Receives the arguments; set empty first (not released).
 * \return 1 when `list` was filled; 0 with `list` empty on failure.
 */
QZ_API int QZ_GetCmdLineA(QZ_STRLISTA* list);
/** \copydoc QZ_GetCmdLineA */
QZ_API int QZ_GetCmdLineW(QZ_STRLISTW* list);

/**
 * \brief Copies the file name of the program of a command line (its argument
 *        0): `"C:\Program Files\App\app.exe" -x` gives `app.exe`.
 * \param[in] cmdline The command line, shorter than `capacity`.
 * \param[out] buffer Receives the file name; the empty text on failure.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \return 1 when the command line was split (also when the name is empty); 0
 *         when `cmdline` is not shorter than `capacity` or could not be split.
 */
QZ_API int QZ_GetCommandA(const char* cmdline, char* buffer, int capacity);
/** \copydoc QZ_GetCommandA */
QZ_API int QZ_GetCommandW(const WCHAR* cmdline, WCHAR* buffer, int capacity);

/**
 * \brief Copies the folder of the program of a command line, without a
 *        trailing backslash; the empty text for a bare program name.
 * \param[in] cmdline The command line, shorter than `capacity`.
 * \param[out] buffer Receives the folder; the empty text on failure.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator included).
 * \return 1 when the command line was split; 0 when `cmdline` is not shorter
 *         than `capacity` or could not be split.
 */
QZ_API int QZ_GetCommandDirectoryA(const char* cmdline, char* buffer, int capacity);
/** \copydoc QZ_GetCommandDirectoryA */
QZ_API int QZ_GetCommandDirectoryW(const WCHAR* cmdline, WCHAR* buffer, int capacity);

/**
 * \brief Fills a list with the parameters of a command line: its arguments
 *        after the program, argument 1 first.
 * \param[in] cmdline The command line.
 * \param[out] list Receives the parameters; `count` 0 and `items` null when
 *        there are none.
 * \return 1 when filled (also with no parameters); 0 with `list` empty on failure.
 */
QZ_API int QZ_GetCmdLineParamA(const char* cmdline, QZ_STRLISTA* list);
/** \copydoc QZ_GetCmdLineParamA */
QZ_API int QZ_GetCmdLineParamW(const WCHAR* cmdline, QZ_STRLISTW* list);

/**
 * \brief Splits a text into its first argument and the rest, at the first
 *        blank or after a quoted first argument, without the Windows rules.
 *
 * A text that begins with a double quote gives the text up to the next double
 * quote (without the quotes) and, as the rest, what follows the one character
 * after the closing quote. Otherwise the first argument ends at the first blank
 * (a tab does not separate) and the rest begins after that one blank. A double
 * quote inside the first word is an ordinary character.
 * \param[in] text The text, shorter than 260 characters.
 * \param[out] first Receives the first argument; may be null; must hold 260
 *        elements (bytes in `A`, units in `W`).
 * \param[out] rest Receives the rest; may be null; must hold 260 elements.
 */
QZ_API void QZ_SplitArgA(const char* text, char* first, char* rest);
/** \copydoc QZ_SplitArgA */
QZ_API void QZ_SplitArgW(const WCHAR* text, WCHAR* first, WCHAR* rest);

/** @} */

/* ---- Files -------------------------------------------------------------- */

/**
 * \defgroup files Files
 * \brief File and folder queries, folder trees, and line-oriented text files in
 *        Shift-JIS or UTF-16 with conversion on the fly.
 *
 * A narrow path is Shift-JIS and a wide path UTF-16; on Linux both name the
 * file whose name is their UTF-8 form, and the backslash separates folders as
 * the slash does. Files are opened with the Windows sharing rules, also on
 * Linux, between threads and processes: an open for writing is shared with
 * nobody, so it fails while another handle with read or write access is open.
 *
 * Text files keep the Windows format on disk: CR LF line ends in both
 * encodings, UTF-16 little-endian with FF FE at the start of a new file. The
 * narrow and wide line functions work on either encoding and convert.
 * \code
 * char line[256];
 * QZ_TEXTFILE* file = QZ_TextFileOpenA("orders.csv", "r", 0);   // a Shift-JIS file
 * if (file != NULL) {
 *   while (QZ_TextFileGetsA(file, line, sizeof line))   // each line without CR LF
 *     printf("[%s]\n", line);
 *   if (QZ_TextFileError(file)) fprintf(stderr, "orders.csv: read error\n");
 *   QZ_TextFileClose(file);
 * }
 * \endcode
 * @{
 */

/**
 * \brief Tells whether at least one file or folder matches a path, wildcards
 *        `*` and `?` allowed in its last level.
 * \param[in] path The path or pattern.
 * \return 1 when something matches (a folder counts), else 0.
 */
QZ_API int QZ_CheckFileA(const char* path);
/** \copydoc QZ_CheckFileA */
QZ_API int QZ_CheckFileW(const WCHAR* path);

/**
 * \brief Tells whether a path is a folder that the process may enter.
 *
 * The current directory is never changed, so the call is safe next to other
 * threads.
 * \param[in] path The folder.
 * \return 1 when it is a folder that can be entered, else 0 (also for a file).
 */
QZ_API int QZ_CheckDirectoryA(const char* path);
/** \copydoc QZ_CheckDirectoryA */
QZ_API int QZ_CheckDirectoryW(const WCHAR* path);

/**
 * \brief Creates a folder and every missing level in front of it.
 *
 * One trailing backslash is ignored; a drive's root (`C:\`) and the server and
 * share of a UNC path are never created.
 * \param[in] path The folder, shorter than 260 characters (bytes in `A`, units in `W`).
 * \return 1 when its last level was created by this call; 0 when it already
 *         existed, could not be created, or the path is empty or too long.
 */
QZ_API int QZ_CreateDirectoryA(const char* path);
/** \copydoc QZ_CreateDirectoryA */
QZ_API int QZ_CreateDirectoryW(const WCHAR* path);

/**
 * \brief Size of a file.
 *
 * The file is opened without sharing for the moment of the call, so it fails
 * while another handle with read or write access is open on the file (a text
 * file or status channel of this library, for instance).
 * \param[in] path The file.
 * \param[out] fileSize Receives the full 64-bit size; may be null; untouched on failure.
 * \return The low 32 bits of the size; 0xFFFFFFFF on failure (a folder, a
 *         missing or busy file). A file whose low 32 bits are all set gives the
 *         same value: pass `fileSize` to tell them apart.
 */
QZ_API DWORD QZ_GetFileSizeA(const char* path, LARGE_INTEGER* fileSize);
/** \copydoc QZ_GetFileSizeA */
QZ_API DWORD QZ_GetFileSizeW(const WCHAR* path, LARGE_INTEGER* fileSize);

/**
 * \brief Reads the creation, last-access and last-write times of a file (UTC).
 *
 * The file is opened as QZ_GetFileSizeA() opens it.
 * \param[in] path The file.
 * \param[out] creationTime Receives the creation time; may be null.
 * \param[out] lastAccessTime Receives the last-access time; may be null.
 * \param[out] lastWriteTime Receives the last-write time; may be null.
 * \return 1 on success; 0 with nothing written on failure (a folder, a missing or busy file).
 */
QZ_API int QZ_GetFileTimeA(const char* path, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);
/** \copydoc QZ_GetFileTimeA */
QZ_API int QZ_GetFileTimeW(const WCHAR* path, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);

/**
 * \brief Opens a text file in Shift-JIS or UTF-16.
 *
 * The file is opened in text mode with the C runtime's access letters: `r`,
 * `w`, `a`, each with `+`, and the runtime's neutral letters (`N`, `c`, `n`,
 * `S`, `R`); the library adds the text mode itself. A UTF-16 file that is empty
 * when opened for writing or appending receives FF FE at its start; an
 * existing one's byte-order mark decides how it is read and appended (FF FE
 * UTF-16 little-endian, EF BB BF UTF-8), and without a mark it is taken as
 * UTF-16 little-endian. A Shift-JIS file opened with `a+` loses a final
 * Ctrl-Z (0x1A), as in the Windows runtime's text mode, so that what is
 * appended can be read back. An open that writes (`+` included) is shared
 * with nobody. On Linux a FIFO or a socket is refused; character devices such
 * as `/dev/null` are allowed.
 * \param[in] path The file.
 * \param[in] mode The access letters, at most 30 characters (18 with encoding 1).
 * \param encoding 0: the file holds Shift-JIS; 1: UTF-16 little-endian.
 * \return The open file, to be closed with QZ_TextFileClose(); null when it
 *         cannot be opened (missing, held by another writer, a bad mode).
 */
QZ_API QZ_TEXTFILE* QZ_TextFileOpenA(const char* path, const char* mode, DWORD encoding);
/** \copydoc QZ_TextFileOpenA */
QZ_API QZ_TEXTFILE* QZ_TextFileOpenW(const WCHAR* path, const WCHAR* mode, DWORD encoding);

/**
 * \brief Closes a text file and releases its record.
 *
 * A failed final flush cannot be reported here: a caller who must know calls
 * `fflush(QZ_TextFileHandle(file))` before closing; 0 from it, with
 * QZ_TextFileError() 0, says that every line reached the file.
 * \param[in] file The file; null does nothing. It must not be used afterwards.
 */
QZ_API void QZ_TextFileClose(QZ_TEXTFILE* file);

/**
 * \brief Reads the next line, or the next piece of a long line, without its line end.
 *
 * A call that delivers text returns 1, also when the read met the end of the
 * file (a last line without a line end); the call after it returns 0 with the
 * end-of-file indicator set. A line longer than the buffer comes in pieces, the
 * last one without the line end. `A` never ends a piece inside a double-byte
 * character, with a `capacity` of 3 or more; from a UTF-16 file it delivers the
 * longest run of whole characters whose Shift-JIS form fits and leaves the rest
 * for the next call. `W` from a Shift-JIS file converts each line.
 * \param[in] file The open file.
 * \param[out] buffer Receives the text; the empty text whenever the result is 0.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included), from 2. 3 or more keeps characters whole; with 2, a narrow
 *        read gives a double-byte character's two bytes in two calls.
 * \return 1 when text was delivered and the file shows no error; 0 at the end
 *         of the file or on a read error (QZ_TextFileEof() and
 *         QZ_TextFileError() tell which).
 */
QZ_API int QZ_TextFileGetsA(QZ_TEXTFILE* file, char* buffer, int capacity);
/** \copydoc QZ_TextFileGetsA */
QZ_API int QZ_TextFileGetsW(QZ_TEXTFILE* file, WCHAR* buffer, int capacity);

/**
 * \brief Writes a text and a line end (CR LF on disk), converted to the file's encoding.
 *
 * The stream is buffered: a write error may show only at a later write, the
 * flush or the close.
 * \param[in] file The open file.
 * \param[in] text The line; the empty text writes a line end alone.
 * \return 1 when the stream shows no error afterwards, else 0 (the error is
 *         sticky until cleared through QZ_TextFileHandle()).
 */
QZ_API int QZ_TextFilePutsA(QZ_TEXTFILE* file, const char* text);
/** \copydoc QZ_TextFilePutsA */
QZ_API int QZ_TextFilePutsW(QZ_TEXTFILE* file, const WCHAR* text);

/**
 * \brief Tells whether the end of the file has been reached.
 * \param[in] file The open file.
 * \return 1 when the end-of-file indicator is set, else 0.
 */
QZ_API int QZ_TextFileEof(QZ_TEXTFILE* file);

/**
 * \brief Tells whether the file's error indicator is set.
 * \param[in] file The open file.
 * \return 1 when it is set, else 0.
 */
QZ_API int QZ_TextFileError(QZ_TEXTFILE* file);

/**
 * \brief Moves the file position, as `fseek` does; clears the end-of-file indicator.
 * \param[in] file The open file.
 * \param offset The offset in bytes of the file.
 * \param origin `SEEK_SET`, `SEEK_CUR` or `SEEK_END`.
 * \return 1 on success, else 0.
 */
QZ_API int QZ_TextFileSeek(QZ_TEXTFILE* file, int offset, int origin);

/**
 * \brief The runtime stream of an open text file, still owned by the record.
 *
 * A real `FILE*` that reads and writes with the same translation, for `fread`,
 * `fwrite`, `fseek`, `ftell`, `fflush`, `clearerr`, `feof` and `ferror`,
 * mixed with the library's line functions. A unit pushed back with `ungetc` on
 * the stream this returns is the first unit of the next line read. Never
 * `fclose` it.
 * \param[in] file The open file.
 * \return Its stream.
 */
QZ_API FILE* QZ_TextFileHandle(QZ_TEXTFILE* file);

/** @} */

/* ---- Journal ------------------------------------------------------------ */

/**
 * \defgroup journal Journal
 * \brief One call appends a time-stamped line to a log file.
 *
 * The file lies in the folder named by the environment variable
 * `QZ_JOURNAL_PATH`, or by `TEMP` when that is unset or empty (on Linux then
 * `TMPDIR`, then `/tmp`); missing folders are created. Each call opens the
 * file, appends one line `yyyy<sep>mm<sep>dd hh:mm:ss > message` with CR LF,
 * and closes it, so several programs can share one journal.
 * \code
 * // QZ_JOURNAL_PATH=/var/tmp/myapp: appends to /var/tmp/myapp/app.log
 * if (!QZ_JournalOutA("app.log", "backup finished", 256, 0, '/'))
 *   fprintf(stderr, "journal line not written\n");
 * \endcode
 * @{
 */

/**
 * \brief Appends `date time > message` to a journal file.
 *
 * The date is read before the time, so a line written at midnight may join
 * the earlier day's date with the later time. While another handle holds the
 * file (another writer at the same instant, a viewer), the call retries for up
 * to 100 ms with a growing pause, then gives up with 0. A line that cannot be
 * written whole is cut back: the file stays as it was (a file this call
 * created is left empty). The line stamp takes 22 characters.
 * \param[in] name The file name below the journal folder; it may hold
 *        subfolders. The folder, a backslash and `name` must be shorter than
 *        260 characters (bytes in `A`, units in `W`); null gives 0.
 * \param[in] message The message, written unchanged; null gives 0.
 * \param capacity The room for the whole line in characters (bytes in `A`,
 *        units in `W`), terminator included: at least the message's length
 *        plus 23. A longer line is not cut: nothing is written and the result is 0.
 * \param encoding 0: a Shift-JIS file; 1: a UTF-16 file (FF FE at the start of
 *        a new file). Either member writes either encoding.
 * \param separator The date separator, such as `/`.
 * \return 1 when the line was written; 0 when it was not (the line does not
 *         fit `capacity`, the folder cannot be created, the file stays held or
 *         a write fails).
 */
QZ_API int QZ_JournalOutA(const char* name, const char* message, DWORD capacity, DWORD encoding, char separator);
/** \copydoc QZ_JournalOutA */
QZ_API int QZ_JournalOutW(const WCHAR* name, const WCHAR* message, DWORD capacity, DWORD encoding, WCHAR separator);

/** @} */

/* ---- Status channel ----------------------------------------------------- */

/**
 * \defgroup status Status channel
 * \brief A small file through which processes pass one current value, a text
 *        or bytes, and wait until it takes a given value.
 *
 * Each side opens the same name in the same folder. The file holds the value
 * alone: a text as its Shift-JIS bytes without a terminator (the `W` functions
 * convert), data as given. Every write replaces the whole value and is seen by
 * a waiting reader. A handle must not be used by two threads at once.
 * \code
 * QZ_STATUSFILE* job = QZ_StatusCreateFileA("job.sts", NULL);  // in TEMP
 * if (job != NULL) {
 *   QZ_StatusSetStringA(job, "READY");
 *   if (QZ_StatusIsStringWaitA(job, "DONE", 10000) == 0)   // 10 s without a write ends it
 *     puts("the other side is done");
 *   QZ_StatusEndFile(job, 0);
 * }
 * \endcode
 * @{
 */

/**
 * \brief Opens a status channel, creating its file empty when it does not exist.
 *
 * `W` converts `name` and `folder` to Shift-JIS and opens as `A` does.
 * \param[in] name The file name below the folder; null gives null.
 * \param[in] folder The folder, which must exist; null: the folder named by
 *        `TEMP` (on Linux then `TMPDIR`, then `/tmp`).
 * \return The channel, to be ended with QZ_StatusEndFile(); null on failure
 *         (a missing folder, a path of 260 bytes or more in Shift-JIS).
 */
QZ_API QZ_STATUSFILE* QZ_StatusCreateFileA(const char* name, const char* folder);
/** \copydoc QZ_StatusCreateFileA */
QZ_API QZ_STATUSFILE* QZ_StatusCreateFileW(const WCHAR* name, const WCHAR* folder);

/**
 * \brief Closes a channel and deletes its file, and releases the record.
 *
 * While another process still has the channel open the file cannot be
 * deleted: with `wait` 0 it stays and that process's end deletes it; with
 * `wait` nonzero the call retries every half second, without limit, while
 * another handle holds the file; any other refusal ends the retries.
 * \param[in] status The channel; null gives 0.
 * \param wait Nonzero: wait until the file is deleted.
 * \return Nonzero on success; 0 for null or a failed close. After a failed
 *         close the record stays allocated but has let go of its file; a
 *         second call deletes the file, releases the record and returns 0 again.
 */
QZ_API int QZ_StatusEndFile(QZ_STATUSFILE* status, int wait);

/**
 * \brief Replaces the channel's value with a text, stored in Shift-JIS.
 * \param[in] status The channel; null gives 0.
 * \param[in] text The text; characters without a Shift-JIS form (`W`) become
 *        their best fit or `?`.
 * \return Nonzero on success; 0 on failure, the value then empty.
 */
QZ_API int QZ_StatusSetStringA(QZ_STATUSFILE* status, const char* text);
/** \copydoc QZ_StatusSetStringA */
QZ_API int QZ_StatusSetStringW(QZ_STATUSFILE* status, const WCHAR* text);

/**
 * \brief Replaces the channel's value with bytes.
 * \param[in] status The channel; null gives 0.
 * \param[in] data The bytes.
 * \param size Their number.
 * \return Nonzero on success; 0 on failure, the value then empty.
 */
QZ_API int QZ_StatusSetData(QZ_STATUSFILE* status, const void* data, DWORD size);

/**
 * \brief Reads the channel's value as a text.
 *
 * At most `capacity` - 1 bytes of the value are taken, never ending inside a
 * double-byte character (`RUN` with capacity 3 gives `RU`); `W` converts them.
 * \param[in] status The channel; null gives 0.
 * \param[out] buffer Zero-filled, then receives the text.
 * \param capacity Size of `buffer` (bytes in `A`, units in `W`, terminator
 *        included); also the most bytes read from the file.
 * \return Nonzero on success; 0 for a null pointer, a `capacity` below 1 or a failed read.
 */
QZ_API int QZ_StatusGetStringA(QZ_STATUSFILE* status, char* buffer, int capacity);
/** \copydoc QZ_StatusGetStringA */
QZ_API int QZ_StatusGetStringW(QZ_STATUSFILE* status, WCHAR* buffer, int capacity);

/**
 * \brief Reads up to `size` bytes of the channel's value; the bytes of
 *        `buffer` past the value are left as they were.
 * \param[in] status The channel; null gives 0.
 * \param[out] buffer Receives the bytes.
 * \param size The size of `buffer` in bytes.
 * \return Nonzero on success; 0 for null or a failed read.
 */
QZ_API int QZ_StatusGetData(QZ_STATUSFILE* status, void* buffer, DWORD size);

/**
 * \brief Waits until the channel's value equals a text.
 *
 * The wait sleeps on change notifications of the channel's folder. The value
 * is checked at once, then after every write in the folder; `timeout` bounds
 * each quiet period, so every write in the folder that does not give the value
 * starts it again. The whole value must match (a value that merely begins with
 * `expected` does not). On Linux an unbounded wait ends with 2 when the status
 * file is deleted or its folder removed or moved. `W` converts `expected` to
 * Shift-JIS and compares bytes.
 * \param[in] status The channel; null gives 2.
 * \param[in] expected The text waited for; null gives 2.
 * \param timeout Milliseconds without any write in the folder that end the
 *        wait; 0xFFFFFFFF (`INFINITE`): no limit; 0: check once.
 * \return 0 when the value equals `expected` (also when it already did);
 *         1 when nothing in the folder was written for `timeout` ms; 2 on failure.
 */
QZ_API int QZ_StatusIsStringWaitA(QZ_STATUSFILE* status, const char* expected, DWORD timeout);
/** \copydoc QZ_StatusIsStringWaitA */
QZ_API int QZ_StatusIsStringWaitW(QZ_STATUSFILE* status, const WCHAR* expected, DWORD timeout);

/**
 * \brief Waits until the first `size` bytes of the channel's value equal
 *        `expected`, as QZ_StatusIsStringWaitA() waits (a shorter value does not match).
 * \param[in] status The channel; null gives 2.
 * \param[in] expected The bytes waited for; null gives 2.
 * \param size Their number.
 * \param timeout Milliseconds without any write in the folder that end the
 *        wait; 0xFFFFFFFF: no limit.
 * \return 0 on a match; 1 on a timeout; 2 on failure.
 */
QZ_API int QZ_StatusIsDataWait(QZ_STATUSFILE* status, const void* expected, DWORD size, DWORD timeout);

/** @} */

/** \cond WINTYPES */
#ifdef __cplusplus
} /* extern "C" */
#endif
/** \endcond */

#endif /* QZUTIL_H */
