/* A shared library with one unrelated export: placed in a library folder
   under a media library's file name, it loads but resolves nothing. */
int kv_stub_media_library_marker(void) { return 1; }
