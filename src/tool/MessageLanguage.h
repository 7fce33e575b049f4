// The language of the tool's messages, chosen once at the start of main().
// REQUIRES: no other thread runs yet (the locale is set for the process).
#pragma once

namespace cadastro {

// Takes the messages' language from the locale (LC_ALL, LC_MESSAGES, LANG,
// and LANGUAGE as gettext reads them) and finds the catalogues: in
// ../share/locale beside the executable when it is there (the build tree, an
// installed or unpacked tree), else in the system's folder. Only the
// messages and the character classes follow the locale; numbers and the
// order of texts stay those of the C locale, as the files the tool writes
// need. The messages are written in UTF-8 whatever the locale's character
// set, as the register's texts are.
void UseTheLocalesLanguage();

}  // namespace cadastro
