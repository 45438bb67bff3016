#pragma once
// Visibility of the exported interface: everything else in libhcytfutl.so is hidden, and the version
// script generated from exports/ordinals/*.inc lists what is exported.
#define HCY_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define HCY_EXTERN_C extern "C"
#else
#define HCY_EXTERN_C
#endif
#define HCY_API HCY_EXTERN_C HCY_EXPORT
