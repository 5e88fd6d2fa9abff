// The baseline of `veltrask --version`: a C++ program that prints a line,
// built with the same compiler, standard library and options as the tool.
#include <iostream>

int main() {
  std::cout << "Veltrask 1.00\n";
  return 0;
}
