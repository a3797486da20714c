// A report module of another build, for the installation's check: it carries another
// build's mark, and the program must refuse it before calling anything else of it.
extern "C" const char* velmora_report_module_build() { return "0.0.0 another build"; }
extern "C" const void* velmora_report_module() { return nullptr; }
