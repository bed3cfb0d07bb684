// Nothing of its own: the file the cases' precompiled header is made with
// (cmake/Testing.cmake).
