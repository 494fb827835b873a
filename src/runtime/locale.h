// Locale set-up: text domain, the language code used to find PPD files and
// help pages, and the codeset of the user's locale.
#pragma once

namespace lumivex {

// Sets the locale up once; a language is kept only when
// "<install dir>/<subdirectory>/<language>" exists. Returns the language.
const char* InitLocale(const char* subdirectory);
const char* GetLanguage();
const char* GetCodeset();
const char* SetTextCodeset(const char* codeset);

// True for a locale name that may be joined into a path: letters, digits,
// "_", "-", "@" and ".", and never "..".
bool IsPlainLocaleName(const char* name);

}  // namespace lumivex
