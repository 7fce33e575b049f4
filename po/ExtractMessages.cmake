# Writes the message template OUTPUT from the sources of cadastro-tool under
# SOURCES (and of the data layer, whose server messages the window and the
# tool share), with xgettext's OPTIONS. Run as a script (cmake -P), so that the
# files are listed when it runs and named relative to the tree's top. The
# template's creation date is left out: it would change the file (and the
# translations merged from it) on every refresh, new messages or not.
file(GLOB sources RELATIVE ${SOURCES} ${SOURCES}/src/tool/*.cpp ${SOURCES}/src/tool/*.h ${SOURCES}/src/data/*.cpp
  ${SOURCES}/src/data/*.h)
list(SORT sources)
execute_process(COMMAND ${XGETTEXT} ${OPTIONS} -o ${OUTPUT} ${sources}
  WORKING_DIRECTORY ${SOURCES} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
file(READ ${OUTPUT} template)
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" template "${template}")
file(WRITE ${OUTPUT} "${template}")
