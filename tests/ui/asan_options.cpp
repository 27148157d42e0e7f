// Built into the window tests of an AddressSanitizer build only. Qt WebEngine frees some objects of
// its own through a pointer to a smaller type (new-delete-type-mismatch inside
// libQt6WebEngineCore), and this AddressSanitizer cannot suppress that report by library, so the
// check is off in these programs, the only ones that load Qt WebEngine; every other test program
// keeps it.
//
// On a real X display Qt's D-Bus thread allocates inside libdbus, which is built without frame
// pointers: the fast unwinder loses the stack there ("<unknown module>"), so the suppression of
// libdbus's leaks cannot see it, and the window manager's test fails for a leak that is not ours.
// That short program unwinds allocations the slow, exact way.
extern "C" const char* __asan_default_options() {
#ifdef LORVANE_EXACT_ALLOCATION_STACKS
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
#else
    return "new_delete_type_mismatch=0";
#endif
}
