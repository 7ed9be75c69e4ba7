# The hardening Debian gives its packages (dpkg-buildflags with
# hardening=+all on Debian 12), for optimised builds made with plain CMake, so
# that `cmake --install` gives the same executable as the package:
#   - stack protector on functions with arrays or address-taken locals;
#   - glibc's checked string and memory functions (_FORTIFY_SOURCE=2, which
#     needs optimisation, hence optimised builds only);
#   - format strings that are not literals refused at compile time;
#   - a position-independent executable, so its address is random;
#   - relocations read-only before any page runs (full RELRO, BIND_NOW);
#   - stack clash protection, which Debian 12's compiler has and its
#     dpkg-buildflags does not yet ask for (debian/rules adds it there too).
# Not control-flow protection (-fcf-protection): Debian 12's C library start
# files carry no IBT/SHSTK mark, so the linker would leave it off the
# executable whatever our objects say.
# The package build (CMAKE_BUILD_TYPE=None) gets the same flags from
# dpkg-buildflags instead. Sanitizer and fuzzing builds are left alone: ASan
# checks memory itself and wants the plain functions to intercept.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT QUORVANE_SANITIZE
   AND NOT QUORVANE_FUZZ)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # A -D_FORTIFY_SOURCE given by the compiler or by CPPFLAGS goes first, so
  # that two definitions never meet.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  check_cxx_compiler_flag(-fstack-clash-protection QUORVANE_HAS_STACK_CLASH_PROTECTION)
  if(QUORVANE_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
  endif()
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
