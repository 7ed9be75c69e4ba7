/*
 * Hands all control to quorvane::run; ending main then returns 0.
 */
#include "app/run.hpp"

int main() { quorvane::run(); }
