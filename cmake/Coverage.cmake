# The coverage build (`make coverage`, folder build-coverage): every C and C++
# object instrumented for gcov. Unoptimised, so that each line and branch
# that gcov reports is one of the source's own. Counters are updated
# atomically because test programs and the driver run several threads.
# The ordinary build never sets KIV_COVERAGE.
option(KIV_COVERAGE "instrument every object for gcov" OFF)
if(KIV_COVERAGE)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:--coverage;-O0;-fprofile-update=atomic>")
  add_link_options(--coverage)
endif()
