/* The window module's bytes (vorn-pos-windows.so, built first) inside the executable, so
   that a release is the one file; window_layer.cpp loads them from memory. The module's
   path comes from the build (VORN_WINDOW_MODULE_FILE). */
    .section .rodata
    .global vorn_window_module
    .balign 64
vorn_window_module:
    .incbin VORN_WINDOW_MODULE_FILE
    .global vorn_window_module_end
vorn_window_module_end:
    .section .note.GNU-stack,"",@progbits
