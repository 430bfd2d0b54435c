/* A stand-in audio engine without its entry. */
long engine_loaded = 1;
