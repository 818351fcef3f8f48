// A shared library of the system opened while the program runs, for a library only some runs
// need (the X library for the desktop window, the image formats' libraries for the screen
// images): a run that never needs it never maps it. Once opened a library stays for the life of
// the process (its functions may have handed out state that outlives any caller).
#pragma once
#include <string>

namespace plat {

class cSharedLibrary {
 public:
  // Opens the library by its file name (its soname, as the loader searches it). Whether that
  // worked is Problem()'s business.
  explicit cSharedLibrary(const char* fileName);

  // Sets `fn` to the library's function `name`; false, with the problem noted, when the library
  // is not open or has no such function.
  template <class F>
  bool Find(const char* name, F*& fn) {
    fn = reinterpret_cast<F*>(Symbol(name));
    return fn != nullptr;
  }

  // Empty while the library is open and every function asked for was found; otherwise the first
  // thing that went wrong, naming the library.
  const std::string& Problem() const { return problem_; }

 private:
  void* Symbol(const char* name);

  std::string fileName_;
  void* handle_ = nullptr;
  std::string problem_;
};

// A table of a library's functions: `Calls` is a struct of function pointers, which
// LoadLibraryCalls fills once, usually into a function's static (the library is then opened at
// the first call, by one thread, and never again).
template <class Calls>
struct sLibraryCalls {
  Calls calls{};
  std::string problem;  // empty when every function was found

  // The table; null, with the problem in *error, when the library or a function was missing.
  const Calls* Get(std::string* error) const {
    if (problem.empty()) return &calls;
    if (error) *error = problem;
    return nullptr;
  }
};

// For a table whose members are named as the library's functions, which a list macro applies
// these to: the member for the function `name`, and finding it in `library` into `calls.name`.
#define VANTOR_LIBRARY_CALL_MEMBER(name) decltype(&::name) name = nullptr;
#define VANTOR_FIND_LIBRARY_CALL(name) library.Find(#name, calls.name);

// Opens `fileName` and has findAll(library, calls) find each function of the table.
template <class Calls, class FindAll>
sLibraryCalls<Calls> LoadLibraryCalls(const char* fileName, FindAll findAll) {
  sLibraryCalls<Calls> loaded;
  cSharedLibrary library(fileName);
  findAll(library, loaded.calls);
  loaded.problem = library.Problem();
  return loaded;
}

}  // namespace plat
