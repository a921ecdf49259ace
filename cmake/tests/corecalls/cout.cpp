// A would-be core that prints.
#include <iostream>

void fixturePrints(int value) { std::cout << value << '\n'; }
