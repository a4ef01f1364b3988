// Fontconfig keeps what it loads with its configuration (at the first system
// font lookup, such as the fallback face for the rack's grip glyph) for the
// life of the process and frees it only in FcFini, which a plug-in must not
// call under its host. That one-time allocation is not ours to free; the leak
// checker of sanitizer builds is told so. (Visible, so the sanitizer runtime
// finds it despite the tree's hidden default.)

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
