# The wave files of the spoken amounts (resources/sound/words.txt), made at build time with
# espeak-ng's Mandarin voice and sox into the build tree and compiled into the program as
# ":/Sound/<name>.wav"; InstallSoundFiles copies them into the data root's Sound folder.
function(till_add_sounds target)
  find_program(TILL_ESPEAK espeak-ng)
  find_program(TILL_SOX sox)
  if(NOT TILL_ESPEAK)
    message(WARNING "espeak-ng not found (scripts/setup.sh installs it): the program carries no spoken amounts")
    return()
  endif()
  set(src ${CMAKE_SOURCE_DIR}/resources/sound)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/Sound)
  file(STRINGS ${src}/words.txt lines ENCODING UTF-8)
  set(wavs)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^# ][^ ]*) ")
      list(APPEND wavs ${out}/${CMAKE_MATCH_1}.wav)
    endif()
  endforeach()
  set(sox "")
  if(TILL_SOX)
    set(sox ${TILL_SOX})
  endif()
  add_custom_command(OUTPUT ${wavs}
    COMMAND ${src}/make-sounds.sh ${src}/words.txt ${out} ${TILL_ESPEAK} ${sox}
    DEPENDS ${src}/words.txt ${src}/make-sounds.sh
    COMMENT "Speaking the wave files of the spoken amounts"
    VERBATIM)
  qt_add_resources(${target} till_sounds PREFIX /Sound BASE ${out} FILES ${wavs})
endfunction()
