// The start of a text stream, the same on every platform: the file opened with
// the access, sharing and disposition of its mode, the byte-order mark written or
// read, and the file positioned where the stream's text begins.
#pragma once

#include "platform/file_system.h"
#include "platform/text_stream.h"

namespace qz::os {

enum class StreamEncoding { kNarrow, kUtf16, kUtf8 };

// Opens path for the stream; null on failure. *encoding receives how the
// stream's text is stored in the file; *size_before (if given) the file's
// length before the open wrote anything to it (0 for a file it created).
FileHandle start_text_file(const WCHAR* path, const TextStreamMode& mode, StreamEncoding* encoding,
                           FsError* error, uint64_t* size_before = nullptr) noexcept;

}  // namespace qz::os
