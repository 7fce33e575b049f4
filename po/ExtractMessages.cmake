# Writes the message template OUTPUT from the sources of cadastro-tool, of the
# data layer (whose server messages the window and the tool share) and of the
# program's command line (src/app) under SOURCES, with xgettext's OPTIONS. Run
# as a script (cmake -P), so that the files are listed when it runs and named
# relative to the tree's top. The program's files come after the others: its
# messages follow theirs in the catalogue, and a message both use stays where
# the tool has it. The template's creation date is left out: it would change
# the file (and the translations merged from it) on every refresh, new
# messages or not.
file(GLOB tool_sources RELATIVE ${SOURCES} ${SOURCES}/src/tool/*.cpp ${SOURCES}/src/tool/*.h ${SOURCES}/src/data/*/*.cpp
  ${SOURCES}/src/data/*/*.h)
file(GLOB program_sources RELATIVE ${SOURCES} ${SOURCES}/src/app/*.cpp ${SOURCES}/src/app/*.h)
list(SORT tool_sources)
list(SORT program_sources)
execute_process(COMMAND ${XGETTEXT} ${OPTIONS} -o ${OUTPUT} ${tool_sources} ${program_sources}
  WORKING_DIRECTORY ${SOURCES} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
file(READ ${OUTPUT} template)
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" template "${template}")
file(WRITE ${OUTPUT} "${template}")
