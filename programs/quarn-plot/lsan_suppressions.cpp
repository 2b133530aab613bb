// Linked into quarn-plot only in sanitizer builds. The font library under the
// PNG and PDF renderer keeps its font cache for the life of the process, by
// design: not a leak of this program's, so the leak checker is told to pass
// over it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
