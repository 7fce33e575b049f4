# Fails when a message of the sources has no translation (or only a fuzzy
# one) in TRANSLATION: the messages are gathered afresh, as the `pot` target
# gathers them, and compared with msgcmp, which names each one missing.
include(${SOURCES}/po/ExtractMessages.cmake)
execute_process(COMMAND ${MSGCMP} --no-fuzzy-matching ${TRANSLATION} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TRANSLATION} lacks the translation of the messages above; "
                      "run `cmake --build build --target pot` and translate them")
endif()
