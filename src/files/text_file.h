// Text files for the library's own use (the journal): the functions behind the
// QZ_TextFile exports, with what a caller of the exports cannot have: why an
// open failed, and the cut-back of an append that failed.
#pragma once

#include "platform/file_system.h"
#include "qzutil.h"

namespace qz {

// QZ_TextFileOpenA / W; *error (if given) receives why the open failed.
QZ_TEXTFILE* text_file_open(const char* path, const char* mode, DWORD encoding, os::FsError* error) noexcept;
QZ_TEXTFILE* text_file_open(const WCHAR* path, const WCHAR* mode, DWORD encoding, os::FsError* error) noexcept;

// QZ_TextFilePutsA / W: the line and its line end; 1 when written, else 0.
int text_file_put_line(QZ_TEXTFILE* file, const char* text) noexcept;
int text_file_put_line(QZ_TEXTFILE* file, const WCHAR* text) noexcept;

// fflush of the file's stream: true when everything written reached the file.
bool text_file_flush(QZ_TEXTFILE* file) noexcept;

// For a file opened for appending (mode "a") whose write failed, before it is
// closed: cuts the file back to the length it had before the open (a
// byte-order mark the open wrote goes too) and drops what the stream still
// holds, so that nothing of the failed text stays. False when the cut failed.
bool text_file_cut_back(QZ_TEXTFILE* file) noexcept;

// QZ_TextFileClose.
void text_file_close(QZ_TEXTFILE* file) noexcept;

}  // namespace qz
