# cmake -P: one manual page from its scdoc source. Fills in the version, turns
# the source into roff with the release's date (not the build's, so that the
# same source gives the same page), switches hyphenation off (groff would
# break German words by English rules) and writes the page plain and as
# gzip -9n, as Debian installs it.
#   -DSCDOC=... -DSOURCE=x.1.scd -DOUTPUT=dir/x.1 -DVERSION=1.0 -DDATE_EPOCH=...
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(WRITE ${OUTPUT}.scd "${text}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DATE_EPOCH} ${SCDOC}
  INPUT_FILE ${OUTPUT}.scd OUTPUT_VARIABLE roff ERROR_VARIABLE problem RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE}: ${problem}")
endif()
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE ${OUTPUT} "${roff}")
execute_process(COMMAND gzip -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
file(REMOVE ${OUTPUT}.scd)
