// Fontconfig keeps what it loads with its configuration (at the first system
// font lookup, such as the fallback face for the rack's grip glyph) for the
// life of the process and frees it only in FcFini, which a plug-in must not
// call under its host. That one-time allocation is not ours to free; the leak
// checker of sanitizer builds is told so. (Visible, so the sanitizer runtime
// finds it despite the tree's hidden default.)
//
// The leak checker's scan of thread-local storage crashes its own tracer
// ("Tracer caught signal 11") at exit in these programs, which load both
// plug-in libraries with their glib and dynamic TLS, when the machine is busy.
// It scans without thread-local roots here instead; what glib and the dynamic
// loader keep only there for the life of the process is then named below.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:_dl_map_object_deps\n";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "use_tls=0";
}
