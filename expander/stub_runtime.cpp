// The stub links its C++ runtime statically and must stay small.  It is
// built without exceptions, so a failure that the library would throw about
// (memory exhausted, a length beyond what a string can hold) can only end
// the program.  These definitions say so directly: each writes one line to
// standard error and aborts, and the library's exception machinery, its
// unwinder and the demangler of its default terminate handler are never
// linked in.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <bits/functexcept.h>

namespace {

[[noreturn]] void fail(const char* what) {
  static const char prefix[] = "expander: ";
  (void)!write(2, prefix, sizeof prefix - 1);
  std::size_t n = 0;
  while (what[n] != '\0') ++n;
  (void)!write(2, what, n);
  (void)!write(2, "\n", 1);
  std::abort();
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) fail("out of memory");
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace std {

// Every thrower of the library's functexcept unit, so that none of it is
// pulled in whichever of them the code comes to call.
void __throw_bad_exception() { fail("bad exception"); }
void __throw_bad_alloc() { fail("out of memory"); }
void __throw_bad_array_new_length() { fail("out of memory"); }
void __throw_bad_cast() { fail("bad cast"); }
void __throw_bad_typeid() { fail("bad typeid"); }
void __throw_logic_error(const char* what) { fail(what); }
void __throw_domain_error(const char* what) { fail(what); }
void __throw_invalid_argument(const char* what) { fail(what); }
void __throw_length_error(const char* what) { fail(what); }
void __throw_out_of_range(const char* what) { fail(what); }
void __throw_out_of_range_fmt(const char* what, ...) { fail(what); }
void __throw_runtime_error(const char* what) { fail(what); }
void __throw_range_error(const char* what) { fail(what); }
void __throw_overflow_error(const char* what) { fail(what); }
void __throw_underflow_error(const char* what) { fail(what); }
void __throw_bad_function_call() { fail("bad function call"); }

}  // namespace std

namespace __gnu_cxx {

void __verbose_terminate_handler() { fail("terminated"); }

}  // namespace __gnu_cxx
