#pragma once

// Initialises libgcrypt once per process (any thread, any number of times): it must be told
// before its first use that the program needs no secure memory (it keeps no secret).
void EnsureGcryptReady();
