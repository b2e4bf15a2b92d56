// Public API of libholvex: the HF reader library.
//
// Every member forwards to one internal operation of the library and returns
// its int result; all link state lives in the library, so any number of
// Holvex objects drive the one HF link of the process. Calls must not overlap.
#ifndef HOLVEX_H
#define HOLVEX_H

#define HOLVEX_EXPORT __attribute__((visibility("default")))

typedef void (*CallbackFunction)(int ReaderID);

class HOLVEX_EXPORT Holvex {
public:
    Holvex();

    // The service's record of the card search mode last sent to the reader.
    // Declared here so the service shares one declaration; the library neither
    // defines nor uses it.
    static unsigned char CurrentSearchMode;

    // ---- link and library level ----
    int RK_GetDLLVersion();

    // ---- reader control ----

    // ---- DES and triple DES ----

    // ---- ISO 14443 A and Mifare Classic ----

    // ---- SAM slots ----

    // ---- ISO 15693 ----
};

// Free functions beside the class.

#endif
