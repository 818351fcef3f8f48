// The vantor executable: hands its arguments to the application object.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::puts("Vantor: the application object is not built yet; nothing to run.");
  return 0;
}
