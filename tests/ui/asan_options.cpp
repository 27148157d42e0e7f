// Built into the window tests of an AddressSanitizer build only. Qt WebEngine frees some objects of
// its own through a pointer to a smaller type (new-delete-type-mismatch inside
// libQt6WebEngineCore), and this AddressSanitizer cannot suppress that report by library, so the
// check is off in this one program, the only one that loads Qt WebEngine; every other test program
// keeps it.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
