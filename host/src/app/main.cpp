/*
 * Hands the command line to run() and returns its exit code.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return vorn::host::run(argc, argv); }
