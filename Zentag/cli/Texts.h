#pragma once
// The program's fixed texts: the usage text of /help, the open-source notice of
// /license (a UTF-16LE text resource compiled into the program), the product name
// and version of /version, and the UI locale key.
#include <cstddef>
#include <cstdint>
#include <string>

// The usage text, printed as is by /help. It names the program by the file name of
// `argv0` (the name it was started under; "Zentag" when there is none).
std::string GetUsageText(const char* argv0);

// "<ISO 639>_<ISO 3166>" of the UI language (e.g. "en_US"), made once per process;
// the first call also makes the language's locale the global one of the standard
// streams and the C run-time (a locale the system lacks leaves both unchanged; the
// C run-time's number conversions stay "C").
std::string GetUiLocaleKey();

// Resource id of the open-source notice.
inline constexpr unsigned kOpenSourceNoticeId = 113;

// The text of compiled-in text resource `id` without its byte-order mark, up to its
// first NUL; empty when there is no such resource.
std::u16string LoadTextResource(unsigned id);

// Decodes the bytes of a UTF-16LE text resource as LoadTextResource does (skips a
// leading FF FE when the resource is longer than 2 bytes, stops at the first NUL, an
// odd last byte is dropped).
std::u16string DecodeTextResource(const uint8_t* bytes, size_t size);

// The notice for the UI locale (English for every language now), cached.
std::u16string LoadOpenSourceNotice();

// The product name ("Tarvell Zentag Command Line Tool") and the product version
// (four numbers joined by dots). False, both unchanged, when a pointer is null.
bool GetVersionStrings(std::string* productName, std::string* productVersion);
