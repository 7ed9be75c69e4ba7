#include "app.hpp"

int main() { quorvane::run(); }
